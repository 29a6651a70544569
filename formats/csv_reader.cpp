#include "formats/csv_reader.h"

#include <QBuffer>
#include <QStringDecoder>
#include <algorithm>

namespace {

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
    return controls > probe / 20;
}

// Latin-1 but for 0x80-0x9F, where Windows put the euro sign, curly quotes and œ.
QString windows_1252(const QByteArray& bytes)
{
    static constexpr char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return text;
}

} // namespace

// UTF-16 written without its byte order mark: most of the first bytes of one parity are zero.
static std::optional<QStringConverter::Encoding> utf16_without_mark(const QByteArray& bytes)
{
    const qsizetype probe = std::min<qsizetype>(bytes.size() & ~qsizetype(1), 2048);
    if (probe < 8)
        return std::nullopt;
    int even_zeros = 0, odd_zeros = 0;
    for (qsizetype i = 0; i < probe; i += 2) {
        even_zeros += bytes.at(i) == 0;
        odd_zeros += bytes.at(i + 1) == 0;
    }
    const int pairs = int(probe / 2);
    if (odd_zeros > pairs * 6 / 10 && even_zeros <= pairs / 10)
        return QStringConverter::Utf16LE;
    if (even_zeros > pairs * 6 / 10 && odd_zeros <= pairs / 10)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// A line in UTF-8 when its bytes are valid UTF-8, else in Windows-1252 (counted).
static QString utf8_or_windows_line(QByteArrayView line, int& windows_lines)
{
    if (line.isValidUtf8())
        return QString::fromUtf8(line);
    ++windows_lines;
    return windows_1252(line.toByteArray());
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
    if (const auto utf16 = utf16_without_mark(bytes)) {
        QStringDecoder decoder(*utf16);
        return decoder(bytes);
    }
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    // Line by line: one line pasted from Windows must not garble every accent of the others.
    QString text;
    text.reserve(bytes.size());
    int windows = 0;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        text += utf8_or_windows_line(QByteArrayView(bytes.constData() + start, end - start), windows);
        start = end;
    }
    if (windows_lines)
        *windows_lines = windows;
    return text;
}

namespace {

constexpr qint64 chunk_size = 1 << 20;

// Where the line that starts at `start` ends (past its "\n", "\r\n" or lone "\r"), looking from
// `scan`; -1 when the buffer must grow first.
template <typename Buffer>
qsizetype line_end(const Buffer& buffer, qsizetype start, qsizetype scan, bool at_end)
{
    const qsizetype size = buffer.size();
    for (qsizetype i = scan; i < size; ++i) {
        const auto c = buffer.at(i);
        if (c == '\n')
            return i + 1;
        if (c == '\r') {
            if (i + 1 < size)
                return buffer.at(i + 1) == '\n' ? i + 2 : i + 1;
            return at_end ? i + 1 : -1;
        }
    }
    return at_end && size > start ? size : -1;
}

// The lines of a device, decoded: UTF-16 through one decoder, anything else line by line.
struct LineSource {
    QIODevice& device;
    std::optional<QStringDecoder> utf16;
    int* windows_lines;
    QString* error;
    QByteArray bytes; // read, not yet given
    QString text;     // the same for UTF-16
    QByteArray chunk;
    qsizetype start = 0, scanned = 0;
    bool at_end = false;
    int number = 0; // of the last line given

    // More of the file into the buffer; false when nothing more came.
    template <typename Buffer>
    bool grow(Buffer& buffer)
    {
        if (at_end)
            return false;
        buffer.remove(0, start);
        scanned -= start;
        start = 0;
        chunk.resize(chunk_size);
        const qint64 got = device.read(chunk.data(), chunk_size);
        if (got < 0) {
            *error = QStringLiteral("Le fichier ne peut pas être lu jusqu'au bout.");
            at_end = true;
            return false;
        }
        at_end = got == 0;
        const QByteArrayView read(chunk.constData(), got);
        if constexpr (std::is_same_v<Buffer, QString>)
            buffer += (*utf16)(read);
        else
            buffer += read;
        return true; // at the end, the last line without its end can now be cut
    }

    // The next line's place in the buffer; false at the end of the file.
    template <typename Buffer>
    bool cut(Buffer& buffer, qsizetype& from, qsizetype& to)
    {
        for (;;) {
            const qsizetype end = line_end(buffer, start, scanned, at_end);
            if (end >= 0) {
                from = start;
                to = start = scanned = end;
                return true;
            }
            // A "\r" last in the buffer is looked at again once the next byte is there.
            scanned = std::max(start, buffer.size() - 1);
            if (!grow(buffer))
                return false;
        }
    }

    bool next(QString& line)
    {
        qsizetype from = 0, to = 0;
        if (utf16) {
            if (!cut(text, from, to))
                return false;
            line = text.mid(from, to - from);
        } else {
            if (!cut(bytes, from, to))
                return false;
            line = utf8_or_windows_line(QByteArrayView(bytes.constData() + from, to - from), *windows_lines);
        }
        ++number;
        return true;
    }
};

// A tab-separated file quotes its fields when its header does; elsewhere (LibraryThing's
// tab export) a quote is an ordinary character, and a comment may begin with one.
bool header_is_quoted(const QString& first_line)
{
    const QStringList fields = first_line.trimmed().split(u'\t');
    return std::all_of(fields.begin(), fields.end(), [](const QString& f) {
        const QString field = f.trimmed();
        return field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"');
    });
}

using NumberedLine = std::pair<int, QString>;

} // namespace

struct CsvStream::Reading {
    LineSource source;
    bool quoting = true;
    // The lines of the row being read, kept until it ends: a row refused is read again from its
    // second line.
    std::vector<NumberedLine> row_lines;
    std::vector<NumberedLine> again; // lines to read again, the next one last
    int plain_line = 0;              // a row to read again with its quotes as written, by its first line
};

CsvStream::~CsvStream() = default;

CsvStream::CsvStream(QIODevice& device)
{
    const QByteArray probe = device.peek(8192 * 2);
    std::optional<QStringConverter::Encoding> utf16;
    qsizetype skip = 0;
    if (probe.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    } else if (probe.startsWith("\xFF\xFE") || probe.startsWith("\xFE\xFF")) {
        utf16 = probe.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        skip = 2;
    } else {
        utf16 = utf16_without_mark(probe);
    }
    const QString probe_text = utf16 ? QStringDecoder(*utf16)(probe.mid(skip)) : decode_text_file(probe.mid(skip));
    if (probe_text.trimmed().isEmpty() && device.size() <= probe.size()) {
        error = QStringLiteral("Le fichier est vide.");
        return;
    }
    if (looks_binary(probe_text)) {
        error = QStringLiteral("Le fichier n'est pas un fichier texte (CSV ou tabulé).");
        return;
    }
    device.skip(skip);
    reading_ = std::make_unique<Reading>(Reading{LineSource{device, {}, &windows_1252_lines, &error, {}, {}, {}}, true, {}, {}, 0});
    if (utf16)
        reading_->source.utf16.emplace(*utf16);
    // The separator and the quoting are the header's: its first line, read again as the header.
    QString first;
    while (reading_->source.next(first) && first.trimmed().isEmpty())
        ;
    if (first.trimmed().isEmpty()) {
        if (error.isEmpty())
            error = QStringLiteral("Le fichier est vide.");
        return;
    }
    separator = separator_of(first);
    reading_->quoting = separator != u'\t' || header_is_quoted(first);
    reading_->again.push_back({reading_->source.number, first});
    int line = 0;
    if (!next(header, line) && error.isEmpty())
        error = QStringLiteral("Le fichier est vide.");
    for (QString& name : header)
        name = name.trimmed();
}

// A field opened by a quote that closes on the same line just before a separator or the line's
// end: quoted, whatever the header (a tab file's quoted title), where a quote that does not close
// so (a comment beginning with one) stays an ordinary character.
bool closes_on_its_line(const QString& text, qsizetype quote, QChar sep)
{
    for (qsizetype j = quote + 1; j < text.size(); ++j) {
        if (text.at(j) != u'"')
            continue;
        if (j + 1 < text.size() && text.at(j + 1) == u'"') {
            ++j;
            continue;
        }
        return j + 1 == text.size() || text.at(j + 1) == sep || text.at(j + 1) == u'\n' || text.at(j + 1) == u'\r';
    }
    return false;
}

namespace {

// The fields of one row as its lines are read, and what their reading has seen.
struct RowFields {
    QStringList& row;
    QString field;
    bool quoted = false, field_was_quoted = false, had_nul = false;
    // A quote opening a field of a tab file whose header is not quoted, and not closing on its
    // line: a spreadsheet's field over several lines, or a comment that begins with a quote. It is
    // taken as quoted only if it closes before a tab or a line's end, and swallows no row.
    bool tentative = false;
    int field_breaks = 0;       // line breaks inside the quoted field
    qsizetype segment_seps = 0; // separators on the quoted field's current line

    explicit RowFields(QStringList& fields_of_row) : row(fields_of_row) {}

    void clear()
    {
        row.clear();
        field.clear();
        quoted = field_was_quoted = had_nul = tentative = false;
        field_breaks = 0;
        segment_seps = 0;
    }

    // A quoted field that swallowed whole rows: a line of its text holds as many separators as a
    // row. With two columns a row and a line of notes cannot be told apart: the field stays whole.
    bool swallowed(qsizetype columns) const { return columns >= 3 && field_breaks >= 1 && segment_seps >= columns - 1; }

    enum class Taken { ok, refuse, read_plainly };
    // Reads one line into the row: `refuse` when its quoted field swallowed rows, `read_plainly`
    // when a tentative quote turned out to be an ordinary character (the row is then read again
    // with `plainly`, its quotes as written).
    // `quoting`: the header's fields are quoted, so every field may be.
    Taken take(const QString& text, QChar sep, bool quoting, bool plainly, qsizetype columns)
    {
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar ch = text.at(i);
            if (ch == QChar(0)) {
                had_nul = true;
            } else if (quoted) {
                if (ch == u'"' && i + 1 < size && text.at(i + 1) == u'"') {
                    field.append(u'"');
                    ++i;
                } else if (ch == u'"') {
                    quoted = false;
                    const bool at_field_end = i + 1 == size || text.at(i + 1) == sep || text.at(i + 1) == u'\n' || text.at(i + 1) == u'\r';
                    if (tentative && !at_field_end)
                        return Taken::read_plainly;
                    if (swallowed(columns))
                        return tentative ? Taken::read_plainly : Taken::refuse;
                } else {
                    if (ch == sep)
                        ++segment_seps;
                    if (ch == u'\n') {
                        if (swallowed(columns))
                            return tentative ? Taken::read_plainly : Taken::refuse;
                        ++field_breaks;
                        segment_seps = 0;
                    }
                    field.append(ch);
                }
            } else if (ch == u'"' && field.isEmpty() && !field_was_quoted) {
                if (quoting || closes_on_its_line(text, i, sep)) {
                    quoted = field_was_quoted = true;
                } else if (!plainly) {
                    quoted = field_was_quoted = tentative = true;
                } else {
                    field.append(ch);
                }
            } else if (ch == sep) {
                row.append(field);
                field.clear();
                field_was_quoted = false;
            } else if (ch != u'\n' && ch != u'\r') {
                field.append(ch);
            }
        }
        return Taken::ok;
    }
};

} // namespace

bool CsvStream::next(QStringList& row, int& line)
{
    if (!reading_ || !error.isEmpty())
        return false;
    Reading& r = *reading_;
    RowFields fields(row);
    auto start_row = [&] {
        fields.clear();
        r.row_lines.clear();
    };
    // The row that began on its first line is refused; its other lines are read again.
    auto refuse_row = [&] {
        refused.push_back({r.row_lines.front().first, QStringLiteral("guillemet non fermé")});
        for (auto l = r.row_lines.rbegin(); l + 1 != r.row_lines.rend(); ++l)
            r.again.push_back(std::move(*l));
        start_row();
    };
    // A tentative quote was an ordinary character: the row is read again from its first line,
    // that line's quotes as written.
    auto read_row_plainly = [&] {
        r.plain_line = r.row_lines.front().first;
        for (auto l = r.row_lines.rbegin(); l != r.row_lines.rend(); ++l)
            r.again.push_back(std::move(*l));
        start_row();
    };
    start_row();
    for (;;) {
        NumberedLine numbered;
        if (!r.again.empty()) {
            numbered = std::move(r.again.back());
            r.again.pop_back();
        } else if (r.source.next(numbered.second)) {
            numbered.first = r.source.number;
        } else if (!error.isEmpty()) {
            return false;
        } else if (fields.quoted && fields.tentative) {
            read_row_plainly();
            continue;
        } else if (fields.quoted) {
            // Never closed: the row it began is refused, and the rows after it are read again.
            if (header.isEmpty()) {
                error = QStringLiteral("Un guillemet ouvert à la ligne 1 n'est jamais fermé.");
                return false;
            }
            refuse_row();
            continue;
        } else {
            return false;
        }
        r.row_lines.push_back(std::move(numbered));
        const bool plainly = r.row_lines.size() == 1 && r.row_lines.front().first == r.plain_line;
        const RowFields::Taken taken = fields.take(r.row_lines.back().second, separator, r.quoting, plainly, header.size());
        if (taken == RowFields::Taken::refuse) {
            refuse_row();
            continue;
        }
        if (taken == RowFields::Taken::read_plainly) {
            read_row_plainly();
            continue;
        }
        if (fields.quoted) // the field goes on over the next line
            continue;
        row.append(fields.field);
        if (row.size() == 1 && row.first().isEmpty()) { // an empty line
            start_row();
            continue;
        }
        line = r.row_lines.front().first;
        if (fields.had_nul)
            warnings.push_back({line, QStringLiteral("caractères nuls retirés")});
        return true;
    }
}

CsvTable read_csv(const QByteArray& bytes)
{
    CsvTable table;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    CsvStream stream(buffer);
    table.separator = stream.separator;
    table.header = stream.header;
    QStringList row;
    int line = 0;
    while (stream.next(row, line)) {
        table.rows.push_back(row);
        table.lines.push_back(line);
    }
    table.error = stream.error;
    table.refused = std::move(stream.refused);
    table.warnings = std::move(stream.warnings);
    table.windows_1252_lines = stream.windows_1252_lines;
    return table;
}
