#include "app/command_line.h"

#include "catalogue/backups.h"
#include "catalogue/base.h"
#include "catalogue/export_books.h"
#include "catalogue/import_books.h"
#include "catalogue/lists.h"
#include "catalogue/write_result.h"
#include "options/config.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>
#include <cstring>

namespace {

const QString help_text = QStringLiteral(
    "Utilisation :\n"
    "  folian                              ouvre le programme\n"
    "  folian --import FICHIER [options]   importe les livres d'un fichier CSV ou tabulé\n"
    "                                      (Goodreads, LibraryThing, Libib, Calibre, Folian Tome,\n"
    "                                      ou tout fichier dont l'en-tête nomme les colonnes)\n"
    "      --categorie NOM                 catégorie des livres importés (par défaut « IMPORTS »)\n"
    "      --sous-categorie NOM            sous-catégorie (par défaut « à classer »)\n"
    "      --rangement NOM                 lieu de rangement (par défaut « À ranger »)\n"
    "      --avec-doublons                 importe aussi les livres déjà présents dans la base\n"
    "  folian --export FICHIER.csv [--goodreads]\n"
    "                                      exporte tous les livres en CSV (point-virgule, en-têtes\n"
    "                                      français ; --goodreads : virgules, colonnes de Goodreads)\n"
    "  folian --backup                     sauvegarde la base maintenant et écrit le chemin de la copie\n"
    "  folian --check                      vérifie l'intégrité de la base\n"
    "  folian --help                       affiche cette aide\n"
    "Chaque commande accepte --base BASE.mir ; sans elle, la base en cours de config.txt est utilisée.\n"
    "Une base nommée par --import qui n'existe pas encore est créée.\n"
    "Codes de sortie : 0 réussi, 1 commande incorrecte, 2 fichier illisible, 3 pas une base Folian,\n"
    "4 base utilisée par un autre programme, 5 rien à importer, 6 écriture impossible, 7 base endommagée.\n");

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

int fail(int code, const QString& message)
{
    err() << message << Qt::endl;
    return code;
}

// The arguments as options with their values; bare flags map to an empty text.
struct Arguments {
    QString command;
    QString command_value;
    QMap<QString, QString> options;
    QString error;
};

Arguments parse(const QStringList& arguments)
{
    static const QStringList with_value = {QStringLiteral("--import"), QStringLiteral("--export"), QStringLiteral("--base"),
                                           QStringLiteral("--categorie"), QStringLiteral("--sous-categorie"),
                                           QStringLiteral("--rangement")};
    static const QStringList flags = {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--backup"),
                                      QStringLiteral("--check"), QStringLiteral("--goodreads"),
                                      QStringLiteral("--avec-doublons")};
    Arguments parsed;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString value;
        if (with_value.contains(argument)) {
            if (i + 1 >= arguments.size()) {
                parsed.error = QStringLiteral("L'option %1 attend une valeur.").arg(argument);
                return parsed;
            }
            value = arguments.at(++i);
        } else if (!flags.contains(argument)) {
            parsed.error = QStringLiteral("Option inconnue : %1").arg(argument);
            return parsed;
        }
        const bool is_command = argument == u"--import" || argument == u"--export" || argument == u"--backup"
            || argument == u"--check" || argument == u"--help" || argument == u"-h";
        if (is_command) {
            if (!parsed.command.isEmpty() && parsed.command != argument) {
                parsed.error = QStringLiteral("Une seule commande à la fois : %1 ou %2.").arg(parsed.command, argument);
                return parsed;
            }
            parsed.command = argument == u"-h" ? QStringLiteral("--help") : argument;
            parsed.command_value = value;
        } else {
            parsed.options.insert(argument, value);
        }
    }
    return parsed;
}

// The base named by --base, else the current base of config.txt; opened as the current base.
// An import may name a base that does not exist yet: it is created.
int open_base(const Arguments& arguments, bool create_missing = false)
{
    QString path = arguments.options.value(QStringLiteral("--base"));
    if (path.isEmpty()) {
        QFile config(QStringLiteral("config.txt"));
        if (config.open(QIODevice::ReadOnly))
            path = decode_config(config.readAll()).current_base_path;
        if (path.isEmpty())
            return fail(exit_codes::not_a_catalogue,
                        QStringLiteral("Aucune base en cours dans config.txt : indiquez-la avec --base BASE.mir."));
    }
    if (create_missing && !QFileInfo::exists(path)) {
        if (!create_base_file(path))
            return fail(exit_codes::write_failed, QStringLiteral("La base %1 n'a pas pu être créée.").arg(path));
        err() << QStringLiteral("La base %1 n'existait pas : elle a été créée.").arg(path) << Qt::endl;
    }
    switch (base_file_state(path)) {
    case BaseFileState::catalogue: break;
    case BaseFileState::missing: return fail(exit_codes::not_a_catalogue, QStringLiteral("La base %1 n'existe pas.").arg(path));
    case BaseFileState::not_catalogue:
        return fail(exit_codes::not_a_catalogue, QStringLiteral("Le fichier %1 n'est pas une base Folian valide.").arg(path));
    case BaseFileState::busy:
        return fail(exit_codes::base_locked, base_busy_advice);
    }
    if (!open_current_base(path))
        return fail(exit_codes::not_a_catalogue, QStringLiteral("La base %1 ne peut pas être ouverte.").arg(path));
    return exit_codes::done;
}

int import_command(const Arguments& arguments)
{
    const ImportFile file = read_import_file(arguments.command_value);
    if (!file.error.isEmpty())
        return fail(exit_codes::unreadable_file, QStringLiteral("%1 : %2").arg(arguments.command_value, file.error));
    if (const int code = open_base(arguments, true))
        return code;
    const ImportPreview preview = preview_import(file.source);
    ImportChoice choice;
    choice.categorie = arguments.options.value(QStringLiteral("--categorie"), choice.categorie);
    choice.souscategorie = arguments.options.value(QStringLiteral("--sous-categorie"), choice.souscategorie);
    choice.rangement = arguments.options.value(QStringLiteral("--rangement"), choice.rangement);
    choice.with_duplicates = arguments.options.contains(QStringLiteral("--avec-doublons"));
    for (const RowRefusal& refusal : preview.refused)
        err() << QStringLiteral("Ligne %1 refusée : %2").arg(refusal.line).arg(refusal.reason) << Qt::endl;
    // A bad import can be undone only from the copy made just before it.
    if (!preview.books.empty() && catalogue_counters().books > 0) {
        const BackupOutcome backup = make_backup(current_base().path);
        if (backup.kind != BackupOutcome::done)
            return fail(exit_codes::write_failed,
                        QStringLiteral("La sauvegarde avant l'import n'a pas pu être faite, rien n'a été importé : %1").arg(backup.reason));
        err() << QStringLiteral("Sauvegarde avant l'import : %1").arg(backup.path) << Qt::endl;
    }
    const ImportOutcome outcome = run_import(preview, choice);
    out() << QStringLiteral("Format reconnu : %1\n").arg(import_format_name(file.source.format));
    switch (outcome.kind) {
    case ImportOutcome::done:
        out() << QStringLiteral("%1 livres importés dans %2 (%3 auteurs créés, %4 repris ; %5 éditeurs créés, %6 repris ; "
                                "%7 prêts).\n")
                     .arg(outcome.books)
                     .arg(current_base().name)
                     .arg(preview.authors_new)
                     .arg(preview.authors_reused)
                     .arg(preview.publishers_new)
                     .arg(preview.publishers_reused)
                     .arg(outcome.loans);
        out() << QStringLiteral("%1 doublons ignorés, %2 lignes refusées.").arg(outcome.duplicates_skipped).arg(preview.refused.size())
              << Qt::endl;
        return exit_codes::done;
    case ImportOutcome::nothing_to_import:
        return fail(exit_codes::nothing_imported,
                    QStringLiteral("Aucun livre importé : %1 doublons, %2 lignes refusées.")
                        .arg(outcome.duplicates_skipped)
                        .arg(preview.refused.size()));
    case ImportOutcome::cancelled:
    case ImportOutcome::failed: break;
    }
    const int code = outcome.reason == base_busy_reason ? exit_codes::base_locked : exit_codes::write_failed;
    return fail(code, QStringLiteral("L'import n'a pas été fait, la base est restée telle quelle : %1").arg(outcome.reason));
}

int export_command(const Arguments& arguments)
{
    if (const int code = open_base(arguments))
        return code;
    const ExportLayout layout =
        arguments.options.contains(QStringLiteral("--goodreads")) ? ExportLayout::goodreads : ExportLayout::french;
    const ExportOutcome outcome = export_books(arguments.command_value, layout);
    if (!outcome.done)
        return fail(exit_codes::write_failed,
                    QStringLiteral("L'export n'a pas pu être écrit dans %1 : %2").arg(arguments.command_value, outcome.reason));
    out() << QStringLiteral("%1 livres exportés dans %2").arg(outcome.books).arg(arguments.command_value) << Qt::endl;
    return exit_codes::done;
}

int backup_command(const Arguments& arguments)
{
    if (const int code = open_base(arguments))
        return code;
    const QString base = current_base().path;
    close_current_base();
    const BackupOutcome outcome = make_backup(base);
    if (outcome.kind != BackupOutcome::done)
        return fail(outcome.reason == base_busy_reason ? exit_codes::base_locked : exit_codes::write_failed,
                    QStringLiteral("La sauvegarde n'a pas pu être faite, la base et les sauvegardes précédentes sont "
                                   "intactes : %1")
                        .arg(outcome.reason));
    out() << outcome.path << Qt::endl;
    return exit_codes::done;
}

int check_command(const Arguments& arguments)
{
    if (const int code = open_base(arguments))
        return code;
    const QString base = current_base().path;
    close_current_base();
    const IntegrityReport report = check_integrity(base);
    if (report.kind == IntegrityReport::sound) {
        out() << integrity_text(report) << Qt::endl;
        return exit_codes::done;
    }
    for (const QString& problem : report.problems)
        err() << problem << Qt::endl;
    return fail(exit_codes::base_damaged, integrity_text(report));
}

} // namespace

bool wants_command_line(int argc, char* argv[])
{
    // Qt's own options (-platform, -style…) take one dash; ours take two.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

int run_command_line(const QStringList& arguments)
{
    const Arguments parsed = parse(arguments);
    if (!parsed.error.isEmpty())
        return fail(exit_codes::usage, parsed.error + QStringLiteral("\n") + help_text);
    int code = exit_codes::usage;
    if (parsed.command == u"--help") {
        out() << help_text;
        out().flush();
        return exit_codes::done;
    }
    if (parsed.command == u"--import")
        code = import_command(parsed);
    else if (parsed.command == u"--export")
        code = export_command(parsed);
    else if (parsed.command == u"--backup")
        code = backup_command(parsed);
    else if (parsed.command == u"--check")
        code = check_command(parsed);
    else
        code = fail(exit_codes::usage, help_text);
    close_current_base();
    return code;
}
