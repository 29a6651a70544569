#include "lookup/source_parsers.h"

#include "catalogue/isbn.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

const QString marcxchange = QStringLiteral("info:lc/xmlns/marcxchange-v2");

struct DataField {
    QString tag;
    std::vector<std::pair<QChar, QString>> subfields;
    QString first(QChar code) const
    {
        for (const auto& [c, text] : subfields)
            if (c == code)
                return text;
        return {};
    }
};
using MarcRecord = std::vector<DataField>;

// UNIMARC marks the words left out of sorting ("Le ", "L'") with two control characters.
QString clean(QString text)
{
    text.remove(QChar(0x0098)).remove(QChar(0x009C));
    text = text.simplified();
    // The punctuation that separates subfields in a card ("Gallimard,", "Camus ,").
    while (!text.isEmpty() && (text.endsWith(u',') || text.endsWith(u';') || text.endsWith(u':') || text.endsWith(u'/')))
        text = text.chopped(1).trimmed();
    return text;
}

// The text of the element the reader is on, its children's included, read in one loop (a
// recursive read of 200,000 nested elements overflows the stack) and kept to `longest` characters.
QString whole_text(QXmlStreamReader& xml, qsizetype longest)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: ++depth; break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
            if (text.size() < longest)
                text += xml.text().left(longest - text.size());
            break;
        default: break;
        }
    }
    return text;
}

MarcRecord read_record(QXmlStreamReader& xml)
{
    MarcRecord record;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"datafield") {
            DataField field{xml.attributes().value(QStringLiteral("tag")).toString(), {}};
            while (xml.readNextStartElement()) {
                if (xml.name() == u"subfield") {
                    const QString code = xml.attributes().value(QStringLiteral("code")).toString();
                    const QString text = xml.readElementText();
                    if (!code.isEmpty())
                        field.subfields.emplace_back(code.at(0), text);
                } else {
                    xml.skipCurrentElement();
                }
            }
            record.push_back(std::move(field));
        } else {
            xml.skipCurrentElement();
        }
    }
    return record;
}

const DataField* field(const MarcRecord& record, const QString& tag)
{
    for (const DataField& f : record)
        if (f.tag == tag)
            return &f;
    return nullptr;
}

QString subfield(const MarcRecord& record, const char* tag, QChar code)
{
    const DataField* f = field(record, QString::fromLatin1(tag));
    return f ? clean(f->first(code)) : QString();
}

PersonName person(const DataField& f) { return {clean(f.first(u'a')), clean(f.first(u'b'))}; }

bool has_isbn(const MarcRecord& record, const QString& isbn13)
{
    for (const DataField& f : record)
        if (f.tag == u"010" && isbn13_form(f.first(u'a')) == isbn13)
            return true;
    return false;
}

BookRecord book_of(const MarcRecord& record, const QString& isbn13)
{
    BookRecord book;
    book.sources = QStringList{QStringLiteral("BnF")};
    for (const DataField& f : record)
        if (f.tag == u"010" && isbn13_form(f.first(u'a')) == isbn13) {
            book.isbn = clean(f.first(u'a'));
            break;
        }
    book.title = subfield(record, "200", u'a');
    book.subtitle = subfield(record, "200", u'e');
    std::vector<PersonName> authors;
    for (const DataField& f : record) {
        if (f.tag == u"700" || f.tag == u"701")
            authors.push_back(person(f));
        else if (f.tag == u"702" && f.first(u'4') == u"730" && book.translator.empty())
            book.translator = person(f);
    }
    if (!authors.empty())
        book.author = authors[0];
    if (authors.size() > 1)
        book.co_author = authors[1];
    book.publisher = subfield(record, "210", u'c');
    if (book.publisher.isEmpty())
        book.publisher = subfield(record, "214", u'c');
    book.year = year_of_date(subfield(record, "210", u'd'));
    if (book.year.isEmpty())
        book.year = year_of_date(subfield(record, "214", u'd'));
    static const QRegularExpression pages(QStringLiteral("(\\d+)\\s*p\\."));
    const QRegularExpressionMatch match = pages.match(subfield(record, "215", u'a'));
    if (match.hasMatch())
        book.pages = match.captured(1);
    book.series = subfield(record, "225", u'a');
    book.series_number = subfield(record, "225", u'v');
    const QString language = subfield(record, "101", u'a');
    book.language = language.isEmpty() ? QString() : language_in_french(language);
    book.summary = subfield(record, "330", u'a');
    return book;
}

} // namespace

ParsedAnswer parse_bnf_answer(const QByteArray& body, const QString& isbn13)
{
    ParsedAnswer answer;
    QXmlStreamReader xml(body);
    bool saw_response = false;
    int other_books = 0;
    while (!xml.atEnd()) {
        if (!xml.readNext() || xml.tokenType() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"searchRetrieveResponse")
            saw_response = true;
        else if (xml.name() == u"diagnostic" || xml.name() == u"diagnostics") {
            answer.dropped = QStringLiteral("BnF : diagnostic SRU : ") + whole_text(xml, 500).simplified();
            return answer;
        } else if (xml.name() == u"record" && xml.namespaceUri() == marcxchange) {
            const MarcRecord record = read_record(xml);
            if (has_isbn(record, isbn13))
                answer.records.push_back(book_of(record, isbn13));
            else
                ++other_books;
        }
    }
    if (xml.hasError()) {
        answer.records.clear();
        answer.dropped = QStringLiteral("BnF : réponse XML illisible (%1)").arg(xml.errorString());
    } else if (!saw_response) {
        answer.dropped = QStringLiteral("BnF : la réponse n'est pas une réponse SRU");
    } else if (answer.records.empty() && other_books > 0) {
        answer.dropped = QStringLiteral("BnF : %1 notice(s) pour un autre ISBN que %2").arg(other_books).arg(isbn13);
    }
    return answer;
}
