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
    QPrintDialog dialog(&shared_printer(), view->window());
    if (dialog.exec() != QDialog::Accepted)
        return false;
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

bool print_view_to_pdf(QWebEngineView* view, const QString& pdf_path)
{
    QEventLoop loop;
    bool printed = false;
    QObject::connect(view->page(), &QWebEnginePage::pdfPrintingFinished, &loop,
                     [&](const QString&, bool ok) {
                         printed = ok;
                         loop.quit();
                     });
    view->page()->printToPdf(pdf_path);
    loop.exec();
    return printed;
}
