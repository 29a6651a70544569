/*
 * Reads the SUDOC's two kinds of answers for an ISBN: parse_sudoc_ppns gives the numbers of the
 * records, and parse_sudoc_records takes the bodies of such records and makes one book of them.
 * Records for another ISBN are set aside, the rest are ordered by fullness and merged by
 * fill_missing. When no book can be made, `dropped` says why in French, except where there was
 * simply nothing to read.
 */
#include "lookup/source_parsers.h"

#include "catalogue/isbn.h"
#include "lookup/unimarc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// A PPN: 8 digits and a check character.
bool is_ppn(const QString& text)
{
    static const QRegularExpression ppn(QStringLiteral("^[0-9]{8}[0-9Xx]$"));
    return ppn.match(text).hasMatch();
}

// "result" is an array of {"ppn"}, or one object when there is one PPN.
void collect_ppns(const QJsonValue& result, QStringList& ppns)
{
    // An absent "result" also becomes an array of one, whose empty "ppn" fails is_ppn, so it adds
    // nothing.
    const QJsonArray results = result.isArray() ? result.toArray() : QJsonArray{result};
    for (const QJsonValue& one : results) {
        const QString ppn = one.toObject().value(QStringLiteral("ppn")).toString();
        // The list is shared by all calls for one answer, so duplicates and the limit of 5 hold
        // across blocks and both kinds of result.
        if (is_ppn(ppn) && !ppns.contains(ppn) && ppns.size() < most_sudoc_records)
            ppns << ppn;
    }
}

// From 0 to 12: nine texts and three people, one point each. The ISBN is not counted.
int fullness(const BookRecord& b)
{
    int filled = 0;
    for (const QString* text : {&b.title, &b.subtitle, &b.publisher, &b.year, &b.pages, &b.format, &b.series, &b.language, &b.summary})
        filled += !text->isEmpty();
    return filled + !b.author.empty() + !b.co_author.empty() + !b.translator.empty();
}

// Subtitle, co-author and series number move only with their title, author and series. Filled
// alone, they could join one record's title to another's subtitle, or give a number to the wrong
// series.
void fill_missing(BookRecord& into, const BookRecord& from)
{
    for (QString BookRecord::*text : {&BookRecord::isbn, &BookRecord::publisher, &BookRecord::year, &BookRecord::pages,
                                      &BookRecord::format, &BookRecord::language, &BookRecord::summary})
        if ((into.*text).isEmpty())
            into.*text = from.*text;
    if (into.title.isEmpty()) {
        into.title = from.title;
        into.subtitle = from.subtitle;
    }
    if (into.author.empty()) {
        into.author = from.author;
        into.co_author = from.co_author;
    }
    if (into.translator.empty())
        into.translator = from.translator;
    if (into.series.isEmpty()) {
        into.series = from.series;
        into.series_number = from.series_number;
    }
}

} // namespace

SudocPpns parse_sudoc_ppns(const QByteArray& body)
{
    SudocPpns answer;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        answer.dropped = QStringLiteral("SUDOC : réponse JSON illisible");
        return answer;
    }
    const QJsonValue sudoc = document.object().value(QStringLiteral("sudoc"));
    const QJsonArray blocks = sudoc.isArray() ? sudoc.toArray() : QJsonArray{sudoc};
    for (const QJsonValue& block : blocks) {
        const QJsonObject query = block.toObject().value(QStringLiteral("query")).toObject();
        collect_ppns(query.value(QStringLiteral("result")), answer.ppns);
        // Read after "result", so when the limit is reached it is these numbers that are left out.
        collect_ppns(query.value(QStringLiteral("resultNoHolding")), answer.ppns);
    }
    // A "sudoc" member without numbers leaves both fields empty: the service answered and has no
    // record. Only an answer lacking that member is reported as foreign.
    if (answer.ppns.isEmpty() && !sudoc.isObject() && !sudoc.isArray())
        answer.dropped = QStringLiteral("SUDOC : la réponse n'est pas celle du service isbn2ppn");
    return answer;
}

ParsedAnswer parse_sudoc_records(const std::vector<QByteArray>& bodies, const QString& isbn13)
{
    ParsedAnswer answer;
    std::vector<BookRecord> books;
    int unreadable = 0, other_books = 0;
    for (const QByteArray& body : bodies) {
        if (body.isEmpty())
            continue;
        QXmlStreamReader xml(body);
        bool read = false;
        // Stops after the first record of a body; whatever follows it is not read.
        while (!xml.atEnd() && !read) {
            if (xml.readNext() == QXmlStreamReader::StartElement && is_marc_record(xml)) {
                const MarcRecord record = read_marc_record(xml);
                read = true;
                if (marc_isbn(record, isbn13).isEmpty())
                    ++other_books;
                else
                    books.push_back(book_of_marc(record, QStringLiteral("SUDOC"), isbn13));
            }
        }
        // A body cut inside its record can count here and still have given a book; the count
        // matters only when no book was kept.
        if (xml.hasError() || !read)
            ++unreadable;
    }
    // An unreadable record is reported ahead of one for another ISBN, since it might have been the
    // book asked for. If all bodies were empty, the answer carries no reason.
    if (books.empty()) {
        if (unreadable > 0)
            answer.dropped = QStringLiteral("SUDOC : notice illisible");
        else if (other_books > 0)
            answer.dropped = QStringLiteral("SUDOC : %1 notice(s) pour un autre ISBN que %2").arg(other_books).arg(isbn13);
        return answer;
    }
    // Several cards for one ISBN (reprints, copies catalogued twice): the fullest first, each
    // field it lacks taken from the next.
    std::stable_sort(books.begin(), books.end(), [](const BookRecord& a, const BookRecord& b) { return fullness(a) > fullness(b); });
    BookRecord merged = books.front();
    for (size_t i = 1; i < books.size(); ++i)
        fill_missing(merged, books[i]);
    // Empty only if none of the kept records had a title, as fill_missing would have taken it from
    // any of them.
    if (merged.title.isEmpty()) {
        answer.dropped = QStringLiteral("SUDOC : notice sans titre");
        return answer;
    }
    answer.records.push_back(merged);
    return answer;
}
