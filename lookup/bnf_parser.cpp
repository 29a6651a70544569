/*
 * Turns a BnF search answer into the book records of one ISBN; cards left out are counted by
 * cause, and the counts serve only to explain an empty result.
 */
#include "lookup/source_parsers.h"

#include "lookup/unimarc.h"

ParsedAnswer parse_bnf_answer(const QByteArray& body, const QString& isbn13)
{
    ParsedAnswer answer;
    int other_books = 0, untitled = 0;
    const SruReading reading = read_sru_records(body, QStringLiteral("BnF"), [&](MarcRecord&& record) {
        if (marc_isbn(record, isbn13).isEmpty())
            ++other_books;
        else if (BookRecord book = book_of_marc(record, QStringLiteral("BnF"), isbn13); book.title.isEmpty())
            ++untitled; // a damaged card says nothing worth keeping
        else
            answer.records.push_back(std::move(book));
    });
    answer.notes = reading.notes;
    // A refusal outranks the rest: records the callback has already collected are cleared, so the
    // caller gets a reason and no partial result.
    if (!reading.refused.isEmpty()) {
        answer.records.clear();
        answer.dropped = reading.refused;
    } else if (answer.records.empty() && untitled > 0) {
        answer.dropped = QStringLiteral("BnF : notice sans titre");
    } else if (answer.records.empty() && other_books > 0) {
        answer.dropped = QStringLiteral("BnF : %1 notice(s) pour un autre ISBN que %2").arg(other_books).arg(isbn13);
    }
    return answer;
}
