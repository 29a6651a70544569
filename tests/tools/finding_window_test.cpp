// The search, statistics, overdue-loan and duplicate groups of the tools tab, and the ISBN
// check digit in the entry window, driven as a user would.
#include "catalogue/base.h"
#include "browse/books_tab.h"
#include "entry/entry_window.h"
#include "platform/clock.h"
#include "platform/print_service.h"
#include "tests/support/base_files.h"
#include "tests/support/app_fixture.h"
#include "tools/charts.h"
#include "tools/duplicates_group.h"
#include "tools/overdue_group.h"
#include "tools/search_group.h"
#include "tools/statistics_group.h"
#include "tools/tools_tab.h"
#include "ui/fonts_and_colours.h"
#include "ui/background_read.h"
#include "ui/main_frame.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include "platform/user_settings.h"
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QTreeWidget>

namespace {

// The statistics and the duplicates are read on a worker thread: their results, before a look.
void show_and_wait(const QString& group)
{
    // Showing the group starts the reading, so the wait has to come second; without it a test
    // could look at the results of the time before.
    show_tools_group(group);
    wait_for_background_jobs();
}

// Loan dates are stored in seconds. Noon UTC keeps the same calendar day in any time zone less
// than twelve hours away: day(1, 6, 2013) is 1370088000, still 1 June in Paris or New York.
qint64 day(int d, int m, int y) { return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(); }

// Opens the tools tab on the sample base. The loan settings are removed before the program starts,
// so that a length saved by an earlier test cannot replace the usual 30 days, and again afterwards
// for the tests that follow.
class FindingWindow : public SampleAppTest {
protected:
    void SetUp() override
    {
        user_settings().remove(QStringLiteral("prets"));
        SampleAppTest::SetUp();
        main_window().tab_panel->setCurrentIndex(tools_tab_index);
    }
    void TearDown() override
    {
        SampleAppTest::TearDown();
        user_settings().remove(QStringLiteral("prets"));
    }
};

TEST_F(FindingWindow, results_follow_each_keystroke_and_return_opens_the_card)
{
    show_tools_group(QStringLiteral("Recherche"));
    SearchGroup& s = search_group();
    // "dum" is found in the author Dumas, which gives books 2 and 3. Every word must match the
    // same book, so adding "zola" leaves none.
    QTest::keyClicks(s.query, QStringLiteral("dum"));
    EXPECT_EQ(s.count->text(), QStringLiteral("2 livres trouvés"));
    QTest::keyClicks(s.query, QStringLiteral(" zola"));
    EXPECT_EQ(s.count->text(), QStringLiteral("Aucun livre trouvé"));
    // Five backspaces take off the space and the four letters of "zola", which brings the query
    // back to "dum".
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(s.query, Qt::Key_Backspace);
    QTest::keyClicks(s.query, QStringLiteral(" MARGOT"));
    ASSERT_EQ(s.count->text(), QStringLiteral("1 livre trouvé"));
    EXPECT_EQ(s.model->index(0, 0).data().toString(), QStringLiteral("La Reine Margot"));
    EXPECT_EQ(s.model->index(0, 1).data().toString(), QStringLiteral("Dumas Alexandre"));
    // The shelf mark is the subcategory and the rank filled up to four digits: 1011 and 100 give
    // 1011-0100. The rank is not stored that way.
    EXPECT_EQ(s.model->index(0, 2).data().toString(), QStringLiteral("1011-0100"));

    // The title filter of "Livres" hides the book: the card and the selection still agree.
    books_tab().title_filter->setText(QStringLiteral("Les"));
    main_window().tab_panel->setCurrentIndex(tools_tab_index);
    QTest::keyClick(s.query, Qt::Key_Return);
    EXPECT_EQ(main_window().tab_panel->currentIndex(), books_tab_index);
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("La Reine Margot"));
    // "Les" does not occur in « La Reine Margot », so the list could not select book 3 with the
    // filter still hiding it.
    EXPECT_EQ(selected_id(books_tab().book_list), 3);
    EXPECT_TRUE(main_window().delete_button->isEnabled());

    // A book saved meanwhile by another program is read on the worker thread, the results as they
    // were answering meanwhile; they follow on their own once it is read.
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, categorie, souscategorie) VALUES (9, 'Margot la ravaudeuse', 10, 1010)"));
    main_window().tab_panel->setCurrentIndex(tools_tab_index);
    QTest::keyClick(s.query, Qt::Key_Backspace);
    EXPECT_EQ(s.count->text(), QStringLiteral("1 livre trouvé")); // "dum MARGO" still wants Dumas
    // The new book has no author, so it can appear only once "dum" is gone from the query. The
    // wait is needed because the count changes when the worker has finished, not at the keystroke.
    s.query->setText(QStringLiteral("margot"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.count->text() == QStringLiteral("2 livres trouvés"); }, 5000)) << s.count->text().toStdString();
}

// Another program holding the base: the results shown stay, rather than "Aucun livre trouvé".
TEST_F(FindingWindow, a_search_while_another_program_holds_the_base_keeps_the_results)
{
    // The usual wait for a locked base would hold up the test, so it is cut to a tenth of a
    // second.
    set_busy_timeout_ms(100);
    ASSERT_TRUE(open_current_base(base));
    show_tools_group(QStringLiteral("Recherche"));
    SearchGroup& s = search_group();
    QTest::keyClicks(s.query, QStringLiteral("dum"));
    ASSERT_EQ(s.count->text(), QStringLiteral("2 livres trouvés"));
    exec_on_file(base, QStringLiteral("UPDATE livres SET titre = titre || ' '")); // the index must be read again
    {
        // The lock lasts as long as this object, so the block's closing brace is what lets the
        // base go.
        const HeldBase other_program(base, QStringLiteral("BEGIN EXCLUSIVE"));
        // "duma" would match the same two books anyway; it is the message that shows the base
        // could not be read again.
        QTest::keyClicks(s.query, QStringLiteral("a"));
        ASSERT_EQ(dialogs.informs().size(), 1);
        EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("La base est utilisée par un autre programme. Les résultats "
                                                             "affichés n'ont pas été relus. Réessayez dans un instant."));
        EXPECT_EQ(s.count->text(), QStringLiteral("2 livres trouvés"));
        EXPECT_EQ(s.model->rowCount(), 2);
    }
    set_busy_timeout_ms(5000);
    // Back to "dum" with the base free: the keystroke starts a new search, and the added space at
    // the end of each title does not change the result.
    QTest::keyClick(s.query, Qt::Key_Backspace);
    EXPECT_EQ(s.count->text(), QStringLiteral("2 livres trouvés"));
}

TEST_F(FindingWindow, statistics_show_the_counts_and_save_a_picture)
{
    show_and_wait(QStringLiteral("Statistiques"));
    StatisticsGroup& g = statistics_group();
    // Only book 1 of the sample has an ISBN, hence four without; each of the five has a place.
    EXPECT_EQ(g.missing->text(), QStringLiteral("5 livres. Sans couverture : 5    sans ISBN : 4    sans rangement : 0"));
    ASSERT_EQ(g.per_category->counts().size(), 2u);
    EXPECT_EQ(g.per_category->counts()[0].label, QStringLiteral("ROMANS"));
    EXPECT_EQ(g.per_category->counts()[0].count, 4);
    // The chart has a bar for each of 24 months even when there are no loans, as here.
    EXPECT_EQ(g.loans_per_month->counts().size(), 24u);
    dialogs.answer_save_file(path(QStringLiteral("stats.png")));
    QTest::mouseClick(g.save_png, Qt::LeftButton);
    EXPECT_EQ(dialogs.informs().last().text,
              QStringLiteral("Les statistiques ont été enregistrées dans %1.").arg(path(QStringLiteral("stats.png"))));
    // The whole sheet, at twice its size, under a title line.
    QImage picture(path(QStringLiteral("stats.png")));
    // The picture is exactly twice the sheet's width, but taller than twice its height because the
    // title line is added above.
    EXPECT_EQ(picture.width(), g.sheet->width() * 2);
    EXPECT_GT(picture.height(), g.sheet->height() * 2);

    // Twenty categories, the largest first: every line shows, the sheet scrolls instead.
    for (int c = 0; c < 20; ++c) {
        exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (%1, 'C%1')").arg(20 + c));
        // Category 20 + c gets c + 1 books, so C20 has one and C39 twenty. The ranks start at 100
        // + 100c and b stays under 20, so none is used twice.
        for (int b = 0; b <= c; ++b)
            exec_on_file(base, QStringLiteral("INSERT INTO livres (titre, auteur, categorie, souscategorie, classement) "
                                              "VALUES ('L%1-%2', 1, %1, 1010, %3)").arg(20 + c).arg(b).arg(100 + c * 100 + b));
    }
    // The group reads the base when it is shown, so the test leaves it and comes back to see the
    // new categories.
    show_tools_group(QStringLiteral("Recherche"));
    show_and_wait(QStringLiteral("Statistiques"));
    const std::vector<LabelledCount>& counts = g.per_category->counts();
    ASSERT_EQ(counts.size(), 22u);
    EXPECT_EQ(counts.front().label, QStringLiteral("C39"));
    // The two sample categories join the twenty new ones. Equal counts are allowed next to each
    // other: ROMANS and C23 both have four books.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.count > b.count; }));
    // At least 18 pixels for each of the 22 lines, 396 in all, so the chart grows instead of
    // squeezing them.
    EXPECT_GE(g.per_category->height(), 22 * 18);
}

TEST_F(FindingWindow, overdue_loans_use_the_user_s_loan_length_and_print_a_reminder)
{
    // On the tests' date, 21 July 2013, the first loan is 50 days old and the second 11. With 30
    // days allowed only the first is late, by 20 days; with 5 allowed both are, by 45 and 6. The
    // borrower's name holds a tag on purpose, for the sheet below.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA) VALUES (1, 'Paul <b>', %1), (2, 'Marie', %2)")
                           .arg(day(1, 6, 2013))
                           .arg(day(10, 7, 2013)));
    show_tools_group(QStringLiteral("Prêts en retard"));
    OverdueGroup& g = overdue_group();
    EXPECT_EQ(g.loan_days->value(), 30);
    EXPECT_EQ(g.count->text(), QStringLiteral("1 prêt en retard"));
    const auto cell = [&g](int row, int column) { return g.model->index(row, column).data().toString(); };
    EXPECT_EQ(cell(0, 0), QStringLiteral("Paul <b>"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("01/06/2013"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("20"));
    EXPECT_EQ(g.count->palette().color(QPalette::WindowText), colours::warning);
    g.loan_days->setValue(5);
    EXPECT_EQ(g.count->text(), QStringLiteral("2 prêts en retard"));
    // The new length is saved as soon as it changes, under the group of settings the fixture
    // removes.
    EXPECT_EQ(user_settings().value(QStringLiteral("prets/duree_en_jours")).toInt(), 5);
    EXPECT_TRUE(g.model->index(0, 0).data(Qt::UserRole).toLongLong() == 1);

    // The sheet escapes what people typed: a name is printed as written, "%1" in a title stays.
    // A page for each borrower, then the whole list.
    std::vector<OverdueLoan> loans = g.shown;
    // Added to a copy of the list, so the group's table is not touched. The title holds %1 and %3,
    // which would be replaced if the sheet were filled by passing titles through a chain of arg()
    // calls.
    loans.push_back({9, 3, QStringLiteral("Paul <b>"), QStringLiteral("Cent %1 %3"), day(1, 1, 2013), 150});
    const QString html = reminder_sheet_html(loans, 5);
    EXPECT_TRUE(html.contains(QStringLiteral("<section class=page><h1>Marie</h1>")));
    // The %1 here belongs to the expected text and becomes the date of the tests' clock; the tag
    // in the name must come out as entities.
    EXPECT_TRUE(html.contains(QStringLiteral("<section class=page><h1>Paul &lt;b&gt;</h1><p>Le %1, ces livres vous ont été prêtés il y a "
                                             "plus de 5 jours.").arg(clock_now().date().toString(QStringLiteral("dd/MM/yyyy")))));
    // Pages go by borrower's name and not by the order of the loans, where Paul comes first.
    EXPECT_LT(html.indexOf(QStringLiteral("<h1>Marie</h1>")), html.indexOf(QStringLiteral("<h1>Paul")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><td>Cent %1 %3</td><td>01/01/2013</td><td class=n>150</td></tr>")));
    // In the list of all loans the borrower has a column of his own between title and date, which
    // the pages by borrower do not need.
    EXPECT_TRUE(html.contains(QStringLiteral("<td>Les Misérables</td><td>Paul &lt;b&gt;</td><td>01/06/2013</td>")));

    const QString pdf = path(QStringLiteral("rappel.pdf"));
    set_print_backend([&](QWebEngineView* view, const PrintJob& job) { return print_view_to_pdf(view, pdf, job); });
    QTest::mouseClick(g.print, Qt::LeftButton);
    set_print_backend({});
    ASSERT_TRUE(QFile::exists(pdf));
    QProcess text;
    // pdftotext must be installed: if it cannot start, the wait fails and so does the test. The
    // dash sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished());
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("Prêts en retard")));
    // The entities are for the HTML only; on the printed page the name reads as it was typed.
    EXPECT_TRUE(printed.contains(QStringLiteral("Paul <b>")));

    // Return on a row opens its book.
    g.loans->setCurrentIndex(g.model->index(1, 1));
    QTest::keyClick(g.loans, Qt::Key_Return);
    EXPECT_EQ(main_window().tab_panel->currentIndex(), books_tab_index);
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("Les Trois Mousquetaires"));

    // Nothing late: said in the usual colour.
    show_tools_group(QStringLiteral("Prêts en retard"));
    // 3000 days is more than eight years, so neither loan of 2013 is late any more.
    g.loan_days->setValue(3000);
    EXPECT_EQ(g.count->text(), QStringLiteral("Aucun prêt en retard"));
    EXPECT_NE(g.count->palette().color(QPalette::WindowText), colours::warning);
}

TEST_F(FindingWindow, a_reminder_print_cancelled_while_the_engine_prints_leaves_its_view_to_the_print_service)
{
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA) VALUES (1, 'Paul', %1)").arg(day(1, 6, 2013)));
    show_tools_group(QStringLiteral("Prêts en retard"));
    // The user cancels while the engine is still writing the page: the view must outlive the call.
    const QString pdf = path(QStringLiteral("annulé.pdf"));
    // printToPdf() only starts the work and returns, so "cancelled" is reported while the page is
    // still being written. Freeing the view at that moment would pull it from under the engine.
    set_print_backend([&](QWebEngineView* view, const PrintJob&) {
        view->page()->printToPdf(pdf);
        return PrintOutcome{PrintOutcome::cancelled, {}};
    });
    QTest::mouseClick(overdue_group().print, Qt::LeftButton);
    set_print_backend({});
    EXPECT_EQ(set_aside_view_count(), 1);
    // The engine finishes its print on the view set aside, which is then freed.
    EXPECT_TRUE(QTest::qWaitFor([] { return set_aside_view_count() == 0; }, 30000));
    EXPECT_TRUE(dialogs.informs().isEmpty()); // a cancel is the user's own doing: nothing to say
}

TEST_F(FindingWindow, duplicates_are_grouped_with_a_jump_to_each_card)
{
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, auteur, categorie, souscategorie, classement) VALUES "
                                      "(6, 'L''ASSOMMOIR', 4, 11, 1110, 1001)"));
    // Book 6 has the author of book 4 and the same title in capitals, so the comparison must
    // ignore case to group them. The doubled quote in the SQL stands for a single one.
    show_and_wait(QStringLiteral("Doublons"));
    DuplicatesGroup& g = duplicates_group();
    EXPECT_EQ(g.count->text(), QStringLiteral("1 groupe de doublons probables."));
    ASSERT_EQ(g.groups->topLevelItemCount(), 1);
    QTreeWidgetItem* top = g.groups->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("2 livres : même titre et même auteur"));
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(0)->text(0), QStringLiteral("L'ASSOMMOIR — Zola Émile (1110-1001)"));
    // The signal is emitted by hand in place of a double click or Return on the line; the group's
    // own handler then opens the card.
    emit g.groups->itemActivated(top->child(0), 0);
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("L'ASSOMMOIR"));

    // Back to the group with nothing changed: the groups shown stay, not computed again.
    show_tools_group(QStringLiteral("Recherche"));
    show_and_wait(QStringLiteral("Doublons"));
    // Comparing the pointers shows that the tree was not rebuilt: a new calculation giving the
    // same text would still make new items. Do not use `top` after the base changes below.
    EXPECT_EQ(g.groups->topLevelItem(0), top);
    // Changed by another program: computed again.
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, auteur, categorie, souscategorie, classement) VALUES "
                                      "(7, 'Notre-Dame de Paris', 1, 10, 1010, 9)"));
    show_tools_group(QStringLiteral("Recherche"));
    show_and_wait(QStringLiteral("Doublons"));
    // Book 7 repeats the title and the author of book 5, which makes the second group.
    EXPECT_EQ(g.count->text(), QStringLiteral("2 groupes de doublons probables."));

    // While they are found the group says so and can be stopped; stopped, it says how to start again.
    exec_on_file(base, QStringLiteral("DELETE FROM livres WHERE id = 7"));
    show_tools_group(QStringLiteral("Recherche"));
    // No wait here, unlike the other visits: the label and the button have to be looked at while
    // the calculation is still under way.
    show_tools_group(QStringLiteral("Doublons"));
    EXPECT_EQ(g.computing.label->text(), QStringLiteral("Calcul…"));
    ASSERT_TRUE(g.computing.cancel->isVisibleTo(g.groups->parentWidget()));
    QTest::mouseClick(g.computing.cancel, Qt::LeftButton);
    // The click only asks for the stop; the final text is read once the job has ended.
    wait_for_background_jobs();
    EXPECT_EQ(g.computing.label->text(), QStringLiteral("Calcul annulé : revenez à ce groupe pour le relancer."));
    // The base now has a single group again, so the 2 shows that the stopped calculation did not
    // replace the earlier result.
    EXPECT_EQ(g.count->text(), QStringLiteral("2 groupes de doublons probables.")); // what was shown stays
    // Leaving and coming back starts the calculation again, this time to its end, and the count
    // falls to one.
    show_and_wait(QStringLiteral("Recherche"));
    show_and_wait(QStringLiteral("Doublons"));
    EXPECT_EQ(g.count->text(), QStringLiteral("1 groupe de doublons probables."));
}

TEST_F(FindingWindow, a_wrong_isbn_check_digit_turns_orange_without_blocking)
{
    open_new_entry();
    QLineEdit* isbn = entry_window().isbn;
    // Taken before anything is typed, so the comparison follows whatever palette the tests run
    // with.
    const QColor normal = isbn->palette().color(QPalette::Text);
    struct Case {
        const char* typed;
        bool orange;
        const char* tip;
    };
    // For 978-2-07-036002 the digits weighted 1 and 3 in turn add up to 86, so 4 is needed to
    // reach 90. For 2-07-036002 the weights 10 down to 2 give 128, and 4 more makes 132, a
    // multiple of 11. An X counts as 10. A number too short to have a check digit gets neither
    // colour nor tip.
    const Case cases[] = {
        {"978-2-07-036002-5", true, "Clé de contrôle attendue : 4"},
        {"978-2-07-036002-4", false, ""},
        {"2-07-036002-0", true, "Clé de contrôle attendue : 4"},
        {"080442957X", false, ""},
        {"12345", false, ""},
    };
    for (const Case& c : cases) {
        // The same field serves for each case, so a right number typed after a wrong one also
        // shows that the orange and the tip go away.
        isbn->clear();
        QTest::keyClicks(isbn, QString::fromLatin1(c.typed));
        EXPECT_EQ(isbn->palette().color(QPalette::Text), c.orange ? isbn_warning_colour : normal) << c.typed;
        EXPECT_EQ(isbn->toolTip(), QString::fromUtf8(c.tip)) << c.typed;
    }
    // The entry was only a place to type in: it is given up, so no book is saved.
    cancel_entry();
}

} // namespace
