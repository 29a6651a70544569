#include "options/config.h"
#include "platform/file_saving.h"

#include "ui/app_state.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringConverter>

namespace {
const QString config_file_name = QStringLiteral("config.txt");
const QString rename_journal_name = QStringLiteral("renommage en cours.txt");

// What a write cut between its last two steps leaves: the new text under a temporary name.
void remove_stray_config_copies()
{
    static const QRegularExpression temporary_name(QStringLiteral("^config\\.txt\\.[A-Za-z0-9]{6}$"));
    QDir folder = QDir::current();
    for (const QString& name : folder.entryList({QStringLiteral("config.txt.*")}, QDir::Files | QDir::Hidden))
        if (temporary_name.match(name).hasMatch())
            folder.remove(name);
}

bool is_utf8(const QByteArray& bytes)
{
    auto utf8 = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    return !utf8.hasError();
}

QString decode_text(QByteArray bytes)
{
    // A byte-order mark is not part of the first path, whatever the encoding of the rest.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return is_utf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString without_cr(QString line)
{
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

bool fits_latin1(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}
} // namespace

ConfigLines decode_config(const QByteArray& bytes)
{
    const QStringList lines = decode_text(bytes).split(QLatin1Char('\n'));
    ConfigLines config;
    if (!lines.isEmpty())
        config.current_base_path = without_cr(lines.value(0));
    config.bases_folder_path = without_cr(lines.value(1));
    return config;
}

QByteArray encode_config(const ConfigLines& lines)
{
    const QString text = lines.current_base_path + QLatin1Char('\n') + lines.bases_folder_path + QLatin1Char('\n');
    // ISO 8859-1 unless its bytes would read back as other text ("Ã©" so written reads as "é").
    if (fits_latin1(text)) {
        const QByteArray latin1 = text.toLatin1();
        if (decode_text(latin1) == text)
            return latin1;
    }
    return text.toUtf8();
}

void read_config()
{
    remove_stray_config_copies();
    QFile file(config_file_name);
    // Created empty when missing; a file that can be read but not written is still read.
    if (!file.open(QIODevice::ReadWrite) && !file.open(QIODevice::ReadOnly))
        return;
    const ConfigLines lines = decode_config(file.readAll());
    app_state().current_base_path = lines.current_base_path;
    app_state().bases_folder_path = lines.bases_folder_path;
}

QString write_config()
{
    return save_whole_file(config_file_name, encode_config({app_state().current_base_path, app_state().bases_folder_path}));
}

void remember_config()
{
    QString reason = write_config();
    if (reason.isEmpty())
        return;
    reason[0] = reason[0].toLower();
    inform(QStringLiteral("Folian tome:Info"), QStringLiteral("Le choix de la base ne pourra pas être retenu : %1").arg(reason));
}

void note_rename(const RenameJournal& rename)
{
    QFile file(rename_journal_name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write((rename.from + QLatin1Char('\n') + rename.to + QLatin1Char('\n')).toUtf8());
        file.flush();
    }
}

RenameJournal noted_rename()
{
    QFile file(rename_journal_name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A journal cut by a kill while it was written is no rename: the file was not renamed yet.
    if (lines.size() < 3 || lines[0].isEmpty() || lines[1].isEmpty())
        return {};
    return {lines[0], lines[1]};
}

void forget_rename() { QFile::remove(rename_journal_name); }
