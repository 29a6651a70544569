/*
 * Runs the program without its window: the arguments become one command with its options, the
 * matching handler runs, and its result is the process's exit code. Handlers that need a base open
 * it first through one shared gate, which decides from the intended use whether a missing or
 * damaged base is acceptable. They then work on that current base, which is shared state and is
 * closed after the handler returns. Results go to standard output, refusals and progress to
 * standard error. Online lookups are asynchronous, so those handlers run a local event loop until
 * the answers arrive or the user interrupts.
 */
#include "app/command_line.h"
#include "platform/plurals.h"

#include "catalogue/backups.h"
#include "catalogue/base.h"
#include "catalogue/bulk_filing.h"
#include "catalogue/isbn.h"
#include "catalogue/lists.h"
#include "catalogue/reminders.h"
#include "catalogue/search_index.h"
#include "catalogue/write_result.h"
#include "formats/csv_reader.h"
#include "formats/export_books.h"
#include "formats/import_books.h"
#include "images/picture_decoding.h"
#include "lookup/barcode_reader.h"
#include "lookup/isbn_list.h"
#include "lookup/isbn_lookup.h"
#include "lookup/merge_records.h"
#include "lookup/title_search.h"
#include "options/config.h"
#include "phone/home_network.h"
#include "phone/phone_server.h"
#include "phone/pocket_catalogue.h"
#include "phone/qr_code.h"
#include "platform/clock.h"
#include "platform/file_saving.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

namespace {

// Printed on standard output for --help, and on standard error after a wrong command line. It
// repeats by hand what the code decides elsewhere: an option added to parse(), a changed default
// or a new exit code has to be written here too.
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
    "  folian --isbn ISBN [ISBN…]          cherche les livres en ligne (BnF, SUDOC, Inventaire, Open Library,\n"
    "                                      Google Books) et affiche leur notice ; avec --ajouter, les ajoute\n"
    "                                      à la base ; avec --sources, nomme la source de chaque champ\n"
    "  folian --cherche TITRE [--auteur A] [--annee AAAA] [--editeur E]\n"
    "                                      cherche un livre par son titre (BnF, SUDOC, Open Library), même\n"
    "                                      sans ISBN, et affiche les éditions trouvées, numérotées\n"
    "      --choix N                       met la N-ième édition dans la liste d'attente ; avec --ajouter,\n"
    "                                      l'ajoute à la base\n"
    "  folian --isbn-image PHOTO [PHOTO…]  lit les ISBN des codes-barres d'une photo ; avec --ajouter,\n"
    "                                      cherche les livres et les ajoute à la base\n"
    "      --ajouter                       ajoute les livres trouvés (accepte --categorie,\n"
    "                                      --sous-categorie et --rangement) ; les ISBN introuvables,\n"
    "                                      hors ligne ou en erreur sont gardés dans la liste d'attente\n"
    "  folian --telephone [--port P]       ouvre la page du téléphone sur le réseau de la maison (scanner et\n"
    "                                      catalogue de poche) : écrit son adresse et son code QR, puis sert\n"
    "                                      jusqu'à Ctrl+C ; les ISBN lus vont dans la liste d'attente\n"
    "  folian --export FICHIER.html [--sans-couvertures]\n"
    "                                      écrit le catalogue de poche : une page qui s'ouvre hors ligne\n"
    "  folian --liste                      affiche la liste d'attente de « Ajout par ISBN » : un ISBN\n"
    "                                      par ligne, son état, son titre et sa provenance\n"
    "  folian --classer CHOIX --categorie NOM --sous-categorie NOM [--rangement NOM]\n"
    "                                      classe d'un coup les livres choisis (après une sauvegarde) ;\n"
    "                                      ceux qui changent de sous-catégorie reçoivent un nouveau numéro.\n"
    "                                      CHOIX : --recherche MOTS, --dans CATÉGORIE[/SOUS-CATÉGORIE],\n"
    "                                      --du-rangement NOM, --dernier-ajout (le dernier import ou ajout),\n"
    "                                      ou --sans isbn|annee|langue|type|resume|couverture|rangement\n"
    "  folian --relances [--dossier D]     écrit un message (.eml) à chaque emprunteur en retard, dans D\n"
    "                                      (par défaut le dossier courant) ; qui a été relancé depuis\n"
    "                                      moins de 7 jours ne l'est pas de nouveau, sauf avec --quand-meme\n"
    "  folian --calendrier FICHIER.ics     écrit les prêts en cours au jour où ils doivent être rendus\n"
    "  folian --backup                     sauvegarde la base maintenant et écrit le chemin de la copie\n"
    "  folian --check                      vérifie l'intégrité de la base\n"
    "  folian --help                       affiche cette aide\n"
    "Chaque commande accepte --base BASE.mir ; sans elle, la base en cours de config.txt est utilisée.\n"
    "Une base nommée par --import qui n'existe pas encore est créée (et retirée si rien n'y est importé).\n"
    "Codes de sortie : 0 réussi, 1 commande incorrecte, 2 fichier illisible, 3 pas une base Folian,\n"
    "4 base utilisée par un autre programme, 5 rien à importer ou rien trouvé, 6 écriture impossible,\n"
    "7 base endommagée, 8 aucune source en ligne n'a pu être jointe.\n");

// One stream for the whole run, made on first use, so that pieces written by different functions
// keep their order. It is buffered: lines ended with '\n' may wait until a Qt::endl or a flush(),
// which is why handlers that print many lines flush at their end.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Kept apart from out(), so that a script can read the results on standard output without the
// refusals, progress lines and backup notices mixed in.
QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Hands the code back unchanged, so that a handler can report and leave in one statement: return
// fail(code, text).
int fail(int code, const QString& message)
{
    err() << message << Qt::endl;
    return code;
}

// The arguments as options with their values; bare flags map to an empty text.
struct Arguments {
    // Empty when the options name no command, which run_command_line() answers with the help text.
    QString command;
    // The value of a command that takes one, such as the file of --import; empty for commands that
    // are bare flags.
    QString command_value;
    QStringList command_values; // the ISBNs or pictures of --isbn and --isbn-image
    // Keyed by the option's name with its dashes. A flag is tested with contains(), since its
    // value is empty whether it was given or not.
    QMap<QString, QString> options;
    // In French, ready to show. When it is not empty the other fields are only partly filled and
    // must not be used.
    QString error;
};

// Walks the arguments once, sorting each into one of three kinds: a list of values, one value, or
// none. It stops at the first mistake and returns it in `error`. Whether an option makes sense
// with the command is not checked here: an option that the command does not read is accepted and
// has no effect.
Arguments parse(const QStringList& arguments)
{
    // An option that takes one value belongs here, whether or not it is a command. A new command
    // must also be added to the is_command test below, or it would be stored as a plain option.
    static const QStringList with_value = {QStringLiteral("--import"), QStringLiteral("--export"), QStringLiteral("--base"),
                                           QStringLiteral("--categorie"), QStringLiteral("--sous-categorie"),
                                           QStringLiteral("--rangement"), QStringLiteral("--sans-etagere"),
                                           QStringLiteral("--recherche"), QStringLiteral("--dans"), QStringLiteral("--du-rangement"),
                                           QStringLiteral("--sans"), QStringLiteral("--dossier"), QStringLiteral("--calendrier"),
                                           QStringLiteral("--cherche"), QStringLiteral("--auteur"), QStringLiteral("--annee"),
                                           QStringLiteral("--editeur"), QStringLiteral("--choix"), QStringLiteral("--port")};
    static const QStringList flags = {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--backup"),
                                      QStringLiteral("--check"), QStringLiteral("--goodreads"),
                                      QStringLiteral("--avec-doublons"), QStringLiteral("--ajouter"),
                                      QStringLiteral("--autres-medias"), QStringLiteral("--liste"), QStringLiteral("--classer"),
                                      QStringLiteral("--dernier-ajout"), QStringLiteral("--relances"), QStringLiteral("--quand-meme"),
                                      QStringLiteral("--sources"), QStringLiteral("--telephone"), QStringLiteral("--sans-couvertures")};
    // These take every value up to the next option.
    static const QStringList with_values = {QStringLiteral("--isbn"), QStringLiteral("--isbn-image")};
    Arguments parsed;
    // Starts at 1 because the first argument is the program itself. The index also moves inside
    // the loop, each time a value is consumed.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString value;
        QStringList values;
        if (with_values.contains(argument)) {
            // With "--isbn A B --ajouter", A and B are taken and the loop stops before --ajouter,
            // which the outer loop then reads as an option. Looking one argument ahead keeps that
            // option from being swallowed.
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
            || argument == u"--check" || argument == u"--help" || argument == u"-h" || argument == u"--liste"
            || argument == u"--classer" || argument == u"--relances" || argument == u"--calendrier" || argument == u"--cherche"
            || argument == u"--telephone"
            || with_values.contains(argument);
        if (is_command) {
            // The same command given twice is accepted and the later values replace the earlier
            // ones: "--import a.csv --import b.csv" imports b.csv alone.
            if (!parsed.command.isEmpty() && parsed.command != argument) {
                parsed.error = QStringLiteral("Une seule commande à la fois : %1 ou %2.").arg(parsed.command, argument);
                return parsed;
            }
            // Both spellings of help end up as one, so that the dispatch has a single name to
            // compare.
            parsed.command = argument == u"-h" ? QStringLiteral("--help") : argument;
            parsed.command_value = value;
            parsed.command_values = values;
        } else {
            // Inserting replaces, so the last of a repeated option wins.
            parsed.options.insert(argument, value);
        }
    }
    return parsed;
}

// The base named by --base, or else the current one of config.txt.
int base_path_of(const Arguments& arguments, QString& path)
{
    // An absent --base and one given as an empty text are treated alike: both fall back on
    // config.txt.
    path = arguments.options.value(QStringLiteral("--base"));
    if (path.isEmpty()) {
        // A relative name, so it is looked for in the working directory. A file that cannot be
        // opened leaves the path empty and leads to the same refusal as a config.txt that names no
        // base.
        QFile config(QStringLiteral("config.txt"));
        if (config.open(QIODevice::ReadOnly))
            path = decode_config(config.readAll()).current_base_path;
        if (path.isEmpty())
            return fail(exit_codes::not_a_catalogue,
                        QStringLiteral("Aucune base en cours dans config.txt : indiquez-la avec --base BASE.mir."));
    }
    return exit_codes::done;
}

// What a command does with its base: a damaged base is read (exported, backed up, searched) but
// never written to.
enum class BaseUse { reads, writes, writes_or_creates };

// The base named by --base, else the current base of config.txt; opened as the current base.
// An import may name a base that does not exist yet: it is created, and `created` says so.
int open_base(const Arguments& arguments, BaseUse use = BaseUse::reads, bool* created = nullptr)
{
    // Returns 0 once the base is open, and otherwise an exit code whose message has already been
    // printed. Callers rely on `done` being zero when they write "if (const int code =
    // open_base(...)) return code;".
    QString path;
    if (const int code = base_path_of(arguments, path))
        return code;
    // Creation comes before the state is examined, so that a new file goes through the same checks
    // as an existing one. For the other uses a missing file is refused below.
    if (use == BaseUse::writes_or_creates && !QFileInfo::exists(path)) {
        if (!create_base_file(path))
            return fail(exit_codes::write_failed, QStringLiteral("La base %1 n'a pas pu être créée.").arg(path));
        err() << QStringLiteral("La base %1 n'existait pas : elle a été créée.").arg(path) << Qt::endl;
        // Set as soon as the file exists, so that import_command() can later tell a base made for
        // this run from one that was already there.
        if (created)
            *created = true;
    }
    QString reason;
    const BaseFileState state = base_file_state(path, &reason);
    // A damaged base passes this switch, because whether it is acceptable depends on the use,
    // which is tested just after. The other refusals hold for every use.
    switch (state) {
    case BaseFileState::catalogue:
    case BaseFileState::damaged: break;
    case BaseFileState::missing:
    case BaseFileState::not_catalogue: return fail(exit_codes::not_a_catalogue, refusal_text(path, state, reason));
    case BaseFileState::busy: return fail(exit_codes::base_locked, base_busy_advice);
    }
    if (state == BaseFileState::damaged && use != BaseUse::reads)
        return fail(exit_codes::base_damaged, refusal_text(path, state, reason));
    if (!open_current_base(path))
        return fail(exit_codes::not_a_catalogue, QStringLiteral("La base %1 ne peut pas être ouverte.").arg(path));
    // Damage can also come to light only on opening, after the file's state looked good. The rule
    // is the same as before opening: a use that writes is refused with 7, a use that reads goes on
    // with a warning.
    if (current_base().damaged) {
        const QString text = refusal_text(path, BaseFileState::damaged, current_base().damage);
        if (use != BaseUse::reads)
            return fail(exit_codes::base_damaged, text);
        err() << text << Qt::endl; // read as far as it can be; every read that fails says so
    }
    // Reached only when the base was accepted and opened, so leftovers are not touched beside a
    // file that was refused.
    remove_stale_backup_parts(path);
    return exit_codes::done;
}

// Starts from the defaults that ImportChoice carries and replaces only what the options name, so
// the default category, sub-category and place are not repeated here.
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
    return outcome.base_held ? exit_codes::base_locked : exit_codes::write_failed;
}

// "3 doublons ignorés, 1 ligne refusée" (or "3 doublons, 1 ligne refusée").
QString duplicates_and_refusals(qint64 duplicates, qint64 refused, const QString& singular, const QString& plural)
{
    // The space is added only when an adjective follows. With "ignoré" the first part reads "1
    // doublon ignoré", and with an empty adjective "1 doublon", with no trailing space before the
    // comma.
    const QString space = singular.isEmpty() ? QString() : QStringLiteral(" ");
    return counted(duplicates, QStringLiteral("doublon") + space + singular, QStringLiteral("doublons") + space + plural)
        + QStringLiteral(", ") + counted(refused, QStringLiteral("ligne refusée"), QStringLiteral("lignes refusées"));
}

// Writes the previewed books into the open base, after a backup, and says what was done.
int run_previewed_import(const Arguments& arguments, const ImportPreview& preview, const QString& format, int* added = nullptr,
                         int* already = nullptr)
{
    // The backup is made only when the preview says that the import calls for one. If it fails,
    // the import is not attempted, and `added` and `already` keep the values the caller gave them,
    // so callers set them to 0 first.
    if (import_needs_backup(preview, choice_of(arguments).with_duplicates)) {
        const BackupOutcome backup = make_backup(current_base().path);
        if (backup.kind != BackupOutcome::done)
            return fail(backup_failure_code(backup),
                        QStringLiteral("La sauvegarde avant l'import n'a pas pu être faite, rien n'a été importé : %1")
                            .arg(backup.base_held ? base_busy_advice : backup.reason));
        err() << QStringLiteral("Sauvegarde avant l'import : %1").arg(backup.path) << Qt::endl;
    }
    const ImportOutcome outcome = run_import(preview, choice_of(arguments));
    // The count of books is passed on only for an import that was done; for any other outcome the
    // caller receives 0.
    if (added)
        *added = outcome.kind == ImportOutcome::done ? outcome.books : 0;
    // Filled for every outcome, because an import of nothing but duplicates ends as
    // nothing_to_import and its caller still has to say how many were already there.
    if (already)
        *already = outcome.duplicates_skipped;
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
    // Reported as 5 rather than as an error of the base. With 3 duplicates and 1 refused row the
    // reason reads "3 doublons, 1 ligne refusée".
    case ImportOutcome::nothing_to_import:
        return fail(exit_codes::nothing_imported,
                    QStringLiteral("Aucun livre importé : %1.")
                        .arg(duplicates_and_refusals(outcome.duplicates_skipped, preview.refused.size(), {}, {})));
    // Both leave the switch and share the message below, which gives the outcome's own reason.
    case ImportOutcome::cancelled:
    case ImportOutcome::failed: break;
    }
    const int code = outcome.base_held ? exit_codes::base_locked : exit_codes::write_failed;
    return fail(code, QStringLiteral("L'import n'a pas été fait, la base est restée telle quelle : %1").arg(outcome.reason));
}

// Set by the signal handler and polled by the timer of when_interrupted(). A volatile sig_atomic_t
// is what the language lets a handler write to without tearing.
volatile std::sig_atomic_t interrupted = 0;
// Only raises the flag. Qt calls, output and memory allocation are not allowed inside a signal
// handler, so the real work is left to the event loop.
void on_interrupt(int) { interrupted = 1; }

// A terminal's keys one by one, unechoed, while `owner` lives: Échap is read as soon as it is
// pressed. The terminal is given back as it was.
struct KeysOfTerminal final : QObject {
    // The terminal's settings as found, put back by the destructor. Without that, the user's shell
    // would be left with no echo after the command.
    termios saved{};
    // Being a child of `owner`, it is deleted with it. The owner is a local event loop, so the
    // terminal is restored when the function that waits returns.
    explicit KeysOfTerminal(QObject* owner) : QObject(owner)
    {
        tcgetattr(STDIN_FILENO, &saved);
        termios keys = saved;
        // Without ICANON keys arrive without waiting for Enter, and without ECHO they are not
        // shown. ISIG is left alone, so Ctrl+C still raises SIGINT.
        keys.c_lflag &= ~tcflag_t(ICANON | ECHO);
        // With both VMIN and VTIME at 0, read() returns at once when no key is waiting. Anything
        // else could block the timer's callback and with it the whole event loop.
        keys.c_cc[VMIN] = 0;
        keys.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    ~KeysOfTerminal() override { tcsetattr(STDIN_FILENO, TCSANOW, &saved); }
};

// Échap or Ctrl+C while the sources are asked: `then` takes back what is under way, and what
// came is kept.
void when_interrupted(QObject* owner, std::function<void()> then)
{
    // Cleared first, so that an interruption left over from an earlier wait does not end this one
    // at once.
    interrupted = 0;
    std::signal(SIGINT, on_interrupt);
    // Changing or reading the terminal from a background job would get the process stopped by the
    // system. A redirected input fails isatty(), and then only the signal is watched.
    const bool terminal = isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp(); // not in the background
    if (terminal)
        new KeysOfTerminal(owner);
    // The timer belongs to `owner` and stops with it. Whatever `then` refers to must therefore
    // live at least as long as the owner.
    auto* watch = new QTimer(owner);
    QObject::connect(watch, &QTimer::timeout, owner, [watch, then, terminal] {
        // The inner loop drains the waiting keys and stops at Échap (0x1b). If "a" then Échap were
        // typed, "a" is read and dropped and `key` ends as 0x1b; with "a" alone, `key` keeps "a"
        // and the wait goes on.
        char key = 0;
        if (terminal)
            while (read(STDIN_FILENO, &key, 1) == 1 && key != 0x1b) {
            }
        if (!interrupted && key != 0x1b)
            return;
        // Stopped before the callback runs, so that `then` is called once even if it takes longer
        // than the timer's interval or runs events itself.
        watch->stop();
        then();
    });
    // In milliseconds: an interruption is noticed within about a tenth of a second, provided the
    // event loop is running.
    watch->start(100);
}

// Every ISBN looked up at once; the event loop runs until the last has its answer, or Ctrl+C.
std::vector<LookupResult> look_up_all(const QStringList& isbn13s)
{
    // Every place starts with this result, so an ISBN with no answer at the time of an
    // interruption still has a reason to show. Answers that came before the interruption are kept.
    LookupResult unanswered;
    unanswered.reason = QStringLiteral("recherche interrompue");
    std::vector<LookupResult> results(size_t(isbn13s.size()), unanswered);
    BookLookup lookup(user_lookup_settings());
    // Declared after `lookup` and so destroyed before it, together with the timer whose callback
    // cancels the lookup.
    QEventLoop loop;
    when_interrupted(&loop, [&] {
        lookup.cancel_all();
        err() << QStringLiteral("Recherche interrompue.") << Qt::endl;
        loop.quit();
    });
    // Counts the answers still awaited. It is set to the full number before the first request, so
    // an answer that comes at once cannot bring it to zero too early.
    int left = int(isbn13s.size());
    for (int i = 0; i < isbn13s.size(); ++i)
        lookup.look_up(isbn13s.at(i), [&, i](const LookupResult& result) {
            // The index is captured by value, so each answer lands at the place of its ISBN
            // whatever the order of arrival. The caller relies on results[i] belonging to
            // isbn13s[i].
            results[size_t(i)] = result;
            if (--left == 0)
                loop.quit();
        });
    // Answers may already have come during the calls above. A quit() made before exec() has no
    // effect, so entering the loop with nothing left to wait for would hang until an interruption.
    if (left > 0)
        loop.exec();
    return results;
}

// Each field on a line of its own ("Titre : Dune"), with `indent` before it; with `sources`, the
// source it came from after it ("(BnF)").
void print_fields(const BookRecord& book, bool sources, const QString& indent = {})
{
    for (const auto& [label, value] : labelled_fields(book)) {
        const auto found = book.origin.find(label);
        // A field with no origin recorded is credited to the first source of the record. value(0)
        // gives an empty text when there is no source, and then no parenthesis is printed.
        const QString origin = !sources ? QString() : found != book.origin.end() ? found->second : book.sources.value(0);
        // Line breaks inside a value, as in a summary, become spaces so that each field stays on
        // one line.
        out() << indent << label << QStringLiteral(" : ") << QString(value).replace(u'\n', u' ')
              << (origin.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(origin)) << '\n';
    }
}

// The blank line at the end separates this record from the next when several ISBNs are looked up.
// The size of the cover is rounded up to whole Ko: 2048 bytes give 2, and 2049 give (2049 + 1023)
// / 1024 = 3.
void print_record(const LookupResult& result, bool sources)
{
    const BookRecord& book = result.book;
    print_fields(book, sources);
    out() << QStringLiteral("Couverture : ")
          << (result.cover.isEmpty() ? QStringLiteral("aucune") : QStringLiteral("%1 Ko").arg((result.cover.size() + 1023) / 1024))
          << '\n';
    out() << QStringLiteral("Sources : ") << book.sources.join(QStringLiteral(", ")) << '\n' << Qt::endl;
}

// An ISBN as given: on the command line (line 0), in a list file, or read from a picture.
struct GivenIsbn {
    QString text;
    // 0 means that there is no line to cite, and refusal_note() then names the ISBN itself
    // instead.
    int line = 0;
};

// "clé de contrôle fausse : 4 attendu, ligne 7", or "9782070360025 : clé de contrôle fausse : 4 attendu".
QString refusal_note(const GivenIsbn& given, const QString& refusal)
{
    // Only the first letter is lowered, because the reason now stands inside a sentence; capitals
    // further on, as in an acronym, stay as they are.
    const QString reason = refusal.left(1).toLower() + refusal.mid(1);
    return given.line > 0 ? QStringLiteral("%1, ligne %2").arg(reason).arg(given.line) : QStringLiteral("%1 : %2").arg(given.text, reason);
}

// "a, b et c".
QString listed(const QStringList& parts)
{
    // No part gives an empty text and a single part is returned as it is, so that " et " appears
    // only between two parts or more.
    if (parts.size() < 2)
        return parts.join(QString());
    return QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" et ") + parts.last();
}

// What became of each ISBN given, in one sentence that adds up: "12 livres ajoutés, 2
// introuvables et 1 hors ligne gardés dans la liste d'attente, 1 ISBN refusé (clé de contrôle
// fausse, ligne 7)".
QString isbn_summary(int added, int already, const std::vector<IsbnLine>& kept, const QStringList& refusals)
{
    // The sentence is built from up to four pieces: added, already there, kept and refused. The
    // first is present even at zero, so the sentence is never empty; the others appear only when
    // they count something.
    int not_found = 0, offline = 0, failed = 0;
    // A line whose state is neither not_found nor offline counts as an error, so the three counts
    // add up to the number of lines kept.
    for (const IsbnLine& line : kept)
        (line.state == IsbnLine::not_found ? not_found : line.state == IsbnLine::offline ? offline : failed)++;
    QStringList parts{counted(added, QStringLiteral("livre ajouté"), QStringLiteral("livres ajoutés"))};
    if (already > 0)
        parts << counted(already, QStringLiteral("déjà dans la base"), QStringLiteral("déjà dans la base"));
    QStringList kinds;
    if (not_found > 0)
        kinds << counted(not_found, QStringLiteral("introuvable"), QStringLiteral("introuvables"));
    if (offline > 0)
        kinds << QStringLiteral("%1 hors ligne").arg(offline);
    if (failed > 0)
        kinds << QStringLiteral("%1 en erreur").arg(failed);
    // The kinds share one ending, agreed with the total kept: 2 not found and 1 off line make "2
    // introuvables et 1 hors ligne gardés…", while a single line takes "gardé".
    if (!kinds.isEmpty())
        parts << listed(kinds) + (kept.size() == 1 ? QStringLiteral(" gardé dans la liste d'attente") : QStringLiteral(" gardés dans la liste d'attente"));
    // The notes are separated by semicolons because a note may hold a comma of its own, as in "clé
    // de contrôle fausse, ligne 7".
    if (!refusals.isEmpty())
        parts << QStringLiteral("%1 (%2)").arg(counted(int(refusals.size()), QStringLiteral("ISBN refusé"), QStringLiteral("ISBN refusés")),
                                              refusals.join(QStringLiteral(" ; ")));
    return parts.join(QStringLiteral(", "));
}

// The ISBNs given, each once, as ISBN-13; the refused ones said on standard error.
struct ReadIsbns {
    // In the order given, without repeats. look_up_and_add() relies on this order to match each
    // result with its ISBN.
    QStringList isbns;
    QHash<QString, QString> typed; // by ISBN-13: as given
    // Notes ready for isbn_summary(). Unlike the accepted ISBNs they are not reduced to one each,
    // so a wrong ISBN given twice counts as two refusals.
    QStringList refusals;
};
ReadIsbns read_given_isbns(const std::vector<GivenIsbn>& given)
{
    ReadIsbns read;
    // Repeats are judged on the ISBN-13 and not on the text, so two spellings that read as the
    // same number are looked up once. The first spelling is the one remembered in `typed`.
    QSet<QString> seen;
    for (const GivenIsbn& one : given) {
        const BookIsbn isbn = read_book_isbn(one.text);
        if (isbn.isbn13.isEmpty()) {
            err() << QStringLiteral("%1 : %2").arg(one.text, isbn.refusal) << Qt::endl;
            read.refusals << refusal_note(one, isbn.refusal);
        } else if (!seen.contains(isbn.isbn13)) {
            seen.insert(isbn.isbn13);
            read.isbns << isbn.isbn13;
            read.typed.insert(isbn.isbn13, one.text);
        }
    }
    return read;
}

// Looks the ISBNs up and prints what was found. With --ajouter, adds the books found to the
// base, keeps in the waiting list every ISBN not found, off line or in error (nothing given is
// lost), and sums it up. Exit 8 when some ISBN could not be asked because no source answered.
int look_up_and_add(const Arguments& arguments, const std::vector<GivenIsbn>& given, IsbnLine::Origin origin)
{
    // Read once, since it changes both what is written and how the exit code is chosen. Without it
    // neither the base nor the waiting list is touched.
    const bool adding = arguments.options.contains(QStringLiteral("--ajouter"));
    const ReadIsbns read = read_given_isbns(given);
    const QStringList& isbns = read.isbns;
    const QStringList& refusals = read.refusals;
    // Nothing valid means no request is sent. When adding, the summary is still printed, so that
    // the refusals are accounted for on standard output as well.
    if (isbns.isEmpty()) {
        if (adding && !refusals.isEmpty())
            out() << isbn_summary(0, 0, {}, refusals) << Qt::endl;
        return fail(exit_codes::nothing_imported, QStringLiteral("Aucun ISBN valide."));
    }
    const std::vector<LookupResult> results = look_up_all(isbns);
    std::vector<ImportBook> found;
    // Collects the ISBNs that gave no book. It is filled even without --ajouter, but then it is
    // simply dropped.
    std::vector<IsbnLine> kept;
    int offline = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        const LookupResult& result = results[i];
        const QString& isbn13 = isbns.at(int(i));
        IsbnLine line;
        line.typed = read.typed.value(isbn13);
        line.isbn13 = isbn13;
        line.origin = origin;
        switch (result.state) {
        case LookupResult::found:
            print_record(result, arguments.options.contains(QStringLiteral("--sources")));
            found.push_back(import_book_of(result.book, result.cover));
            // The rank among the distinct valid ISBNs, counted from 1, and not the line in the
            // file they came from.
            found.back().line = int(i) + 1;
            // Goes on to the next ISBN without reaching the push_back after the switch: a book
            // that was found is not put in the waiting list. The other cases leave by break and do
            // reach it.
            continue;
        case LookupResult::not_found:
            err() << QStringLiteral("%1 : introuvable").arg(isbn13) << Qt::endl;
            line.state = IsbnLine::not_found;
            break;
        case LookupResult::offline:
            ++offline;
            err() << QStringLiteral("%1 : aucune source n'a pu être jointe").arg(isbn13) << Qt::endl;
            line.state = IsbnLine::offline;
            break;
        case LookupResult::failed:
            err() << QStringLiteral("%1 : erreur : %2").arg(isbn13, result.reason) << Qt::endl;
            line.state = IsbnLine::failed;
            line.detail = result.reason;
            break;
        }
        kept.push_back(line);
    }
    // With at least one book found, a single ISBN off line is enough for exit code 8. With none
    // found, 8 is returned when all were off line, and 5 otherwise: one off line and one not found
    // give 5.
    if (!adding) {
        if (found.empty())
            return offline == int(results.size()) ? fail(exit_codes::offline, QStringLiteral("Aucune source en ligne n'a pu être jointe."))
                                                   : fail(exit_codes::nothing_imported, QStringLiteral("Aucun livre trouvé."));
        return offline > 0 ? exit_codes::offline : exit_codes::done;
    }
    // Written before the base is opened, so that a base that is locked or refused does not cost
    // the user these ISBNs. A negative result means the list could not be written; that is
    // reported, and the adding goes on.
    if (!kept.empty() && append_to_isbn_list(isbn_list_path(), kept) < 0)
        err() << QStringLiteral("La liste d'attente n'a pas pu être écrite dans %1 : ces ISBN n'y sont pas gardés.").arg(isbn_list_path())
              << Qt::endl;
    int code = exit_codes::done;
    int added = 0, already = 0;
    if (!found.empty()) {
        // Leaves without the summary, as open_base() has already said why. The base is opened only
        // when there is something to add, so a search that finds nothing creates no file.
        if (const int open_code = open_base(arguments, BaseUse::writes_or_creates))
            return open_code;
        // `found` is emptied by the move and must not be read from here on; from now on the
        // numbers come from `added` and `already`.
        const ImportPreview preview = preview_books(std::move(found));
        code = run_previewed_import(arguments, preview, QStringLiteral("ISBN"), &added, &already);
    } else {
        code = offline > 0 ? exit_codes::offline : exit_codes::nothing_imported;
    }
    out() << isbn_summary(added, already, kept, refusals) << Qt::endl;
    // An ISBN off line turns a success or an empty import into 8, so that a script knows to try
    // again. A failure of the base or of the backup keeps its own code, which matters more to the
    // caller.
    if (code == exit_codes::done || code == exit_codes::nothing_imported)
        return offline > 0 ? exit_codes::offline : code;
    return code;
}

int isbn_command(const Arguments& arguments)
{
    std::vector<GivenIsbn> given;
    for (const QString& text : arguments.command_values)
        given.push_back({text, 0});
    return look_up_and_add(arguments, given, IsbnLine::typed_in);
}

// Reads the barcodes of all the pictures first, then hands the ISBNs over as if they had been
// typed. Without --ajouter the command stops at the reading and asks no online source.
int isbn_image_command(const Arguments& arguments)
{
    register_image_formats();
    QStringList isbns;
    for (const QString& path : arguments.command_values) {
        QFile file(path);
        // A file that cannot be opened is treated as empty bytes, so that it meets the same
        // null-picture test and the same message as a file that is not a picture. One such file
        // ends the command, and the pictures after it are not read.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QImage picture = decode_stored_image(bytes);
        if (picture.isNull())
            return fail(exit_codes::unreadable_file, unreadable_picture_text(path, bytes));
        const BarcodeReading reading = read_book_barcodes(picture);
        // Codes that were read but are not books are only reported. They are passed to
        // read_book_isbn() again to obtain the wording of the refusal.
        for (const QString& code : reading.not_books)
            err() << QStringLiteral("%1 : %2 : %3").arg(path, code, read_book_isbn(code).refusal) << Qt::endl;
        for (const QString& isbn : reading.isbns)
            if (!isbns.contains(isbn)) {
                // A book seen in two photos, or twice in one, is printed and looked up once. The
                // list keeps the order of discovery.
                isbns << isbn;
                out() << isbn << '\n';
            }
    }
    // Sends out the ISBNs before the lookup starts, which may last and writes to standard error
    // meanwhile.
    out().flush();
    if (isbns.isEmpty())
        return fail(exit_codes::nothing_imported, QStringLiteral("Aucun code-barres de livre dans ces images."));
    if (!arguments.options.contains(QStringLiteral("--ajouter")))
        return exit_codes::done;
    std::vector<GivenIsbn> given;
    for (const QString& isbn : isbns)
        given.push_back({isbn, 0});
    return look_up_and_add(arguments, given, IsbnLine::picture);
}

// "--liste": the waiting list, one ISBN a line: ISBN-13, state, title, where it came from.
int list_command()
{
    // Reads the list file alone, so this command works without any base. An empty list is a normal
    // answer and returns 0.
    const std::vector<IsbnLine> lines = isbn_list_lines(isbn_list_path());
    if (lines.empty()) {
        out() << QStringLiteral("La liste d'attente est vide.") << Qt::endl;
        return exit_codes::done;
    }
    // The fields are separated by tabs, so that a script can split them. A line that has no
    // ISBN-13, as an edition kept by title can be, shows in its place what was typed.
    for (const IsbnLine& line : lines)
        out() << (line.isbn13.isEmpty() ? line.typed : line.isbn13) << '\t' << line_state_text(line) << '\t' << full_title(line.book)
              << '\t' << line_origin_text(line.origin) << '\n';
    out().flush();
    return exit_codes::done;
}

// "--cherche": the editions found by title (and author, year, publisher), numbered; with --choix,
// the one chosen into the waiting list, or with --ajouter into the base.
// The editions found, numbered, each with its fields and its sources.
void print_editions(const std::vector<BookRecord>& editions, bool sources)
{
    // The numbers start at 1 and follow the order of the vector. search_command() picks an edition
    // from that same order, so the number shown is the one --choix expects.
    for (size_t i = 0; i < editions.size(); ++i) {
        out() << QStringLiteral("%1. %2").arg(i + 1).arg(full_title(editions[i])) << '\n';
        // Works on a copy, because the title and subtitle are blanked to keep them from being
        // printed again as fields.
        BookRecord rest = editions[i];
        rest.title.clear(); // said above
        rest.subtitle.clear();
        print_fields(rest, sources, QStringLiteral("   "));
        out() << QStringLiteral("   Source : ") << editions[i].sources.join(QStringLiteral(", ")) << '\n' << '\n';
    }
}

// The edition chosen goes to the waiting list, or with "--ajouter" into the base.
int keep_chosen_edition(const Arguments& arguments, const BookRecord& edition, const QByteArray& cover)
{
    if (!arguments.options.contains(QStringLiteral("--ajouter"))) {
        IsbnLine line = candidate_line(edition, IsbnLine::typed_in);
        // has_cover becomes true only if a cover came and was also stored, so the list does not
        // announce a picture that is not there. When there is no cover the && skips the storing.
        line.has_cover = !cover.isEmpty() && keep_line_cover(line_key(line), cover);
        // Only a negative result is a failure. Zero, which phone_command() reads as already in the
        // list, still leads to the message below, which is true in that case too.
        if (append_to_isbn_list(isbn_list_path(), {line}) < 0)
            return fail(exit_codes::write_failed, QStringLiteral("La liste d'attente n'a pas pu être écrite dans %1.").arg(isbn_list_path()));
        out() << QStringLiteral("« %1 » est dans la liste d'attente.").arg(full_title(edition)) << Qt::endl;
        return exit_codes::done;
    }
    if (const int open_code = open_base(arguments, BaseUse::writes_or_creates))
        return open_code;
    std::vector<ImportBook> books{import_book_of(edition, cover)};
    // A single book, so it takes the first row number, as the ISBN path numbers its own from 1.
    books.back().line = 1;
    // Set to 0 because run_previewed_import() leaves them alone when the backup fails.
    int added = 0, already = 0;
    const int code = run_previewed_import(arguments, preview_books(std::move(books)), QStringLiteral("recherche"), &added, &already);
    // An import that added nothing is told as a book already in the base, with code 5. Other
    // failures have had their message from run_previewed_import() and get no further line here.
    if (code == exit_codes::done || code == exit_codes::nothing_imported)
        out() << (added > 0 ? QStringLiteral("« %1 » ajouté à la base.").arg(full_title(edition))
                            : QStringLiteral("« %1 » est déjà dans la base.").arg(full_title(edition)))
              << Qt::endl;
    return code;
}

// Runs the search, numbers the editions, and either prints them all or keeps the one chosen.
// Nothing is stored between two runs: with --choix the search is made again, and the number
// applies to the list that this run obtains.
int search_command(const Arguments& arguments)
{
    TitleQuery query;
    query.title = arguments.command_value;
    query.author = arguments.options.value(QStringLiteral("--auteur"));
    query.year = arguments.options.value(QStringLiteral("--annee"));
    query.publisher = arguments.options.value(QStringLiteral("--editeur"));
    if (query.empty())
        return fail(exit_codes::usage, QStringLiteral("--cherche attend un titre, ou --auteur un nom."));
    // 0 stands for "no --choix given", which is why numbers below 1 are refused. The check comes
    // before the search, so a mistyped number is refused without asking any source.
    int chosen = 0;
    if (arguments.options.contains(QStringLiteral("--choix"))) {
        bool number = false;
        chosen = arguments.options.value(QStringLiteral("--choix")).toInt(&number);
        if (!number || chosen < 1)
            return fail(exit_codes::usage, QStringLiteral("--choix attend le numéro d'une édition trouvée : 1, 2…"));
    }
    TitleSearch search(user_lookup_settings());
    SearchResult result;
    // The same loop serves twice, for the search and then for the cover, and so does its watch for
    // an interruption. It is declared after `search`, so it and its timer are gone before `search`
    // is destroyed.
    QEventLoop loop;
    when_interrupted(&loop, [&] {
        search.cancel();
        err() << QStringLiteral("Recherche interrompue.") << Qt::endl;
        loop.quit();
    });
    search.search(query, [&](const SearchResult& r) {
        // Copied, since the result is read after the loop has ended. The answer has to come while
        // the loop runs: a quit() before exec() would be lost.
        result = r;
        loop.quit();
    });
    loop.exec();
    for (const QString& line : result.log)
        err() << line << '\n';
    const std::vector<BookRecord> editions = numbered_candidates(result.works);
    if (editions.empty()) {
        // Nothing was asked because the settings select no source, which calls for a correction by
        // the user and not for another try: hence exit code 1 and not 8.
        if (result.asked == 0)
            return fail(exit_codes::usage, QStringLiteral("Aucune source de recherche n'est choisie (BnF, SUDOC, Open Library)."));
        return result.none_reached() ? fail(exit_codes::offline, QStringLiteral("Aucune source en ligne n'a pu être jointe."))
                                     : fail(exit_codes::nothing_imported, QStringLiteral("Aucun livre trouvé."));
    }
    if (chosen == 0) {
        print_editions(editions, arguments.options.contains(QStringLiteral("--sources")));
        out().flush();
        return exit_codes::done;
    }
    // The upper bound is known only now. With 3 editions, "--choix 5" is refused with code 1 and
    // nothing is kept.
    if (chosen > int(editions.size()))
        return fail(exit_codes::usage, QStringLiteral("--choix %1 : il n'y a que %2.")
                                           .arg(chosen)
                                           .arg(counted(int(editions.size()), QStringLiteral("édition trouvée"), QStringLiteral("éditions trouvées"))));
    // --choix counts from 1 and the vector from 0.
    const BookRecord& edition = editions[size_t(chosen - 1)];
    // Stays empty if no cover comes or if the wait is interrupted. The edition is kept all the
    // same, only without a picture.
    QByteArray cover;
    search.fetch_cover(edition, [&](const QByteArray& bytes) {
        cover = bytes;
        loop.quit();
    });
    loop.exec();
    return keep_chosen_edition(arguments, edition, cover);
}

// A phone's ISBN looked up: its line of the waiting list updated, and what the phone shows of it.
PhoneLine phone_line_looked_up(IsbnLine waiting, const LookupResult& result, const QString& list)
{
    // Any state other than the three named becomes `failed`, so the line always ends in one of the
    // four states of the waiting list. `waiting` is a copy of the line as it was when the phone
    // sent the code.
    waiting.state = result.state == LookupResult::found ? IsbnLine::found
        : result.state == LookupResult::not_found       ? IsbnLine::not_found
        : result.state == LookupResult::offline         ? IsbnLine::offline
                                                        : IsbnLine::failed;
    waiting.detail = result.reason;
    waiting.book = result.book;
    // The cover is stored before the line is rewritten, so that the list records has_cover only
    // for a picture that was really kept.
    waiting.has_cover = !result.cover.isEmpty() && keep_line_cover(waiting.isbn13, result.cover);
    replace_in_isbn_list(list, waiting);
    // The last value marks the line as settled: the lookup is over and this is the final state for
    // the phone.
    PhoneLine shown{waiting.typed, waiting.isbn13, line_state_text(waiting), full_title(result.book), {}, waiting.has_cover, true};
    // The names are joined with a space, then trimmed, so an author with only one of the two
    // leaves no stray space.
    if (!result.book.author.empty())
        shown.author = (result.book.author.prenom + u' ' + result.book.author.nom).trimmed();
    out() << waiting.isbn13 << QStringLiteral(" : ") << shown.state << Qt::endl;
    return shown;
}

// "--telephone": the phone's page without the window. The ISBNs it sends go to the waiting
// list, are looked up there, and the phone is told what became of them.
int phone_command(const Arguments& arguments)
{
    register_image_formats();
    // Here a refusal by open_base() does not end the command: its message is printed and the page
    // is served without search or book covers. The base is opened for reading, so a damaged one is
    // accepted too.
    const bool with_base = open_base(arguments) == exit_codes::done; // without one, "already in the base" is not said
    const QString list = isbn_list_path();
    // Shared by the callbacks: filled when a code arrives, replaced when its lookup ends, and read
    // through hooks.line. It lives only for this run, while the waiting list on disk keeps the
    // ISBNs.
    QHash<QString, PhoneLine> lines; // by ISBN-13: the lines this run added
    BookLookup lookup(user_lookup_settings());
    PhoneHooks hooks;
    // Answers the phone at once, one line for each code sent, without waiting for the network. A
    // code goes through the tests in order: readable as an ISBN, already in the base, already in
    // the list; only one that passes them all is looked up.
    hooks.take_codes = [&](const QStringList& codes) {
        std::vector<PhoneLine> said;
        for (const QString& code : codes) {
            const BookIsbn isbn = read_book_isbn(code);
            // Begins as a refused and settled line, with the refusal as its state. For a valid
            // ISBN the state is replaced below.
            PhoneLine line{code, isbn.isbn13, isbn.refusal, {}, {}, false, true};
            if (!isbn.isbn13.isEmpty()) {
                const QString reference = with_base ? references_by_isbn({isbn.isbn13}).value(isbn.isbn13) : QString();
                IsbnLine waiting;
                waiting.typed = code;
                waiting.isbn13 = isbn.isbn13;
                waiting.origin = IsbnLine::phone;
                if (!reference.isEmpty()) {
                    line.state = QStringLiteral("Déjà dans la base : ") + reference;
                } else if (append_to_isbn_list(list, {waiting}) == 0) {
                    line.state = QStringLiteral("Déjà dans la liste");
                } else {
                    line.state = QStringLiteral("Ajouté à la liste");
                    // The phone receives this line unsettled; the final one is found later through
                    // hooks.line.
                    line.settled = false;
                    // Recorded before the lookup is started. If the answer came at once, inserting
                    // afterwards would cover the final line with the unsettled one.
                    lines.insert(isbn.isbn13, line);
                    out() << isbn.isbn13 << QStringLiteral(" : ajouté à la liste") << Qt::endl;
                    // `waiting` is captured by value because it is gone once this code has been
                    // handled, long before the answer. What is captured by reference belongs to
                    // the command and lives until the server has stopped.
                    lookup.look_up(isbn.isbn13, [&, waiting](const LookupResult& result) {
                        lines[waiting.isbn13] = phone_line_looked_up(waiting, result, list);
                    });
                }
            }
            said.push_back(line);
        }
        return said;
    };
    // Empty for an ISBN this run did not add, even when the waiting list on disk holds it.
    hooks.line = [&](const QString& isbn13) { return lines.contains(isbn13) ? std::optional<PhoneLine>(lines.value(isbn13)) : std::nullopt; };
    hooks.line_cover = [](const QString& isbn13) { return line_cover(isbn13); };
    // Without an open base these two hooks stay unset, since they would have nothing to read.
    if (with_base) {
        hooks.search = pocket_search;
        hooks.book_cover = [](qint64 id) { return pocket_cover(id); };
    }
    PhoneServerSettings settings;
    if (arguments.options.contains(QStringLiteral("--port"))) {
        bool number = false;
        const uint port = arguments.options.value(QStringLiteral("--port")).toUInt(&number);
        // toUInt() reports a text that is not a number or is negative; 0 and anything above 65535
        // are refused here. After that the narrowing to 16 bits loses nothing.
        if (!number || port == 0 || port > 65535)
            return fail(exit_codes::usage, QStringLiteral("--port attend un numéro de port, de 1 à 65535."));
        settings.port = quint16(port);
    }
    PhoneServer server(settings, hooks);
    // Trouble with the certificate is printed but does not stop the command; whether the page can
    // be served is decided by start().
    const PhoneCertificate certificate = phone_certificate(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    if (!certificate.error.isEmpty())
        err() << certificate.error << Qt::endl;
    QString error;
    if (!server.start(certificate, home_network_address(), error))
        return fail(exit_codes::write_failed, QStringLiteral("La page du téléphone n'a pas pu être ouverte : %1.").arg(error));
    // The address is written as text and as a QR code made from the same text, so it can be typed
    // or scanned.
    out() << server.address() << '\n' << qr_terminal_text(qr_code_of(server.address()))
          << QStringLiteral("Empreinte du certificat (SHA-256) : ") << certificate.fingerprint() << '\n'
          << QStringLiteral("Visez le code avec l'appareil photo du téléphone, sur le même réseau ; Ctrl+C arrête.") << Qt::endl;
    QEventLoop loop;
    // Called when the server stops by itself: the reason is shown and the loop ends, so the
    // command finishes by the same path as an interruption.
    server.on_stop = [&](const QString& why) {
        err() << QStringLiteral("Page du téléphone ") << why << Qt::endl;
        loop.quit();
    };
    // A request to terminate raises the same flag as Ctrl+C, so the server is stopped and the
    // lookups cancelled here too instead of the process being cut short. SIGINT is installed by
    // when_interrupted().
    std::signal(SIGTERM, on_interrupt);
    when_interrupted(&loop, [&] { loop.quit(); });
    loop.exec();
    // The server is stopped and the lookups cancelled while the variables their callbacks refer to
    // still exist.
    server.stop({});
    lookup.cancel_all();
    return exit_codes::done;
}

// Takes a table of books or, when the file cannot be read as one, a plain list of ISBNs. A table
// is previewed against its source and then imported; a list goes through the online lookup with
// adding switched on. If neither reading fits, the table reader's error is the one shown.
int import_command(const Arguments& arguments)
{
    const ImportFile file = read_import_file(arguments.command_value);
    if (!file.error.isEmpty()) {
        // A list of ISBNs, one a line, as phone scanning apps export them: looked up, then added.
        if (const IsbnList list = read_isbn_list_file(arguments.command_value); list.is_list()) {
            // A copy with --ajouter added, because the arguments are const and importing a list
            // means adding the books even though the user did not write that option.
            Arguments adding = arguments;
            adding.options.insert(QStringLiteral("--ajouter"), QString());
            std::vector<GivenIsbn> given;
            // The line numbers of the file are passed along, so that a wrong check digit is
            // reported as "…, ligne 7". Lines that are no ISBN at all are announced here and do
            // not enter the final summary.
            for (const IsbnListLine& line : list.lines)
                given.push_back({line.text, line.line});
            for (const IsbnListLine& line : list.not_isbns)
                err() << QStringLiteral("Ligne %1 refusée : ce n'est pas un ISBN").arg(line.line) << Qt::endl;
            // A list is limited to largest_isbn_list entries. The rest is counted and announced,
            // so that the user knows a second import is needed.
            if (list.left_out > 0)
                err() << QStringLiteral("%1 ISBN au-delà des %2 premiers laissés de côté : importez le reste dans un second fichier.")
                             .arg(list.left_out)
                             .arg(largest_isbn_list)
                      << Qt::endl;
            return look_up_and_add(adding, given, IsbnLine::file);
        }
        return fail(exit_codes::unreadable_file, QStringLiteral("%1 : %2").arg(arguments.command_value, file.error));
    }
    bool created = false;
    // Opened after the file has been read, so a file that cannot be read does not leave a new base
    // behind.
    if (const int code = open_base(arguments, BaseUse::writes_or_creates, &created))
        return code;
    ImportSource source = file.source;
    source.reading.keep_other_media = arguments.options.contains(QStringLiteral("--autres-medias"));
    // Empty names are dropped: "to-read,,wishlist" gives two shelves, and an absent option gives
    // none.
    source.left_out_shelves = arguments.options.value(QStringLiteral("--sans-etagere")).split(u',', Qt::SkipEmptyParts);
    const ImportPreview preview = preview_import(source);
    // Refusals and warnings are both printed before the import is attempted, so they are shown
    // even if the backup or the writing then fails.
    for (const RowRefusal& refusal : preview.refused)
        err() << QStringLiteral("Ligne %1 refusée : %2").arg(refusal.line).arg(refusal.reason) << Qt::endl;
    for (const RowRefusal& warning : preview.warnings)
        err() << QStringLiteral("Ligne %1 : %2").arg(warning.line).arg(warning.reason) << Qt::endl;
    if (preview.windows_1252_lines > 0)
        err() << windows_lines_text(preview.windows_1252_lines) << Qt::endl;
    // A preview with an error is not imported, and the code is 2, as for a file that could not be
    // read at all.
    const int code = preview.error.isEmpty()
        ? run_previewed_import(arguments, preview, import_format_name(file.source.format))
        : fail(exit_codes::unreadable_file, QStringLiteral("%1 : %2").arg(arguments.command_value, preview.error));
    // A base made for this import and left empty is not left behind.
    if (created && code != exit_codes::done && catalogue_counters().books == 0) {
        // Copied before the base is closed, and the base is closed before its file is removed.
        const QString path = current_base().path;
        close_current_base();
        if (QFile::remove(path))
            err() << QStringLiteral("La base %1, créée pour cet import, a été retirée.").arg(path) << Qt::endl;
    }
    return code;
}

// The ending of the file name chooses the output: .html, in capitals or not, writes the pocket
// catalogue, and any other name gets a CSV. The base is opened for reading, so the books of a
// damaged base can still be exported as far as they can be read.
int export_command(const Arguments& arguments)
{
    if (const int code = open_base(arguments))
        return code;
    if (arguments.command_value.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive)) {
        // Covers are included unless the option refuses them, hence the negation.
        const PocketExport done = write_pocket_catalogue(arguments.command_value, !arguments.options.contains(QStringLiteral("--sans-couvertures")));
        if (!done.error.isEmpty())
            return fail(exit_codes::write_failed, QStringLiteral("Le catalogue de poche n'a pas pu être écrit dans %1 : %2").arg(arguments.command_value, done.error));
        out() << QStringLiteral("%1 dans %2 (%3 Ko)")
                     .arg(counted(done.books, QStringLiteral("livre"), QStringLiteral("livres")), arguments.command_value)
                     .arg((done.bytes + 1023) / 1024)
              << Qt::endl;
        return exit_codes::done;
    }
    const ExportLayout layout =
        arguments.options.contains(QStringLiteral("--goodreads")) ? ExportLayout::goodreads : ExportLayout::french;
    const ExportOutcome outcome = export_books(arguments.command_value, layout);
    // Tells apart the three causes a script may act on: the file could not be written (6), another
    // program holds the base (4), or the base could not be read (7).
    if (!outcome.done)
        return fail(outcome.failure == ExportOutcome::file_unwritten ? exit_codes::write_failed
                    : outcome.base_held                                 ? exit_codes::base_locked
                                                                        : exit_codes::base_damaged,
                    export_failure_text(outcome, arguments.command_value));
    out() << QStringLiteral("%1 dans %2").arg(counted(outcome.books, QStringLiteral("livre exporté"), QStringLiteral("livres exportés")),
                                             arguments.command_value)
          << Qt::endl;
    return exit_codes::done;
}

// The books a --classer names, or why it names none.
struct ChosenBooks {
    // May be empty with no error: the choice was valid but matches no book. file_command() answers
    // that with 5, and an error with 1.
    std::vector<qint64> ids;
    QString error;
};

// Turns the one selection option into book ids. The base must already be open, since places,
// categories and recent arrivals are read from it.
ChosenBooks books_to_file(const Arguments& arguments)
{
    const QMap<QString, QString>& o = arguments.options;
    const QStringList ways = {QStringLiteral("--recherche"), QStringLiteral("--dans"), QStringLiteral("--du-rangement"),
                              QStringLiteral("--dernier-ajout"), QStringLiteral("--sans")};
    QStringList given;
    for (const QString& way : ways)
        if (o.contains(way))
            given << way;
    // Neither zero nor two ways are accepted. Combining them is refused because it would leave
    // unclear whether the books must meet both or either.
    if (given.size() != 1)
        return {{}, QStringLiteral("Dites quels livres classer, d'une seule façon : %1.").arg(ways.join(QStringLiteral(", ")))};
    const QString way = given.first();
    const QString value = o.value(way);
    if (way == u"--recherche")
        return {books_found(read_search_index(), value), {}};
    if (way == u"--dernier-ajout") {
        // The first arrival is the one taken as the latest import or addition.
        const std::vector<Arrival> arrivals = recent_arrivals();
        if (arrivals.empty())
            return {{}, QStringLiteral("Aucun import ni ajout n'est connu pour cette base.")};
        return {books_of_arrival(arrivals.front()), {}};
    }
    if (way == u"--sans") {
        const QStringList names = {QStringLiteral("isbn"), QStringLiteral("annee"), QStringLiteral("langue"), QStringLiteral("type"),
                                   QStringLiteral("resume"), QStringLiteral("couverture"), QStringLiteral("rangement")};
        // The position found here is the index into empty_fields, so the two lists must keep the
        // same order: "annee" is at 1 and selects empty_fields[1]. Capitals are accepted, accents
        // are not.
        const qsizetype at = names.indexOf(value.toLower());
        if (at < 0)
            return {{}, QStringLiteral("--sans attend l'un de : %1.").arg(names.join(QStringLiteral(", ")))};
        return {books_without(empty_fields[at]), {}};
    }
    if (way == u"--du-rangement") {
        // Texts and ids run in parallel, so the index of the matching name gives its id. Names are
        // compared through filing_key() on both sides, and the first match is used.
        const IdRows places = place_rows();
        for (int i = 0; i < places.texts.size(); ++i)
            if (filing_key(places.texts.at(i)) == filing_key(value))
                return {books_in_place(places.ids[size_t(i)]), {}};
        return {{}, QStringLiteral("La base n'a pas de rangement « %1 ».").arg(value)};
    }
    // --dans CATÉGORIE or CATÉGORIE/SOUS-CATÉGORIE
    const QString category = value.section(u'/', 0, 0).trimmed();
    // Everything after the first slash belongs to the sub-category: "A/B/C" means category "A" and
    // sub-category "B/C". With no slash, or nothing after it, the text is empty and the whole
    // category is chosen.
    const QString sub_category = value.section(u'/', 1).trimmed();
    for (const CategoryNode& node : category_tree()) {
        // The text of a node carries a prefix ending in ": " before the name. Only what follows
        // the first ": " is compared, so the user types the bare name.
        if (filing_key(node.text.section(QStringLiteral(": "), 1)) != filing_key(category))
            continue;
        if (sub_category.isEmpty())
            return {books_in_category(node.idc), {}};
        for (const auto& [id, text] : node.sub_categories)
            if (filing_key(text.section(QStringLiteral(": "), 1)) == filing_key(sub_category))
                return {books_in_sub_category(id), {}};
        // The category was found, so the search ends here instead of trying the next ones, and the
        // message can blame the sub-category alone.
        return {{}, QStringLiteral("La catégorie « %1 » n'a pas de sous-catégorie « %2 ».").arg(category, sub_category)};
    }
    return {{}, QStringLiteral("La base n'a pas de catégorie « %1 ».").arg(category)};
}

int file_command(const Arguments& arguments)
{
    // Trimmed, so that a name made only of spaces counts as missing. The place is optional, as the
    // test below asks only for the category and the sub-category.
    const FilingTarget target{arguments.options.value(QStringLiteral("--categorie")).trimmed(),
                              arguments.options.value(QStringLiteral("--sous-categorie")).trimmed(),
                              arguments.options.value(QStringLiteral("--rangement")).trimmed()};
    if (target.categorie.isEmpty() || target.souscategorie.isEmpty())
        return fail(exit_codes::usage, QStringLiteral("--classer attend --categorie et --sous-categorie : où classer les livres."));
    // Opened for writing, so a damaged base is refused, and without creation, since a new base
    // would have no books to file.
    if (const int code = open_base(arguments, BaseUse::writes))
        return code;
    const ChosenBooks chosen = books_to_file(arguments);
    if (!chosen.error.isEmpty())
        return fail(exit_codes::usage, chosen.error);
    if (chosen.ids.empty())
        return fail(exit_codes::nothing_imported, QStringLiteral("Aucun livre ne répond à ce choix : rien n'a été classé."));
    // Made once the choice is known to hold books, so a mistyped or empty choice costs no backup,
    // and before anything is changed. If it fails, nothing is filed.
    const BackupOutcome backup = make_backup(current_base().path);
    if (backup.kind != BackupOutcome::done)
        return fail(backup_failure_code(backup), QStringLiteral("La sauvegarde avant le classement n'a pas pu être faite, rien n'a été "
                                                                "classé : %1")
                                                     .arg(backup.base_held ? base_busy_advice : backup.reason));
    const FilingOutcome outcome = file_books(chosen.ids, target);
    if (outcome.kind == FilingOutcome::failed)
        return fail(outcome.base_held ? exit_codes::base_locked : exit_codes::write_failed,
                    QStringLiteral("Les livres n'ont pas été classés, la base est restée telle quelle : %1").arg(outcome.reason));
    // The path is given because restoring this copy is how the filing can be undone.
    out() << filing_outcome_text(outcome) << QStringLiteral(".\n")
          << QStringLiteral("Sauvegarde avant le classement (la restaurer défait ce classement) : %1").arg(backup.path) << Qt::endl;
    return exit_codes::done;
}

// Writes one message file for each borrower with late loans, covering that borrower's loans
// together. Nothing is sent: the files are left for the user.
int reminders_command(const Arguments& arguments)
{
    if (const int code = open_base(arguments))
        return code;
    const std::vector<ChasedLoan> late = late_loans(date_number_now(), loan_length_days());
    // Code 5 here means that there was nothing to do; the folder has not been checked yet at this
    // point.
    if (late.empty())
        return fail(exit_codes::nothing_imported, QStringLiteral("Aucun prêt n'est en retard : aucun message n'a été écrit."));
    const QString folder = arguments.options.value(QStringLiteral("--dossier"), QStringLiteral("."));
    if (!QFileInfo(folder).isDir())
        return fail(exit_codes::write_failed, QStringLiteral("Le dossier %1 n'existe pas.").arg(folder));
    // Taken once, so that every message, file name and remembered date agrees even if midnight
    // passes during the run.
    const QDate today = clock_now().date();
    int written = 0;
    for (const QString& borrower : borrowers_of(late)) {
        const Reminder reminder = reminder_for(borrower, late, reminder_template(), today);
        const std::optional<QDate> last = reminded_lately(current_base().path, reminder.pretrefs, today);
        // A borrower recently reminded about these loans is skipped and named, with the date, and
        // the others go on. With --quand-meme the date is found but ignored.
        if (last && !arguments.options.contains(QStringLiteral("--quand-meme"))) {
            err() << QStringLiteral("%1 a déjà été relancé le %2 pour ces livres : pas de nouveau message (--quand-meme pour le relancer).")
                         .arg(borrower, last->toString(QStringLiteral("dd/MM")))
                  << Qt::endl;
            continue;
        }
        const QString path = QDir(folder).filePath(reminder_file_name(borrower, today));
        if (const QString failure = save_whole_file(path, eml_of(reminder, clock_now(), own_address())); !failure.isEmpty())
            return fail(exit_codes::write_failed, QStringLiteral("Le message à %1 n'a pas pu être écrit : %2").arg(borrower, failure));
        // Remembered only after the file has been saved. In the other order, a message that failed
        // to be written would count as sent and the next run would skip that borrower.
        remember_reminder(current_base().path, reminder, today);
        out() << path << '\n';
        ++written;
    }
    out().flush();
    // Returns 5 when every borrower was skipped. If a write fails midway the command has already
    // left above, and the messages written before it stay in the folder and stay remembered.
    return written > 0 ? exit_codes::done : exit_codes::nothing_imported;
}

int calendar_command(const Arguments& arguments)
{
    if (const int code = open_base(arguments))
        return code;
    // All open loans, not only the late ones. When there are none the file is still written.
    const std::vector<ChasedLoan> loans = open_loans();
    const QString failure = save_whole_file(arguments.command_value, calendar_of(loans, loan_length_days(), clock_now(), current_base().path));
    if (!failure.isEmpty())
        return fail(exit_codes::write_failed, QStringLiteral("Le calendrier n'a pas pu être écrit dans %1 : %2").arg(arguments.command_value, failure));
    out() << QStringLiteral("%1 dans %2").arg(counted(int(loans.size()), QStringLiteral("prêt"), QStringLiteral("prêts")), arguments.command_value)
          << Qt::endl;
    return exit_codes::done;
}

// Opens the base only to check that it can be used, then copies it. Opening for reading lets a
// damaged base reach make_backup(), which gives its own verdict.
int backup_command(const Arguments& arguments)
{
    if (const int code = open_base(arguments))
        return code;
    // The path is copied first, as the base is closed on the next line and the backup is made with
    // no connection of this program left open on it.
    const QString base = current_base().path;
    close_current_base();
    const BackupOutcome outcome = make_backup(base);
    if (outcome.kind != BackupOutcome::done)
        return fail(backup_failure_code(outcome),
                    QStringLiteral("La sauvegarde n'a pas pu être faite, la base et les sauvegardes précédentes sont "
                                   "intactes : %1")
                        .arg(outcome.base_held ? base_busy_advice : outcome.reason));
    // Only the path goes to standard output, so that a script can capture it directly.
    out() << outcome.path << Qt::endl;
    return exit_codes::done;
}

// Works from the path and does not make the base the current one, so a base too damaged to open
// can still be examined.
int check_command(const Arguments& arguments)
{
    QString base;
    if (const int code = base_path_of(arguments, base))
        return code;
    QString reason;
    const BaseFileState state = base_file_state(base, &reason);
    // A damaged state is deliberately not refused here: it goes on to the full check, which can
    // name the problems.
    if (state == BaseFileState::busy || state == BaseFileState::missing || state == BaseFileState::not_catalogue)
        return fail(state == BaseFileState::busy ? exit_codes::base_locked : exit_codes::not_a_catalogue, refusal_text(base, state, reason));
    const IntegrityReport report = check_integrity(base);
    // The two examinations may disagree. The base is called sound only when both find nothing
    // wrong, so damage seen in the file's state is reported with 7 even if the integrity check
    // passes.
    if (report.kind == IntegrityReport::sound && state == BaseFileState::damaged)
        return fail(exit_codes::base_damaged, refusal_text(base, state, reason));
    if (report.kind == IntegrityReport::sound) {
        out() << integrity_text(report) << Qt::endl;
        return exit_codes::done;
    }
    if (!report.damaged_tables.isEmpty()) // otherwise the text says the one problem
        for (const QString& problem : report.problems)
            err() << problem << Qt::endl;
    return fail(exit_codes::base_damaged, integrity_text(report));
}

// Installed for the whole run. Messages from Qt's own categories, such as "qt.gui.imageio", are
// appended to a log file; messages of any other category go to standard error as they are.
void log_library_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category may be null, and strncmp() must not receive it then; such a message counts as
    // not coming from a library.
    const bool library = context.category && std::strncmp(context.category, "qt.", 3) == 0;
    if (!library) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QFile log(QDir(folder).filePath(QStringLiteral("journal.txt")));
    // Debug messages are dropped. The folder is created before the file is opened, because on a
    // first run it may not exist; if either step fails the message is lost without disturbing the
    // command.
    if (type != QtDebugMsg && QDir().mkpath(folder) && log.open(QIODevice::Append))
        log.write(QStringLiteral("%1 %2 : %3\n").arg(QDateTime::currentDateTime().toString(Qt::ISODate), QString::fromLatin1(context.category), message).toUtf8());
}

} // namespace

// Decides from the raw arguments whether to run as a command. Any argument with two dashes is
// enough, known or not, so a misspelt option gets the error and the help from parse() instead of
// opening the window.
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
    // The same per-user folders as the windows: the waiting list, the answers kept.
    QCoreApplication::setApplicationName(QStringLiteral("Folian Tome"));
    // The libraries' own warnings, in English ("QImageIOHandler: Rejecting image…"), go to the
    // per-user log, not between the French lines a script or a person reads.
    qInstallMessageHandler(log_library_messages);
    // Comes after the application name is set, since the folders that QStandardPaths gives for the
    // log and the phone's certificate depend on that name.
    const Arguments parsed = parse(arguments);
    // The mistake comes first and the help after it, both on standard error, so standard output
    // stays empty for a script.
    if (!parsed.error.isEmpty())
        return fail(exit_codes::usage, parsed.error + QStringLiteral("\n") + help_text);
    int code = exit_codes::usage;
    // Answered before the dispatch, so it needs no base and no config.txt.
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
    else if (parsed.command == u"--liste")
        code = list_command();
    else if (parsed.command == u"--cherche")
        code = search_command(parsed);
    else if (parsed.command == u"--telephone")
        code = phone_command(parsed);
    else if (parsed.command == u"--classer")
        code = file_command(parsed);
    else if (parsed.command == u"--relances")
        code = reminders_command(parsed);
    else if (parsed.command == u"--calendrier")
        code = calendar_command(parsed);
    else
        code = fail(exit_codes::usage, help_text);
    // Reached whatever code the handler returned, so handlers may leave early without closing the
    // base themselves. It also runs after commands that opened none or had already closed it.
    close_current_base();
    return code;
}
