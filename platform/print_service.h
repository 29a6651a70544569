#pragma once

#include <QPageLayout>
#include <QPageRanges>
#include <QString>
#include <functional>

class QWebEngineView;

// What is being printed: the text of the progress dialog, and how many records it holds
// (the time allowed grows with it).
struct PrintJob {
    QString label = QStringLiteral("Impression…");
    int records = 1;
};

struct [[nodiscard]] PrintOutcome {
    enum Kind {
        printed,
        declined,  // the user closed the print dialog without printing
        cancelled, // the user pressed "Annuler" while it printed
        failed,    // the page process ended, the time ran out, or the engine refused: `reason` says so
    };
    Kind kind = printed;
    QString reason;
};

// Prints what a web view shows. The real service shows the print dialog and waits until the
// page has been printed; tests print to a PDF file instead. While it waits, a progress dialog
// modal for the whole application offers "Annuler"; a cancelled or failed print to a file
// leaves no file behind. After a cancel or a failure the view's page must not be used again.
using PrintBackend = std::function<PrintOutcome(QWebEngineView*, const PrintJob&)>;

void set_print_backend(PrintBackend backend); // empty: back to the print dialog
PrintOutcome print_view_through_service(QWebEngineView* view, const PrintJob& job);

// Writes the view's page into a PDF file and waits for it: what the tests print through,
// and what the print dialog's "print to file" does.
PrintOutcome print_view_to_pdf(QWebEngineView* view, const QString& pdf_path, const PrintJob& job = {},
                               const QPageLayout& layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()),
                               const QPageRanges& ranges = {});

// Views whose print was cancelled or failed. The engine cannot stop a print it started, and a
// page deleted in the middle of one brings the program down: the service takes the view, hides
// it, and frees it when its page says the print is over. Every window that prints hands such a
// view here, never deletes it.
void set_aside_printing_view(QWebEngineView* view);
// At the end: a view set aside is given a few seconds to finish; one still printing after that
// is left to the end of the process rather than deleted in the middle of its print.
void release_set_aside_views();
int set_aside_view_count();

// Time allowed for printing `records` records before the print is called stuck.
int print_deadline_ms(int records);
void set_print_deadline_for_tests(int ms); // 0: back to the real one
