#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Answers of the sources kept on disk for a month, so the same ISBN is not asked twice:
// one file per source and ISBN in the per-user cache folder.
inline constexpr int cache_days = 30;

// The kept answer of `key` ("bnf-9782070360024"), when younger than a month.
std::optional<QByteArray> cached_answer(const QString& folder, const QString& key);
// Keeps an answer; a failure to write only means it is asked again next time.
void keep_answer(const QString& folder, const QString& key, const QByteArray& body);
