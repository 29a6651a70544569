#pragma once

#include "lookup/book_record.h"

#include <QXmlStreamReader>
#include <functional>

// Records in UNIMARC as the BnF and the SUDOC send them (marcxchange or MARCXML): read in one
// loop, never recursively, and turned into a book.

struct MarcField {
    QString tag;
    std::vector<std::pair<QChar, QString>> subfields;
    QString first(QChar code) const;
};
using MarcRecord = std::vector<MarcField>;

// The record the reader is on (at its start element), up to its end element.
MarcRecord read_marc_record(QXmlStreamReader& xml);
// True when the start element the reader is on is a bibliographic record, not the SRU envelope's
// own "record".
bool is_marc_record(const QXmlStreamReader& xml);
// The text of the element the reader is on, its children's included, kept to `longest` characters.
QString whole_text(QXmlStreamReader& xml, qsizetype longest);

// The ISBN as the record writes it when one of its 010 is `isbn13` (any ISBN when empty).
QString marc_isbn(const MarcRecord& record, const QString& isbn13 = {});
// The book the record describes, `source` naming who said it: 200 title, 700/701 authors, 702 with
// role 730 the translator, 210/214 publisher and year, 215 pages and format, 225 series, 101
// language, 330 résumé.
BookRecord book_of_marc(const MarcRecord& record, const QString& source, const QString& isbn13 = {});

// An SRU answer (searchRetrieveResponse) read record by record: each bibliographic record given to
// `take`. A record whose data is a diagnostic (a record the service could not send) is left out
// and noted; a diagnostic of the whole answer refuses it, as does an answer that is no SRU answer
// or cannot be read (`refused` says why, `source` first).
struct SruReading {
    QString refused;
    QStringList notes;
};
SruReading read_sru_records(const QByteArray& body, const QString& source, const std::function<void(MarcRecord&&)>& take);
