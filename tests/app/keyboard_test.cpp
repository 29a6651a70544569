// Every window can be worked from the keyboard: Tab walks its controls in reading order.
#include "ui/main_frame.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/categories_tab.h"
#include "browse/publishers_tab.h"
#include "documents/print_window.h"
#include "entry/entry_window.h"
#include "loans/loan_dialog.h"
#include "loans/loans_tab.h"
#include "tests/support/app_fixture.h"
#include "tests/support/list_driving.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace {

// Presses Tab from `first` until the focus comes back to it; the controls it stopped on.
QList<QWidget*> tab_walk(QWidget* first)
{
    QWidget* window = first->window();
    window->activateWindow();
    // Keyboard focus goes to a control only while its window is active, so the walk waits for
    // that. EXPECT is used because ASSERT can't stand in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget*> walked{first};
    // The limit ends the walk when Tab never leads back to the first control, for example when
    // some control keeps the key for itself.
    for (int i = 0; i < 100; ++i) {
        // The key goes to the control that has the focus now, not to the first one, so each step
        // begins where the last one stopped.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == first)
            break;
        // The first control isn't added again on return, so the last entry is the stop just before
        // the walk closes.
        walked << QApplication::focusWidget();
    }
    return walked;
}

// The part of the walk from `from` to `to`, both included.
QList<QWidget*> stretch(const QList<QWidget*>& walk, QWidget* from, QWidget* to)
{
    const qsizetype start = walk.indexOf(from);
    const qsizetype end = walk.indexOf(to);
    // indexOf gives -1 for a control that wasn't reached. A missing start, a missing end or an end
    // before the start gives an empty list. With the start at 1 and the end at 3, mid(1, 3) takes
    // entries 1, 2 and 3.
    return start < 0 || end < start ? QList<QWidget*>{} : walk.mid(start, end - start + 1);
}

} // namespace

using KeyboardTest = SampleAppTest;

TEST_F(KeyboardTest, the_bottom_bar_is_walked_from_left_to_right)
{
    // Tab skips disabled buttons, and modify, lend and delete are disabled until a book is
    // selected.
    click_row(books_tab().book_list, 0);
    MainWindow& m = main_window();
    ASSERT_TRUE(m.lend_button->isEnabled());
    // The walk starts at the first button of the bar, so the stretch can't wrap round the end of
    // the list.
    const QList<QWidget*> walk = tab_walk(m.new_button);
    EXPECT_EQ(stretch(walk, m.new_button, m.about_button),
              (QList<QWidget*>{m.new_button, m.modify_button, m.lend_button, m.delete_button, m.print_button, m.about_button}));
    // The tab page's own controls are reached too: the list and its filter.
    EXPECT_TRUE(walk.contains(books_tab().book_list.view));
    EXPECT_TRUE(walk.contains(books_tab().title_filter));
}

TEST_F(KeyboardTest, each_browsing_page_is_walked_from_left_to_right)
{
    const AuthorsTab& a = authors_tab();
    const PublishersTab& p = publishers_tab();
    const CategoriesTab& c = categories_tab();
    const LoansTab& l = loans_tab();
    const struct {
        TabIndex page;
        QList<QWidget*> order;
    } pages[] = {
        {authors_tab_index, {a.author_list.view, a.author_filter, a.written_books.view, a.notes, a.biography}},
        {publishers_tab_index,
         {p.publisher_list.view, p.publisher_filter, p.notes, p.published_books.view, p.published_authors.view}},
        {categories_tab_index, {c.tree, c.books.view, c.authors.view, c.publishers.view}},
        // One stop for the options (arrows choose among them); the calendars are off at first.
        {loans_tab_index, {l.all_loans, l.loans_list, l.title_filter, l.borrower_filter, l.delete_button}},
    };
    for (const auto& page : pages) {
        // The page must be in front before the walk, as controls on a hidden page take no focus.
        main_window().tab_panel->setCurrentIndex(page.page);
        const QList<QWidget*> walk = tab_walk(page.order.first());
        // Only the beginning is compared: after the page's own controls Tab goes on to the rest of
        // the main window.
        EXPECT_EQ(walk.mid(0, page.order.size()), page.order) << "page " << page.page;
    }
}

TEST_F(KeyboardTest, the_print_window_is_walked_from_top_to_bottom_and_tab_leaves_the_record_table)
{
    open_print_window();
    PrintWindow& p = print_window();
    const QList<QWidget*> walk = tab_walk(p.family_buttons[0]);
    // The whole round is compared, so an additional stop fails as well as a missing or misplaced
    // one. Were record_list to use Tab for moving between its cells, as Qt table views do by
    // default, the walk would not go on to print_list.
    EXPECT_EQ(walk, (QList<QWidget*>{p.family_buttons[0], p.family_buttons[1], p.family_buttons[2], p.family_buttons[3],
                                     p.list_kind, p.card_kind, p.check_all, p.uncheck_all, p.column_chooser,
                                     p.search_field, p.record_list, p.print_list, p.print_card, p.choose,
                                     p.print_chosen, p.leave}));
    leave_print_window();
}

TEST_F(KeyboardTest, the_entry_window_reaches_every_field_then_save_and_cancel)
{
    open_new_entry();
    EntryWindow& e = entry_window();
    const QList<QWidget*> walk = tab_walk(e.title);
    // These controls may come in any order. Only the end is fixed: the walk began at the title, so
    // cancel as the last entry means that one more Tab returns there.
    for (QWidget* control : std::initializer_list<QWidget*>{e.storage_choice, e.category_choice, e.sub_category_choice,
                                                             e.author.name, e.author.first_name, e.save_button})
        EXPECT_TRUE(walk.contains(control)) << control->metaObject()->className();
    EXPECT_EQ(walk.back(), e.cancel_button);
}

// Picture buttons have no caption: a screen reader must still have a name to say.
TEST_F(KeyboardTest, every_button_has_a_caption_or_a_spoken_name)
{
    // With a book selected, the buttons that act on it are enabled and so aren't skipped below.
    click_row(books_tab().book_list, 0);
    open_new_entry();
    QList<QWidget*> windows{main_window().window, entry_window().window, print_window().window, loan_dialog().window};
    for (QWidget* window : windows)
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            // isHidden is true only for a control that is itself hidden. One that merely sits on a
            // page or in a window not on screen is still checked, so the print window and the loan
            // dialog needn't be opened.
            if (button->isHidden() || (button->focusPolicy() & Qt::TabFocus) == 0 || !button->isEnabled())
                continue;
            EXPECT_FALSE(button->text().isEmpty() && button->accessibleName().isEmpty())
                << qPrintable(window->windowTitle()) << " button at " << button->x() << "," << button->y();
        }
}
