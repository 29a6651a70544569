// The command line, run as a script would run it: the real program, no display, exit codes and messages.
#include "catalogue/backups.h"
#include "tests/support/base_files.h"
#include "tests/support/sample_base.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace {

struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

class CommandLine : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }

    Outcome folian(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(temp.path());
        // No display at all, as over ssh or from cron.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(FOLIAN_BINARY), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
};

TEST_F(CommandLine, import_then_export_with_summaries_and_the_default_base_of_config_txt)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    write(QStringLiteral("config.txt"), (base + QStringLiteral("\n") + temp.path() + QStringLiteral("/\n")).toUtf8());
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
                                           "1 livres importés dans livres (0 auteurs créés, 1 repris ; 1 éditeurs créés, 0 repris ; 0 prêts).\n"
                                           "1 doublons ignorés, 1 lignes refusées.\n"));
    EXPECT_TRUE(imported.err.startsWith(QStringLiteral("Ligne 4 refusée : pas de titre\n"
                                                       "Sauvegarde avant l'import : %1/Sauvegardes/livres ").arg(temp.path())))
        << imported.err.toStdString();
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT categories.nomcate, souscategorie.nomsouscat, livres.rangement FROM livres "
                                              "JOIN categories ON idc = categorie JOIN souscategorie ON idsc = souscategorie "
                                              "WHERE titre = 'Germinal'")),
              QStringList{QStringLiteral("NATURALISME|à classer|1")});

    const Outcome again = folian({QStringLiteral("--import"), csv});
    EXPECT_EQ(again.code, 5);
    EXPECT_TRUE(again.err.endsWith(QStringLiteral("Aucun livre importé : 2 doublons, 1 lignes refusées.\n"))) << again.err.toStdString();

    const Outcome exported = folian({QStringLiteral("--export"), path(QStringLiteral("sortie.csv")), QStringLiteral("--base"), base});
    EXPECT_EQ(exported.code, 0);
    EXPECT_EQ(exported.out, QStringLiteral("6 livres exportés dans %1\n").arg(path(QStringLiteral("sortie.csv"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("sortie.csv"))));
}

TEST_F(CommandLine, each_kind_of_failure_has_its_code_and_its_french_message)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    const QString csv = write(QStringLiteral("un.csv"), "Titre;Auteur\nUn;Jean Un\n");
    const QString not_a_base = write(QStringLiteral("texte.mir"), "pas une base");
    struct Case {
        QStringList arguments;
        int code;
        QString message;
    };
    const Case cases[] = {
        {{QStringLiteral("--import"), path(QStringLiteral("absent.csv")), QStringLiteral("--base"), base}, 2,
         QStringLiteral("%1 : Le fichier ne peut pas être lu").arg(path(QStringLiteral("absent.csv")))},
        {{QStringLiteral("--import"), write(QStringLiteral("vide.csv"), ""), QStringLiteral("--base"), base}, 2,
         QStringLiteral("%1 : Le fichier est vide.").arg(path(QStringLiteral("vide.csv")))},
        {{QStringLiteral("--import"), csv, QStringLiteral("--base"), not_a_base}, 3,
         QStringLiteral("Le fichier %1 n'est pas une base Folian valide.").arg(not_a_base)},
        {{QStringLiteral("--export"), path(QStringLiteral("x.csv")), QStringLiteral("--base"), path(QStringLiteral("absente.mir"))}, 3,
         QStringLiteral("La base %1 n'existe pas.").arg(path(QStringLiteral("absente.mir")))},
        {{QStringLiteral("--export"), path(QStringLiteral("x.csv"))}, 3,
         QStringLiteral("Aucune base en cours dans config.txt : indiquez-la avec --base BASE.mir.")},
        {{QStringLiteral("--export"), path(QStringLiteral("pas/de/dossier.csv")), QStringLiteral("--base"), base}, 6,
         QStringLiteral("L'export n'a pas pu être écrit dans %1 : ").arg(path(QStringLiteral("pas/de/dossier.csv")))},
        {{QStringLiteral("--importer"), csv}, 1, QStringLiteral("Option inconnue : --importer")},
        {{QStringLiteral("--import")}, 1, QStringLiteral("L'option --import attend une valeur.")},
    };
    for (const Case& c : cases) {
        const Outcome run = folian(c.arguments);
        EXPECT_EQ(run.code, c.code) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(c.message)) << run.err.toStdString();
    }
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});

    const Outcome help = folian({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Utilisation :\n")));
}

TEST_F(CommandLine, a_base_held_by_another_program_is_neither_missing_nor_changed)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    const QString csv = write(QStringLiteral("un.csv"), "Titre;Auteur\nUn;Jean Un\n");
    {
        const HeldBase other_program(base, QStringLiteral("BEGIN EXCLUSIVE"));
        const Outcome run = folian({QStringLiteral("--import"), csv, QStringLiteral("--base"), base});
        EXPECT_EQ(run.code, 4);
        EXPECT_EQ(run.err, QStringLiteral("La base est utilisée par un autre programme. Réessayez dans un instant.\n"));
    }
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});
}

TEST_F(CommandLine, backups_killed_at_random_moments_never_leave_a_bad_copy_under_a_backup_s_name)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    exec_on_file(base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 3100) "
                                      "INSERT INTO livres (id, titre, image) SELECT i, 'Livre ' || i, randomblob(8000) FROM n"));
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(folian({QStringLiteral("--backup"), QStringLiteral("--base"), base}).code, 0);
    const qint64 one_backup_ms = std::max<qint64>(clock.elapsed(), 20);

    std::mt19937 random(20131);
    int completed = 0, killed = 0, checked = 0;
    for (int run = 0; run < 50; ++run) {
        QProcess process;
        process.setWorkingDirectory(temp.path());
        process.start(QStringLiteral(FOLIAN_BINARY), {QStringLiteral("--backup"), QStringLiteral("--base"), base});
        ASSERT_TRUE(process.waitForStarted());
        const int delay = int(random() % quint32(one_backup_ms * 2));
        if (!process.waitForFinished(delay)) {
            process.kill();
            process.waitForFinished();
        }
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            ++completed;
        else
            ++killed;
    }
    EXPECT_EQ(check_integrity(base).kind, IntegrityReport::sound);
    for (const BackupInfo& backup : list_backups(base)) {
        EXPECT_EQ(check_integrity(backup.path).kind, IntegrityReport::sound) << backup.path.toStdString();
        EXPECT_EQ(backup.books, 3006);
        ++checked;
    }
    std::cout << "one backup " << one_backup_ms << " ms; 50 runs: " << killed << " killed, " << completed
              << " completed; " << checked << " backups checked\n";
    EXPECT_GT(killed, 10);
    EXPECT_GT(checked, 0);
}

} // namespace
