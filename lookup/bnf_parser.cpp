#include "lookup/source_parsers.h"
#include "lookup/reader_errors.h"

#include "lookup/unimarc.h"

namespace {

const QString marcxchange = QStringLiteral("info:lc/xmlns/marcxchange-v2");

} // namespace

ParsedAnswer parse_bnf_answer(const QByteArray& body, const QString& isbn13)
{
    ParsedAnswer answer;
    QXmlStreamReader xml(body);
    bool saw_response = false;
    int other_books = 0, untitled = 0;
    while (!xml.atEnd()) {
        if (!xml.readNext() || xml.tokenType() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"searchRetrieveResponse")
            saw_response = true;
        else if (xml.name() == u"diagnostic" || xml.name() == u"diagnostics") {
            answer.dropped = QStringLiteral("BnF : diagnostic SRU : ") + whole_text(xml, 500).simplified();
            return answer;
        } else if (xml.name() == u"record" && xml.namespaceUri() == marcxchange) {
            const MarcRecord record = read_marc_record(xml);
            if (marc_isbn(record, isbn13).isEmpty())
                ++other_books;
            else if (BookRecord book = book_of_marc(record, QStringLiteral("BnF"), isbn13); book.title.isEmpty())
                ++untitled; // a damaged card says nothing worth keeping
            else
                answer.records.push_back(std::move(book));
        }
    }
    if (xml.hasError()) {
        answer.records.clear();
        answer.dropped = QStringLiteral("BnF : réponse XML illisible (%1)").arg(xml_error_in_french(xml));
    } else if (!saw_response) {
        answer.dropped = QStringLiteral("BnF : la réponse n'est pas une réponse SRU");
    } else if (answer.records.empty() && untitled > 0) {
        answer.dropped = QStringLiteral("BnF : notice sans titre");
    } else if (answer.records.empty() && other_books > 0) {
        answer.dropped = QStringLiteral("BnF : %1 notice(s) pour un autre ISBN que %2").arg(other_books).arg(isbn13);
    }
    return answer;
}
