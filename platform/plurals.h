#pragma once

#include <QString>

// A count said in French: "0 livre", "1 livre importé", "2 livres importés" (0 and 1 take the
// singular). `singular` and `plural` are the words after the number, agreeing as they must.
QString counted(qint64 count, const QString& singular, const QString& plural);
