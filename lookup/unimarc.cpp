#include "lookup/unimarc.h"

#include "catalogue/isbn.h"

#include <QRegularExpression>

namespace {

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

const MarcField* field(const MarcRecord& record, const QString& tag)
{
    for (const MarcField& f : record)
        if (f.tag == tag)
            return &f;
    return nullptr;
}

QString subfield(const MarcRecord& record, const char* tag, QChar code)
{
    const MarcField* f = field(record, QString::fromLatin1(tag));
    return f ? clean(f->first(code)) : QString();
}

PersonName person(const MarcField& f) { return {clean(f.first(u'a')), clean(f.first(u'b'))}; }

// Subfields and records are capped: a hostile answer cannot grow a record without bound.
constexpr qsizetype longest_subfield = 100000;
constexpr size_t most_fields = 2000;

} // namespace

QString MarcField::first(QChar code) const
{
    for (const auto& [c, text] : subfields)
        if (c == code)
            return text;
    return {};
}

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

bool is_marc_record(const QXmlStreamReader& xml)
{
    // The SRU envelope has its own "record" (srw:record, in the SRW namespace) around each one.
    return xml.name() == u"record" && !xml.namespaceUri().contains(u"srw") && !xml.namespaceUri().contains(u"zing");
}

MarcRecord read_marc_record(QXmlStreamReader& xml)
{
    MarcRecord record;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"datafield" && record.size() < most_fields) {
            MarcField f{xml.attributes().value(QStringLiteral("tag")).toString(), {}};
            while (xml.readNextStartElement()) {
                if (xml.name() == u"subfield") {
                    const QString code = xml.attributes().value(QStringLiteral("code")).toString();
                    const QString text = whole_text(xml, longest_subfield);
                    if (!code.isEmpty())
                        f.subfields.emplace_back(code.at(0), text);
                } else {
                    xml.skipCurrentElement();
                }
            }
            record.push_back(std::move(f));
        } else {
            xml.skipCurrentElement();
        }
    }
    return record;
}

QString marc_isbn(const MarcRecord& record, const QString& isbn13)
{
    for (const MarcField& f : record)
        if (f.tag == u"010" && !isbn13_form(f.first(u'a')).isEmpty()
            && (isbn13.isEmpty() || isbn13_form(f.first(u'a')) == isbn13))
            return clean(f.first(u'a'));
    return {};
}

BookRecord book_of_marc(const MarcRecord& record, const QString& source, const QString& isbn13)
{
    BookRecord book;
    book.sources = QStringList{source};
    book.isbn = marc_isbn(record, isbn13);
    book.title = subfield(record, "200", u'a');
    book.subtitle = subfield(record, "200", u'e');
    std::vector<PersonName> authors;
    for (const MarcField& f : record) {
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
    if (match.hasMatch() && match.captured(1).size() <= 6)
        book.pages = match.captured(1);
    book.format = subfield(record, "215", u'd');
    book.series = subfield(record, "225", u'a');
    book.series_number = subfield(record, "225", u'v');
    const QString language = subfield(record, "101", u'a');
    book.language = language.isEmpty() ? QString() : language_in_french(language);
    book.summary = subfield(record, "330", u'a');
    return book;
}
