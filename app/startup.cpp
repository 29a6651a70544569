#include "app/startup.h"
#include "catalogue/backups.h"

#include "app/layout.h"
#include "app/main_window.h"
#include "app/update_history.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/publishers_tab.h"
#include "catalogue/backups.h"
#include "catalogue/base.h"
#include "catalogue/search_index.h"
#include "documents/print_window.h"
#include "entry/entry_window.h"
#include "images/picture_decoding.h"
#include "info/info_windows.h"
#include "loans/loan_dialog.h"
#include "loans/loans_tab.h"
#include "options/base_switching.h"
#include "options/bases_options.h"
#include "options/config.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "ui/app_state.h"
#include "ui/background_read.h"
#include "ui/background_work.h"
#include "ui/base_preparation.h"
#include "ui/busy.h"
#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "ui/plain_labels.h"
#include "ui/reload.h"
#include "ui/text_fit.h"

#include <QApplication>
#include "tools/overdue_group.h"

#include <QTimer>
#include <QEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTranslator>
#include <QWidget>
#include <memory>

namespace {

// A close request from the main, entry or print window ends the program;
// a resize of any of them lays the three out again from the main window's size.
struct WindowWatcher final : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            if (watched != entry_window().window || may_close_entry_window())
                request_end_of_program();
            return true;
        }
        if (event->type() == QEvent::Resize)
            apply_layout();
        return QObject::eventFilter(watched, event);
    }
};

WindowWatcher* window_watcher = nullptr;
QTranslator* french_translator = nullptr;

// Standard buttons and requesters read "Oui", "Non", "Annuler".
void install_french_translations()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    if (french_translator)
        return;
    french_translator = new QTranslator(qApp);
    if (french_translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(french_translator);
}

void build_long_lived_windows()
{
    window_watcher = new WindowWatcher;
    build_entry_window(0, 0, 810, 675)->installEventFilter(window_watcher);
    build_main_window(0, 0, 810, 675)->installEventFilter(window_watcher);
    build_print_window(0, 0, 810, 675)->installEventFilter(window_watcher);
    build_loan_dialog(main_window().window, 0, 0, 405, 337);
}

void show_default_pictures()
{
    books_tab().cover->setPixmap(pictures().default_cover);
    authors_tab().portrait->setPixmap(pictures().default_portrait);
    entry_window().cover->setPixmap(pictures().default_cover);
    entry_window().author.portrait->setPixmap(pictures().default_portrait);
    entry_window().co_author.portrait->setPixmap(pictures().default_portrait);
    for (int family : {0, 1}) {
        const QPixmap& picture = family == 0 ? pictures().default_cover : pictures().default_portrait;
        print_window().family_buttons[family]->setIcon(QIcon(picture));
        print_window().family_buttons[family]->setIconSize(picture.size());
    }
}

void show_main_window_centred()
{
    QWidget* window = main_window().window;
    const QSize screen = first_screen_size();
    window->move(std::max(0, (screen.width() - window->width()) / 2),
                 std::max(0, (screen.height() - window->height()) / 2));
    window->show();
}

} // namespace

bool screen_large_enough(const QSize& screen) { return screen.height() >= 750 && screen.width() >= 850; }

bool screen_takes_large_window(const QSize& screen) { return screen.width() > 910 && screen.height() > 910; }

void request_end_of_program()
{
    app_state().end_requested = true;
    QCoreApplication::exit(0);
}

namespace {

// What the program needs before any window: its names and icon, its state, pictures and fonts.
void prepare_program()
{
    install_french_translations();
    QApplication::setQuitOnLastWindowClosed(false);
    // The task bar and the desktop know the program by these.
    QApplication::setApplicationName(QStringLiteral("Folian Tome"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.foliantome.FolianTome"));
    QIcon icon;
    for (int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/pictures/app_icon_%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    // PNG is built into Qt; JPEG, TIFF and TGA come with Qt's image plugins.
    reset_app_state();
    app_state().program_version = program_version_text();
    app_state().update_history = build_update_history();
    load_pictures();
    load_font_table();
    install_text_fitting();
    install_plain_labels();
    register_image_formats();
    set_base_changed_listener(show_version_label);
    set_index_progress_listener(show_index_progress);
}

// The base was reached before; should it not open now, the lists are empty and nothing is written.
void open_base_and_show_it()
{
    static_cast<void>(open_current_base(app_state().current_base_path, Preparing::while_shown));
    refresh_loans_list();
    show_main_window_centred();
    say_if_damaged();
    show_base_path();
    show_folder_path();
    show_current_base_label();
    // What a backup killed half-way left beside the base takes room the next save may need.
    remove_stale_backup_parts(app_state().current_base_path);
}

// Default pictures at the card views' size, word wrap in the multi-line areas, the print window's
// first family and document kind, the geometries recorded.
void settle_windows()
{
    pictures().default_cover = pictures().default_cover.scaled(100, 135, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pictures().default_portrait =
        pictures().default_portrait.scaled(100, 135, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    show_default_pictures();
    for (QPlainTextEdit* area : {books_tab().resume, books_tab().notes, authors_tab().notes, authors_tab().biography,
                                 publishers_tab().notes})
        area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The Books family is filled when the print window opens (it fills it again then):
    // 100,000 records are not read at start-up for a window nobody sees yet.
    print_window().family = Family::books;
    print_window().family_buttons[0]->setChecked(true);
    set_document_kind(print_window().card_kind);
    clear_geometry_map();
    record_all_geometries();
}

// False when the screen is too small (said); a large screen starts with a larger window.
bool fit_the_screen()
{
    const QSize screen = first_screen_size();
    if (!screen_large_enough(screen)) {
        main_window().window->hide();
        inform(startup_messages::small_screen_title, startup_messages::small_screen);
        return false;
    }
    if (screen_takes_large_window(screen))
        main_window().window->resize(1086, 905);
    keep_inside_screen(main_window().window);
    return true;
}

// The lists filled, then the work that follows the window: the search index read on a worker
// thread (or taken as kept at the last run) as soon as the window shows, and read again there when
// another program changes the base (looked at every few seconds); late loans said once a day, in
// the tools tab, without a question.
void fill_and_follow()
{
    reload_all_lists();
    list_bases();
    QTimer::singleShot(0, main_window().window, start_search_index_build);
    QTimer::singleShot(700, main_window().window, say_late_loans_once_a_day);
    auto* search_follow = new QTimer(main_window().window);
    QObject::connect(search_follow, &QTimer::timeout, search_follow, refresh_search_index_in_background);
    search_follow->start(5000);
}

} // namespace

StartOutcome start_application()
{
    prepare_program();
    build_long_lived_windows(); // hidden until needed
    read_config();
    if (!reach_configured_base()) // or a new base, or another chosen, when it cannot be opened
        return StartOutcome::ended;
    open_base_and_show_it();
    settle_windows();
    if (!fit_the_screen())
        return StartOutcome::ended;
    fill_and_follow();
    follow_base_preparation(main_window().window, after_base_preparation);
    return StartOutcome::running;
}

void shutdown_application()
{
    // A base still being checked is left at once on screen; its check ends before the program does.
    if (base_preparation_underway())
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
    set_base_changed_listener(nullptr);
    set_index_progress_listener(nullptr);
    stop_background_jobs();
    keep_search_index_for_next_start();
    close_current_base();
    release_info_windows();
    if (QFile::exists(donation_page_path()))
        QFile::remove(donation_page_path());
    release_pictures();
    release_loan_dialog();
    release_print_window();
    release_main_window();
    release_entry_window();
    delete window_watcher;
    window_watcher = nullptr;
    clear_geometry_map();
}

// The windows go at once; the copy finishes before the process ends, unless the user asks to
// quit now (it is then made at a later exit).
void back_up_at_exit()
{
    const QString base = current_base().path;
    if (base.isEmpty() || !QFileInfo::exists(base) || !backup_due(base, clock_now()))
        return;
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    run_in_background(QStringLiteral("Sauvegarde de la base avant de quitter…"), QStringLiteral("Quitter maintenant"),
                      [&](const WorkProgress& progress) {
                          // A backup that fails at exit is made at a later exit: the base is untouched.
                          static_cast<void>(make_backup(base, progress));
                      });
}

int run()
{
    if (start_application() == StartOutcome::running && !app_state().end_requested)
        QApplication::exec();
    back_up_at_exit();
    shutdown_application();
    return 0;
}
