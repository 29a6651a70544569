// Starts the program on a small sample base and saves pictures of its windows:
// main-window.png, entry-window.png, print-window.png, loan-dialog.png, about-window.png.
// Usage (under a display, e.g. xvfb-run): folian_screenshot output-folder
#include "ui/main_frame.h"
#include "app/startup.h"
#include "browse/books_tab.h"
#include "documents/print_window.h"
#include "documents/record_table.h"
#include "entry/entry_window.h"
#include "info/info_windows.h"
#include "loans/loan_dialog.h"
#include "tools/import_export_group.h"
#include "tools/search_group.h"
#include "catalogue/loans.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tools/tools_tab.h"
#include "catalogue/backups.h"
#include "platform/screen.h"
#include "catalogue/base.h"
#include "catalogue/sample_catalogue.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

// Runs ten passes of the event loop, because handling one event can post others, such as a layout
// that then asks for a repaint. A picture taken after a single pass could show a window half laid
// out.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// A base of sample books, the current one of a config.txt in the working folder.
QString make_picture_base(const QTemporaryDir& work)
{
    // The config.txt opened below has a relative name, so the working folder must change first.
    // Every relative path used after this call is resolved in the temporary folder.
    QDir::setCurrent(work.path());
    const QString base = work.filePath(QStringLiteral("Ma bibliothèque.mir"));
    // The sample books are added only if the file could be created. qFatal ends the program, so
    // the callers can count on a filled base.
    if (!create_base_file(base) || !fill_sample_catalogue(base))
        qFatal("the base of the pictures cannot be made");
    QFile config(QStringLiteral("config.txt"));
    config.open(QIODevice::WriteOnly);
    // Two lines, the path of the base and then its folder with a closing slash, in UTF-8 because
    // the base's name has an accent.
    config.write((base + QLatin1Char('\n') + work.path() + QStringLiteral("/\n")).toUtf8());
    // Closing flushes the text to disk, where start-up will read it.
    config.close();
    return base;
}

// The main window with a book shown, the entry and print windows, the loan dialog.
bool picture_windows(const QString& output)
{
    QWidget* window = main_window().window;
    // Start-up leaves work on zero-delay timers, such as the search index build; these passes let
    // it begin before the first picture.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    // Show a book as a user who just clicked it would see it.
    select_id(books_tab().book_list, 1);
    show_book_card(1);
    apply_bottom_bar_rule();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // grab() renders the widget itself into a pixmap, so another window lying over it does not
    // show in the picture.
    bool saved = window->grab().save(output + QStringLiteral("main-window.png"));

    // The entry window with the shown book, as the modify button opens it.
    open_entry_for_book();
    settle();
    // The save stands to the left of &&, so it is made even when an earlier one failed; saved then
    // stays false to the end. The later pictures follow the same order.
    saved = entry_window().window->grab().save(output + QStringLiteral("entry-window.png")) && saved;
    cancel_entry();

    // The print window with two books checked.
    open_print_window();
    // Rows 0 and 2 are checked, so the sample base must give the list at least three records for
    // two to appear checked.
    print_window().records->setData(print_window().records->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    print_window().records->setData(print_window().records->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    settle();
    saved = print_window().window->grab().save(output + QStringLiteral("print-window.png")) && saved;
    leave_print_window();

    // The loan dialog over the main window.
    select_id(books_tab().book_list, 1);
    show_book_card(1);
    open_loan_dialog();
    loan_dialog().borrower->setText(QStringLiteral("Camille"));
    settle();
    saved = loan_dialog().window->grab().save(output + QStringLiteral("loan-dialog.png")) && saved;
    // Clicking the button, rather than hiding the dialog, runs whatever the button is connected
    // to.
    loan_dialog().cancel->click();

    return saved;
}

// Each group of the tools tab, in use: a backup made, a loan long overdue, a search typed.
bool picture_tools(const QString& base, const QString& output)
{
    QWidget* window = main_window().window;
    bool saved = true;
    // The loan is made only if the backup succeeded. Its first date lies 45 * 86400 = 3,888,000
    // seconds back, that is 45 days before now.
    if (make_backup(base).kind != BackupOutcome::done
        || create_loan(2, QStringLiteral("Camille Martin"), date_number_now() - 45 * 86400, date_number_now()).kind != LoanOutcome::recorded)
        qFatal("the tools' pictures need a backup and a loan");
    main_window().tab_panel->setCurrentIndex(tools_tab_index);
    // Names in the order of the sections' rows, used as groups[row]: row 4 gives
    // tools-overdue.png. A section added to or moved in the tools tab needs the same change here.
    const char* groups[] = {"exchanges", "backups", "search", "statistics", "overdue", "duplicates"};
    for (int row = 0; row < tools_tab().sections->count(); ++row) {
        tools_tab().sections->setCurrentRow(row);
        // Row 2 is the search group; the query is typed before settle() so that the passes can
        // handle what it sets off.
        if (row == 2)
            search_group().query->setText(QStringLiteral("gallimard"));
        settle();
        const QString name = QStringLiteral("tools-%1.png").arg(QString::fromLatin1(groups[row]));
        saved = window->grab().save(output + name) && saved;
    }

    return saved;
}

// The preview of an import, on a small Goodreads export.
bool picture_import_preview(const QTemporaryDir& work, const QString& output)
{
    QFile export_file(work.filePath(QStringLiteral("goodreads_library_export.csv")));
    export_file.open(QIODevice::WriteOnly);
    // Four books chosen for their differences: ISBNs wrapped as ="..." with quotes doubled inside
    // a quoted field, empty ISBNs, accents given as UTF-8 bytes, and a last row with an author but
    // no title.
    export_file.write("Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,"
                      "Binding,Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,"
                      "Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies\n"
                      "1,\"Dune (Dune, #1)\",Frank Herbert,\"Herbert, Frank\",,\"=\"\"0441172717\"\"\",\"=\"\"9780441172719\"\"\","
                      "5,4.25,Ace Books,Paperback,535,1990,1965,,2019/12/01,,,read,,,,1,0\n"
                      "2,L'\xC3\x89tranger,Albert Camus,\"Camus, Albert\",,=\"\",=\"\",4,4.0,Gallimard,Poche,186,1972,1942,,"
                      "2020/01/05,,,read,,,,1,1\n"
                      "3,Les Mis\xC3\xA9rables,Victor Hugo,\"Hugo, Victor\",,=\"\",=\"\",5,4.2,Gallimard,Poche,1900,1995,1862,,"
                      "2020/01/05,,,read,,,,1,1\n"
                      "4,,Personne,,,,,,,,,,,,,,,,read,,,,,\n");
    export_file.close();
    // Answers the program's requesters without showing any: the open-file question gets the
    // export's path, yes/no and retry get false, and the others an empty string. A real requester
    // would wait for a user who is not there.
    struct AnswerFile final : DialogBackend {
        QString file;
        void inform(const QString&, const QString&) override {}
        bool ask_yes_no(const QString&, const QString&, bool) override { return false; }
        bool ask_retry(const QString&, const QString&, const QString&) override { return false; }
        QString ask_text(const QString&, const QString&, const QString&) override { return {}; }
        QString ask_open_file(const QString&, const QString&, const QString&) override { return file; }
        QString ask_save_file(const QString&, const QString&, const QString&) override { return {}; }
        QString ask_folder(const QString&, const QString&) override { return {}; }
    } answers;
    answers.file = export_file.fileName();
    set_dialog_backend(&answers);
    start_import();
    settle();
    const bool saved = import_dialog().dialog->grab().save(output + QStringLiteral("import-preview.png"));
    import_dialog().dialog->reject();
    // answers is a local object, so the backend must be taken back before this function returns
    // and leaves a dangling pointer.
    set_dialog_backend(nullptr);
    main_window().tab_panel->setCurrentIndex(books_tab_index);

    return saved;
}

} // namespace

int main(int argc, char* argv[])
{
    // Chromium, inside Qt WebEngine, refuses to run its sandbox as root, as in many containers.
    // The variable is set before anything of Qt starts.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    // Tested after QApplication is built, because it removes the options it knows from argc:
    // "-platform offscreen pictures" counts 4 with the program's name, then 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: folian_screenshot output-folder\n");
        return 2;
    }
    // Made absolute before make_picture_base() changes the working folder, or a relative output
    // would land in the temporary one. The folder is not created here; if it does not exist, the
    // saves fail and the program returns 1.
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() + QLatin1Char('/');
    QTemporaryDir work;
    const QString base = make_picture_base(work);
    // Keep the base size 810 x 675 whatever the display.
    set_screen_size_for_tests(QSize(1024, 768));
    // Start-up reads the config.txt just written. A screen of 1024 x 768 passes the 850 x 750
    // minimum, and 768 is not above 910, so the larger 1086 x 905 window is not chosen.
    if (start_application() != StartOutcome::running)
        return 1;
    bool saved = picture_windows(output);
    saved = picture_tools(base, output) && saved;
    saved = picture_import_preview(work, output) && saved;
    open_about_window();
    settle();
    saved = about_window().window->grab().save(output + QStringLiteral("about-window.png")) && saved;
    close_about_window();
    // Closes the base while its folder still exists: work removes the folder when main returns.
    shutdown_application();
    return saved ? 0 : 1;
}
