#include "app/command_line.h"
#include "platform/plurals.h"

#include "catalogue/backups.h"
#include "catalogue/base.h"
#include "catalogue/csv_reader.h"
#include "catalogue/isbn.h"
#include "catalogue/export_books.h"
#include "catalogue/import_books.h"
#include "catalogue/lists.h"
#include "catalogue/write_result.h"
#include "lookup/barcode_reader.h"
#include "lookup/isbn_lookup.h"
#include "lookup/merge_records.h"
#include "options/config.h"
#include "ui/images.h"

#include <QEventLoop>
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
    "                                      ou tout fichier dont l'en-tête nomme les colonnes), ou\n"
    "                                      d'une liste d'ISBN, un par ligne, cherchés en ligne\n"
    "      --categorie NOM                 catégorie des livres importés (par défaut « IMPORTS »)\n"
    "      --sous-categorie NOM            sous-catégorie (par défaut « à classer »)\n"
    "      --rangement NOM                 lieu de rangement (par défaut « À ranger »)\n"
    "      --avec-doublons                 importe aussi les livres déjà présents dans la base\n"
    "      --sans-etagere NOM[,NOM…]       laisse de côté les livres de ces étagères Goodreads (to-read…)\n"
    "      --autres-medias                 importe aussi les lignes de films, musique, jeux et revues\n"
    "  folian --export FICHIER.csv [--goodreads]\n"
    "                                      exporte tous les livres en CSV (point-virgule, en-têtes\n"
    "                                      français ; --goodreads : virgules, colonnes de Goodreads)\n"
    "  folian --isbn ISBN [ISBN…]          cherche les livres en ligne (BnF, Open Library, Google Books)\n"
    "                                      et affiche leur notice ; avec --ajouter, les ajoute à la base\n"
    "  folian --isbn-image PHOTO [PHOTO…]  lit les ISBN des codes-barres d'une photo ; avec --ajouter,\n"
    "                                      cherche les livres et les ajoute à la base\n"
    "      --ajouter                       ajoute les livres trouvés (accepte --categorie,\n"
    "                                      --sous-categorie et --rangement)\n"
    "  folian --backup                     sauvegarde la base maintenant et écrit le chemin de la copie\n"
    "  folian --check                      vérifie l'intégrité de la base\n"
    "  folian --help                       affiche cette aide\n"
    "Chaque commande accepte --base BASE.mir ; sans elle, la base en cours de config.txt est utilisée.\n"
    "Une base nommée par --import qui n'existe pas encore est créée (et retirée si rien n'y est importé).\n"
    "Codes de sortie : 0 réussi, 1 commande incorrecte, 2 fichier illisible, 3 pas une base Folian,\n"
    "4 base utilisée par un autre programme, 5 rien à importer ou rien trouvé, 6 écriture impossible,\n"
    "7 base endommagée, 8 aucune source en ligne n'a pu être jointe.\n");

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
    QStringList command_values; // the ISBNs or pictures of --isbn and --isbn-image
    QMap<QString, QString> options;
    QString error;
};

Arguments parse(const QStringList& arguments)
{
    static const QStringList with_value = {QStringLiteral("--import"), QStringLiteral("--export"), QStringLiteral("--base"),
                                           QStringLiteral("--categorie"), QStringLiteral("--sous-categorie"),
                                           QStringLiteral("--rangement"), QStringLiteral("--sans-etagere")};
    static const QStringList flags = {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--backup"),
                                      QStringLiteral("--check"), QStringLiteral("--goodreads"),
                                      QStringLiteral("--avec-doublons"), QStringLiteral("--ajouter"),
                                      QStringLiteral("--autres-medias")};
    // These take every value up to the next option.
    static const QStringList with_values = {QStringLiteral("--isbn"), QStringLiteral("--isbn-image")};
    Arguments parsed;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString value;
        QStringList values;
        if (with_values.contains(argument)) {
            while (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QStringLiteral("--")))
                values << arguments.at(++i);
            if (values.isEmpty()) {
                parsed.error = QStringLiteral("L'option %1 attend au moins une valeur.").arg(argument);
                return parsed;
            }
        } else if (with_value.contains(argument)) {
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
            || argument == u"--check" || argument == u"--help" || argument == u"-h" || with_values.contains(argument);
        if (is_command) {
            if (!parsed.command.isEmpty() && parsed.command != argument) {
                parsed.error = QStringLiteral("Une seule commande à la fois : %1 ou %2.").arg(parsed.command, argument);
                return parsed;
            }
            parsed.command = argument == u"-h" ? QStringLiteral("--help") : argument;
            parsed.command_value = value;
            parsed.command_values = values;
        } else {
            parsed.options.insert(argument, value);
        }
    }
    return parsed;
}

// The base named by --base, or else the current one of config.txt.
int base_path_of(const Arguments& arguments, QString& path)
{
    path = arguments.options.value(QStringLiteral("--base"));
    if (path.isEmpty()) {
        QFile config(QStringLiteral("config.txt"));
        if (config.open(QIODevice::ReadOnly))
            path = decode_config(config.readAll()).current_base_path;
        if (path.isEmpty())
            return fail(exit_codes::not_a_catalogue,
                        QStringLiteral("Aucune base en cours dans config.txt : indiquez-la avec --base BASE.mir."));
    }
    return exit_codes::done;
}

// The base named by --base, else the current base of config.txt; opened as the current base.
// An import may name a base that does not exist yet: it is created, and `created` says so.
int open_base(const Arguments& arguments, bool create_missing = false, bool* created = nullptr)
{
    QString path;
    if (const int code = base_path_of(arguments, path))
        return code;
    if (create_missing && !QFileInfo::exists(path)) {
        if (!create_base_file(path))
            return fail(exit_codes::write_failed, QStringLiteral("La base %1 n'a pas pu être créée.").arg(path));
        err() << QStringLiteral("La base %1 n'existait pas : elle a été créée.").arg(path) << Qt::endl;
        if (created)
            *created = true;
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
    remove_stale_backup_parts(path);
    return exit_codes::done;
}

ImportChoice choice_of(const Arguments& arguments)
{
    ImportChoice choice;
    choice.categorie = arguments.options.value(QStringLiteral("--categorie"), choice.categorie);
    choice.souscategorie = arguments.options.value(QStringLiteral("--sous-categorie"), choice.souscategorie);
    choice.rangement = arguments.options.value(QStringLiteral("--rangement"), choice.rangement);
    choice.with_duplicates = arguments.options.contains(QStringLiteral("--avec-doublons"));
    return choice;
}

// Another program writing the base: 4; a damaged base: 7; any other failure: 6.
int backup_failure_code(const BackupOutcome& outcome)
{
    if (outcome.kind == BackupOutcome::damaged)
        return exit_codes::base_damaged;
    return outcome.reason == base_busy_reason ? exit_codes::base_locked : exit_codes::write_failed;
}

// "3 doublons ignorés, 1 ligne refusée" (or "3 doublons, 1 ligne refusée").
QString duplicates_and_refusals(qint64 duplicates, qint64 refused, const QString& singular, const QString& plural)
{
    const QString space = singular.isEmpty() ? QString() : QStringLiteral(" ");
    return counted(duplicates, QStringLiteral("doublon") + space + singular, QStringLiteral("doublons") + space + plural)
        + QStringLiteral(", ") + counted(refused, QStringLiteral("ligne refusée"), QStringLiteral("lignes refusées"));
}

// Writes the previewed books into the open base, after a backup, and says what was done.
int run_previewed_import(const Arguments& arguments, const ImportPreview& preview, const QString& format)
{
    if (import_needs_backup(preview, choice_of(arguments).with_duplicates)) {
        const BackupOutcome backup = make_backup(current_base().path);
        if (backup.kind != BackupOutcome::done)
            return fail(backup_failure_code(backup),
                        QStringLiteral("La sauvegarde avant l'import n'a pas pu être faite, rien n'a été importé : %1")
                            .arg(backup.reason == base_busy_reason ? base_busy_advice : backup.reason));
        err() << QStringLiteral("Sauvegarde avant l'import : %1").arg(backup.path) << Qt::endl;
    }
    const ImportOutcome outcome = run_import(preview, choice_of(arguments));
    out() << QStringLiteral("Format reconnu : %1\n").arg(format);
    switch (outcome.kind) {
    case ImportOutcome::done:
        out() << QStringLiteral("%1 dans %2 (%3, %4 ; %5, %6 ; %7).\n")
                     .arg(counted(outcome.books, QStringLiteral("livre importé"), QStringLiteral("livres importés")), current_base().name,
                          counted(preview.authors_new, QStringLiteral("auteur créé"), QStringLiteral("auteurs créés")),
                          counted(preview.authors_reused, QStringLiteral("repris"), QStringLiteral("repris")),
                          counted(preview.publishers_new, QStringLiteral("éditeur créé"), QStringLiteral("éditeurs créés")),
                          counted(preview.publishers_reused, QStringLiteral("repris"), QStringLiteral("repris")),
                          counted(outcome.loans, QStringLiteral("prêt"), QStringLiteral("prêts")));
        out() << duplicates_and_refusals(outcome.duplicates_skipped, preview.refused.size(), QStringLiteral("ignoré"), QStringLiteral("ignorés"))
              << QLatin1Char('.') << Qt::endl;
        if (outcome.references_renumbered > 0)
            out() << renumbered_text(outcome) << Qt::endl;
        return exit_codes::done;
    case ImportOutcome::nothing_to_import:
        return fail(exit_codes::nothing_imported,
                    QStringLiteral("Aucun livre importé : %1.")
                        .arg(duplicates_and_refusals(outcome.duplicates_skipped, preview.refused.size(), {}, {})));
    case ImportOutcome::cancelled:
    case ImportOutcome::failed: break;
    }
    const int code = outcome.reason == base_busy_reason ? exit_codes::base_locked : exit_codes::write_failed;
    return fail(code, QStringLiteral("L'import n'a pas été fait, la base est restée telle quelle : %1").arg(outcome.reason));
}

// Every ISBN looked up at once; the event loop runs until the last has its answer.
std::vector<LookupResult> look_up_all(const QStringList& isbn13s)
{
    std::vector<LookupResult> results(size_t(isbn13s.size()));
    BookLookup lookup(user_lookup_settings());
    QEventLoop loop;
    int left = int(isbn13s.size());
    for (int i = 0; i < isbn13s.size(); ++i)
        lookup.look_up(isbn13s.at(i), [&, i](const LookupResult& result) {
            results[size_t(i)] = result;
            if (--left == 0)
                loop.quit();
        });
    if (left > 0)
        loop.exec();
    return results;
}

void print_record(const LookupResult& result)
{
    const BookRecord& book = result.book;
    for (const auto& [label, value] : labelled_fields(book)) {
        const auto found = book.origin.find(label);
        const QString origin = found == book.origin.end() ? QString() : found->second;
        out() << label << QStringLiteral(" : ") << QString(value).replace(u'\n', u' ')
              << (origin.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(origin)) << '\n';
    }
    out() << QStringLiteral("Couverture : ")
          << (result.cover.isEmpty() ? QStringLiteral("aucune") : QStringLiteral("%1 Ko").arg((result.cover.size() + 1023) / 1024))
          << '\n';
    out() << QStringLiteral("Sources : ") << book.sources.join(QStringLiteral(", ")) << '\n' << Qt::endl;
}

// Looks the ISBNs up, prints what was found and, with --ajouter, adds it to the base.
int look_up_and_add(const Arguments& arguments, const QStringList& typed)
{
    QStringList isbns;
    for (const QString& text : typed) {
        const BookIsbn isbn = read_book_isbn(text);
        if (isbn.isbn13.isEmpty())
            err() << QStringLiteral("%1 : %2").arg(text, isbn.refusal) << Qt::endl;
        else if (!isbns.contains(isbn.isbn13))
            isbns << isbn.isbn13;
    }
    if (isbns.isEmpty())
        return fail(exit_codes::nothing_imported, QStringLiteral("Aucun ISBN valide."));
    const std::vector<LookupResult> results = look_up_all(isbns);
    std::vector<ImportBook> found;
    int offline = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        const LookupResult& result = results[i];
        switch (result.state) {
        case LookupResult::found:
            print_record(result);
            found.push_back(import_book_of(result.book, result.cover));
            found.back().line = int(i) + 1;
            break;
        case LookupResult::not_found: err() << QStringLiteral("%1 : introuvable").arg(isbns.at(int(i))) << Qt::endl; break;
        case LookupResult::offline:
            ++offline;
            err() << QStringLiteral("%1 : aucune source n'a pu être jointe").arg(isbns.at(int(i))) << Qt::endl;
            break;
        case LookupResult::failed:
            err() << QStringLiteral("%1 : erreur : %2").arg(isbns.at(int(i)), result.reason) << Qt::endl;
            break;
        }
    }
    if (found.empty())
        return offline == int(results.size()) ? fail(exit_codes::offline, QStringLiteral("Aucune source en ligne n'a pu être jointe."))
                                               : fail(exit_codes::nothing_imported, QStringLiteral("Aucun livre trouvé."));
    if (!arguments.options.contains(QStringLiteral("--ajouter")))
        return exit_codes::done;
    if (const int code = open_base(arguments, true))
        return code;
    return run_previewed_import(arguments, preview_books(std::move(found)), QStringLiteral("ISBN"));
}

int isbn_command(const Arguments& arguments) { return look_up_and_add(arguments, arguments.command_values); }

int isbn_image_command(const Arguments& arguments)
{
    register_image_formats();
    QStringList isbns;
    for (const QString& path : arguments.command_values) {
        QFile file(path);
        const QImage picture = file.open(QIODevice::ReadOnly) ? decode_stored_image(file.readAll()) : QImage();
        if (picture.isNull())
            return fail(exit_codes::unreadable_file, QStringLiteral("%1 n'est pas une image lisible.").arg(path));
        const BarcodeReading reading = read_book_barcodes(picture);
        for (const QString& code : reading.not_books)
            err() << QStringLiteral("%1 : %2 : %3").arg(path, code, read_book_isbn(code).refusal) << Qt::endl;
        for (const QString& isbn : reading.isbns)
            if (!isbns.contains(isbn)) {
                isbns << isbn;
                out() << isbn << '\n';
            }
    }
    out().flush();
    if (isbns.isEmpty())
        return fail(exit_codes::nothing_imported, QStringLiteral("Aucun code-barres de livre dans ces images."));
    if (!arguments.options.contains(QStringLiteral("--ajouter")))
        return exit_codes::done;
    return look_up_and_add(arguments, isbns);
}

int import_command(const Arguments& arguments)
{
    const ImportFile file = read_import_file(arguments.command_value);
    if (!file.error.isEmpty()) {
        // A list of ISBNs, one a line, as phone scanning apps export them: looked up, then added.
        QFile list(arguments.command_value);
        const QStringList isbns = list.open(QIODevice::ReadOnly) && list.size() <= largest_import_file
            ? isbn_lines_of(decode_text_file(list.readAll()))
            : QStringList();
        if (!isbns.isEmpty()) {
            Arguments adding = arguments;
            adding.options.insert(QStringLiteral("--ajouter"), QString());
            return look_up_and_add(adding, isbns);
        }
        return fail(exit_codes::unreadable_file, QStringLiteral("%1 : %2").arg(arguments.command_value, file.error));
    }
    bool created = false;
    if (const int code = open_base(arguments, true, &created))
        return code;
    ImportSource source = file.source;
    source.reading.keep_other_media = arguments.options.contains(QStringLiteral("--autres-medias"));
    source.left_out_shelves = arguments.options.value(QStringLiteral("--sans-etagere")).split(u',', Qt::SkipEmptyParts);
    const ImportPreview preview = preview_import(source);
    for (const RowRefusal& refusal : preview.refused)
        err() << QStringLiteral("Ligne %1 refusée : %2").arg(refusal.line).arg(refusal.reason) << Qt::endl;
    for (const RowRefusal& warning : preview.warnings)
        err() << QStringLiteral("Ligne %1 : %2").arg(warning.line).arg(warning.reason) << Qt::endl;
    if (preview.windows_1252_lines > 0)
        err() << windows_lines_text(preview.windows_1252_lines) << Qt::endl;
    const int code = preview.error.isEmpty()
        ? run_previewed_import(arguments, preview, import_format_name(file.source.format))
        : fail(exit_codes::unreadable_file, QStringLiteral("%1 : %2").arg(arguments.command_value, preview.error));
    // A base made for this import and left empty is not left behind.
    if (created && code != exit_codes::done && catalogue_counters().books == 0) {
        const QString path = current_base().path;
        close_current_base();
        if (QFile::remove(path))
            err() << QStringLiteral("La base %1, créée pour cet import, a été retirée.").arg(path) << Qt::endl;
    }
    return code;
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
    out() << QStringLiteral("%1 dans %2").arg(counted(outcome.books, QStringLiteral("livre exporté"), QStringLiteral("livres exportés")),
                                             arguments.command_value)
          << Qt::endl;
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
        return fail(backup_failure_code(outcome),
                    QStringLiteral("La sauvegarde n'a pas pu être faite, la base et les sauvegardes précédentes sont "
                                   "intactes : %1")
                        .arg(outcome.reason == base_busy_reason ? base_busy_advice : outcome.reason));
    out() << outcome.path << Qt::endl;
    return exit_codes::done;
}

int check_command(const Arguments& arguments)
{
    QString base;
    if (const int code = base_path_of(arguments, base))
        return code;
    const BaseFileState state = base_file_state(base);
    if (state == BaseFileState::busy)
        return fail(exit_codes::base_locked, base_busy_advice);
    if (state == BaseFileState::missing)
        return fail(exit_codes::not_a_catalogue, QStringLiteral("La base %1 n'existe pas.").arg(base));
    // A SQLite file that does not open as a catalogue may be a damaged one: the check tells.
    const bool not_a_base = state != BaseFileState::catalogue && !starts_like_sqlite(base);
    const IntegrityReport report = not_a_base ? IntegrityReport{} : check_integrity(base);
    if (not_a_base || (report.kind == IntegrityReport::sound && state != BaseFileState::catalogue))
        return fail(exit_codes::not_a_catalogue, QStringLiteral("Le fichier %1 n'est pas une base Folian valide.").arg(base));
    if (report.kind == IntegrityReport::sound) {
        out() << integrity_text(report) << Qt::endl;
        return exit_codes::done;
    }
    if (!report.damaged_tables.isEmpty()) // otherwise the text says the one problem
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
    else if (parsed.command == u"--isbn")
        code = isbn_command(parsed);
    else if (parsed.command == u"--isbn-image")
        code = isbn_image_command(parsed);
    else
        code = fail(exit_codes::usage, help_text);
    close_current_base();
    return code;
}
