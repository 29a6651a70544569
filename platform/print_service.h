#pragma once

#include <QString>
#include <functional>

class QWebEngineView;

// Prints what a web view shows. The real service shows the print dialog and
// waits until the page has been printed; tests print to a PDF file instead.
using PrintBackend = std::function<bool(QWebEngineView*)>;

void set_print_backend(PrintBackend backend); // empty: back to the print dialog
bool print_view_through_service(QWebEngineView* view);

// The test implementation: writes the view's page into a PDF file and waits for it.
bool print_view_to_pdf(QWebEngineView* view, const QString& pdf_path);
