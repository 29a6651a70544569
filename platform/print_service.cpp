#include "platform/print_service.h"

#include <QEventLoop>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// One printer for the whole run, so settings chosen in the dialog are kept.
QPrinter& shared_printer()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool print_with_dialog(QWebEngineView* view)
{
    QPrinter& printer = shared_printer();
    QPrintDialog dialog(&printer, view->window());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Printed to a file, the web engine writes the PDF itself: its text stays text, where the
    // printer path would send every page as a picture (megabytes a page, nothing to search).
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return print_view_to_pdf(view, printer.outputFileName(), printer.pageLayout(), printer.pageRanges());
    QEventLoop loop;
    bool printed = false;
    QObject::connect(view, &QWebEngineView::printFinished, &loop, [&](bool ok) {
        printed = ok;
        loop.quit();
    });
    view->print(&shared_printer());
    loop.exec();
    return printed;
}

PrintBackend backend;

} // namespace

void set_print_backend(PrintBackend b) { backend = std::move(b); }

bool print_view_through_service(QWebEngineView* view) { return backend ? backend(view) : print_with_dialog(view); }

bool print_view_to_pdf(QWebEngineView* view, const QString& pdf_path, const QPageLayout& layout, const QPageRanges& ranges)
{
    QEventLoop loop;
    bool printed = false;
    QObject::connect(view->page(), &QWebEnginePage::pdfPrintingFinished, &loop,
                     [&](const QString&, bool ok) {
                         printed = ok;
                         loop.quit();
                     });
    view->page()->printToPdf(pdf_path, layout, ranges);
    loop.exec();
    return printed;
}
