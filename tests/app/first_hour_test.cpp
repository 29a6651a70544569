// What a French user trips over in the first hour, each checked as they would meet it.
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/publishers_tab.h"
#include "catalogue/base.h"
#include "catalogue/loans.h"
#include "documents/print_window.h"
#include "entry/entry_window.h"
#include "loans/loans_tab.h"
#include "options/base_switching.h"
#include "options/bases_options.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "tests/support/app_fixture.h"
#include "tests/support/list_driving.h"
#include "tests/support/sample_base.h"
#include "ui/images.h"
#include "ui/text_fit.h"
#include "ui/main_frame.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>

namespace {

using FirstHour = SampleAppTest;

TEST_F(FirstHour, a_jump_to_a_book_the_filter_hides_leaves_the_buttons_on_that_book)
{
    // L'Assommoir doesn't contain "Les", so the filtered book list has no row for it when the jump
    // arrives.
    books_tab().title_filter->setText(QStringLiteral("Les"));
    main_window().tab_panel->setCurrentIndex(authors_tab_index);
    click_text(authors_tab().author_list, QStringLiteral("Zola Émile"));
    click_text(authors_tab().written_books, QStringLiteral("L'Assommoir"));
    EXPECT_EQ(main_window().tab_panel->currentIndex(), books_tab_index);
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("L'Assommoir"));
    // The jump has to move the selection too, not just fill the card: the delete button below must
    // act on book 4.
    EXPECT_EQ(selected_id(books_tab().book_list), 4);
    // The answer is given before the click, because the question is asked and answered while the
    // click is being handled. Answering no keeps the book, and the wording of the question shows
    // which book the button was aimed at.
    dialogs.answer_no();
    QTest::mouseClick(main_window().delete_button, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown().last().text,
              QStringLiteral("Etes-vous certain de vouloir supprimer le livre: 'L'Assommoir' ? Cette action est définitive !"));
}

TEST_F(FirstHour, after_a_base_switch_nothing_of_the_old_base_stays_on_screen)
{
    click_text(books_tab().book_list, QStringLiteral("Les Misérables"));
    // The card must really show the old book first; otherwise the empty title expected after the
    // switch would prove nothing.
    ASSERT_EQ(books_tab().title->text(), QStringLiteral("Les Misérables"));
    main_window().tab_panel->setCurrentIndex(authors_tab_index);
    click_text(authors_tab().author_list, QStringLiteral("Hugo Victor"));
    const QString other = new_base(QStringLiteral("autre.mir"));
    // The other base has just been created and holds no books, so whatever is still on screen
    // afterwards could come only from the old one.
    ASSERT_TRUE(switch_base(other));
    EXPECT_EQ(books_tab().title->text(), QString());
    EXPECT_FALSE(authors_tab().name->text().contains(QStringLiteral("Hugo")));
    EXPECT_EQ(row_count(authors_tab().written_books), 0);
}

TEST_F(FirstHour, the_loan_columns_fit_the_list_at_both_window_sizes)
{
    main_window().tab_panel->setCurrentIndex(loans_tab_index);
    // 810 by 675 is the base size and 1086 by 905 the size used at start on a large screen. Both
    // have the same 6 to 5 proportion.
    for (const QSize size : {QSize(810, 675), QSize(1086, 905)}) {
        main_window().window->resize(size);
        // The columns are measured only after the resize events have been handled; before that
        // they could still have their former widths.
        QApplication::processEvents();
        QTableView* list = loans_tab().loans_list;
        int total = 0;
        for (int column = 0; column < 4; ++column)
            total += list->columnWidth(column);
        // The viewport is the area inside the frame and beside a vertical scroll bar, so it's the
        // width the columns really have to share.
        EXPECT_LE(total, list->viewport()->width()) << size.width();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << size.width();
        EXPECT_GE(list->columnWidth(3), list->fontMetrics().horizontalAdvance(QStringLiteral("Preté à:")));
    }
}

TEST_F(FirstHour, postal_code_and_town_are_apart)
{
    main_window().tab_panel->setCurrentIndex(publishers_tab_index);
    click_text(publishers_tab().publisher_list, QStringLiteral("Gallimard"));
    EXPECT_EQ(publishers_tab().postal_code->text(), QStringLiteral("75007"));
    // The town is a label of its own beside the postal code. Its indent must be at least one space
    // wide in its own font, so that the two don't read as one word.
    EXPECT_GE(publishers_tab().town->indent(), publishers_tab().town->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
}

TEST_F(FirstHour, the_picture_requester_offers_every_accepted_kind_first)
{
    open_new_entry();
    // An empty name stands for a requester closed without a choice. It's set before the click,
    // which opens the requester and waits for its answer.
    dialogs.answer_open_file(QString());
    QTest::mouseClick(entry_window().choose_cover, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown().last().pattern, image_file_pattern);
    // Qt separates the filters of a file dialog with two semicolons and starts on the first one,
    // so the filter that accepts every picture kind has to lead the list.
    const QStringList filters = qt_name_filter(image_file_pattern).split(QStringLiteral(";;"));
    EXPECT_EQ(filters.first(), QStringLiteral("Images (*.jpg *.jpeg *.png *.tif *.tiff *.tga *.jp2 *.j2k)"));
    EXPECT_EQ(filters.last(), QStringLiteral("Tous les fichiers (*)"));
    EXPECT_EQ(filters.size(), 7);
    cancel_entry();
}

TEST_F(FirstHour, a_date_range_takes_whole_days)
{
    // Seconds since the epoch, in UTC, for a day of July 2013 at a full hour.
    auto at = [](int day, int hour) { return QDateTime(QDate(2013, 7, day), QTime(hour, 0), Qt::UTC).toSecsSinceEpoch(); };
    // Matin is lent on the 1st at 8:00, before the noon the range starts at, and Soir on the 10th
    // at 22:00, after the noon it ends at. Both count only if the range is widened to whole days.
    // Avant is lent 86400 seconds before Matin, on 30 June, and stays out although its pretdateB,
    // 2 July, falls inside the range.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB) VALUES "
                                      "(1, 'Matin', %1, %2), (2, 'Soir', %3, %4), (3, 'Avant', %5, %6)")
                           .arg(at(1, 8))
                           .arg(at(2, 8))
                           .arg(at(10, 22))
                           .arg(at(11, 8))
                           .arg(at(1, 8) - 86400)
                           .arg(at(2, 8)));
    LoanFilter filter;
    filter.mode = LoanFilter::range;
    filter.range_start = at(1, 12); // the calendars were set at noon
    filter.range_end = at(10, 12);
    QStringList borrowers;
    for (const LoanListRow& row : loan_rows(filter))
        borrowers.append(row.cells[3]);
    EXPECT_EQ(borrowers, (QStringList{QStringLiteral("Matin"), QStringLiteral("Soir")}));
}

TEST_F(FirstHour, clicking_the_highlighted_base_again_makes_it_current)
{
    new_base(QStringLiteral("notes.mir"));
    list_bases();
    main_window().tab_panel->setCurrentIndex(options_tab_index);
    click_text(bases_options().bases_list, QStringLiteral("notes"));
    EXPECT_EQ(current_base().name, QStringLiteral("notes"));
    // This changes the current base without touching the list, so the highlight stays on notes
    // while livres is current.
    ASSERT_TRUE(switch_base(base)); // as "changer la base en cours" does
    EXPECT_EQ(current_base().name, QStringLiteral("livres"));
    // The case exists only while the highlight and the current base differ. The next click then
    // leaves the selection as it was, so a handler that waits for a selection change would never
    // run.
    ASSERT_EQ(text_at(bases_options().bases_list, selected_row(bases_options().bases_list)), QStringLiteral("notes"));
    click_text(bases_options().bases_list, QStringLiteral("notes"));
    EXPECT_EQ(current_base().name, QStringLiteral("notes"));
}

// Every caption, button and fixed text that is shown, in the font it is drawn with.
QStringList texts_that_do_not_fit(QWidget* window)
{
    window->grab(); // draws everything once, as the screen would
    QStringList cut;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the control would show if the window did, so it also works on a
        // window that isn't on screen. Controls on a tab page that isn't in front are left out,
        // which is why the caller brings each page forward in turn.
        if (!control->isVisibleTo(window) || !(qobject_cast<QLabel*>(control) || qobject_cast<QPushButton*>(control)))
            continue;
        // Each entry gives the text, the width it needs and the width it has, such as "Titre (60 >
        // 52)", so a failed comparison with the empty list names the captions to look at.
        if (!text_fits(control))
            cut.append(QStringLiteral("%1 (%2 > %3)").arg(text_width(control) ? control->property("text").toString() : QString())
                           .arg(text_width(control))
                           .arg(text_room(control)));
    }
    return cut;
}

TEST_F(FirstHour, every_text_fits_its_control_at_both_window_sizes)
{
    // The longest values of the sample base, and a loan to a long name.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA) VALUES (2, 'Marie-Christine Delacroix', %1)")
                           .arg(QDateTime(QDate(2013, 7, 17), QTime(10, 0), Qt::UTC).toSecsSinceEpoch()));
    for (const QSize size : {QSize(810, 675), QSize(1086, 905)}) {
        main_window().window->resize(size);
        QApplication::processEvents();
        // The cards of the three browsing pages are filled before the pages are walked, so that
        // real values are measured and not just empty labels.
        click_text(books_tab().book_list, QStringLiteral("Les Trois Mousquetaires"));
        main_window().tab_panel->setCurrentIndex(authors_tab_index);
        click_text(authors_tab().author_list, QStringLiteral("Dumas Alexandre"));
        main_window().tab_panel->setCurrentIndex(publishers_tab_index);
        click_text(publishers_tab().publisher_list, QStringLiteral("Gallimard"));
        for (int tab = 0; tab < main_window().tab_panel->count(); ++tab) {
            main_window().tab_panel->setCurrentIndex(tab);
            EXPECT_EQ(texts_that_do_not_fit(main_window().window), QStringList()) << size.width() << " tab " << tab;
        }
        // The walk over the pages ends on the last one. The books page has to be in front again
        // before the book is clicked and its entry opened.
        main_window().tab_panel->setCurrentIndex(books_tab_index);
        click_text(books_tab().book_list, QStringLiteral("Les Trois Mousquetaires"));
        open_entry_for_book();
        EXPECT_EQ(texts_that_do_not_fit(entry_window().window), QStringList()) << size.width() << " entry";
        cancel_entry();
        open_print_window();
        EXPECT_EQ(texts_that_do_not_fit(print_window().window), QStringList()) << size.width() << " print";
        leave_print_window();
    }
}

TEST_F(FirstHour, captions_on_a_frame_interrupt_its_line)
{
    for (QLabel* caption : {entry_window().storage_caption, entry_window().category_caption}) {
        EXPECT_TRUE(caption->autoFillBackground());
        // The casts give both branches the same pointer type, which the conditional expression
        // needs.
        const QWidget* frame = caption == entry_window().storage_caption ? static_cast<QWidget*>(entry_window().storage_frame)
                                                                         : static_cast<QWidget*>(entry_window().category_frame);
        // Qt draws siblings in the order of this list, so a later index means nearer to the
        // viewer. The caption must come after its frame and fill its own background, or the
        // frame's line would run through the text.
        const QObjectList siblings = caption->parentWidget()->children();
        EXPECT_GT(siblings.indexOf(caption), siblings.indexOf(frame)); // drawn over the frame
        EXPECT_LE(caption->width(), caption->sizeHint().width() + 4);  // only under the text
    }
}

// Based on AppTest, so that the test can set the screen before it starts the application itself.
class LargeScreen : public AppTest {};

TEST_F(LargeScreen, the_large_window_stays_inside_a_1920_by_1080_screen)
{
    // Both values must be set before start_on, since the size and place of the main window are
    // chosen during the start.
    set_screen_size_for_tests(QSize(1920, 1080));
    set_available_area_for_tests(QRect(0, 0, 1920, 1040)); // a task bar at the bottom
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    ASSERT_EQ(start_on(base), StartOutcome::running);
    // Unlike size(), frameGeometry includes the title bar and borders, which must fit as well.
    const QRect frame = main_window().window->frameGeometry();
    EXPECT_EQ(main_window().window->size(), QSize(1086, 905)); // never smaller
    // QRect::bottom is the last row inside the rectangle, so an area 1040 high that begins at 0
    // ends at 1039.
    EXPECT_LE(frame.bottom(), 1039);
    EXPECT_GE(frame.top(), 0);
}

} // namespace
