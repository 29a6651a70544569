/*
 * Drives the books tab of a running application with clicks and keys over a sample base, then
 * checks what the user sees. A click in the list fills the card, sets the current book in the
 * application state and moves the selection on the authors and publishers tabs. Widgets, state and
 * base are checked apart, since a list can be right while the card or the buttons are not. Rows
 * needed beyond the sample are written to the base directly, and the application meets them at its
 * next read.
 */
#include "ui/app_state.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "catalogue/cards.h"
#include "browse/publishers_tab.h"
#include "catalogue/base.h"
#include "catalogue/query.h"
#include "tests/support/app_fixture.h"
#include "tests/support/list_driving.h"
#include "tests/support/sample_base.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

using BooksTabTest = SampleAppTest;

// QPixmap has no comparison of its own, so both pictures are turned into images and compared by
// content. Two null pictures also count as equal.
bool shows(const QLabel* view, const QPixmap& picture)
{
    return view->pixmap().toImage() == picture.toImage();
}

TEST_F(BooksTabTest, the_list_holds_every_book_by_title_with_its_id)
{
    const RecordList& list = books_tab().book_list;
    EXPECT_EQ(texts_of(list), (QStringList{QStringLiteral("L'Assommoir"), QStringLiteral("La Reine Margot"),
                                           QStringLiteral("Les Misérables"), QStringLiteral("Les Trois Mousquetaires"),
                                           QStringLiteral("Notre-Dame de Paris")}));
    // Rows count from zero, so row 2 is "Les Misérables", whose id is 1. Ids do not follow the
    // order of the titles, so a row number can never stand in for an id.
    EXPECT_EQ(id_at(list, 2), 1);
    EXPECT_FALSE(has_selection(list));
}

// One click has to update the card, the application state and two other tabs. A second click on a
// book with other values then shows that the card's lines are replaced.
TEST_F(BooksTabTest, selecting_a_book_fills_its_card_and_follows_on_the_other_tabs)
{
    click_text(books_tab().book_list, QStringLiteral("Les Misérables"));
    const BooksTab& tab = books_tab();
    EXPECT_EQ(tab.title->text(), QStringLiteral("Les Misérables"));
    EXPECT_EQ(tab.title->toolTip(), QStringLiteral("<p>Les Misérables</p>")); // never read as markup
    EXPECT_EQ(tab.release_line->text(), QStringLiteral("Sortie en 1862"));
    EXPECT_EQ(tab.resume->toPlainText(), QStringLiteral("Jean Valjean..."));
    EXPECT_EQ(tab.notes->toPlainText(), QStringLiteral("Relié"));
    EXPECT_EQ(tab.isbn_line->text(), QStringLiteral("Isbn: 978-2-07"));
    EXPECT_EQ(tab.type_line->text(), QStringLiteral("Type: Roman"));
    EXPECT_EQ(tab.language_line->text(), QStringLiteral("langue: français"));
    // The part before the dash is the id of the sub-category. The part after it is padded to four
    // digits and is not the book's id, which is 1 here.
    EXPECT_EQ(tab.reference_line->text(), QStringLiteral("1010-0007: ROMANS/policier"));
    EXPECT_EQ(tab.author_line->text(), QStringLiteral("par Victor Hugo"));
    EXPECT_EQ(tab.publisher_line->text(), QStringLiteral("Edition: Gallimard"));
    EXPECT_EQ(tab.place_line->text(), QStringLiteral("Salon"));
    // isVisibleTo(parent) asks whether the banner itself is hidden. isVisible() would also be
    // false whenever a parent is not on screen, and the check would then prove nothing.
    EXPECT_FALSE(tab.loan_banner->isVisibleTo(tab.loan_banner->parentWidget()));
    EXPECT_TRUE(shows(tab.cover, pictures().default_cover));
    EXPECT_EQ(app_state().current_book, 1);

    // The author and publisher of the book are selected and shown on their tabs.
    EXPECT_EQ(selected_text(authors_tab().author_list), QStringLiteral("Hugo Victor"));
    EXPECT_EQ(authors_tab().name->text(), QStringLiteral("Victor Hugo"));
    EXPECT_EQ(selected_text(publishers_tab().publisher_list), QStringLiteral("Gallimard"));
    EXPECT_EQ(publishers_tab().name->text(), QStringLiteral("Gallimard"));

    // This book has two authors, which the card joins with "et". The reference pads 100 to 0100.
    click_text(books_tab().book_list, QStringLiteral("La Reine Margot"));
    EXPECT_EQ(tab.author_line->text(), QStringLiteral("par Alexandre Dumas et Auguste Maquet"));
    EXPECT_EQ(tab.reference_line->text(), QStringLiteral("1011-0100: ROMANS/aventure"));
    EXPECT_EQ(tab.place_line->text(), QStringLiteral("Bureau"));
}

TEST_F(BooksTabTest, the_keyboard_walks_the_list_and_the_card_follows)
{
    const RecordList& list = books_tab().book_list;
    // The click gives the keys a starting row; Down then moves from row 0 to row 1.
    click_row(list, 0);
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("L'Assommoir"));
    QTest::keyClick(list.view, Qt::Key_Down);
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("La Reine Margot"));
    QTest::keyClick(list.view, Qt::Key_End);
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("Notre-Dame de Paris"));
    QTest::keyClick(list.view, Qt::Key_Home);
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("L'Assommoir"));
    // The letter goes to the list and not to the filter, so the view's own keyboard search jumps
    // to the one title that starts with N.
    QTest::keyClicks(list.view, QStringLiteral("N"));
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("Notre-Dame de Paris"));
}

TEST_F(BooksTabTest, an_empty_card_for_id_0_or_a_missing_book)
{
    // Book 9 exists, but its category and sub-category do not. Its card must be as empty as that
    // of an unknown id: not even the title "Orphelin" appears.
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, categorie, souscategorie) VALUES (9, 'Orphelin', 99, 9999)"));
    // Book 1 is shown before each empty case, so that text left over from a filled card would be
    // noticed.
    for (qint64 id : {qint64(1), qint64(0), qint64(1), qint64(42), qint64(1), qint64(9)}) {
        show_book_card(id);
        if (id == 1)
            continue;
        const BooksTab& tab = books_tab();
        EXPECT_EQ(tab.title->text(), QString()) << id;
        EXPECT_EQ(tab.release_line->text(), QStringLiteral("Sortie en ")) << id;
        EXPECT_EQ(tab.isbn_line->text(), QStringLiteral("Isbn: "));
        EXPECT_EQ(tab.type_line->text(), QStringLiteral("Type: "));
        EXPECT_EQ(tab.language_line->text(), QStringLiteral("langue: "));
        // The fixed parts of a line stay when its values are missing: zero for both numbers and
        // nothing on either side of the slash.
        EXPECT_EQ(tab.reference_line->text(), QStringLiteral("0-0000: /"));
        // Two spaces remain, the one after "par" and the one between first name and surname.
        EXPECT_EQ(tab.author_line->text(), QStringLiteral("par  "));
        EXPECT_EQ(tab.publisher_line->text(), QStringLiteral("Edition: "));
        EXPECT_EQ(tab.place_line->text(), QString());
        EXPECT_EQ(tab.resume->toPlainText(), QString());
        EXPECT_TRUE(shows(tab.cover, pictures().default_cover));
        EXPECT_FALSE(tab.loan_banner->isVisibleTo(tab.loan_banner->parentWidget()));
        // The current book takes the id asked for even when no card could be filled, so a value
        // other than 0 does not prove that the book exists.
        EXPECT_EQ(app_state().current_book, id);
    }
}

TEST_F(BooksTabTest, title_filter)
{
    struct Case {
        const char* typed;
        QStringList titles;
    };
    // Read before the three inserts, so it holds the 5 sample titles. The later sums expect 5 + 3
    // = 8.
    const QStringList all = texts_of(books_tab().book_list);
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre) VALUES (20, '100% Paris'), (21, 'Élise'), (22, 'Война и мир')"));
    // Each case gives the typed text and the titles left, in list order. "L'" checks that a quote
    // does not break the query, and "100%" that the sign also finds itself. "L_s" takes any letter
    // between L and s, so "Les" fits and "La " does not. A small Cyrillic letter finds its
    // capital, so case is ignored outside ASCII too. "в__на" fits "Война" with one sign each for о
    // and й, while "в_на" is a letter short.
    const Case cases[] = {
        {"les", {QStringLiteral("Les Misérables"), QStringLiteral("Les Trois Mousquetaires")}},
        {"LES M", {QStringLiteral("Les Misérables")}},
        {"L'", {QStringLiteral("L'Assommoir")}},
        {"Les Mis\u00e9", {QStringLiteral("Les Misérables")}},
        {"\u00c9l", {QStringLiteral("Élise")}},
        {"100%", {QStringLiteral("100% Paris")}},
        {"L_s", {QStringLiteral("Les Misérables"), QStringLiteral("Les Trois Mousquetaires")}},
        // "_" is one letter, whatever its size; "%" goes on letter by letter.
        {"в_йна", {QStringLiteral("Война и мир")}},
        {"в__на", {QStringLiteral("Война и мир")}},
        {"в_на", {}},
        {"%мир", {QStringLiteral("Война и мир")}},
        {"в%_ир", {QStringLiteral("Война и мир")}},
        {"x", {}},
    };
    QLineEdit* filter = books_tab().title_filter;
    for (const Case& c : cases) {
        // Without this the text of one case would be added to that of the case before.
        filter->clear();
        type_text(filter, QString::fromUtf8(c.typed));
        EXPECT_EQ(texts_of(books_tab().book_list), c.titles) << c.typed;
    }
    filter->clear();
    EXPECT_EQ(row_count(books_tab().book_list), all.size() + 3);
    // "%" typed alone is still a wildcard: every book.
    QTest::keyClicks(filter, QStringLiteral("%"));
    EXPECT_EQ(row_count(books_tab().book_list), all.size() + 3);
    // Nothing was changed in the base by what was typed.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("8")});
}

// The three buttons act on a selected book, so they need both the books tab in front and a
// selection in its list.
TEST_F(BooksTabTest, bottom_bar_rule_through_tabs_and_refills)
{
    const MainWindow& w = main_window();
    auto enabled = [&] {
        return w.modify_button->isEnabled() && w.delete_button->isEnabled() && w.lend_button->isEnabled();
    };
    // This is not the opposite of enabled(): both lambdas look at all three buttons, so a bar with
    // only some of them on fails either check.
    auto disabled = [&] {
        return !w.modify_button->isEnabled() && !w.delete_button->isEnabled() && !w.lend_button->isEnabled();
    };
    EXPECT_TRUE(disabled());
    click_row(books_tab().book_list, 1);
    EXPECT_TRUE(enabled());
    w.tab_panel->setCurrentIndex(authors_tab_index);
    EXPECT_TRUE(disabled());
    // Coming back is enough to enable the buttons again, so the selection outlives the change of
    // tab.
    w.tab_panel->setCurrentIndex(books_tab_index);
    EXPECT_TRUE(enabled());
    // "La Reine Margot" still matches "L". It is the refill of the list that drops the selection,
    // not the loss of the row.
    QTest::keyClicks(books_tab().title_filter, QStringLiteral("L"));
    EXPECT_TRUE(disabled());
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("La Reine Margot")); // the card stays
}

TEST_F(BooksTabTest, a_selection_made_by_the_program_runs_no_handler)
{
    click_text(books_tab().book_list, QStringLiteral("Les Misérables"));
    // Id 4 is "L'Assommoir". The list moves to it while the card and the current book stay on the
    // clicked one, so code that selects this way must refresh the card itself if it needs to.
    select_id(books_tab().book_list, 4);
    EXPECT_EQ(selected_text(books_tab().book_list), QStringLiteral("L'Assommoir"));
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("Les Misérables"));
    EXPECT_EQ(app_state().current_book, 1);
}

TEST_F(BooksTabTest, a_lent_book_shows_its_banner_and_the_return_picture)
{
    // 25/12/2012 10:00 as a date number (local time read as UTC).
    const qint64 start = QDateTime(QDate(2012, 12, 25), QTime(10, 0), Qt::UTC).toSecsSinceEpoch();
    // Book 1 gets two loans: one with an end in pretdateB and one where it is NULL. Only the
    // second is still running, so the banner has to name Jeanne and not Ancien. Both %1 marks
    // receive the same start.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB, pretdateC) VALUES "
                                      "(1, 'Ancien', 0, 100, 0), (1, 'Jeanne', %1, NULL, %1)")
                           .arg(start));
    click_text(books_tab().book_list, QStringLiteral("Les Misérables"));
    const BooksTab& tab = books_tab();
    EXPECT_TRUE(tab.loan_banner->isVisibleTo(tab.loan_banner->parentWidget()));
    EXPECT_EQ(tab.loan_banner->text(), QStringLiteral("Ce livre est actuellement prêté à Jeanne depuis le Mardi 25 Décembre 2012"));
    EXPECT_TRUE(app_state().current_book_lent);
    EXPECT_EQ(app_state().current_borrower, QStringLiteral("Jeanne"));
    EXPECT_EQ(app_state().current_loan_start_date, start);
    EXPECT_EQ(main_window().lend_button->icon().pixmap(48, 48).toImage(), pictures().return_image.toImage());

    // Moving to a book that is not lent clears the banner and the flag but not the borrower's
    // name. The name therefore means something only while current_book_lent is true.
    click_text(books_tab().book_list, QStringLiteral("L'Assommoir"));
    EXPECT_FALSE(tab.loan_banner->isVisibleTo(tab.loan_banner->parentWidget()));
    EXPECT_TRUE(tab.loan_banner->text().isEmpty());
    EXPECT_FALSE(app_state().current_book_lent);
    EXPECT_EQ(app_state().current_borrower, QStringLiteral("Jeanne")); // kept from the last lent book
    EXPECT_EQ(main_window().lend_button->icon().pixmap(48, 48).toImage(), pictures().lend_image.toImage());
}

TEST_F(BooksTabTest, a_stored_cover_is_shown_at_the_view_size)
{
    QImage cover(600, 600, QImage::Format_RGB32);
    cover.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into bytes, and it must be open before the picture can be saved to it.
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "JPEG");
    {
        // The picture is bound as a value because its raw bytes cannot be written into the
        // statement text. The block ends the query before the click makes the application read the
        // book.
        QSqlQuery update(current_connection());
        update.prepare(QStringLiteral("UPDATE livres SET image=? WHERE id=1"));
        update.addBindValue(bytes);
        ASSERT_TRUE(update.exec());
    }
    click_text(books_tab().book_list, QStringLiteral("Les Misérables"));
    // The square of 600 by 600 becomes 100 by 135: the picture fills the view and its proportions
    // are not kept.
    EXPECT_EQ(books_tab().cover->pixmap().size(), QSize(100, 135));
    // JPEG loses some precision, so a red of 250 or more is accepted instead of exactly 255.
    EXPECT_GE(books_tab().cover->pixmap().toImage().pixelColor(50, 60).red(), 250);
}

} // namespace
