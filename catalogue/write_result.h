#pragma once

#include <QString>

// The outcome of a write: done, or failed with the database's own reason.
struct [[nodiscard]] WriteResult {
    bool done = true;
    QString reason;
    explicit operator bool() const { return done; }
    static WriteResult failed(const QString& why) { return {false, why}; }
};

// The reason given when another program holds the base.
inline const QString base_busy_reason = QStringLiteral("La base est utilisée par un autre programme.");
// Said when a whole action waits on that program: the base is neither missing nor damaged.
inline const QString base_busy_advice = base_busy_reason + QStringLiteral(" Réessayez dans un instant.");
