/*
 * Turns the bytes of a CSV or tab-separated file into a header and rows, and notes the records it
 * refused or cleaned. The bytes become text first, the encoding being found from a mark, from the
 * pattern of zero bytes, or by trying UTF-8. The separator is then chosen from the first line, and
 * a loop walks the text character by character to build fields and records. When a quote in a row
 * never closes, or closes only after swallowing other rows, the loop goes back and reads again
 * from the line after the one where that record began.
 */
#include "catalogue/csv_reader.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

// Counts in the first line, outside quotes: in "Nom, prénom";Titre the comma is skipped and the
// semicolon wins, 1 to 0. A doubled quote flips the state twice and changes nothing.
QChar separator_of(const QString& text)
{
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (ch == u'\n' || ch == u'\r')
            break;
        else if (ch == u',')
            ++commas;
        else if (ch == u';')
            ++semicolons;
        else if (ch == u'\t')
            ++tabs;
    }
    // Tabs win a tie; semicolons must outnumber commas, and a line with no separator falls back to
    // the comma.
    if (tabs >= commas && tabs >= semicolons && tabs > 0)
        return u'\t';
    return semicolons > commas ? QChar(u';') : QChar(u',');
}

bool looks_binary(const QString& text)
{
    const qsizetype probe = std::min<qsizetype>(text.size(), 8192);
    int controls = 0;
    for (qsizetype i = 0; i < probe; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == 0)
            return true;
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            ++controls;
    }
    // More than a twentieth: 410 control characters in a full probe of 8192. Under 20 characters
    // the division gives 0, so a single one is enough.
    return controls > probe / 20;
}

// Latin-1 but for 0x80-0x9F, where Windows put the euro sign, curly quotes and œ.
QString windows_1252(const QByteArray& bytes)
{
    static constexpr char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // One character per byte, so the loop writes every place left uninitialized here.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        // char may be signed: without the cast, bytes from 0x80 up could be negative and miss the
        // range test.
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return text;
}

} // namespace

// UTF-16 written without its byte order mark: most of the first bytes of one parity are zero.
static std::optional<QStringConverter::Encoding> utf16_without_mark(const QByteArray& bytes)
{
    // Rounded down to an even size, so that reading i + 1 stays inside the bytes.
    const qsizetype probe = std::min<qsizetype>(bytes.size() & ~qsizetype(1), 2048);
    if (probe < 8)
        return std::nullopt;
    int even_zeros = 0, odd_zeros = 0;
    for (qsizetype i = 0; i < probe; i += 2) {
        even_zeros += bytes.at(i) == 0;
        odd_zeros += bytes.at(i + 1) == 0;
    }
    const int pairs = int(probe / 2);
    // In little-endian text the high byte comes second, and it is zero for Latin-1 letters. For
    // 1024 pairs this asks for at least 615 zeros at odd places and at most 102 at even ones,
    // which leaves room for characters beyond Latin-1.
    if (odd_zeros > pairs * 6 / 10 && even_zeros <= pairs / 10)
        return QStringConverter::Utf16LE;
    if (even_zeros > pairs * 6 / 10 && odd_zeros <= pairs / 10)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

QString decode_text_file(const QByteArray& bytes, int* windows_lines)
{
    if (windows_lines)
        *windows_lines = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder(bytes.mid(2));
    }
    // Must come before UTF-8: a zero byte is valid there, so plain UTF-16 letters would decode
    // without error, with a null between them, and looks_binary would refuse the file.
    if (const auto utf16 = utf16_without_mark(bytes)) {
        QStringDecoder decoder(*utf16);
        return decoder(bytes);
    }
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Line by line: one line pasted from Windows must not garble every accent of the others.
    text.clear();
    // Enough for both decodings: neither gives more UTF-16 units than it reads bytes.
    text.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        // The byte of a line feed never occurs inside a longer UTF-8 sequence, so this cut splits
        // no character. The line keeps its ending.
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArrayView line(bytes.constData() + start, end - start);
        QStringDecoder line_utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = line_utf8(line);
        if (line_utf8.hasError()) {
            text += windows_1252(line.toByteArray());
            if (windows_lines)
                ++*windows_lines;
        } else {
            text += decoded;
        }
        start = end;
    }
    return text;
}

namespace {

// A tab-separated file quotes its fields only when its header does: elsewhere (LibraryThing's
// tab export) a quote is an ordinary character, and a comment may begin with one.
bool header_is_quoted(const QString& text)
{
    const QString first = text.section(u'\n', 0, 0).trimmed();
    const QStringList fields = first.split(u'\t');
    return std::all_of(fields.begin(), fields.end(), [](const QString& f) {
        const QString field = f.trimmed();
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        return field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"');
    });
}

// A quoted field that swallowed whole rows: a line of its text holds as many separators as a row.
// With two columns a row and a line of notes cannot be told apart: such a field is kept whole.
bool swallowed_rows(const QString& field, QChar separator, qsizetype columns)
{
    if (!field.contains(u'\n'))
        return false;
    const QStringList lines = field.split(u'\n');
    // The first line is skipped: it is the rest of the row that opened the quote. With four
    // columns, a later line holding three separators counts as a row.
    return std::any_of(lines.begin() + 1, lines.end(),
                       [&](const QString& line) { return columns >= 3 && line.count(separator) >= columns - 1; });
}

} // namespace

CsvTable read_csv(const QByteArray& bytes)
{
    CsvTable table;
    const QString text = decode_text_file(bytes, &table.windows_1252_lines);
    if (text.trimmed().isEmpty()) {
        table.error = QStringLiteral("Le fichier est vide.");
        return table;
    }
    // Tested on the decoded text, not the bytes, so the zero bytes of UTF-16 do not count.
    if (looks_binary(text)) {
        table.error = QStringLiteral("Le fichier n'est pas un fichier texte (CSV ou tabulé).");
        return table;
    }
    table.separator = separator_of(text);
    const QChar sep = table.separator;
    const bool quoting = sep != u'\t' || header_is_quoted(text);

    QStringList record;
    QString field;
    int line = 1;
    int record_line = 1;
    qsizetype record_start = 0;
    bool quoted = false;
    bool field_was_quoted = false;
    bool record_had_nul = false;
    auto end_record = [&] {
        record.append(field);
        field.clear();
        field_was_quoted = false;
        // An empty line gives one empty field and is dropped; a line holding only a separator
        // gives two and is kept. The first record kept becomes the header.
        const bool blank = record.size() == 1 && record.first().isEmpty();
        if (!blank) {
            if (record_had_nul)
                table.warnings.push_back({record_line, QStringLiteral("caractères nuls retirés")});
            if (table.header.isEmpty()) {
                table.header = record;
            } else {
                table.rows.push_back(std::move(record));
                // Goes with the push above: lines[k] is the line where rows[k] began.
                table.lines.push_back(record_line);
            }
        }
        record_had_nul = false;
        record = QStringList();
    };
    // The record that began at `record_line` is refused, and reading starts again on the line after.
    auto refuse_record = [&](qsizetype& i) {
        table.refused.push_back({record_line, QStringLiteral("guillemet non fermé")});
        // Searched from the record's start, not from i, which may be far beyond it. Each refusal
        // moves record_start at least one line on, so the rereading comes to an end.
        const qsizetype next = text.indexOf(u'\n', record_start);
        i = next < 0 ? text.size() : next; // the loop's ++i passes the line end
        line = record_line = record_line + 1;
        record_start = i + 1;
        record = QStringList();
        field.clear();
        quoted = field_was_quoted = record_had_nul = false;
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0;; ++i) {
        // Not an equality: after a refusal on the last line, i has already gone one past the size.
        if (i >= size) {
            if (!quoted)
                break;
            // Never closed: the row it began is refused, and the rows after it are read again.
            if (table.header.isEmpty()) {
                table.error = QStringLiteral("Un guillemet ouvert à la ligne 1 n'est jamais fermé.");
                return table;
            }
            refuse_record(i);
            continue;
        }
        const QChar ch = text.at(i);
        // A null among the first 8192 characters was refused by looks_binary, so only later ones
        // get here. They are dropped inside quotes too.
        if (ch == QChar(0)) {
            record_had_nul = true;
            continue;
        }
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < size && text.at(i + 1) == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                    if (!table.header.isEmpty() && swallowed_rows(field, sep, table.header.size()))
                        refuse_record(i);
                }
            } else {
                if (ch == u'\n')
                    ++line;
                field.append(ch);
            }
            continue;
        }
        // A quote opens a field only at its very start; in 5" it stays an ordinary character. Text
        // after a closing quote is added to the field.
        if (quoting && ch == u'"' && field.isEmpty() && !field_was_quoted) {
            quoted = true;
            field_was_quoted = true;
        } else if (ch == sep) {
            record.append(field);
            field.clear();
            field_was_quoted = false;
        } else if (ch == u'\n' || ch == u'\r') {
            // A carriage return and line feed together end one line, not two, which keeps the line
            // numbers right.
            if (ch == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            end_record();
            ++line;
            record_line = line;
            record_start = i + 1;
        } else {
            field.append(ch);
        }
    }
    // Takes in a last line without a line end; after a final line end both are empty and no record
    // is added.
    if (!field.isEmpty() || !record.isEmpty())
        end_record();
    // Only the names are trimmed; the cells of the rows keep their spaces.
    for (QString& name : table.header)
        name = name.trimmed();
    return table;
}
