#pragma once

#include <QString>

// The outcome of a write: done, or failed with the database's own reason; `held`: because
// another program holds the base (what code acts on; the reason is for the user).
struct [[nodiscard]] WriteResult {
    bool done = true;
    QString reason;
    bool held = false;
    explicit operator bool() const { return done; }
    static WriteResult failed(const QString& why, bool held_elsewhere = false) { return {false, why, held_elsewhere}; }
};

// The reason given when another program holds the base.
inline const QString base_busy_reason = QStringLiteral("La base est utilisée par un autre programme.");
// Said when a whole action waits on that program: the base is neither missing nor damaged.
inline const QString base_busy_advice = base_busy_reason + QStringLiteral(" Réessayez dans un instant.");
