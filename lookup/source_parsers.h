#pragma once

#include "lookup/book_record.h"

#include <QByteArray>

// The answers of the three sources, read without a network: bytes in, records out. An answer
// about another book than the one asked is dropped, never taken for it.

// BnF SRU 1.2, records in UNIMARC (marcxchange); the records whose 010$a is the asked ISBN.
ParsedAnswer parse_bnf_answer(const QByteArray& body, const QString& isbn13);
// Open Library's books API (jscmd=data), keyed by the bibkey as sent ("ISBN:<isbn13>").
ParsedAnswer parse_openlibrary_answer(const QByteArray& body, const QString& isbn13);
// Google Books' volumes search; only a volume whose identifiers hold the ISBN asked.
ParsedAnswer parse_googlebooks_answer(const QByteArray& body, const QString& isbn13);
