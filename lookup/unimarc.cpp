/*
 * Turns an SRU answer into UNIMARC records, and a record into a book. read_sru_records walks the
 * envelope with a single XML reader and hands each record to `take` as soon as it is read;
 * book_of_marc later works on the record alone, choosing fields by tag and cleaning their text.
 * The helpers that take the reader share its position: each starts on a start element and consumes
 * through the matching end, so the caller's loop resumes just after. Text beyond the caps is read
 * past but not stored, which keeps that position right.
 */
#include "lookup/unimarc.h"

#include "catalogue/isbn.h"
#include "lookup/reader_errors.h"

#include <QRegularExpression>
#include <tuple>

namespace {

// Words whose final period is theirs, not the punctuation of the card.
bool is_abbreviation(const QString& word)
{
    static const QStringList abbreviations = {QStringLiteral("etc"), QStringLiteral("cie"), QStringLiteral("impr"),
                                              QStringLiteral("coll"), QStringLiteral("vol"), QStringLiteral("réimpr"),
                                              QStringLiteral("éd"), QStringLiteral("ed"), QStringLiteral("ill")};
    // The caller has already cut the final period, hence the list without periods; lowercasing
    // lets "Vol" match "vol".
    return abbreviations.contains(word.toLower());
}

// UNIMARC marks the words left out of sorting ("Le ", "L'") with two control characters; a card
// separates its parts with ISBD punctuation ("Gallimard,", "Camus ,", "Harry Potter.", "Folio ;"),
// which belongs to no field.
QString clean(QString text, bool sentence = false)
{
    text.remove(QChar(0x0098)).remove(QChar(0x009C));
    text = text.simplified();
    // A résumé is sentences: its final period is its own.
    for (bool more = !sentence; more && !text.isEmpty();) {
        // Each pass removes one mark and may uncover another: "Harry Potter. /" loses the slash,
        // then the period, and the third pass finds nothing more to remove.
        more = false;
        const QChar last = text.back();
        if (last == u',' || last == u';' || last == u':' || last == u'/' || last == u'=') {
            text = text.chopped(1).trimmed();
            more = true;
        } else if (last == u'.' && !text.endsWith(QStringLiteral(".."))) {
            // "Harry Potter." and "Folio ." lose their period; "J. K.", "etc." and "Jr." keep theirs.
            const QString word = text.chopped(1).section(u' ', -1);
            // The word before the period decides: "1984." keeps it because the word ends in a
            // digit, "J.R.R." because the word has periods inside. A period after a space always
            // goes.
            if (text.endsWith(QStringLiteral(" .")) || (word.size() >= 3 && word.back().isLetter() && !word.contains(u'.')
                                                     && !is_abbreviation(word))) {
                text = text.chopped(1).trimmed();
                more = true;
            }
        }
    }
    return text;
}

// Gives the first field with this tag, or null. The pointer looks into `record` and lasts only as
// long as that vector is left unchanged.
const MarcField* field(const MarcRecord& record, const QString& tag)
{
    for (const MarcField& f : record)
        if (f.tag == tag)
            return &f;
    return nullptr;
}

// Looks only in the first field with the tag: if that one lacks the code, a later field with the
// same tag is not tried.
QString subfield(const MarcRecord& record, const char* tag, QChar code)
{
    const MarcField* f = field(record, QString::fromLatin1(tag));
    return f ? clean(f->first(code)) : QString();
}

PersonName person(const MarcField& f) { return {clean(f.first(u'a')), clean(f.first(u'b'))}; }

// An organisation as author (7x0, 7x1, 7x2): its name and subdivisions whole, as the surname.
PersonName body(const MarcField& f)
{
    QStringList parts;
    // All subfields are walked, not just the first of each code, so repeated subdivisions stay in
    // the record's order: "Université" and "Faculté" give "Université. Faculté".
    for (const auto& [code, text] : f.subfields)
        if ((code == u'a' || code == u'b') && !clean(text).isEmpty())
            parts << clean(text);
    return {parts.join(QStringLiteral(". ")), {}};
}

// The series the record names: 225 (as printed on the book, its part "$i" after a period), or
// the linked series of 461; and the number in it.
std::pair<QString, QString> series_of(const MarcRecord& record)
{
    // Every 225 is tried before any 461, wherever they stand in the record, and a field without a
    // name is passed over. A 225 with $a "Folio ;" and $v "36" gives "Folio" and "36".
    for (const char* tag : {"225", "461"})
        for (const MarcField& f : record) {
            if (f.tag != QString::fromLatin1(tag))
                continue;
            QString name = clean(f.first(f.tag == u"225" ? u'a' : u't'));
            if (name.isEmpty())
                continue;
            if (const QString part = clean(f.first(u'i')); !part.isEmpty())
                name += QStringLiteral(". ") + part;
            return {name, clean(f.first(u'v'))};
        }
    return {};
}

// Subfields and records are capped: a hostile answer cannot grow a record without bound.
constexpr qsizetype longest_subfield = 100000;
constexpr size_t most_fields = 2000;

} // namespace

// An absent code and an empty subfield both give an empty string; callers cannot tell them apart.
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
    // The reader is already inside the element, hence 1: a child raises the depth and its end
    // lowers it, so 0 is reached at the element's own end. A reading error also ends the loop,
    // since atEnd() is then true.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: ++depth; break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
            // With a limit of 500 and 480 characters held, a run of 100 adds 20. Later runs are
            // ignored, but the loop goes on to the closing tag.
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
        // Anything but a datafield is skipped whole, as are fields beyond the cap; without the
        // skip, the loop would enter their children and take them for fields.
        if (xml.name() == u"datafield" && record.size() < most_fields) {
            MarcField f{xml.attributes().value(QStringLiteral("tag")).toString(), {}};
            while (xml.readNextStartElement()) {
                if (xml.name() == u"subfield") {
                    const QString code = xml.attributes().value(QStringLiteral("code")).toString();
                    const QString text = whole_text(xml, longest_subfield);
                    // The text is read before the code is checked, so that a subfield without a
                    // code is still consumed.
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
    // A record may hold several 010: each is compared in the form isbn13_form gives, and the match
    // is returned as the record writes it, apart from cleaning. One that has no such form is
    // passed over.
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
    // Persons first (700 main, 701 other authors), then organisations (710, 711, and 712 as author).
    std::vector<PersonName> authors, bodies;
    // Two lists keep persons ahead of organisations whatever the order of the fields: with a 710,
    // then a 700 and a 701, the two persons become author and co-author and the organisation is
    // left out.
    for (const MarcField& f : record) {
        const QString role = f.first(u'4');
        if (f.tag == u"700" || f.tag == u"701")
            authors.push_back(person(f));
        else if (f.tag == u"710" || f.tag == u"711" || (f.tag == u"712" && (role.isEmpty() || role == u"070")))
            bodies.push_back(body(f));
        else if (f.tag == u"702" && role == u"730" && book.translator.empty())
            book.translator = person(f);
    }
    // Blank names go before places are given out; otherwise an empty 700 would take the author's
    // place.
    std::erase_if(authors, [](const PersonName& p) { return p.empty(); });
    std::erase_if(bodies, [](const PersonName& p) { return p.empty(); });
    authors.insert(authors.end(), bodies.begin(), bodies.end());
    if (!authors.empty())
        book.author = authors[0];
    if (authors.size() > 1)
        book.co_author = authors[1];
    book.publisher = subfield(record, "210", u'c');
    if (book.publisher.isEmpty())
        book.publisher = subfield(record, "214", u'c');
    // Publisher and year fall back to 214 independently, so one may come from 210 and the other
    // from 214.
    book.year = year_of_date(subfield(record, "210", u'd'));
    if (book.year.isEmpty())
        book.year = year_of_date(subfield(record, "214", u'd'));
    book.pages = pages_of_extent(subfield(record, "215", u'a'));
    book.format = subfield(record, "215", u'd');
    std::tie(book.series, book.series_number) = series_of(record);
    const QString language = subfield(record, "101", u'a');
    book.language = language.isEmpty() ? QString() : language_in_french(language);
    // The field is fetched directly because subfield() would clean it as card text and take off
    // its final period.
    const MarcField* summary = field(record, QStringLiteral("330"));
    book.summary = summary ? clean(summary->first(u'a'), true) : QString();
    return book;
}

SruReading read_sru_records(const QByteArray& body, const QString& source, const std::function<void(MarcRecord&&)>& take)
{
    SruReading reading;
    QXmlStreamReader xml(body);
    bool saw_response = false;
    int position = 0;       // of the envelope's record being read, from 1
    bool in_record = false; // inside one of the envelope's records
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The end of a MARC record does not arrive here, as read_marc_record consumes it; this is
        // the envelope's, and a diagnostic met after it concerns the whole answer again.
        if (token == QXmlStreamReader::EndElement && xml.name() == u"record" && !is_marc_record(xml)) {
            in_record = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"searchRetrieveResponse") {
            saw_response = true;
        } else if (xml.name() == u"record" && !is_marc_record(xml)) {
            in_record = true;
            ++position;
        } else if (xml.name() == u"diagnostic" || xml.name() == u"diagnostics") {
            // Reading the whole element also consumes a "diagnostic" nested in "diagnostics", so
            // it is reported once.
            const QString said = whole_text(xml, 500).simplified();
            // Outside a record the answer is refused at once. Inside one, only that record is
            // noted by its position, the third as "notice 3", and reading goes on.
            if (!in_record) {
                reading.refused = source + QStringLiteral(" : diagnostic SRU : ") + said;
                return reading;
            }
            reading.notes << QStringLiteral("%1 : notice %2 omise, diagnostic SRU : %3").arg(source).arg(position).arg(said);
        } else if (is_marc_record(xml)) {
            take(read_marc_record(xml));
        }
    }
    // Checked before the missing envelope, so that broken XML is reported as such. Records read
    // before the error have already gone to `take`: the caller must look at `refused` before
    // relying on them.
    if (xml.hasError())
        reading.refused = QStringLiteral("%1 : réponse XML illisible (%2)").arg(source, xml_error_in_french(xml));
    else if (!saw_response)
        reading.refused = source + QStringLiteral(" : la réponse n'est pas une réponse SRU");
    return reading;
}
