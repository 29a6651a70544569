/*
 * Checks how the two configuration values, the path of the current base and the folder of bases,
 * travel between bytes, app_state and config.txt. The first two tests work on bytes in memory,
 * through decode_config and encode_config. The other three go through read_config and
 * write_config, which use app_state as the shared state, so each sets the paths there first and
 * then looks at the file or at the state left behind.
 */
#include "ui/app_state.h"
#include "options/config.h"
#include "tests/support/fixtures.h"

#include <QFile>

namespace {

using ConfigTest = FolianTest;

TEST_F(ConfigTest, decoding)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString base;
        QString folder;
    };
    // The é is one byte (E9) in ISO 8859-1 and two (C3 A9) in UTF-8, so the same two lines give
    // different bytes in the two encoded cases and must still decode to the same paths.
    const QString accented_base = QStringLiteral("/home/zoé/livre.mir");
    const QString folder = QStringLiteral("/home/zoé/bases/");
    const Case cases[] = {
        {"empty", QByteArray(), QString(), QString()},
        {"one line", QByteArray("/b/livre.mir\n"), QStringLiteral("/b/livre.mir"), QString()},
        {"one line without end", QByteArray("/b/livre.mir"), QStringLiteral("/b/livre.mir"), QString()},
        {"utf-8", (accented_base + '\n' + folder + '\n').toUtf8(), accented_base, folder},
        {"iso 8859-1", (accented_base + '\n' + folder + '\n').toLatin1(), accented_base, folder},
        {"crlf", QByteArray("/b/livre.mir\r\n/b/\r\n"), QStringLiteral("/b/livre.mir"), QStringLiteral("/b/")},
        {"byte-order mark", QByteArray("\xEF\xBB\xBF/b/livre.mir\n/b/\n"), QStringLiteral("/b/livre.mir"),
         QStringLiteral("/b/")},
        {"three lines", QByteArray("/a.mir\n/f/\nextra\n"), QStringLiteral("/a.mir"), QStringLiteral("/f/")},
        {"outside latin-1", QStringLiteral("/b/Œuvres €.mir\n/b/\n").toUtf8(), QStringLiteral("/b/Œuvres €.mir"),
         QStringLiteral("/b/")},
    };
    for (const Case& c : cases) {
        const ConfigLines lines = decode_config(c.bytes);
        EXPECT_EQ(lines.current_base_path, c.base) << c.name;
        EXPECT_EQ(lines.bases_folder_path, c.folder) << c.name;
    }
}

TEST_F(ConfigTest, encoding_uses_latin1_when_it_can_and_utf8_otherwise)
{
    EXPECT_EQ(encode_config({QStringLiteral("/home/zoé/livre.mir"), QStringLiteral("/home/zoé/")}),
              QByteArray("/home/zo\xE9/livre.mir\n/home/zo\xE9/\n"));
    // Neither Œ nor € exists in ISO 8859-1, which forces UTF-8. The empty folder still gets its
    // own line end, hence the two at the end.
    const QString oeuvre = QStringLiteral("/b/Œuvres €.mir");
    EXPECT_EQ(encode_config({oeuvre, QString()}), (oeuvre + QStringLiteral("\n\n")).toUtf8());
    // "Ã©" in ISO 8859-1 is the UTF-8 of "é": written as UTF-8 so that it reads back as written.
    const QString ambiguous = QStringLiteral("/b/Ã©.mir");
    EXPECT_EQ(encode_config({ambiguous, QString()}), (ambiguous + QStringLiteral("\n\n")).toUtf8());
    // FF can't occur in UTF-8, so the byte-order mark is dropped and the rest is read as ISO
    // 8859-1, where FF is ÿ.
    EXPECT_EQ(decode_config(QByteArray("\xEF\xBB\xBF/b/\xff.mir\n")).current_base_path, QStringLiteral("/b/\u00ff.mir"));
    for (const QString& base : {QStringLiteral("/home/zoé/livre.mir"), oeuvre, ambiguous}) {
        const ConfigLines back = decode_config(encode_config({base, QStringLiteral("/f/")}));
        EXPECT_EQ(back.current_base_path, base);
        EXPECT_EQ(back.bases_folder_path, QStringLiteral("/f/"));
    }
}

TEST_F(ConfigTest, read_config_creates_a_missing_file_empty_and_keeps_the_paths)
{
    // A value that can't come from the file: finding it replaced by an empty path shows that
    // reading the newly created, empty file does set the state.
    app_state().current_base_path = QStringLiteral("kept");
    read_config();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("config.txt"))));
    EXPECT_EQ(read_config_file(), QByteArray());
    EXPECT_EQ(app_state().current_base_path, QString());

    write_config_file(QByteArray("/b/livre.mir\n/b/\n"));
    read_config();
    EXPECT_EQ(app_state().current_base_path, QStringLiteral("/b/livre.mir"));
    EXPECT_EQ(app_state().bases_folder_path, QStringLiteral("/b/"));
}

TEST_F(ConfigTest, write_config_replaces_the_file_with_exactly_two_lines)
{
    // The long paths go first so that the short ones would leave a tail behind if the file were
    // overwritten in place. After the second write just 8 bytes may remain: six for /b.mir and two
    // line ends.
    app_state().current_base_path = QStringLiteral("/un/chemin/tres/long/vers/une/base/livre.mir");
    app_state().bases_folder_path = QStringLiteral("/un/chemin/tres/long/");
    EXPECT_EQ(write_config(), QString());
    app_state().current_base_path = QStringLiteral("/b.mir");
    app_state().bases_folder_path = QString();
    EXPECT_EQ(write_config(), QString());
    EXPECT_EQ(read_config_file(), QByteArray("/b.mir\n\n"));
}

TEST_F(ConfigTest, a_config_that_cannot_be_opened_leaves_the_paths_and_reports_nothing)
{
    QDir().mkdir(path(QStringLiteral("config.txt"))); // a folder cannot be opened as a file
    app_state().current_base_path = QStringLiteral("/b.mir");
    read_config();
    // The failure comes back as the returned text, which is empty on success; no dialog is shown
    // for it.
    EXPECT_FALSE(write_config().isEmpty());
    EXPECT_EQ(app_state().current_base_path, QStringLiteral("/b.mir"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("config.txt"))).isDir());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
