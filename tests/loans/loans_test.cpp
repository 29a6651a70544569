/*
 * Checks lending from the dialog to the stored rows and the loans list, with a sample base on disk
 * and a clock that tests can set. A test first prepares rows with plain SQL, then starts the
 * program, acts through its widgets and compares messages, lists and the base. A loan whose
 * pretdateB is NULL is still running, and that state decides whether the dialog lends or takes
 * back. Other tests hold a lock on the base, or turn it into a version 1 base, to see what the
 * dialog does when a loan cannot be recorded.
 */
#include "ui/app_state.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/books_tab.h"
#include "loans/calendar.h"
#include "loans/loan_dialog.h"
#include "loans/loans_tab.h"
#include "platform/clock.h"
#include "catalogue/base.h"
#include "tests/support/base_files.h"
#include "tests/support/app_fixture.h"
#include "tests/support/list_driving.h"
#include "tests/support/sample_base.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

namespace {

// Gives the number the base stores for a date: the hour on the clock taken as if it were UTC, in
// seconds. The result does not depend on the machine's time zone; 1 July 2013 at midnight gives
// 1372636800.
qint64 date_number(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
}

// The base is prepared in SetUp but the program is not started, so a test can still add loans or
// change the version before it calls start().
class LoansTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        base = path(QStringLiteral("livres.mir"));
        make_sample_base(base);
        // A sixth book beside the five of the sample, used for loans that must not touch the
        // others.
        exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, categorie, souscategorie) VALUES (6, 'La Nuit', 10, 1010)"));
    }
    // A failed assertion in a helper leaves the helper but not the test that called it, so later
    // failures in the same test may come from a failed start.
    void start() { ASSERT_EQ(start_on(base), StartOutcome::running); }
    void open_dialog_for(const QString& title)
    {
        // The Books tab is brought forward first, because a test may have left another one in
        // front and the click needs the list on screen.
        main_window().tab_panel->setCurrentIndex(books_tab_index);
        click_text(books_tab().book_list, title);
        QTest::mouseClick(main_window().lend_button, Qt::LeftButton);
    }
    void validate() { QTest::mouseClick(loan_dialog().validate, Qt::LeftButton); }
    // Writes a loan directly, without the dialog's checks, so a test can make rows the dialog
    // would refuse. No end date means NULL, a loan still running. The name is placed between
    // quotes as it is, so pass one without an apostrophe.
    void add_loan(qint64 book, const char* borrower, qint64 start, std::optional<qint64> end)
    {
        exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB, pretdateC) VALUES (%1, '%2', %3, %4, 0)")
                               .arg(book)
                               .arg(QString::fromUtf8(borrower))
                               .arg(start)
                               .arg(end ? QString::number(*end) : QStringLiteral("NULL")));
    }
    // Reads the list's model, so it works whichever tab is in front. A row becomes start, end,
    // title and borrower joined by bars, as in "21/07/2013|En cours|Les Misérables|Paul", in the
    // order the list shows them.
    QStringList list_rows() const
    {
        QStringList rows;
        const QAbstractItemModel* list = loans_tab().loans_list->model();
        for (int row = 0; row < list->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < 4; ++column)
                cells << list->index(row, column).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    QString base;
};

TEST_F(LoansTest, lending_and_returning_through_the_dialog)
{
    start();
    // A known place for the main window makes the dialog's position below predictable.
    main_window().window->move(100, 50);
    open_dialog_for(QStringLiteral("Les Misérables"));
    const LoanDialog& d = loan_dialog();
    EXPECT_FALSE(main_window().window->isEnabled());
    EXPECT_TRUE(d.window->isVisible());
    // The dialog is centred on the main window with whole-number halves: 100 + 405 / 2 = 302
    // across and 50 + 338 / 2 = 219 down.
    EXPECT_EQ(d.window->geometry(), QRect(100 + (810 - 405) / 2, 50 + (675 - 337) / 2, 405, 337));
    EXPECT_EQ(d.heading->text(), QStringLiteral("Vous allez prêter ce livre:"));
    EXPECT_EQ(d.book_line->text(), QStringLiteral("Les Misérables"));
    EXPECT_TRUE(d.borrower->isVisibleTo(d.window));

    // An empty borrower is refused and the dialog stays.
    validate();
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("FOLIAN TOME"));
    EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("Vous n'avez pas choisit à qui vous avez prêté ce livre."));
    EXPECT_TRUE(d.window->isVisible());

    QTest::keyClicks(d.borrower, QStringLiteral("Paul"));
    validate();
    EXPECT_FALSE(d.window->isVisible());
    EXPECT_TRUE(main_window().window->isEnabled());
    // The closed dialog is hidden and emptied, not destroyed, which is why d can be used again for
    // the next openings.
    EXPECT_TRUE(d.book_line->text().isEmpty());
    const qint64 now = date_number_now();
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretidlivre, pretnom, pretdateA, pretdateB, pretdateC FROM pret")),
              QStringList{QStringLiteral("1|Paul|%1|NULL|%1").arg(now)});
    EXPECT_EQ(books_tab().loan_banner->text(),
              QStringLiteral("Ce livre est actuellement prêté à Paul depuis le Dimanche 21 Juillet 2013"));
    // The button's picture tells what a click would do: the return picture while the book is out,
    // the lending one again after its return.
    EXPECT_EQ(main_window().lend_button->icon().pixmap(48, 48).toImage(), pictures().return_image.toImage());
    EXPECT_EQ(list_rows(), QStringList{QStringLiteral("21/07/2013|En cours|Les Misérables|Paul")});
    EXPECT_EQ(loans_tab().count_label->text(), QStringLiteral("NB de livre(s) preté(s): 1"));

    // Return mode: a day before the start is put back on the start; untouched, the return takes the clock's time.
    open_dialog_for(QStringLiteral("Les Misérables"));
    EXPECT_EQ(d.heading->text(), QStringLiteral("ce livre a été prêté à Paul"));
    EXPECT_FALSE(d.borrower->isVisibleTo(d.window));
    d.calendar->setSelectedDate(QDate(2013, 7, 1));
    EXPECT_EQ(d.calendar->selectedDate(), QDate(2013, 7, 21));
    // The calendar shows days, yet the number keeps the hour: put back on the start day, it equals
    // the very second the loan began.
    EXPECT_EQ(calendar_date_number(d.calendar), now);
    // The clock moves on before the cancel, so a return written by mistake would be seen as a date
    // in place of NULL.
    set_clock_for_tests(QDateTime(QDate(2013, 7, 25), QTime(18, 0)));
    QTest::mouseClick(d.cancel, Qt::LeftButton);
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretdateB FROM pret")), QStringList{QStringLiteral("NULL")});
    // This time the calendar is not touched, so the return is expected at 18:00 on the 25th, the
    // clock's time, and not at the start.
    open_dialog_for(QStringLiteral("Les Misérables"));
    validate();
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretdateB FROM pret")),
              QStringList{QString::number(date_number(2013, 7, 25, 18))});
    EXPECT_FALSE(books_tab().loan_banner->isVisibleTo(books_tab().loan_banner->parentWidget()));
    EXPECT_EQ(main_window().lend_button->icon().pixmap(48, 48).toImage(), pictures().lend_image.toImage());
    EXPECT_EQ(list_rows(), QStringList{QStringLiteral("21/07/2013|25/07/2013|Les Misérables|Paul")});

    // The borrower field proposes the last borrower again.
    open_dialog_for(QStringLiteral("Les Misérables"));
    EXPECT_EQ(d.borrower->text(), QStringLiteral("Paul"));
}

TEST_F(LoansTest, a_book_lent_meanwhile_by_another_program_is_said_and_not_lent_twice)
{
    start();
    open_dialog_for(QStringLiteral("Les Misérables"));
    // Another program lends it while the dialog is open.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateC) VALUES (1, 'Marie', 5, 5)"));
    QTest::keyClicks(loan_dialog().borrower, QStringLiteral("Paul"));
    validate();
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("Ce livre est déjà prêté à Marie, le prêt n'a pas été enregistré."));
    // One running loan for the book: the check has to be made when the loan is written, not just
    // when the dialog opens.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretnom FROM pret WHERE pretdateB IS NULL")), QStringList{QStringLiteral("Marie")});
    // The refusal also refreshes the card, which now names the other borrower.
    EXPECT_TRUE(books_tab().loan_banner->text().contains(QStringLiteral("Marie")));
}

TEST_F(LoansTest, enter_validates_and_escape_cancels_the_dialog)
{
    start();
    open_dialog_for(QStringLiteral("Les Misérables"));
    // The key goes to the borrower field and not to the window, as when a user is typing, so the
    // dialog has to act on keys that its fields receive.
    QTest::keyClick(loan_dialog().borrower, Qt::Key_Escape);
    EXPECT_FALSE(loan_dialog().window->isVisible());
    EXPECT_TRUE(main_window().window->isEnabled());
    open_dialog_for(QStringLiteral("Les Misérables"));
    loan_dialog().borrower->setText(QStringLiteral("Zoé"));
    QTest::keyClick(loan_dialog().borrower, Qt::Key_Return);
    EXPECT_FALSE(loan_dialog().window->isVisible());
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretnom FROM pret")), QStringList{QStringLiteral("Zoé")});
}

TEST_F(LoansTest, enter_in_the_calendar_records_the_return)
{
    // Added before the start, so the dialog opens in return mode with the borrower field hidden.
    add_loan(1, "Marie", date_number(2013, 7, 1), std::nullopt);
    start();
    open_dialog_for(QStringLiteral("Les Misérables"));
    EXPECT_FALSE(loan_dialog().borrower->isVisible());
    // The days are drawn by an item view inside the calendar, and that view receives the keys.
    // Sending Return to the calendar itself would not test the same path.
    QWidget* days = loan_dialog().calendar->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_FALSE(loan_dialog().window->isVisible());
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretdateB IS NOT NULL FROM pret")), QStringList{QStringLiteral("1")});
}

TEST_F(LoansTest, a_start_inside_an_earlier_returned_loan_is_refused)
{
    add_loan(1, "Marie", date_number(2013, 7, 1), date_number(2013, 7, 10));
    start();
    // The first day, one in the middle and the last day of the earlier loan: both ends count as
    // lent. At midnight on the 10th the clock equals the stored end exactly, and the loan is still
    // refused.
    for (int day : {1, 5, 10}) {
        // Emptied in each round because exactly one message is expected per attempt.
        dialogs.clear();
        // Set before the dialog opens, since a new loan takes its start from the clock.
        set_clock_for_tests(QDateTime(QDate(2013, 7, day), QTime(0, 0)));
        open_dialog_for(QStringLiteral("Les Misérables"));
        loan_dialog().borrower->setText(QStringLiteral("Paul"));
        validate();
        ASSERT_EQ(dialogs.informs().size(), 1) << day;
        EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("FOLIAN:Info"));
        // arg() pads the day to two digits, so 1 gives 01/07/2013.
        EXPECT_EQ(dialogs.informs()[0].text,
                  QStringLiteral("Ce livre était déjà prêté à Marie à la date du %1/07/2013").arg(day, 2, 10, QLatin1Char('0')));
        // This refusal closes the dialog, unlike the one for an empty borrower.
        EXPECT_FALSE(loan_dialog().window->isVisible());
    }
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM pret")), QStringList{QStringLiteral("1")});
    dialogs.clear();
    // The day after the end is free again. No name is typed this time: the dialog proposes Paul,
    // so the loan passes the check for an empty borrower.
    set_clock_for_tests(QDateTime(QDate(2013, 7, 11), QTime(0, 0)));
    open_dialog_for(QStringLiteral("Les Misérables"));
    validate();
    EXPECT_TRUE(dialogs.informs().isEmpty());
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM pret")), QStringList{QStringLiteral("2")});
}

TEST_F(LoansTest, an_upgrade_that_another_program_prevents_is_said_and_the_base_stays_at_version_1)
{
    // A version 1 base has no loans table and holds 1 in donnees; both must be changed for the
    // program to take it for one.
    exec_on_file(base, QStringLiteral("DROP TABLE pret"));
    exec_on_file(base, QStringLiteral("UPDATE donnees SET num=1"));
    start();
    open_dialog_for(QStringLiteral("Les Misérables"));
    loan_dialog().borrower->setText(QStringLiteral("Paul"));
    // The answer is set beforehand, because the question comes up inside validate() and nothing
    // else could answer it there.
    dialogs.answer_yes();
    {
        // The lock lasts to the end of this block, so the base is free again when the checks below
        // read it.
        const HeldBase held(base, QStringLiteral("BEGIN IMMEDIATE")); // the backup reads, the upgrade cannot write
        validate();
    }
    // The first dialog is the question about the upgrade, the second reports that it failed.
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("La mise à jour n'a pas pu se faire, la base est restée en version 1 : "
                                                      "La base est utilisée par un autre programme. Réessayez dans un instant."));
    EXPECT_EQ(main_window().version_label->text(), QStringLiteral("version de la base: 1.00"));
    // No loans table may be left behind: a failed upgrade leaves nothing half done.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'pret'")), QStringList{"0"});
}

TEST_F(LoansTest, a_version_1_base_offers_the_upgrade_and_records_no_loan)
{
    exec_on_file(base, QStringLiteral("DROP TABLE pret"));
    exec_on_file(base, QStringLiteral("UPDATE donnees SET num=1"));
    start();
    EXPECT_EQ(loans_tab().count_label->text(), QStringLiteral("NB de livre(s) preté(s): 0"));
    open_dialog_for(QStringLiteral("Les Misérables"));
    loan_dialog().borrower->setText(QStringLiteral("Paul"));
    dialogs.answer_yes();
    validate();
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("FOLIAN"));
    EXPECT_EQ(dialogs.shown()[0].text,
              QStringLiteral("Votre base est en version 1, elle ne gère pas les prêt, voulez-vous la mettre à jour ?."));
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("Votre base a été mise à jour en version 2"));
    EXPECT_EQ(main_window().version_label->text(), QStringLiteral("version de la base: 2.00"));
    EXPECT_FALSE(loan_dialog().window->isVisible());
    // The upgrade creates the table but does not record the loan that led to it, so the user has
    // to lend the book again.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM pret")), QStringList{QStringLiteral("0")});

    // Lending again now works.
    dialogs.clear();
    open_dialog_for(QStringLiteral("Les Misérables"));
    // No name is typed again: the one entered before the upgrade is proposed and gets stored.
    validate();
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretnom FROM pret")), QStringList{QStringLiteral("Paul")});
}

TEST_F(LoansTest, the_list_by_option_dates_and_filters)
{
    // The loans are added out of date order, so the expected list below also proves the sorting by
    // start: Paul in January, Jeanne in March, Marie in May.
    add_loan(6, "Jeanne", date_number(2013, 3, 1, 9), date_number(2013, 3, 20));
    add_loan(2, "Paul", date_number(2013, 1, 5), std::nullopt);
    add_loan(1, "Marie", date_number(2013, 5, 2), date_number(2013, 6, 1));
    add_loan(99, "Fantôme", date_number(2013, 2, 1), std::nullopt); // its book no longer exists
    start();
    LoansTab& t = loans_tab();
    EXPECT_EQ(list_rows(), (QStringList{QStringLiteral("05/01/2013|En cours|Les Trois Mousquetaires|Paul"),
                                        QStringLiteral("01/03/2013|20/03/2013|La Nuit|Jeanne"),
                                        QStringLiteral("02/05/2013|01/06/2013|Les Misérables|Marie")}));
    // Four rows are stored but three are counted, since the count leaves out the loan without a
    // book, as the list does.
    EXPECT_EQ(t.count_label->text(), QStringLiteral("NB de livre(s) preté(s): 3"));
    EXPECT_FALSE(t.start_calendar->isEnabled());

    t.current_loans->click();
    // The loan of the missing book has no end either, yet it stays out here too.
    EXPECT_EQ(list_rows(), QStringList{QStringLiteral("05/01/2013|En cours|Les Trois Mousquetaires|Paul")});

    t.date_range->click();
    EXPECT_TRUE(t.start_calendar->isEnabled());
    EXPECT_TRUE(t.end_caption->isEnabled());
    EXPECT_TRUE(list_rows().isEmpty());
    t.start_calendar->setSelectedDate(QDate(2013, 1, 1));
    EXPECT_EQ(t.end_calendar->selectedDate(), QDate(2013, 7, 21)); // the end is not moved when still later
    t.end_calendar->setSelectedDate(QDate(2013, 3, 1));             // 10:30 on 1 March: the 9:00 loan is inside
    // Jeanne's loan is listed although it ends on 20 March, after the range. Paul's, begun on 5
    // January and not returned, is not expected here.
    EXPECT_EQ(list_rows(), QStringList{QStringLiteral("01/03/2013|20/03/2013|La Nuit|Jeanne")});
    // The new start lies after the chosen end of 1 March, so the end must move or the range would
    // be turned round.
    t.start_calendar->setSelectedDate(QDate(2013, 4, 1));
    EXPECT_EQ(t.end_calendar->selectedDate(), QDate(2013, 4, 1)); // the end follows the start
    EXPECT_TRUE(list_rows().isEmpty());

    t.all_loans->click();
    EXPECT_FALSE(t.end_calendar->isEnabled());
    // The filter finds a part of the title whatever its case: "nuit" matches La Nuit.
    QTest::keyClicks(t.title_filter, QStringLiteral("nuit"));
    EXPECT_EQ(list_rows(), QStringList{QStringLiteral("01/03/2013|20/03/2013|La Nuit|Jeanne")});
    t.title_filter->clear();
    // "ar" occurs in Marie but in neither Paul nor Jeanne, so one row is left.
    QTest::keyClicks(t.borrower_filter, QStringLiteral("ar"));
    EXPECT_EQ(list_rows(), QStringList{QStringLiteral("02/05/2013|01/06/2013|Les Misérables|Marie")});
    // The borrower filter still holds "ar", so both filters apply together. Marie's book has no
    // apostrophe in its title, and the quote typed must be searched for as text.
    QTest::keyClicks(t.title_filter, QStringLiteral("'"));
    EXPECT_TRUE(list_rows().isEmpty());
    EXPECT_EQ(t.count_label->text(), QStringLiteral("NB de livre(s) preté(s): 0"));
}

TEST_F(LoansTest, deleting_and_opening_loans)
{
    add_loan(6, "Jeanne", date_number(2013, 3, 1), date_number(2013, 3, 20));
    add_loan(1, "Marie", date_number(2013, 5, 2), std::nullopt);
    start();
    LoansTab& t = loans_tab();
    main_window().tab_panel->setCurrentIndex(loans_tab_index);
    // With no row selected the button does nothing, not even ask.
    QTest::mouseClick(t.delete_button, Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // Row 0 is Jeanne's loan, the one that started first.
    t.loans_list->selectRow(0);
    dialogs.answer_no();
    QTest::mouseClick(t.delete_button, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("folian tome:Demande"));
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("Etes vous certains de vouloir supprimer cet enregistrement ?"));
    EXPECT_TRUE(dialogs.shown()[0].no_by_default);
    EXPECT_EQ(t.loans_list->model()->rowCount(), 2);
    // The refused deletion left the row selected, so the second click asks about the same loan.
    dialogs.answer_yes();
    QTest::mouseClick(t.delete_button, Qt::LeftButton);
    EXPECT_EQ(list_rows(), QStringList{QStringLiteral("02/05/2013|En cours|Les Misérables|Marie")});
    // Deleting a loan must leave its book in the base.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres WHERE id=6")), QStringList{QStringLiteral("1")});

    // A double click opens the loan's book on the Books tab.
    QTableView* list = t.loans_list;
    // visualRect gives a place inside the viewport, so the clicks below are sent to the viewport
    // and not to the table. Column 2 holds the title.
    const QRect cell = list->visualRect(list->model()->index(0, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(main_window().tab_panel->currentIndex(), loans_tab_index); // a single click does nothing
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(main_window().tab_panel->currentIndex(), books_tab_index);
    EXPECT_EQ(selected_text(books_tab().book_list), QStringLiteral("Les Misérables"));
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("Les Misérables"));
    // The selection is cleared when the book is opened, so a later press on the delete button has
    // no row to act on.
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    EXPECT_TRUE(books_tab().loan_banner->text().contains(QStringLiteral("Marie")));
}

TEST_F(LoansTest, a_loan_that_cannot_be_written_keeps_the_dialog)
{
    // The short wait is in force while the program starts and opens the base, and the longer one
    // is put back right after. The save that meets the lock below can then give up quickly.
    set_busy_timeout_ms(200);
    start();
    set_busy_timeout_ms(5000);
    open_dialog_for(QStringLiteral("Les Misérables"));
    loan_dialog().borrower->setText(QStringLiteral("Paul"));
    {
        // BEGIN IMMEDIATE takes SQLite's write lock at once, so the program's own write has to
        // fail until this block ends.
        const HeldBase other_program(base, QStringLiteral("BEGIN IMMEDIATE"));
        validate();
    }
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("FOLIAN:Info"));
    EXPECT_TRUE(dialogs.informs()[0].text.startsWith(QStringLiteral("Le prêt n'a pas pu être enregistré.\n")));
    // A failed write keeps the dialog open with the name still in it, and the main window stays
    // disabled behind it.
    EXPECT_TRUE(loan_dialog().window->isVisible());
    EXPECT_EQ(loan_dialog().borrower->text(), QStringLiteral("Paul"));
    EXPECT_FALSE(main_window().window->isEnabled());
    // With the lock gone, the same dialog is validated again without typing anything, and one row
    // is stored: the failed attempt left none.
    validate();
    EXPECT_FALSE(loan_dialog().window->isVisible());
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretnom FROM pret")), QStringList{QStringLiteral("Paul")});
}

} // namespace
