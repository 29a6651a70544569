// Printing the default book card or list of many books to PDF through the print window, as the
// print dialog's "print to file" does, measured in a fresh process: from the click on the print
// button to the PDF written, and the PDF's page count.
// "categories" prints the default list of `records` categories added to a copy of the base (a
// base of other origin may hold far more than the 99 this program makes), and says whether the
// progress dialog of long work came up while the document was read and laid out.
// Usage: print_probe books records card|list|categories pdf
#include "app/startup.h"
#include "bench/base_generator.h"
#include "documents/print_window.h"
#include "documents/record_table.h"
#include "platform/dialogs.h"
#include "platform/print_service.h"
#include "platform/screen.h"
#include "ui/main_frame.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace {

// "Nous sommes prêt à imprimer" is answered at once.
class SilentDialogs final : public DialogBackend {
public:
    void inform(const QString&, const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool ask_yes_no(const QString&, const QString&, bool) override { return false; }
    bool ask_retry(const QString&, const QString&, const QString&) override { return false; }
    QString ask_text(const QString&, const QString&, const QString&) override { return {}; }
    QString ask_open_file(const QString&, const QString&, const QString&) override { return {}; }
    QString ask_save_file(const QString&, const QString&, const QString&) override { return {}; }
    QString ask_folder(const QString&, const QString&) override { return {}; }
};

// `count` more categories, each with its first sub-category, through a connection of its own.
void add_categories(const QString& path, int count)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        query.exec(QStringLiteral("BEGIN"));
        for (int number = 0; number < count; ++number) {
            const int idc = 1000 + number;
            query.exec(QStringLiteral("INSERT INTO categories VALUES (%1, 'CATÉGORIE %1')").arg(idc));
            query.exec(QStringLiteral("INSERT INTO souscategorie VALUES (%1, 'première', 10, %2)").arg(idc * 100 + 10).arg(idc));
        }
        query.exec(QStringLiteral("COMMIT"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5)
        return 2;
    const int books = std::atoi(argv[1]);
    const int records = std::atoi(argv[2]);
    const bool card = QByteArray(argv[3]) == "card";
    const bool categories = QByteArray(argv[3]) == "categories";
    const QString pdf = QString::fromLocal8Bit(argv[4]);
    const QByteArray configured = qgetenv("FOLIAN_BENCH_BASES");
    const QString folder = configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/folian-bench") : QString::fromLocal8Bit(configured);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    QString base = generated_base(folder, books, 0);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    if (categories) {
        const QString copy = work.filePath(QStringLiteral("categories.mir"));
        QFile::copy(base, copy);
        base = copy;
        add_categories(copy, records);
    }
    QFile config(QStringLiteral("config.txt"));
    config.open(QIODevice::WriteOnly);
    config.write((base + QStringLiteral("\n\n")).toUtf8());
    config.close();
    set_screen_size_for_tests(QSize(1024, 768));
    SilentDialogs dialogs;
    set_dialog_backend(&dialogs);
    if (start_application() != StartOutcome::running)
        return 1;
    QTest::mouseClick(main_window().print_button, Qt::LeftButton);
    if (categories)
        QTest::mouseClick(print_window().family_buttons[3], Qt::LeftButton);
    RecordTableModel* rows = print_window().records;
    {
        const QSignalBlocker quiet(rows);
        for (int row = 0; row < std::min(records, rows->rowCount()); ++row)
            rows->setData(rows->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }
    bool printed = false;
    set_print_backend([&](QWebEngineView* view, const PrintJob& job) {
        const PrintOutcome outcome = print_view_to_pdf(view, pdf, job);
        printed = outcome.kind == PrintOutcome::printed;
        return outcome;
    });
    bool progress_shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(window); progress && progress->isVisible())
                progress_shown = progress_shown || progress->labelText() == QStringLiteral("Mise en page du document…");
    });
    watch.start(200);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(card ? print_window().print_card : print_window().print_list, Qt::LeftButton);
    const qint64 ms = clock.elapsed();
    std::printf("%s %d %lld %d%s\n", argv[3], records, static_cast<long long>(ms), printed ? 1 : 0,
                categories ? (progress_shown ? " progress shown" : " no progress dialog") : "");
    set_print_backend({});
    shutdown_application();
    set_dialog_backend(nullptr);
    return printed ? 0 : 1;
}
