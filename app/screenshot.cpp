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
#include "tools/tools_tab.h"
#include "platform/screen.h"
#include "catalogue/base.h"
#include "catalogue/sample_catalogue.h"

#include <QApplication>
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

void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char* argv[])
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: folian_screenshot output-folder\n");
        return 2;
    }
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() + QLatin1Char('/');

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    const QString base = work.filePath(QStringLiteral("Ma bibliothèque.mir"));
    create_base_file(base);
    fill_sample_catalogue(base);
    QFile config(QStringLiteral("config.txt"));
    config.open(QIODevice::WriteOnly);
    config.write((base + QLatin1Char('\n') + work.path() + QStringLiteral("/\n")).toUtf8());
    config.close();

    // Keep the base size 810 x 675 whatever the display.
    set_screen_size_for_tests(QSize(1024, 768));
    if (start_application() != StartOutcome::running)
        return 1;
    QWidget* window = main_window().window;
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    // Show a book as a user who just clicked it would see it.
    select_id(books_tab().book_list, 1);
    show_book_card(1);
    apply_bottom_bar_rule();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    bool saved = window->grab().save(output + QStringLiteral("main-window.png"));

    // The entry window with the shown book, as the modify button opens it.
    open_entry_for_book();
    settle();
    saved = entry_window().window->grab().save(output + QStringLiteral("entry-window.png")) && saved;
    cancel_entry();

    // The print window with two books checked.
    open_print_window();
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
    loan_dialog().cancel->click();

    // Each group of the tools tab.
    main_window().tab_panel->setCurrentIndex(tools_tab_index);
    for (int row = 0; row < tools_tab().sections->count(); ++row) {
        tools_tab().sections->setCurrentRow(row);
        settle();
        const QString name = QStringLiteral("tools-%1.png").arg(row + 1);
        saved = window->grab().save(output + name) && saved;
    }
    main_window().tab_panel->setCurrentIndex(books_tab_index);

    open_about_window();
    settle();
    saved = about_window().window->grab().save(output + QStringLiteral("about-window.png")) && saved;
    close_about_window();
    shutdown_application();
    return saved ? 0 : 1;
}
