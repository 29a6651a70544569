#pragma once

#include <QString>

// The outcome of a write: done, or failed with the database's own reason.
struct WriteResult {
    bool done = true;
    QString reason;
    explicit operator bool() const { return done; }
    static WriteResult failed(const QString& why) { return {false, why}; }
};
