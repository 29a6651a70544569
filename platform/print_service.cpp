#include "platform/print_service.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// One printer for the whole run, so settings chosen in the dialog are kept.
QPrinter& shared_printer()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

// Starts the print and calls `done` with the engine's verdict; the connections it makes must
// have `context` as their context, so that a verdict arriving after the wait is dropped.
using PrintStart = std::function<void(QObject* context, std::function<void(bool)> done)>;

// Waits for the end of a print with a progress dialog modal for the whole application: the
// verdict of the engine, the end of the page process, the deadline, or the user's "Annuler".
PrintOutcome wait_for_print(QWebEngineView* view, const PrintJob& job, const PrintStart& start)
{
    QEventLoop loop;
    PrintOutcome outcome;
    bool over = false;
    const auto finish = [&](PrintOutcome result) {
        if (over)
            return;
        over = true;
        outcome = std::move(result);
        loop.quit();
    };
    // Without a parent: the window it prints from is disabled while it prints.
    QProgressDialog progress(job.label, QStringLiteral("Annuler"), 0, 0);
    progress.setWindowTitle(QStringLiteral("Folian Tome"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // The button, the window's close box and Escape all cancel.
    for (auto signal : {&QProgressDialog::canceled, static_cast<void (QProgressDialog::*)()>(&QDialog::rejected)})
        QObject::connect(&progress, signal, &loop, [&] { finish({PrintOutcome::cancelled, QStringLiteral("vous l'avez annulée.")}); });
    QObject::connect(view->page(), &QWebEnginePage::renderProcessTerminated, &loop, [&] {
        finish({PrintOutcome::failed, QStringLiteral("le moteur d'affichage des pages s'est arrêté.")});
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        finish({PrintOutcome::failed, QStringLiteral("le moteur d'affichage des pages ne répond plus.")});
    });
    deadline.start(print_deadline_ms(job.records));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progress.show();
    start(&loop, [&](bool ok) {
        finish(ok ? PrintOutcome{} : PrintOutcome{PrintOutcome::failed, QStringLiteral("le moteur d'affichage a refusé le document.")});
    });
    if (!over)
        loop.exec();
    QApplication::restoreOverrideCursor();
    return outcome;
}

PrintOutcome print_with_dialog(QWebEngineView* view, const PrintJob& job)
{
    QPrinter& printer = shared_printer();
    QPrintDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted)
        return {PrintOutcome::declined, {}};
    // Printed to a file, the web engine writes the PDF itself: its text stays text, where the
    // printer path would send every page as a picture (megabytes a page, nothing to search).
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return print_view_to_pdf(view, printer.outputFileName(), job, printer.pageLayout(), printer.pageRanges());
    return wait_for_print(view, job, [view](QObject* context, std::function<void(bool)> done) {
        QObject::connect(view, &QWebEngineView::printFinished, context, [done](bool ok) { done(ok); });
        view->print(&shared_printer());
    });
}

PrintBackend backend;

} // namespace

void set_print_backend(PrintBackend b) { backend = std::move(b); }

PrintOutcome print_view_through_service(QWebEngineView* view, const PrintJob& job)
{
    return backend ? backend(view, job) : print_with_dialog(view, job);
}

PrintOutcome print_view_to_pdf(QWebEngineView* view, const QString& pdf_path, const PrintJob& job, const QPageLayout& layout,
                               const QPageRanges& ranges)
{
    const PrintOutcome outcome = wait_for_print(view, job, [&](QObject* context, std::function<void(bool)> done) {
        QObject::connect(view->page(), &QWebEnginePage::pdfPrintingFinished, context,
                         [done](const QString&, bool ok) { done(ok); });
        view->page()->printToPdf(pdf_path, layout, ranges);
    });
    // A print that did not end well leaves nothing under the chosen name, not even when the
    // engine finishes writing it later.
    if (outcome.kind != PrintOutcome::printed) {
        QFile::remove(pdf_path);
        QObject::connect(view->page(), &QWebEnginePage::pdfPrintingFinished, view->page(),
                         [pdf_path](const QString&, bool) { QFile::remove(pdf_path); });
    }
    return outcome;
}

namespace {
int fixed_deadline = 0;
}

int print_deadline_ms(int records) { return fixed_deadline > 0 ? fixed_deadline : 60000 + 200 * std::max(0, records); }

void set_print_deadline_for_tests(int ms) { fixed_deadline = ms; }

namespace {

QList<QWebEngineView*> set_aside_views;

void forget_set_aside(QWebEngineView* old)
{
    if (set_aside_views.removeOne(old))
        old->deleteLater();
}

} // namespace

void set_aside_printing_view(QWebEngineView* old)
{
    old->hide();
    old->disconnect();
    // Off its window, so that nothing deletes it with the window while it still prints.
    old->setParent(nullptr);
    set_aside_views << old;
    QObject::connect(old->page(), &QWebEnginePage::pdfPrintingFinished, old, [old] { forget_set_aside(old); });
    QObject::connect(old, &QWebEngineView::printFinished, old, [old] { forget_set_aside(old); });
    QObject::connect(old->page(), &QWebEnginePage::renderProcessTerminated, old, [old] { forget_set_aside(old); });
    // Already ended (the page process died): nothing more will come from it.
    if (old->page()->renderProcessPid() == 0)
        forget_set_aside(old);
}

void release_set_aside_views()
{
    const QDeadlineTimer deadline(10000);
    while (!set_aside_views.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    set_aside_views.clear();
}

int set_aside_view_count() { return int(set_aside_views.size()); }
