// The command line, run as a script would run it: the real program, no display, exit codes and messages.
#include "catalogue/backups.h"
#include "tests/support/base_files.h"
#include "tests/support/sample_base.h"

#include "tests/support/barcode_pictures.h"
#include "tests/support/recorded_server.h"

#include <QElapsedTimer>
#include <QMap>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <random>

namespace {

// Runs the built program as a child process and checks its exit code, its exact French messages
// and what it leaves on disk. The fixtures give each test a temporary folder that is also the
// program's working directory, so config.txt and the Sauvegardes folder belong to that test. Most
// tests make the sample base of five books, run commands through folian() and then read the base
// file directly with query_file. Tests that kill the program or start two at once drive QProcess
// themselves, because folian() returns only once its single run is over. The ISBN tests add a
// local server that plays recorded answers of the online sources.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

class CommandLine : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }
    // FOLIAN_*_URL for the program; no online source answers unless a test serves them.
    QMap<QString, QString> services = service_urls(QStringLiteral("http://127.0.0.1:9"));
    // Replaces the whole set of addresses. The environment is built anew at each folian() call, so
    // the change counts from the next run on.
    void serve_from(const RecordedServer& server) { services = service_urls(server.url()); }

    // Runs the program once with `arguments` and returns its exit code and both streams, decoded
    // as UTF-8. A run over 60 seconds fails the test through EXPECT, which does not stop it: the
    // caller still gets an Outcome to compare.
    Outcome folian(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(temp.path());
        // No display at all, as over ssh or from cron.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // The user's own cache, settings and data stay out of it; the online sources are the test's.
        for (const char* folder : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            environment.insert(QString::fromLatin1(folder), temp.filePath(QStringLiteral("utilisateur")));
        // Goes through a std::map because iterating a QMap gives the values alone, without the
        // names needed here.
        for (const auto& [name, value] : services.toStdMap())
            environment.insert(name, value);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(FOLIAN_BINARY), arguments);
        // The event loop turns meanwhile: the test's own server answers the program.
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
        // Read once the program has ended, so each stream is whole. The order of the values is
        // that of Outcome's fields.
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Creates the file or replaces its content, and returns its full path so that the call can
    // stand directly in an argument list. The file is closed, and so flushed, when the function
    // returns: a program started next reads every byte.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
};

// Covers one import with its three possible fates for a row, the same import again, then an
// export. The base is named by config.txt for the imports and by --base for the export, so both
// ways are exercised.
TEST_F(CommandLine, import_then_export_with_summaries_and_the_default_base_of_config_txt)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // First line the base, second line its folder with a closing slash. The program finds this
    // file because it runs in the temporary folder.
    write(QStringLiteral("config.txt"), (base + QStringLiteral("\n") + temp.path() + QStringLiteral("/\n")).toUtf8());
    // Three rows: Germinal is new, Les Misérables is already in the sample base, and the last has
    // no title. They give the one imported, one duplicate and one refused of the summary below.
    const QString csv = write(QStringLiteral("goodreads.csv"),
                              "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,Publisher,Year Published,"
                              "Exclusive Shelf\n"
                              "1,Germinal,\xC3\x89mile Zola,\"Zola, \xC3\x89mile\",,=\"\",=\"9782253004226\",Fasquelle,1885,read\n"
                              "2,Les Mis\xC3\xA9rables,Victor Hugo,\"Hugo, Victor\",,=\"\",=\"\",Gallimard,1862,read\n"
                              "3,,Personne,,,,,,,read\n");
    const Outcome imported = folian({QStringLiteral("--import"), csv, QStringLiteral("--categorie"), QStringLiteral("Naturalisme"),
                                 QStringLiteral("--rangement"), QStringLiteral("Salon")});
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, QStringLiteral("Format reconnu : Goodreads\n"
                                           "1 livre importé dans livres (0 auteur créé, 1 repris ; 1 éditeur créé, 0 repris ; 0 prêt).\n"
                                           "1 doublon ignoré, 1 ligne refusée.\n"));
    EXPECT_TRUE(imported.err.startsWith(QStringLiteral("Ligne 4 refusée : pas de titre\n"
                                                       "Sauvegarde avant l'import : %1/Sauvegardes/livres ").arg(temp.path())))
        << imported.err.toStdString();
    // query_file gives one string per row with the columns joined by a bar. The category asked for
    // as "Naturalisme" is stored in capitals, and since no sub-category was given the book lands
    // in "à classer".
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT categories.nomcate, souscategorie.nomsouscat, livres.rangement FROM livres "
                                              "JOIN categories ON idc = categorie JOIN souscategorie ON idsc = souscategorie "
                                              "WHERE titre = 'GERMINAL'")),
              QStringList{QStringLiteral("NATURALISME|à classer|1")});

    // Germinal is now in the base too, so both titled rows are duplicates: nothing is imported,
    // which is code 5 and not a success.
    const Outcome again = folian({QStringLiteral("--import"), csv});
    EXPECT_EQ(again.code, 5);
    EXPECT_TRUE(again.err.endsWith(QStringLiteral("Aucun livre importé : 2 doublons, 1 ligne refusée.\n"))) << again.err.toStdString();

    // The five books of the sample and Germinal make the six exported.
    const Outcome exported = folian({QStringLiteral("--export"), path(QStringLiteral("sortie.csv")), QStringLiteral("--base"), base});
    EXPECT_EQ(exported.code, 0);
    EXPECT_EQ(exported.out, QStringLiteral("6 livres exportés dans %1\n").arg(path(QStringLiteral("sortie.csv"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("sortie.csv"))));
}

// Codes that scripts rely on, as this file expects them: 0 done, 1 wrong arguments, 2 input that
// cannot be read, 3 no valid base, 4 base locked by another program, 5 nothing to do or nothing
// found, 6 output that cannot be written, 7 damaged base, 8 no online source reached. A change to
// one of them breaks the scripts that test for it.
TEST_F(CommandLine, each_kind_of_failure_has_its_code_and_its_french_message)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    const QString csv = write(QStringLiteral("un.csv"), "Titre;Auteur\nUn;Jean Un\n");
    const QString not_a_base = write(QStringLiteral("texte.mir"), "pas une base");
    const QString fifo = path(QStringLiteral("tube"));
    // ASSERT rather than EXPECT: without the pipe, its case below would report a missing file and
    // not the refusal it is there for.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // `message` is the start of what the program must write on its error stream; text that follows
    // it is accepted.
    struct Case {
        QStringList arguments;
        int code;
        QString message;
    };
    // The write() calls inside the table run while it is built, so every input file exists before
    // the first command starts. The export without --base counts on this test having written no
    // config.txt.
    const Case cases[] = {
        {{QStringLiteral("--import"), path(QStringLiteral("absent.csv")), QStringLiteral("--base"), base}, 2,
         QStringLiteral("%1 : Le fichier ne peut pas être lu : Le fichier n'existe pas.\n").arg(path(QStringLiteral("absent.csv")))},
        {{QStringLiteral("--import"), write(QStringLiteral("vide.csv"), ""), QStringLiteral("--base"), base}, 2,
         QStringLiteral("%1 : Le fichier est vide.").arg(path(QStringLiteral("vide.csv")))},
        {{QStringLiteral("--import"), csv, QStringLiteral("--base"), not_a_base}, 3,
         QStringLiteral("Le fichier %1 n'est pas une base Folian valide : ce n'est pas un fichier SQLite.").arg(not_a_base)},
        {{QStringLiteral("--export"), path(QStringLiteral("x.csv")), QStringLiteral("--base"), path(QStringLiteral("absente.mir"))}, 3,
         QStringLiteral("La base %1 n'existe pas.").arg(path(QStringLiteral("absente.mir")))},
        {{QStringLiteral("--export"), path(QStringLiteral("x.csv"))}, 3,
         QStringLiteral("Aucune base en cours dans config.txt : indiquez-la avec --base BASE.mir.")},
        {{QStringLiteral("--export"), path(QStringLiteral("pas/de/dossier.csv")), QStringLiteral("--base"), base}, 6,
         QStringLiteral("L'export n'a pas pu être écrit dans %1 : Le dossier n'existe pas.\n").arg(path(QStringLiteral("pas/de/dossier.csv")))},
        // Not a file: a folder, an endless device, a pipe nobody writes to (each once hung or ate memory).
        {{QStringLiteral("--import"), temp.path(), QStringLiteral("--base"), base}, 2,
         QStringLiteral("%1 : %2 est un dossier, pas un fichier ordinaire").arg(temp.path(), QFileInfo(temp.path()).fileName())},
        {{QStringLiteral("--import"), QStringLiteral("/dev/zero"), QStringLiteral("--base"), base}, 2,
         QStringLiteral("/dev/zero : zero n'est pas un fichier ordinaire")},
        {{QStringLiteral("--import"), fifo, QStringLiteral("--base"), base}, 2,
         QStringLiteral("%1 : tube n'est pas un fichier ordinaire").arg(fifo)},
        {{QStringLiteral("--importer"), csv}, 1, QStringLiteral("Option inconnue : --importer")},
        {{QStringLiteral("--import")}, 1, QStringLiteral("L'option --import attend une valeur.")},
    };
    for (const Case& c : cases) {
        const Outcome run = folian(c.arguments);
        EXPECT_EQ(run.code, c.code) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(c.message)) << run.err.toStdString();
    }
    // All the cases share one base, so a single count at the end shows that none of the failed
    // imports added or removed a book.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});

    // A base made for an import that brought nothing in is removed again.
    const QString fresh = path(QStringLiteral("nouvelle.mir"));
    // The only row has no title, so the import makes the base, finds nothing to put in it and must
    // take it away again.
    const Outcome nothing = folian({QStringLiteral("--import"), write(QStringLiteral("sans_titre.csv"), "Titre;Auteur\n;Jean Rien\n"),
                                    QStringLiteral("--base"), fresh});
    EXPECT_EQ(nothing.code, 5);
    // Compared whole, so the order counts as well: base created, row refused, nothing imported,
    // base removed.
    EXPECT_EQ(nothing.err, QStringLiteral("La base %1 n'existait pas : elle a été créée.\nLigne 2 refusée : pas de titre\n"
                                          "Aucun livre importé : 0 doublon, 1 ligne refusée.\n"
                                          "La base %1, créée pour cet import, a été retirée.\n")
                               .arg(fresh));
    EXPECT_FALSE(QFile::exists(fresh));

    // Help that was asked for is a success and goes to standard output, where it can be piped; the
    // failures above write to the error stream.
    const Outcome help = folian({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Utilisation :\n")));
}

// Two strengths of SQLite lock are held in turn. The braces around each one matter: the first lock
// must be released before the second can be taken on the same file.
TEST_F(CommandLine, a_base_held_by_another_program_is_neither_missing_nor_changed)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    const QString csv = write(QStringLiteral("un.csv"), "Titre;Auteur\nUn;Jean Un\n");
    {
        // An exclusive transaction shuts out readers too, so the program cannot even look at the
        // base. It must say that the base is in use, not that it is missing or invalid.
        const HeldBase other_program(base, QStringLiteral("BEGIN EXCLUSIVE"));
        const Outcome run = folian({QStringLiteral("--import"), csv, QStringLiteral("--base"), base});
        EXPECT_EQ(run.code, 4);
        EXPECT_EQ(run.err, QStringLiteral("La base est utilisée par un autre programme. Réessayez dans un instant.\n"));
    }
    {
        // Held for writing only: the base is read, and the write that waits is said held, code 4.
        const HeldBase other_program(base, QStringLiteral("BEGIN IMMEDIATE"));
        const Outcome imported = folian({QStringLiteral("--import"), csv, QStringLiteral("--base"), base});
        EXPECT_EQ(imported.code, 4) << imported.err.toStdString();
        // Only the end is compared: the import could read the base and may have written other
        // lines before its write was refused.
        EXPECT_TRUE(imported.err.endsWith(QStringLiteral("la base est restée telle quelle : La base est utilisée par un autre programme.\n")))
            << imported.err.toStdString();
        // Filing books takes another path to the base than an import, and must report the same
        // lock with the same code.
        const Outcome filed = folian({QStringLiteral("--classer"), QStringLiteral("--recherche"), QStringLiteral("hugo"), QStringLiteral("--categorie"),
                                      QStringLiteral("ROMANS"), QStringLiteral("--sous-categorie"), QStringLiteral("policier"),
                                      QStringLiteral("--base"), base});
        EXPECT_EQ(filed.code, 4) << filed.err.toStdString();
    }
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});
}

// Starts the same backup 50 times and kills it after a random delay, then requires every file
// listed as a backup to be a complete, sound copy. Partial work may remain only under a *.part*
// name, until the next start.
TEST_F(CommandLine, backups_killed_at_random_moments_never_leave_a_bad_copy_under_a_backup_s_name)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // Ids 100 to 3100 make 3001 books, each with a cover of 8000 random bytes: about 24 MB, enough
    // for a backup to last long enough to be interrupted.
    exec_on_file(base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 3100) "
                                      "INSERT INTO livres (id, titre, image) SELECT i, 'Livre ' || i, randomblob(8000) FROM n"));
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(folian({QStringLiteral("--backup"), QStringLiteral("--base"), base}).code, 0);
    // Measures a full run on this machine so that the delays fit its speed. The floor of 20 ms
    // keeps the range of delays below from shrinking to nothing, and the modulo from dividing by
    // zero.
    const qint64 one_backup_ms = std::max<qint64>(clock.elapsed(), 20);

    // A fixed seed draws the same numbers at each run of the test; the delays still change with
    // the time measured above.
    std::mt19937 random(20131);
    int completed = 0, killed = 0, checked = 0;
    for (int run = 0; run < 50; ++run) {
        QProcess process;
        process.setWorkingDirectory(temp.path());
        // Started directly and not through folian(), which would wait for the end and leave no
        // moment to kill it.
        process.start(QStringLiteral(FOLIAN_BINARY), {QStringLiteral("--backup"), QStringLiteral("--base"), base});
        ASSERT_TRUE(process.waitForStarted());
        // Spread over twice the time of one backup: with 100 ms measured, delays run from 0 to 199
        // ms, so kills fall at every stage and some runs have time to finish.
        const int delay = int(random() % quint32(one_backup_ms * 2));
        if (!process.waitForFinished(delay)) {
            process.kill();
            process.waitForFinished();
        }
        // Judged by how the program ended, not by whether kill() was called: it may have finished
        // just before the signal. Any end other than a normal exit with code 0 counts as killed.
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            ++completed;
        else
            ++killed;
    }
    // The base being copied must come through all the interrupted runs unharmed, not only its
    // copies.
    EXPECT_EQ(check_integrity(base).kind, IntegrityReport::sound);
    for (const BackupInfo& backup : list_backups(base)) {
        EXPECT_EQ(check_integrity(backup.path).kind, IntegrityReport::sound) << backup.path.toStdString();
        // The five books of the sample plus the 3001 added. A copy can be a sound database and
        // still lack rows, which the integrity check alone would not show.
        EXPECT_EQ(backup.books, 3006);
        ++checked;
    }
    // What the last kill left is gone at the next start of the program on that base.
    const auto parts = [&] { return QDir(path(QStringLiteral("Sauvegardes"))).entryList({QStringLiteral("*.part*")}, QDir::Files); };
    // Kept for the report only. It may well be zero, since it depends on where the last kill fell,
    // so no check is made on it.
    const qsizetype left = parts().size();
    // An export, not a backup: the clearing of leftovers must belong to opening the base, whatever
    // the command.
    EXPECT_EQ(folian({QStringLiteral("--export"), path(QStringLiteral("x.csv")), QStringLiteral("--base"), base}).code, 0);
    EXPECT_TRUE(parts().isEmpty()) << parts().join(u' ').toStdString();
    std::cout << "one backup " << one_backup_ms << " ms; 50 runs: " << killed << " killed, " << completed
              << " completed; " << checked << " backups checked; " << left << " part(s) left, removed at the next start\n";
    // Keeps the test from passing without having tested anything: were nearly all runs to finish
    // in time, the checks above would say nothing about interruption.
    EXPECT_GT(killed, 10);
    EXPECT_GT(checked, 0);
}

// The target holds an earlier export before each run. Whenever the program is killed, the file
// must hold either that old text or the complete new export, never a mixture, a part or nothing.
TEST_F(CommandLine, an_export_killed_at_any_moment_leaves_the_whole_file_or_the_one_before)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // Ids 100 to 20094 make 19995 books; with the five of the sample that is 20000.
    exec_on_file(base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 20094) "
                                      "INSERT INTO livres (id, titre, note) SELECT i, 'Livre ' || i, 'Note ' || i FROM n"));
    const QString csv = path(QStringLiteral("export.csv"));
    const QByteArray before = "l'export d'avant\n";
    write(QStringLiteral("export.csv"), before);
    QElapsedTimer clock;
    clock.start();
    // A first export to another name serves twice: it gives the time of one run and the bytes that
    // a complete export must have.
    ASSERT_EQ(folian({QStringLiteral("--export"), path(QStringLiteral("essai.csv")), QStringLiteral("--base"), base}).code, 0);
    const qint64 one_export_ms = std::max<qint64>(clock.elapsed(), 20);
    QFile whole_file(path(QStringLiteral("essai.csv")));
    ASSERT_TRUE(whole_file.open(QIODevice::ReadOnly));
    const QByteArray whole = whole_file.readAll();
    // One line for the header and one for each of the 20000 books. Checked with ASSERT because
    // every later comparison relies on this reference being complete.
    ASSERT_EQ(whole.count('\n'), 20001);

    std::mt19937 random(4242);
    int killed = 0, whole_files = 0, left_as_before = 0;
    for (int run = 0; run < 30; ++run) {
        // Put back before each run: otherwise a complete file from an earlier run would pass for
        // the result of this one.
        write(QStringLiteral("export.csv"), before);
        QProcess process;
        process.setWorkingDirectory(temp.path());
        process.start(QStringLiteral(FOLIAN_BINARY), {QStringLiteral("--export"), csv, QStringLiteral("--base"), base});
        ASSERT_TRUE(process.waitForStarted());
        // Delays reach up to one and a half times a full export: with 100 ms measured, from 0 to
        // 149 ms, so about two thirds fall before the usual end.
        if (!process.waitForFinished(int(random() % quint32(one_export_ms * 3 / 2)))) {
            process.kill();
            process.waitForFinished();
            ++killed;
        }
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        // Two exact contents are allowed. The size is printed because it tells a truncated file
        // from an empty one at once.
        EXPECT_TRUE(now == whole || now == before) << run << ": " << now.size() << " bytes";
        ++(now == whole ? whole_files : left_as_before);
    }
    // The pattern asks for at least one character after export.csv, so it leaves out the export
    // itself and catches temporary files named after it, even those of killed runs.
    EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("export.csv?*")}, QDir::Files | QDir::Hidden).isEmpty());
    std::cout << "one export " << one_export_ms << " ms; 30 runs: " << killed << " killed, " << whole_files << " whole, "
              << left_as_before << " left as before\n";
    // As in the backup test, a minimum of real interruptions without which the result would prove
    // nothing.
    EXPECT_GT(killed, 5);
}

// Two programs started at the same moment on one base (the window and cron, say).
class TwoPrograms : public CommandLine {
protected:
    // Runs the same command twice at once and returns both outcomes. Which process gets ahead is
    // left to the system, so callers must accept either order.
    std::pair<Outcome, Outcome> both(const QStringList& arguments)
    {
        // Both are started before either is waited for; two calls of folian() would run one after
        // the other and never compete.
        QProcess first, second;
        for (QProcess* p : {&first, &second}) {
            p->setWorkingDirectory(temp.path());
            p->start(QStringLiteral(FOLIAN_BINARY), arguments);
        }
        for (QProcess* p : {&first, &second})
            EXPECT_TRUE(p->waitForFinished(60000));
        const auto outcome = [](QProcess& p) {
            return Outcome{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
        };
        return {outcome(first), outcome(second)};
    }
};

// Two backups at the same moment may both succeed or one may be refused, depending on timing. What
// is fixed is that a success names an existing file, a refusal gives its reason, and no copy is
// damaged.
TEST_F(TwoPrograms, backing_up_one_base_at_once_makes_two_sound_copies_or_says_why_not)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // Ids 100 to 1100, 1001 books with 8000 bytes each, about 8 MB: long enough for the two
    // backups to overlap.
    exec_on_file(base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
                                      "INSERT INTO livres (id, titre, image) SELECT i, 'Livre ' || i, randomblob(8000) FROM n"));
    int made = 0, refused = 0;
    for (int run = 0; run < 20; ++run) {
        const auto [a, b] = both({QStringLiteral("--backup"), QStringLiteral("--base"), base});
        for (const Outcome& o : {a, b}) {
            if (o.code == 0) {
                ++made;
                // A successful backup prints the path of its copy; trimmed() takes off the line's
                // end so that the path can be looked up.
                EXPECT_TRUE(QFile::exists(o.out.trimmed())) << o.out.toStdString();
            } else {
                ++refused;
                EXPECT_EQ(o.err, QStringLiteral("La sauvegarde n'a pas pu être faite, la base et les sauvegardes précédentes sont "
                                                "intactes : Une autre sauvegarde de cette base est en cours.\n"));
            }
        }
        if (a.code == 0 && b.code == 0) {
            // The same path printed twice would mean that one copy had replaced the other although
            // both programs reported success.
            EXPECT_NE(a.out, b.out);
        }
    }
    for (const BackupInfo& backup : list_backups(base))
        EXPECT_EQ(check_integrity(backup.path).kind, IntegrityReport::sound) << backup.path.toStdString();
    // Nothing was killed here, so both the program that made its copy and the one refused must
    // have cleaned up behind them.
    EXPECT_TRUE(QDir(path(QStringLiteral("Sauvegardes"))).entryList({QStringLiteral("*.part*")}, QDir::Files).isEmpty());
    std::cout << "40 backups started in pairs: " << made << " made, " << refused << " refused\n";
    EXPECT_EQ(made + refused, 40);
}

// Two imports of the same three books race on each of 20 bases. One must bring the books in; the
// other must either find them there or report the base busy, and neither may add them a second
// time.
TEST_F(TwoPrograms, importing_one_file_at_once_brings_each_book_in_once)
{
    const QString csv = write(QStringLiteral("livres.csv"), "Titre;Auteur\nUn;Jean Un\nDeux;Jean Deux\nTrois;Jean Trois\n");
    int imported = 0, found_there = 0, busy = 0;
    for (int run = 0; run < 20; ++run) {
        // A fresh base for each run: on a shared one, every pair after the first would find only
        // duplicates.
        const QString base = path(QStringLiteral("livres%1.mir").arg(run));
        make_sample_base(base);
        const auto [a, b] = both({QStringLiteral("--import"), csv, QStringLiteral("--base"), base});
        for (const Outcome& o : {a, b}) {
            if (o.code == 0)
                ++imported;
            else if (o.code == 5) {
                ++found_there;
                // Perhaps after a backup: its preview, made before the other import, still saw new books.
                EXPECT_TRUE(o.err.endsWith(QStringLiteral("Aucun livre importé : 3 doublons, 0 ligne refusée.\n"))) << o.err.toStdString();
            } else {
                ++busy;
                EXPECT_EQ(o.code, 4) << o.err.toStdString();
                EXPECT_TRUE(o.err.endsWith(QStringLiteral("La base est utilisée par un autre programme. Réessayez dans un instant.\n")))
                    << o.err.toStdString();
            }
        }
        // Five books of the sample and the three of the file. Eleven would mean that both programs
        // had inserted them, five that neither had.
        EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("8")}) << run;
    }
    std::cout << "20 imports in pairs: " << imported << " imported, " << found_there << " found the books there, " << busy
              << " told the base was busy\n";
    // One success for each of the 20 pairs. Two successes in a pair would fail here as well as on
    // the count of books.
    EXPECT_EQ(imported, 20);
}

// Two kinds of damage made from one healthy file: half of it missing, or its length kept and its
// content replaced. Each must give code 7, while the untouched original passes.
TEST_F(CommandLine, check_finds_a_base_cut_short_and_a_base_whose_pages_are_noise)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // Ids 100 to 2000, each with a note of 600 characters (300 random bytes in hexadecimal), so
    // that the file has many pages to cut or spoil.
    exec_on_file(base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                      "INSERT INTO livres (id, titre, note) SELECT i, 'Livre ' || i, hex(randomblob(300)) FROM n"));
    QFile file(base);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // The header copied from the whole file still states the full size, which is how the missing
    // half is recognised.
    const QString cut = write(QStringLiteral("coupee.mir"), bytes.left(bytes.size() / 2));
    // The first 4096 bytes stay as they were, so the file still opens as SQLite. The noise fills
    // it to the original length, otherwise it would be reported as cut short and not as damaged.
    QByteArray noise = bytes.left(4096);
    std::mt19937 random(7);
    while (noise.size() < bytes.size())
        noise.append(char(random()));
    const QString noisy = write(QStringLiteral("bruit.mir"), noise);

    const Outcome cut_check = folian({QStringLiteral("--check"), QStringLiteral("--base"), cut});
    EXPECT_EQ(cut_check.code, 7);
    EXPECT_EQ(cut_check.err, QStringLiteral("La base est endommagée : Le fichier est plus court que ce que son en-tête annonce : il a "
                                            "été tronqué.\nRestaurez une sauvegarde (Outils, Sauvegardes, Restaurer…), puis "
                                            "ressaisissez ce qui a été fait depuis.\n"));
    const Outcome noise_check = folian({QStringLiteral("--check"), QStringLiteral("--base"), noisy});
    EXPECT_EQ(noise_check.code, 7);
    EXPECT_TRUE(noise_check.err.contains(QStringLiteral("La base est endommagée dans : "))) << noise_check.err.toStdString();
    EXPECT_EQ(folian({QStringLiteral("--check"), QStringLiteral("--base"), base}).code, 0);
}

// Each base is judged before anything writes to it: another program's file is refused by name,
// a damaged one is read at most (its backup set apart), and none of them changes by a byte.
TEST_F(CommandLine, foreign_and_damaged_bases_are_refused_by_name_and_never_written_to)
{
    const QString csv = write(QStringLiteral("un.csv"), "Titre;Auteur\nUn;Jean Un\n");
    const QString other_livres = path(QStringLiteral("livres_autres.mir"));
    // It has a `livres` table but not the others, so that looking for this one table is not enough
    // to accept the file.
    exec_on_file(other_livres, QStringLiteral("CREATE TABLE livres (titre TEXT, prix REAL)"));
    // Makes a valid sample base under `name` and applies one statement to it, so that each variant
    // differs from a good base by a single thing.
    const auto sample_with = [this](const QString& name, const QString& statement) {
        make_sample_base(path(name));
        exec_on_file(path(name), statement);
        return path(name);
    };
    // The trigger empties `livres` at each insertion: an import let into this base would wipe out
    // its books, so the refusal has to come before the first write.
    const QString with_trigger = sample_with(QStringLiteral("declencheur.mir"),
                                             QStringLiteral("CREATE TRIGGER vide AFTER INSERT ON livres BEGIN DELETE FROM livres; END"));
    const QString with_view = sample_with(QStringLiteral("vue.mir"), QStringLiteral("CREATE VIEW titres AS SELECT titre FROM livres"));
    const QString odd_columns =
        sample_with(QStringLiteral("colonnes.mir"), QStringLiteral("ALTER TABLE rangement RENAME COLUMN nom TO libelle"));

    const QString damaged = path(QStringLiteral("abimee.mir"));
    make_deeply_damaged_base(damaged);

    // `said` is looked for anywhere in the error text, because each command words the rest in its
    // own way.
    struct Case {
        QString base;
        int code;
        QString said;
    };
    const Case cases[] = {
        {other_livres, 3, QStringLiteral("la table « auteur » y manque")},
        {with_trigger, 3, QStringLiteral("il contient le déclencheur « vide »")},
        {with_view, 3, QStringLiteral("il contient la vue « titres »")},
        {odd_columns, 3, QStringLiteral("la table « rangement » n'a pas les colonnes d'une base Folian")},
        {damaged, 7, QStringLiteral("est endommagée")},
    };
    for (const Case& c : cases) {
        const QByteArray before = file_bytes(c.base);
        const QString name = QFileInfo(c.base).fileName();
        // The same four commands for each base, with --base added at the call. The export target
        // carries the base's name, so a file left behind can be told from another's.
        for (const QStringList& command : {QStringList{QStringLiteral("--import"), csv}, QStringList{QStringLiteral("--check")},
                                           QStringList{QStringLiteral("--export"), path(name + QStringLiteral(".csv"))},
                                           QStringList{QStringLiteral("--backup")}}) {
            const Outcome run = folian(command + QStringList{QStringLiteral("--base"), c.base});
            const std::string what = (name + u' ' + command[0]).toStdString();
            EXPECT_EQ(run.code, c.code) << what << ' ' << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.said)) << what << ' ' << run.err.toStdString();
            // The word would show that an import had started or been summed up before the base was
            // judged.
            EXPECT_FALSE(run.out.contains(QStringLiteral("import"))) << what;
        }
        // Compared after all four commands: a single byte changed by any one of them, even in the
        // file's header, fails here.
        EXPECT_EQ(file_bytes(c.base), before) << name.toStdString();
        EXPECT_FALSE(QFile::exists(path(name + QStringLiteral(".csv")))) << name.toStdString();
    }
    // The damaged base's backup is its copy set apart, beside the sound ones.
    const QStringList apart = QDir(path(QStringLiteral("Sauvegardes"))).entryList({QStringLiteral("*endommagée*")});
    // Of the five bases only the damaged one may leave such a copy, and just one, although four
    // commands were run on it.
    EXPECT_EQ(apart.size(), 1) << apart.join(u' ').toStdString();
}

// Three loans of different ages, then the same command twice on one day: the first run writes the
// messages, the second must hold them back. The calendar at the end covers every loan, late or
// not.
TEST_F(CommandLine, reminders_are_written_for_each_borrower_late_and_never_twice_in_a_week)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // Noon in UTC, as seconds since 1970. At midnight, a time zone behind UTC would already read
    // the date as the day before.
    const auto days_ago = [](int days) { return QDateTime(QDate::currentDate().addDays(-days), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(); };
    EXPECT_EQ(folian({QStringLiteral("--relances"), QStringLiteral("--base"), base}).code, 5); // nobody is late
    // Loans begun 60, 45 and 3 days ago: the first two are expected to be late, Marie's is not.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA) VALUES (1, 'Philippe', %1), (2, 'Zoé', %2), "
                                      "(3, 'Marie', %3)")
                           .arg(days_ago(60))
                           .arg(days_ago(45))
                           .arg(days_ago(3)));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("messages"))));
    const Outcome written = folian({QStringLiteral("--relances"), QStringLiteral("--dossier"), path(QStringLiteral("messages")),
                                    QStringLiteral("--base"), base});
    EXPECT_EQ(written.code, 0) << written.err.toStdString();
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // One path per message written, with the date in the file name; Marie has none. Both values
    // are given to a single arg() call, so a percent sign in the folder's path is not taken for a
    // placeholder.
    EXPECT_EQ(written.out, QStringLiteral("%1/Relance Philippe %2.eml\n%1/Relance Zoé %2.eml\n").arg(path(QStringLiteral("messages")), today));
    const Outcome again = folian({QStringLiteral("--relances"), QStringLiteral("--dossier"), path(QStringLiteral("messages")),
                                  QStringLiteral("--base"), base});
    // Code 5, as when nobody is late: a scheduled job can tell that there is no new message to
    // send.
    EXPECT_EQ(again.code, 5);
    EXPECT_TRUE(again.err.startsWith(QStringLiteral("Philippe a déjà été relancé le %1 pour ces livres : pas de nouveau message "
                                                    "(--quand-meme pour le relancer).\n")
                                         .arg(QDate::currentDate().toString(QStringLiteral("dd/MM")))))
        << again.err.toStdString();

    const Outcome calendar = folian({QStringLiteral("--calendrier"), path(QStringLiteral("prêts.ics")), QStringLiteral("--base"), base});
    EXPECT_EQ(calendar.code, 0);
    // All three, Marie's included: the calendar does not depend on a loan being late.
    EXPECT_EQ(calendar.out, QStringLiteral("3 prêts dans %1\n").arg(path(QStringLiteral("prêts.ics"))));
}

// Sends the program's online requests to a server inside the test process. It answers only while
// the event loop turns, which folian() sees to as it waits; a blocking wait would leave the
// program without a reply.
class IsbnCommandLine : public CommandLine {
protected:
    // The handler uses `server` inside its own initialiser. That holds because it runs only when a
    // request arrives, once the member is built.
    RecordedServer server{[this](const QByteArray& target) { return recorded_services(target, server.url()); }};
    void SetUp() override { serve_from(server); }
};

TEST_F(IsbnCommandLine, a_french_isbn_prints_its_record_field_by_field_with_its_sources)
{
    // The ISBN-10 is shown in its 13-digit form. With 978 in front and weights of 1 and 3 in turn,
    // the twelve digits sum to 109, so the check digit is 1, not the 3 of the short form.
    const Outcome plain = folian({QStringLiteral("--isbn"), QStringLiteral("2-266-32048-3")});
    EXPECT_TRUE(plain.out.startsWith(QStringLiteral("ISBN : 978-2-266-32048-1\nTitre : Dune : roman\n"))) << plain.out.toStdString();
    const Outcome found = folian({QStringLiteral("--isbn"), QStringLiteral("2-266-32048-3"), QStringLiteral("--sources")});
    EXPECT_EQ(found.code, 0) << found.err.toStdString();
    QStringList lines = found.out.split(u'\n');
    // The cover's size in Ko depends on the picture's encoding; that there is one is what counts.
    const qsizetype cover = lines.indexOf(QRegularExpression(QStringLiteral("^Couverture : \\d+ Ko$")));
    // Must stop the test here: indexOf gives -1 when there is no cover line, and removeAt needs a
    // valid position.
    ASSERT_GE(cover, 0) << found.out.toStdString();
    lines.removeAt(cover);
    // The two empty strings come from the blank line that closes the record: splitting a text that
    // ends with two line breaks leaves two empty pieces.
    EXPECT_EQ(lines, (QStringList{"ISBN : 978-2-266-32048-1 (BnF)", "Titre : Dune : roman (BnF)", "Auteur : Herbert, Frank (BnF)",
                                  "Traduction : Michel Demuth (BnF)", "Éditeur : Pocket (BnF)", "Année : 2021 (BnF)",
                                  "Langue : Français (BnF)", "Pages : 828 (BnF)", "Format : 18 cm (BnF)", "Série : Pocket. Science-fiction, 5703 (BnF)",
                                  "Sources : BnF", "", ""}));

    // Two ways to end without a book. The first number has a wrong key: its twelve digits weigh
    // 86, so 4 is needed to reach 90, and it ends in 5. The second is well formed but unknown to
    // the sources.
    const Outcome none = folian({QStringLiteral("--isbn"), QStringLiteral("9782070360025"), QStringLiteral("9791031010014")});
    EXPECT_EQ(none.code, 5);
    EXPECT_EQ(none.err, QStringLiteral("9782070360025 : Clé de contrôle fausse : 4 attendu\n9791031010014 : introuvable\nAucun livre trouvé.\n"));

    // Cuts the program off from the recorded server for the rest of the test. The number asked
    // next has not been looked up before, so no earlier answer can stand in.
    services = service_urls(QStringLiteral("http://127.0.0.1:9"));
    const Outcome offline = folian({QStringLiteral("--isbn"), QStringLiteral("9782070360024")});
    // Kept apart from code 5: a source that could not be asked does not prove that the book is
    // unknown, and a script may try again later.
    EXPECT_EQ(offline.code, 8);
    EXPECT_EQ(offline.err, QStringLiteral("9782070360024 : aucune source n'a pu être jointe\nAucune source en ligne n'a pu être jointe.\n"));
}

TEST_F(IsbnCommandLine, a_book_without_isbn_is_found_by_title_and_the_edition_chosen_is_listed_or_added)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // The common part of the commands below. Each run searches again, so --choix relies on the
    // recorded answers giving the same order every time.
    const QStringList search{QStringLiteral("--cherche"), QStringLiteral("Le Grand Meaulnes"), QStringLiteral("--auteur"), QStringLiteral("Fournier")};
    const Outcome found = folian(search);
    EXPECT_EQ(found.code, 0) << found.err.toStdString();
    // One edition reported by three sources is a single entry that names all three, and the
    // numbers printed here are the ones --choix takes.
    EXPECT_TRUE(found.out.startsWith(QStringLiteral("1. Le grand Meaulnes\n"
                                                    "   Auteur : Alain-Fournier\n"
                                                    "   Éditeur : Émile-Paul\n"
                                                    "   Année : 1913\n"
                                                    "   Langue : Français\n"
                                                    "   Pages : 317\n"
                                                    "   Format : 19 cm\n"
                                                    "   Source : BnF, SUDOC, Open Library\n\n"
                                                    "2. Le Grand Meaulnes\n")))
        << found.out.toStdString();
    EXPECT_TRUE(found.out.contains(QStringLiteral("5. Le grand Meaulnes : étude critique\n   Auteur : Gibson, Robert\n")));
    const Outcome named = folian(search + QStringList{QStringLiteral("--sources")});
    EXPECT_TRUE(named.out.contains(QStringLiteral("   Éditeur : Émile-Paul (BnF)\n"))) << named.out.toStdString();

    // The first edition, without ISBN, into the waiting list; the third, with one, into the base.
    const Outcome listed = folian(search + QStringList{QStringLiteral("--choix"), QStringLiteral("1")});
    EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, QStringLiteral("« Le grand Meaulnes » est dans la liste d'attente.\n"));
    // Tab-separated columns: the ISBN or its absence, the state with its sources, the title, and
    // how the entry came in.
    EXPECT_EQ(folian({QStringLiteral("--liste")}).out, QStringLiteral("sans ISBN\tTrouvé (BnF, SUDOC, Open Library)\tLe grand Meaulnes\tsaisi\n"));
    const Outcome added = folian(search + QStringList{QStringLiteral("--choix"), QStringLiteral("3"), QStringLiteral("--ajouter"),
                                                      QStringLiteral("--base"), base});
    EXPECT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_TRUE(added.out.endsWith(QStringLiteral("« Le Grand Meaulnes » ajouté à la base.\n"))) << added.out.toStdString();
    // Looked up by the hyphenated ten-digit form, which is how this ISBN is stored; the title is
    // stored in capitals.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre, sortie FROM livres WHERE isbn = '2-253-00547-9'")),
              QStringList{"LE GRAND MEAULNES|1971"});

    // A search without result is code 5, while a --choix that is out of range or not a number is a
    // wrong argument, code 1. The messages are compared whole.
    const struct {
        QStringList arguments;
        int code;
        const char* said;
    } refusals[] = {
        {{QStringLiteral("--cherche"), QStringLiteral("Aucun livre de ce nom")}, 5, "Aucun livre trouvé.\n"},
        {search + QStringList{QStringLiteral("--choix"), QStringLiteral("9")}, 1, "--choix 9 : il n'y a que 5 éditions trouvées.\n"},
        {search + QStringList{QStringLiteral("--choix"), QStringLiteral("premier")}, 1, "--choix attend le numéro d'une édition trouvée : 1, 2…\n"},
    };
    for (const auto& r : refusals) {
        const Outcome outcome = folian(r.arguments);
        EXPECT_EQ(outcome.code, r.code) << r.said;
        EXPECT_EQ(outcome.err, QString::fromUtf8(r.said));
    }
    services = service_urls(QStringLiteral("http://127.0.0.1:9"));
    const Outcome offline = folian({QStringLiteral("--cherche"), QStringLiteral("Un titre")});
    EXPECT_EQ(offline.code, 8);
    EXPECT_EQ(offline.err, QStringLiteral("Aucune source en ligne n'a pu être jointe.\n"));
}

// Three ways in lead to the same base: an ISBN on the command line, a text file of codes and a
// picture of barcodes. A book met again by a later way must not be added twice.
TEST_F(IsbnCommandLine, found_books_are_added_from_isbns_a_list_file_or_a_shelf_photo)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    const Outcome added = folian({QStringLiteral("--isbn"), QStringLiteral("9782070360024"), QStringLiteral("--ajouter"),
                                  QStringLiteral("--base"), base, QStringLiteral("--categorie"), QStringLiteral("romans"),
                                  QStringLiteral("--sous-categorie"), QStringLiteral("policier")});
    EXPECT_EQ(added.code, 0) << added.err.toStdString();
    // A book found online goes through the same import as a file, hence the recognised format and
    // the usual summary ahead of the closing count.
    EXPECT_TRUE(added.out.endsWith(QStringLiteral("Format reconnu : ISBN\n1 livre importé dans livres (1 auteur créé, 0 repris ; "
                                                  "0 éditeur créé, 1 repris ; 0 prêt).\n0 doublon ignoré, 0 ligne refusée.\n"
                                                  "1 livre ajouté\n")))
        << added.out.toStdString();

    // What a phone scanning app exports: one code a line. The book already added is not added twice.
    const QString list = write(QStringLiteral("scans.txt"), "9782070360024\n978-2-266-32048-1\n");
    const Outcome imported = folian({QStringLiteral("--import"), list, QStringLiteral("--base"), base});
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.contains(QStringLiteral("1 livre importé dans livres"))) << imported.out.toStdString();
    EXPECT_TRUE(imported.out.contains(QStringLiteral("1 doublon ignoré")));

    // Two barcodes side by side on a white ground, the second of them a book already in the base.
    // Reading must give both codes, left one first.
    QImage shelf(1280, 720, QImage::Format_RGB32);
    shelf.fill(Qt::white);
    QPainter painter(&shelf);
    painter.drawImage(QPoint(60, 60), ean13_picture(QStringLiteral("9782070409228")));
    painter.drawImage(QPoint(700, 60), ean13_picture(QStringLiteral("9782070360024")));
    painter.end();
    ASSERT_TRUE(shelf.save(path(QStringLiteral("étagère.png"))));
    const Outcome read = folian({QStringLiteral("--isbn-image"), path(QStringLiteral("étagère.png"))});
    EXPECT_EQ(read.code, 0);
    EXPECT_EQ(read.out, QStringLiteral("9782070409228\n9782070360024\n"));
    const Outcome photo_added = folian({QStringLiteral("--isbn-image"), path(QStringLiteral("étagère.png")), QStringLiteral("--ajouter"),
                                        QStringLiteral("--base"), base});
    EXPECT_EQ(photo_added.code, 0) << photo_added.err.toStdString();
    // The sample's books have ids up to 5, so this lists the additions in order. The photo brought
    // in only Les Misérables: L'Étranger is there once, from the first command.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre FROM livres WHERE id > 5 ORDER BY id")),
              (QStringList{"L'ÉTRANGER", "DUNE : ROMAN", "LES MISÉRABLES : ROMAN"}));

    // Called for the path it returns; the empty file is then overwritten by the white picture
    // saved below.
    const QString no_code = write(QStringLiteral("mur.png"), QByteArray());
    QImage white(320, 240, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(no_code));
    // A picture that can be read but shows no barcode is "nothing found", code 5; a file that is
    // no picture, further down, is unreadable input, code 2.
    EXPECT_EQ(folian({QStringLiteral("--isbn-image"), no_code}).code, 5);
    const QString not_a_picture = write(QStringLiteral("notes.png"), "ceci n'est pas une image");
    const Outcome unreadable = folian({QStringLiteral("--isbn-image"), not_a_picture});
    EXPECT_EQ(unreadable.code, 2);
    EXPECT_EQ(unreadable.err, not_a_picture + QStringLiteral(" n'est pas une image lisible.\n"));
    // Only too large, not unreadable: said so, with what to do.
    QImage huge(20000, 20000, QImage::Format_Mono);
    // At one bit per pixel this picture takes about 50 MB in the test; at 32 bits it would take
    // 1.6 GB.
    huge.fill(0);
    ASSERT_TRUE(huge.save(path(QStringLiteral("immense.png"))));
    const Outcome too_large = folian({QStringLiteral("--isbn-image"), path(QStringLiteral("immense.png"))});
    EXPECT_EQ(too_large.code, 2);
    EXPECT_EQ(too_large.err, path(QStringLiteral("immense.png")) + QStringLiteral(" est trop grande pour être lue (20000 × 20000 pixels) : "
                                                                                  "enregistrez-la plus petite, par exemple à 4 000 pixels de large.\n"));
}

// Follows one list through its whole life: import, waiting list, a further request without
// network, then the filing of what was added. The later steps rely on what the earlier ones left
// in the base and in the waiting list.
TEST_F(IsbnCommandLine, a_list_adds_what_is_found_keeps_the_rest_waiting_and_sums_it_up)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // A scanning app's export: a header, CRLF, a blank line, an ISBN-10, an unknown book, a bad key on line 7.
    const QString list = write(QStringLiteral("scans.txt"), "\xEF\xBB\xBFISBN\r\n9782070360024\r\n\r\n2-266-32048-3\r\n"
                                                            "9791031010014\r\n9782070360024\r\n9782070360025\r\n");
    const Outcome imported = folian({QStringLiteral("--import"), list, QStringLiteral("--base"), base});
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.endsWith(QStringLiteral("2 livres ajoutés, 1 introuvable gardé dans la liste d'attente, "
                                                     "1 ISBN refusé (clé de contrôle fausse : 4 attendu, ligne 7)\n")))
        << imported.out.toStdString();
    EXPECT_EQ(folian({QStringLiteral("--liste")}).out, QStringLiteral("9791031010014\tIntrouvable\t\tfichier\n"));

    // No source answers: nothing is lost, the ISBN waits, and a script learns it from the code. The
    // unknown book is known as unknown from the answers kept.
    services = service_urls(QStringLiteral("http://127.0.0.1:9"));
    const Outcome offline = folian({QStringLiteral("--isbn"), QStringLiteral("9780441172719"), QStringLiteral("9791031010014"),
                                    QStringLiteral("--ajouter"), QStringLiteral("--base"), base});
    // One source unreachable is enough for code 8, even though the other ISBN did get its answer.
    EXPECT_EQ(offline.code, 8);
    EXPECT_EQ(offline.out, QStringLiteral("0 livre ajouté, 1 introuvable et 1 hors ligne gardés dans la liste d'attente\n"));
    // The unknown book keeps its single entry and its origin "fichier", although it was asked for
    // again on the command line; the new one is marked "saisi".
    EXPECT_EQ(folian({QStringLiteral("--liste")}).out,
              QStringLiteral("9791031010014\tIntrouvable\t\tfichier\n9780441172719\tHors ligne : gardé pour plus tard\t\tsaisi\n"));

    // The books of that import filed at once, renumbered in their new sub-category.
    const Outcome filed = folian({QStringLiteral("--classer"), QStringLiteral("--dernier-ajout"), QStringLiteral("--categorie"),
                                  QStringLiteral("romans"), QStringLiteral("--sous-categorie"), QStringLiteral("policier"),
                                  QStringLiteral("--rangement"), QStringLiteral("Salon"), QStringLiteral("--base"), base});
    EXPECT_EQ(filed.code, 0) << filed.err.toStdString();
    // The references join the sub-category's number and the book's rank in it: ranks 9 and 10 in
    // 1010 give 1010-0009 and 1010-0010. The query below reads the same numbers from the base.
    EXPECT_TRUE(filed.out.startsWith(QStringLiteral("2 livres classés dans ROMANS/policier, rangement Salon ; leurs références "
                                                    "changent : 1010-0009 à 1010-0010.\nSauvegarde avant le classement (la restaurer "
                                                    "défait ce classement) : ")))
        << filed.out.toStdString();
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre, souscategorie, classement, rangement FROM livres WHERE id > 5 ORDER BY id")),
              (QStringList{"L'ÉTRANGER|1010|9|1", "DUNE : ROMAN|1010|10|1"}));
    // A destination without a choice of books is refused as a wrong argument, rather than taken to
    // mean the whole base.
    const Outcome unsaid = folian({QStringLiteral("--classer"), QStringLiteral("--categorie"), QStringLiteral("ROMANS"),
                                   QStringLiteral("--sous-categorie"), QStringLiteral("policier"), QStringLiteral("--base"), base});
    EXPECT_EQ(unsaid.code, 1);
    EXPECT_EQ(unsaid.err, QStringLiteral("Dites quels livres classer, d'une seule façon : --recherche, --dans, --du-rangement, "
                                         "--dernier-ajout, --sans.\n"));
    const Outcome none = folian({QStringLiteral("--classer"), QStringLiteral("--recherche"), QStringLiteral("zzzz"), QStringLiteral("--categorie"),
                                 QStringLiteral("ROMANS"), QStringLiteral("--sous-categorie"), QStringLiteral("policier"), QStringLiteral("--base"), base});
    // Here the choice is valid but matches no book, so the code is 5 and not 1.
    EXPECT_EQ(none.code, 5);
}

} // namespace
