/*
 * Runs the one window that records a loan or the return of a lent book; current_book_lent in the
 * application state decides which. build_loan_dialog creates the widgets hidden, open_loan_dialog
 * disables the main window and shows them, and on_validate writes the result through create_loan
 * or return_loan. Leaving by either button ends in close_dialog, which enables the main window
 * again. The widgets are held in one file-wide struct, so the dialog must be built before it is
 * opened and not used after its release.
 */
#include "ui/busy.h"
#include "ui/background_work.h"
#include "loans/loan_dialog.h"

#include "ui/app_state.h"
#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/books_tab.h"
#include "loans/calendar.h"
#include "loans/loans_tab.h"
#include "catalogue/long_date.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "catalogue/base.h"
#include "catalogue/cards.h"
#include "catalogue/loans.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QWindow>

namespace {

LoanDialog dialog;

QLabel* line(QWidget* parent, int y)
{
    auto* label = new QLabel(parent);
    label->setGeometry(10, y, 370, 30);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    set_text_colour(label, colours::books_strip);
    set_table_font(label, 11);
    return label;
}

void close_dialog()
{
    // Enabled before the dialog hides, so that the window system finds a usable main window to
    // give the focus back to.
    main_window().window->setEnabled(true);
    dialog.window->hide();
    dialog.book_line->clear();
    set_calendar_to_now(dialog.calendar);
}

// The calendar shows at once the date a return will take.
void clamp_to_loan_start()
{
    const AppState& state = app_state();
    // Only a return is bounded by the start of the loan; the day of a new loan is left as picked.
    if (!state.current_book_lent)
        return;
    const qint64 chosen = calendar_date_number(dialog.calendar);
    // The calendar is written only when the permitted date differs from the chosen one.
    // set_calendar blocks the signal, so the correction does not come back here.
    if (const qint64 date = return_date_within_loan(chosen, state.current_loan_start_date); date != chosen)
        set_calendar(dialog.calendar, date);
}

// A base before version 2 has no loans: the user may bring it up to date (the loan is not made).
void offer_upgrade()
{
    if (!ask_yes_no(QStringLiteral("FOLIAN"), QStringLiteral("Votre base est en version ") + QString::number(current_base().version)
                                                  + QStringLiteral(", elle ne gère pas les prêt, voulez-vous la mettre à jour ?.")))
        return;
    // The tables are touched only once back_up_before has answered true; otherwise the base keeps
    // its version.
    if (!back_up_before(current_base().path, QStringLiteral("sa mise à jour")))
        return;
    const int before = current_base().version;
    const int reached = upgrade_base_tables();
    // The version tells success from failure: a base at 1 that is still at 1 gets the failure
    // text, while one that reaches 2 is announced as updated.
    if (reached == before) {
        inform(QStringLiteral("folian:infos"), QStringLiteral("La mise à jour n'a pas pu se faire, la base est restée en version %1 : %2")
                                                   .arg(reached)
                                                   .arg(base_busy_advice));
        return;
    }
    inform(QStringLiteral("folian:infos"), QStringLiteral("Votre base a été mise à jour en version ") + QString::number(reached));
}

// True when the dialog may close: the loan or return is recorded, or was refused with its reason.
bool recorded_or_refused(const LoanOutcome& outcome, qint64 start, const QString& failure_text)
{
    // There is no default case, so a compiler can warn when a new kind of outcome is not handled
    // here.
    switch (outcome.kind) {
    case LoanOutcome::needs_upgrade:
        offer_upgrade();
        return true;
    case LoanOutcome::overlap:
        inform(QStringLiteral("FOLIAN:Info"), QStringLiteral("Ce livre était déjà prêté à ") + outcome.borrower
                                                  + QStringLiteral(" à la date du ") + date_number_text(start));
        return true;
    case LoanOutcome::already_lent:
        // Another program lent it meanwhile: the card shows it when the dialog closes.
        inform(QStringLiteral("FOLIAN:Info"), QStringLiteral("Ce livre est déjà prêté à ") + outcome.borrower
                                                  + QStringLiteral(", le prêt n'a pas été enregistré."));
        return true;
    case LoanOutcome::failed:
        // A write that fails says why and keeps the dialog as it was.
        inform(QStringLiteral("FOLIAN:Info"), failure_text + QLatin1Char('\n') + outcome.reason);
        return false;
    // Neither of these shows a message here: the dialog simply closes.
    case LoanOutcome::recorded:
    case LoanOutcome::refused:
        return true;
    }
    // Reached only if kind holds a value outside the cases above; the dialog then closes.
    return true;
}

void on_validate()
{
    const AppState& state = app_state();
    const qint64 date = calendar_date_number(dialog.calendar);
    bool closes = false;
    // Only a new loan needs a borrower, since the field is hidden for a return. The early return
    // leaves the dialog open with its date, so the name can be added.
    if (!state.current_book_lent && dialog.borrower->text().isEmpty()) {
        inform(QStringLiteral("FOLIAN TOME"), QStringLiteral("Vous n'avez pas choisit à qui vous avez prêté ce livre."));
        return;
    }
    // Declared outside the block so that it outlives LongWork, whose scope ends before
    // recorded_or_refused can open a message box.
    LoanOutcome outcome;
    {
        // A base held by another program is waited for, under the busy cursor.
        LongWork waiting(QStringLiteral("Enregistrement…"), 0, false);
        outcome = state.current_book_lent ? return_loan(state.current_book, date)
                                          : create_loan(state.current_book, dialog.borrower->text(), date, date_number_now());
    }
    closes = recorded_or_refused(outcome, date,
                                 state.current_book_lent ? QStringLiteral("Le retour n'a pas pu être enregistré.")
                                                         : QStringLiteral("Le prêt n'a pas pu être enregistré."));
    // After a failed write the dialog stays open with the borrower and date as entered, ready for
    // another try. Otherwise the card is shown again, to carry the loan as it now stands.
    if (closes) {
        close_dialog();
        show_book_card(state.current_book);
    }
    refresh_loans_list();
}

// Enter validates and Escape cancels, from the borrower field or the dialog itself.
struct DialogKeys final : QObject {
    using QObject::QObject;
    // Sees key presses before the watched widget does and turns them into button clicks, so the
    // keyboard runs the same handlers as the mouse. The cast is valid because the event type is
    // tested first.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                dialog.validate->click();
                // True ends the event here. Passed on, an Enter the line edit does not accept
                // would climb to the window, which has the same filter, and validate a second
                // time.
                return true;
            }
            if (key == Qt::Key_Escape) {
                dialog.cancel->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

LoanDialog& loan_dialog() { return dialog; }

QWidget* build_loan_dialog(QWidget*, int x, int y, int width, int height)
{
    dialog = LoanDialog{};
    // A window of its own, kept above the main window: disabling the main window must not disable it.
    dialog.window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    dialog.window->setGeometry(x, y, width, height);
    dialog.frame = new QFrame(dialog.window);
    dialog.frame->setGeometry(10, 10, 390, 320);
    dialog.frame->setFrameShape(QFrame::Box);
    dialog.heading = line(dialog.frame, 10);
    dialog.book_line = line(dialog.frame, 50);
    dialog.borrower = new QLineEdit(dialog.frame);
    dialog.borrower->setGeometry(10, 90, 370, 30);
    dialog.calendar = make_calendar(dialog.frame, 10, 130, 220, 180);
    dialog.validate = make_image_button(dialog.frame, 250, 260, 60, 50, pictures().small_confirm_icon);
    dialog.cancel = make_image_button(dialog.frame, 320, 260, 60, 50, pictures().small_delete_icon);
    dialog.validate->setAccessibleName(QStringLiteral("Valider"));
    dialog.cancel->setAccessibleName(QStringLiteral("Annuler"));

    // Each connection has its own sender as context and so disappears when that widget is deleted.
    QObject::connect(dialog.calendar, &QCalendarWidget::selectionChanged, dialog.calendar, clamp_to_loan_start);
    QObject::connect(dialog.validate, &QPushButton::clicked, dialog.validate, on_validate);
    QObject::connect(dialog.cancel, &QPushButton::clicked, dialog.cancel, close_dialog);
    // The window is the filter's parent, so the filter lives as long as the widgets it watches and
    // needs no delete of its own.
    auto* keys = new DialogKeys(dialog.window);
    dialog.window->installEventFilter(keys);
    dialog.borrower->installEventFilter(keys);
    // In return mode the calendar has the focus: its day grid would take Enter for itself.
    dialog.calendar->installEventFilter(keys);
    // The search goes through all levels below the calendar, because the key events go to its
    // inner widgets. Only those that exist at this moment get the filter.
    for (QWidget* part : dialog.calendar->findChildren<QWidget*>())
        part->installEventFilter(keys);
    dialog.window->hide();
    return dialog.window;
}

void release_loan_dialog()
{
    // Deleting the window takes its child widgets and the key filter with it. The struct is then
    // reset so that no pointer to them remains; before any build the pointer is null and the
    // delete does nothing.
    delete dialog.window;
    dialog = LoanDialog{};
}

void open_loan_dialog()
{
    QWidget* main = main_window().window;
    main->setEnabled(false);
    // Centres the dialog on the main window: with the main window at x 100 and 1005 wide, x is 100
    // + (1005 - 405) / 2 = 400. The size given at build time is replaced here.
    dialog.window->setGeometry(main->x() + (main->width() - 405) / 2, main->y() + (main->height() - 337) / 2, 405, 337);
    dialog.book_line->setText(book_title(app_state().current_book));
    // Asking for the id forces the native window into being. Before the first show, windowHandle()
    // would otherwise be null and the next call would go through a null pointer.
    dialog.window->winId();
    if (main->windowHandle())
        dialog.window->windowHandle()->setTransientParent(main->windowHandle());
    dialog.window->show();
    dialog.window->activateWindow();
    set_calendar_to_now(dialog.calendar);
    const AppState& state = app_state();
    // The flag tested here is the one on_validate reads, so the heading and the visible fields
    // agree with what will be recorded.
    if (!state.current_book_lent) {
        dialog.heading->setText(QStringLiteral("Vous allez prêter ce livre:"));
        dialog.borrower->show();
    } else {
        dialog.heading->setText(QStringLiteral("ce livre a été prêté à ") + state.current_borrower);
        dialog.borrower->hide();
    }
}
