// The answers of the online sources: BnF and SUDOC XML, the JSON of Open Library, Google Books,
// the SUDOC's isbn2ppn and Inventaire, the searches by title. The first byte picks the reader;
// nothing crashes, and a record kept always has a title of a sensible length.
#include "lookup/search_parsers.h"
#include "lookup/source_parsers.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(const ParsedAnswer& answer)
{
    for (const BookRecord& record : answer.records)
        if (record.title.isEmpty())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    const QString isbn13 = QStringLiteral("9782070360024");
    const QUrl base(QStringLiteral("https://inventaire.example"));
    switch (data[0] % 9) {
    case 0: check(parse_bnf_answer(body, isbn13)); break;
    case 1: check(parse_openlibrary_answer(body, isbn13)); break;
    case 2: check(parse_googlebooks_answer(body, isbn13)); break;
    case 3:
        if (parse_sudoc_ppns(body).ppns.size() > most_sudoc_records)
            std::abort();
        break;
    case 4: check(parse_sudoc_records({body, body}, isbn13)); break;
    case 5: {
        const SourceReading first = read_inventaire(body, nullptr, isbn13, base);
        if (first.more.size() > 1)
            std::abort(); // asked at most once more
        const std::vector<QByteArray> more{body};
        check(read_inventaire(body, &more, isbn13, base).answer);
        break;
    }
    case 6: check(parse_sru_search(body, QStringLiteral("BnF"))); break;
    case 7: {
        const ParsedAnswer answer = parse_openlibrary_search(body, QStringLiteral("https://covers.example"));
        check(answer);
        if (int(answer.records.size()) > most_candidates)
            std::abort();
        group_by_work(answer.records);
        break;
    }
    default: {
        const TitleQuery query = title_query_of(QString::fromUtf8(body));
        // The questions never carry a quote that would end the CQL term.
        if (bnf_search_cql(query).count(u'"') % 2 != 0)
            std::abort();
        sudoc_search_cql(query);
        break;
    }
    }
    return 0;
}
