#include "catalogue/csv_reader.h"

#include <QStringDecoder>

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

QString decode_text_file(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder(bytes.mid(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return windows_1252(bytes);
}

CsvTable read_csv(const QByteArray& bytes)
{
    CsvTable table;
    const QString text = decode_text_file(bytes);
    if (text.trimmed().isEmpty()) {
        table.error = QStringLiteral("Le fichier est vide.");
        return table;
    }
    if (looks_binary(text)) {
        table.error = QStringLiteral("Le fichier n'est pas un fichier texte (CSV ou tabulé).");
        return table;
    }
    table.separator = separator_of(text);
    const QChar sep = table.separator;

    QStringList record;
    QString field;
    int line = 1;
    int record_line = 1;
    bool quoted = false;
    bool field_was_quoted = false;
    int quote_line = 0;
    auto end_record = [&] {
        record.append(field);
        field.clear();
        field_was_quoted = false;
        const bool blank = record.size() == 1 && record.first().isEmpty();
        if (!blank) {
            if (table.header.isEmpty()) {
                table.header = record;
            } else {
                table.rows.push_back(std::move(record));
                table.lines.push_back(record_line);
            }
        }
        record = QStringList();
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < size && text.at(i + 1) == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (ch == u'\n')
                    ++line;
                field.append(ch);
            }
            continue;
        }
        if (ch == u'"' && field.isEmpty() && !field_was_quoted) {
            quoted = true;
            field_was_quoted = true;
            quote_line = line;
        } else if (ch == sep) {
            record.append(field);
            field.clear();
            field_was_quoted = false;
        } else if (ch == u'\n' || ch == u'\r') {
            if (ch == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            end_record();
            ++line;
            record_line = line;
        } else {
            field.append(ch);
        }
    }
    if (quoted) {
        table.error = QStringLiteral("Un guillemet ouvert à la ligne %1 n'est jamais fermé : le fichier semble tronqué.")
                          .arg(quote_line);
        table.rows.clear();
        table.lines.clear();
        return table;
    }
    if (!field.isEmpty() || !record.isEmpty())
        end_record();
    for (QString& name : table.header)
        name = name.trimmed();
    return table;
}
