/*
 * Lists the loans in a table narrowed by a mode, two dates, a title and a borrower, and lets the
 * user open a loan's book or delete the loan. The handlers of these controls end in
 * refresh_loans_list, which reads the widgets afresh through filter_shown, asks loan_rows for the
 * matching loans and hands them to the model. The widgets themselves are the only record of the
 * filter. They are held in one file-wide struct, so build_loans_tab must run before the other
 * functions.
 */
#include "ui/busy.h"
#include "loans/loans_tab.h"

#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/books_tab.h"
#include "loans/calendar.h"
#include "loans/loans_model.h"
#include "platform/dialogs.h"
#include "catalogue/base.h"
#include "catalogue/loans.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

namespace {

LoansTab tab;

QRadioButton* option(QWidget* parent, const QString& caption, int y)
{
    auto* button = new QRadioButton(caption, parent);
    button->setGeometry(20, y, 170, 20);
    return button;
}

QLineEdit* filter(QWidget* parent, int y)
{
    auto* field = new QLineEdit(parent);
    field->setGeometry(235, y, 130, 20);
    return field;
}

void enable_calendars(bool enabled)
{
    for (QWidget* control : std::initializer_list<QWidget*>{tab.start_caption, tab.start_calendar, tab.end_caption, tab.end_calendar})
        control->setEnabled(enabled);
}

void on_option(bool range)
{
    enable_calendars(range);
    // Choosing the range starts both calendars at the present moment. They are set without
    // signals, so the list is read once, by the call below.
    if (range) {
        set_calendar_to_now(tab.start_calendar);
        set_calendar_to_now(tab.end_calendar);
    }
    refresh_loans_list();
}

// The end follows the start; the start is never moved.
void on_calendar_changed()
{
    // With the end at 10 May, picking 20 May as the start moves the end to 20 May. Picking 5 May
    // as the end then puts it back to 20 May. The range therefore never reaches filter_shown
    // reversed from here.
    if (calendar_date_number(tab.start_calendar) > calendar_date_number(tab.end_calendar))
        set_calendar(tab.end_calendar, calendar_date_number(tab.start_calendar));
    refresh_loans_list();
}

void open_loan_book(int row)
{
    // A row carries the key of the loan, not of the book, so the book is looked up first; 0 means
    // there is none to open and the tab stays as it is.
    const qint64 book = book_of_loan(tab.loans->row(row).pretref);
    if (book == 0)
        return;
    select_id(books_tab().book_list, book);
    show_book_card(book);
    main_window().tab_panel->setCurrentIndex(books_tab_index);
    apply_bottom_bar_rule();
    // With no row left selected, the delete button does nothing when the user comes back to this
    // tab, until a loan is chosen again.
    tab.loans_list->clearSelection();
}

LoanFilter filter_shown()
{
    // When all loans are wanted, neither test below applies and the mode keeps the default given
    // by LoanFilter. The two dates are filled in only for a range.
    LoanFilter filter;
    if (tab.current_loans->isChecked())
        filter.mode = LoanFilter::current;
    if (tab.date_range->isChecked()) {
        filter.mode = LoanFilter::range;
        filter.range_start = calendar_date_number(tab.start_calendar);
        filter.range_end = calendar_date_number(tab.end_calendar);
    }
    filter.title = tab.title_filter->text();
    filter.borrower = tab.borrower_filter->text();
    return filter;
}

} // namespace

LoansTab& loans_tab() { return tab; }

void build_loans_tab(QWidget* page)
{
    tab = LoansTab{};
    tab.option_frame = new QFrame(page);
    tab.option_frame->setGeometry(15, 9, 210, 450);
    tab.option_frame->setFrameShape(QFrame::Box);
    QFrame* f = tab.option_frame;
    tab.all_loans = option(f, QStringLiteral("Tous les prets"), 10);
    tab.current_loans = option(f, QStringLiteral("Pret en cours"), 40);
    tab.date_range = option(f, QStringLiteral("Pret de date à date"), 70);
    // Checked before the toggled signals are connected further down, so building the tab does not
    // read the base. The table stays empty until refresh_loans_list is called.
    tab.all_loans->setChecked(true);
    tab.start_caption = make_text(f, 10, 90, 150, 20, QStringLiteral("début du pret:"));
    tab.start_calendar = make_calendar(f, 10, 110, 190, 160);
    tab.end_caption = make_text(f, 10, 270, 150, 20, QStringLiteral("fin du pret:"));
    tab.end_calendar = make_calendar(f, 10, 290, 190, 150);
    // Matches the option checked above; on_option enables the calendars once the range is chosen.
    enable_calendars(false);

    tab.loans_list = new QTableView(page);
    // The view is the model's parent and deletes it: tab.loans must not be used once the view is
    // gone.
    tab.loans = new LoansModel(tab.loans_list);
    tab.loans_list->setModel(tab.loans);
    tab.loans_list->setGeometry(235, 9, 550, 350);
    // The dates keep their width; title and borrower share the rest, so every column fits.
    for (int column : {0, 1})
        tab.loans_list->setColumnWidth(column, 85);
    tab.loans_list->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    tab.loans_list->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    tab.loans_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tab.loans_list->setShowGrid(true);
    tab.loans_list->verticalHeader()->hide();
    // Rows of one height: the view need not measure thousands of them.
    tab.loans_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tab.loans_list->verticalHeader()->setDefaultSectionSize(tab.loans_list->fontMetrics().height() + 6);
    tab.loans_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    tab.loans_list->setSelectionMode(QAbstractItemView::SingleSelection);
    tab.loans_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control instead of walking through the cells.
    tab.loans_list->setTabKeyNavigation(false);
    tab.title_filter_caption = make_text(page, 235, 369, 120, 20, QStringLiteral("Filtre des titres:"));
    tab.title_filter = filter(page, 390);
    tab.borrower_filter_caption = make_text(page, 235, 419, 130, 20, QStringLiteral("Filtre emprunteurs:"));
    tab.borrower_filter = filter(page, 440);
    tab.count_label = make_text(page, 385, 409, 270, 29, QStringLiteral("NB de livre preté:"));
    tab.count_label->setAlignment(Qt::AlignCenter);
    tab.count_label->setFrameShape(QFrame::Box);
    set_text_colour(tab.count_label, colours::warning);
    set_table_font(tab.count_label, 6);
    tab.delete_button = make_image_button(page, 675, 399, 100, 30, pictures().small_delete_icon);
    tab.delete_button->setAccessibleName(QStringLiteral("Supprimer le prêt"));

    for (QRadioButton* button : {tab.all_loans, tab.current_loans, tab.date_range})
        QObject::connect(button, &QRadioButton::toggled, button, [button](bool on) {
            // A change of option toggles two buttons, the one going off and the one coming on.
            // Acting only on the second reads the list once.
            if (on)
                on_option(button == tab.date_range);
        });
    for (QCalendarWidget* calendar : {tab.start_calendar, tab.end_calendar})
        QObject::connect(calendar, &QCalendarWidget::selectionChanged, calendar, on_calendar_changed);
    for (QLineEdit* field : {tab.title_filter, tab.borrower_filter})
        QObject::connect(field, &QLineEdit::textChanged, field, [] { refresh_loans_list(); });
    QObject::connect(tab.delete_button, &QPushButton::clicked, tab.delete_button, [] { confirm_and_delete_loan(selected_loan()); });
    QObject::connect(tab.loans_list, &QTableView::doubleClicked, tab.loans_list,
                     [](const QModelIndex& index) { open_loan_book(index.row()); });
}

void refresh_loans_list()
{
    const BaseReading reading;
    // On this way out the model is untouched, so the previous rows and their count stay on show.
    if (say_if_base_held(reading, QStringLiteral("La liste des prêts n'a pas été relue.")))
        return;
    std::vector<LoanRow> rows = loan_rows(filter_shown());
    // Counted before the move, after which the vector's content can no longer be relied on.
    const size_t count = rows.size();
    tab.loans->set_rows(std::move(rows));
    tab.count_label->setText(QStringLiteral("NB de livre(s) preté(s): ") + QString::number(count));
}

qint64 selected_loan()
{
    // The view allows a single selected row, so the first is the only one. The row number indexes
    // the model directly, as no sorting proxy stands between them.
    const QModelIndexList selected = tab.loans_list->selectionModel()->selectedRows();
    return selected.isEmpty() ? 0 : tab.loans->row(selected.first().row()).pretref;
}

void confirm_and_delete_loan(qint64 pretref)
{
    if (pretref <= 0)
        return;
    if (!ask_before_deleting(QStringLiteral("folian tome:Demande"), QStringLiteral("Etes vous certains de vouloir supprimer cet enregistrement ?")))
        return;
    // Declared outside the block so that the result outlives LongWork, which ends before the
    // failure message is shown.
    WriteResult deleted;
    {
        LongWork waiting(QStringLiteral("Suppression du prêt…"), 0, false); // a base held elsewhere is waited for
        deleted = delete_loan(pretref);
    }
    if (!deleted)
        inform(QStringLiteral("folian tome:info"), QStringLiteral("Le prêt n'a pas été supprimé. ") + deleted.reason);
    // Read again after a failure too, so that the table shows what the base now holds.
    refresh_loans_list();
}
