// Printing the default book card or list of many books to PDF through the print window, as the
// print dialog's "print to file" does, measured in a fresh process: from the click on the print
// button to the PDF written, and the PDF's page count.
// Usage: print_probe books records card|list pdf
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
#include <QPushButton>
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

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5)
        return 2;
    const int books = std::atoi(argv[1]);
    const int records = std::atoi(argv[2]);
    const bool card = QByteArray(argv[3]) == "card";
    const QString pdf = QString::fromLocal8Bit(argv[4]);
    const QByteArray configured = qgetenv("FOLIAN_BENCH_BASES");
    const QString folder = configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/folian-bench") : QString::fromLocal8Bit(configured);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QString base = generated_base(folder, books, 0);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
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
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(card ? print_window().print_card : print_window().print_list, Qt::LeftButton);
    const qint64 ms = clock.elapsed();
    std::printf("%s %d %lld %d\n", card ? "card" : "list", records, static_cast<long long>(ms), printed ? 1 : 0);
    set_print_backend({});
    shutdown_application();
    set_dialog_backend(nullptr);
    return printed ? 0 : 1;
}
