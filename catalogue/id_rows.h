#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The rows of a list of records: ids and texts side by side, so 100,000 rows fill in one pass.
struct IdRows {
    std::vector<qint64> ids;
    QStringList texts;
};
