#pragma once

#include "lookup/book_record.h"

#include <QByteArray>
#include <QUrl>

// The answers of the sources, read without a network: bytes in, records out. An answer
// about another book than the one asked is dropped, never taken for it.

// BnF SRU 1.2, records in UNIMARC (marcxchange); the records whose 010$a is the asked ISBN.
ParsedAnswer parse_bnf_answer(const QByteArray& body, const QString& isbn13);
// Open Library's books API (jscmd=data), keyed by the bibkey as sent ("ISBN:<isbn13>").
ParsedAnswer parse_openlibrary_answer(const QByteArray& body, const QString& isbn13);
// Google Books' volumes search; only a volume whose identifiers hold the ISBN asked.
ParsedAnswer parse_googlebooks_answer(const QByteArray& body, const QString& isbn13);

// What a source made of its answers for one ISBN: the book, or the addresses it still needs
// (asked once, their bodies then given back with the first).
struct SourceReading {
    ParsedAnswer answer;
    std::vector<QUrl> more;
};

// The SUDOC's isbn2ppn answer (JSON): the records' numbers, at most `most_sudoc_records`.
inline constexpr int most_sudoc_records = 5;
struct SudocPpns {
    QStringList ppns;
    QString dropped;
};
SudocPpns parse_sudoc_ppns(const QByteArray& body);
// The SUDOC's records (MARCXML carrying UNIMARC) of one ISBN, merged field by field, the fullest
// first; a record for another ISBN is left out. Empty bodies are records that could not be had.
ParsedAnswer parse_sudoc_records(const std::vector<QByteArray>& bodies, const QString& isbn13);

// Inventaire's entities by URI ("isbn:978…", "wd:Q…"), with their relatives: the service takes
// only the properties of its allowlist (wdt:P50, wdt:P179, wdt:P629) and refuses the whole request
// (400) for any other.
inline const QString inventaire_first_relatives = QStringLiteral("wdt:P629|wdt:P50");
inline const QString inventaire_second_relatives = QStringLiteral("wdt:P50|wdt:P179");
QUrl inventaire_entities_url(const QString& base, const QStringList& uris, const QString& relatives);
// Inventaire's answer for an edition (and, when `more` is given, the answer that brought the
// entities the first one lacked): title, subtitle, the work's authors and series with its number,
// publisher, date, ISBN, pages, language, cover. Asks for more at most once.
SourceReading read_inventaire(const QByteArray& first, const std::vector<QByteArray>* more, const QString& isbn13, const QUrl& base);
