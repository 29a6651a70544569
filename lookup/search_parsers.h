#pragma once

#include "lookup/book_record.h"

#include <QByteArray>
#include <QUrl>

// Searching books by title and author: the questions asked of each source, their answers read,
// the candidates gathered by work. Bytes in, records out, no network.

struct TitleQuery {
    QString title, author, year, publisher;
    bool empty() const { return title.trimmed().isEmpty() && author.trimmed().isEmpty(); }
};
// What the user typed in "Titre, auteur": the author after the last comma, when there is one.
TitleQuery title_query_of(const QString& typed);

// The words of a field as the services can search them: quotes, backslashes and punctuation dropped, the elided
// article of "L'Étranger" or "d'Artagnan" left out, spaces made single.
QStringList service_search_words(const QString& field);
// The CQL sent to the BnF: bib.title all "…" and bib.author all "…" (with bib.date and bib.publisher
// when given); and to the SUDOC: mti=… and aut=…, one clause a word.
QString bnf_search_cql(const TitleQuery& query);
QString sudoc_search_cql(const TitleQuery& query);
// The addresses asked, at most `most_candidates` records each.
inline constexpr int most_candidates = 20;
QUrl bnf_search_url(const QString& base, const TitleQuery& query);
QUrl sudoc_search_url(const QString& base, const TitleQuery& query);
QUrl openlibrary_search_url(const QString& base, const TitleQuery& query);

// The records of an SRU answer in UNIMARC (the BnF's marcxchange, the SUDOC's MARCXML), each
// named as coming from `source`.
// A record the service could not send (a diagnostic in its place) is left out and noted; the others
// are read, at most `most`.
ParsedAnswer parse_sru_search(const QByteArray& body, const QString& source, int most = most_candidates);
// Open Library's search.json: one candidate a work, its cover from `covers_base` when it has one;
// its ISBN only when the work has a single one (else it would be another edition's).
ParsedAnswer parse_openlibrary_search(const QByteArray& body, const QString& covers_base);

// The editions found of one work (same title and author, whatever the accents and case).
struct CandidateWork {
    QString title, author;
    std::vector<BookRecord> editions;
};
// The candidates gathered by work, the works with the most editions first, each in the order found;
// one edition found by several sources is one candidate, with the cover and ISBN any of them gave.
std::vector<CandidateWork> group_by_work(const std::vector<BookRecord>& candidates);
// The editions of every work in the order shown, as the command line numbers them from 1.
std::vector<BookRecord> numbered_candidates(const std::vector<CandidateWork>& works);
// A year or a publisher given: the candidates that say another are left out (for the sources that
// cannot be asked for them).
bool fits_query(const BookRecord& candidate, const TitleQuery& query);
