#pragma once

#include <QtGlobal>
#include <functional>

// Told (done, total) pages, rows or steps as long work goes; returns false to stop it.
using WorkProgress = std::function<bool(qint64 done, qint64 total)>;
