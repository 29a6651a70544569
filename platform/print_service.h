#pragma once

#include <QPageLayout>
#include <QPageRanges>
#include <QString>
#include <functional>

class QWebEngineView;

// Prints what a web view shows. The real service shows the print dialog and
// waits until the page has been printed; tests print to a PDF file instead.
using PrintBackend = std::function<bool(QWebEngineView*)>;

void set_print_backend(PrintBackend backend); // empty: back to the print dialog
bool print_view_through_service(QWebEngineView* view);

// Writes the view's page into a PDF file and waits for it: what the tests print through,
// and what the print dialog's "print to file" does.
bool print_view_to_pdf(QWebEngineView* view, const QString& pdf_path,
                       const QPageLayout& layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()),
                       const QPageRanges& ranges = {});
