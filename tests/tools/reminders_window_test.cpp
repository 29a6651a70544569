// The "Prêts en retard" group chasing its loans, driven as a user would: a message to a
// borrower through the mail program, the messages as files, the calendar, the line said at start.
#include "catalogue/reminders.h"
#include "platform/links.h"
#include "platform/user_settings.h"
#include "tests/support/app_fixture.h"
#include "tools/overdue_group.h"
#include "tools/tools_tab.h"
#include "ui/main_frame.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QUrlQuery>

namespace {

// Noon UTC keeps the calendar date the same when the time is shown in a local zone less than
// twelve hours away, so the dates expected below do not shift by one.
qint64 day(int d, int m, int y) { return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(); }

class RemindersWindow : public SampleAppTest {
protected:
    // Filled by the opener set in SetUp, which answers true as if a mail program had opened; no
    // real one starts.
    QList<QUrl> links; // what the mail program was asked to open
    void SetUp() override
    {
        // Settings left by an earlier run could hold an address or a reminder already sent, so
        // both groups go before the base SetUp runs, and again after the test.
        user_settings().remove(QStringLiteral("prets"));
        user_settings().remove(QStringLiteral("relances"));
        SampleAppTest::SetUp();
        set_link_opener([this](const QUrl& link) {
            links << link;
            return true;
        });
        // The clock says 21/07/2013: Philippe has two books late, Amélie one, Marie none yet.
        exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA) VALUES (1, 'Philippe', %1), "
                                          "(4, 'Philippe', %2), (5, 'Amélie', %3), (2, 'Marie', %4)")
                               .arg(day(1, 6, 2013))
                               .arg(day(10, 6, 2013))
                               .arg(day(1, 5, 2013))
                               .arg(day(15, 7, 2013)));
        // The loans go into the base first and the group is shown afterwards, so that it can list
        // them. Philippe's second loan of 10/06 is expected 11 days late on 21/07, which makes 30
        // days allowed: his first is then 20 days late, Amélie's 51, and Marie's of 15/07 still
        // has time to run.
        main_window().tab_panel->setCurrentIndex(tools_tab_index);
        show_tools_group(QStringLiteral("Prêts en retard"));
    }
    void TearDown() override
    {
        // The opener captures this fixture, so it is taken away before the fixture is destroyed.
        set_link_opener({});
        SampleAppTest::TearDown();
        user_settings().remove(QStringLiteral("prets"));
        user_settings().remove(QStringLiteral("relances"));
    }
    // Finds a loan by what columns 0 and 1 show, so the tests do not depend on the sort order. It
    // gives -1 when nothing matches; the model then returns empty data and the expectation fails
    // rather than reading another loan.
    int row_of(const QString& borrower, const QString& title)
    {
        const OverdueGroup& g = overdue_group();
        for (int row = 0; row < g.model->rowCount(); ++row)
            if (g.model->index(row, 0).data() == borrower && g.model->index(row, 1).data() == title)
                return row;
        return -1;
    }
};

TEST_F(RemindersWindow, a_message_opens_in_the_mail_program_with_only_the_loans_still_open)
{
    OverdueGroup& g = overdue_group();
    EXPECT_EQ(g.write->text(), QStringLiteral("Écrire à tous"));
    g.loans->selectRow(row_of(QStringLiteral("Philippe"), QStringLiteral("Les Misérables")));
    // The button's label follows the selection: everyone while no row is selected, then the
    // borrower of the selected row.
    EXPECT_EQ(g.write->text(), QStringLiteral("Écrire à Philippe"));
    // Les Misérables comes back meanwhile: the group still shows it, the message does not.
    exec_on_file(base, QStringLiteral("UPDATE pret SET pretdateB = %1 WHERE pretidlivre = 1").arg(day(20, 7, 2013)));
    // Answers are queued before the click, because the question opens and is answered while the
    // click is being handled.
    dialogs.answer_text(QStringLiteral("philippe@exemple.fr"));
    QTest::mouseClick(g.write, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().at(0).text, QStringLiteral("Adresse électronique de Philippe :"));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].path(), QStringLiteral("philippe@exemple.fr"));
    // In a mailto link the address is the path and the text is a query item. Accents and spaces
    // are percent-encoded there, hence the full decoding before comparing.
    const QString body = QUrlQuery(links[0]).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(QStringLiteral("- « L'Assommoir » d'Émile Zola, prêté le 10/06/2013 (11 jours de retard)")));
    EXPECT_FALSE(body.contains(QStringLiteral("Misérables")));
    EXPECT_EQ(g.model->index(row_of(QStringLiteral("Philippe"), QStringLiteral("L'Assommoir")), 4).data().toString(),
              QStringLiteral("Relancé le 21/07"));

    // Again the same day: asked first, and No sends nothing; the address is not asked again.
    g.loans->selectRow(row_of(QStringLiteral("Philippe"), QStringLiteral("L'Assommoir")));
    // The row is printed on failure: -1 means the loan has left the list, any other number means
    // the label is wrong.
    EXPECT_EQ(g.write->text(), QStringLiteral("Écrire à Philippe")) << row_of(QStringLiteral("Philippe"), QStringLiteral("L'Assommoir"));
    dialogs.answer_no();
    QTest::mouseClick(g.write, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown().last().text, QStringLiteral("Philippe a déjà été relancé le 21/07 pour ces livres. Relancer quand même ?"));
    EXPECT_EQ(links.size(), 1);
    dialogs.answer_yes();
    QTest::mouseClick(g.write, Qt::LeftButton);
    // No address was queued for this second message, so the link can only open if the first answer
    // was remembered.
    EXPECT_EQ(links.size(), 2);
    EXPECT_TRUE(dialogs.all_answers_used());
}

TEST_F(RemindersWindow, the_messages_as_files_and_the_calendar_for_a_user_without_a_mail_program)
{
    OverdueGroup& g = overdue_group();
    const QString folder = path(QStringLiteral("messages"));
    ASSERT_TRUE(QDir().mkpath(folder));
    dialogs.answer_folder(folder + u'/');
    QTest::mouseClick(g.save_messages, Qt::LeftButton);
    // Three late loans make two files, one for each borrower, and Marie has none. The chosen
    // folder ended with a slash, and the message must still show just one.
    dialogs.expect_informs({QStringLiteral("2 messages enregistrés dans %1/ : Relance Amélie 2013-07-21.eml, Relance Philippe "
                                           "2013-07-21.eml").arg(folder)});
    QFile philippe(QDir(folder).filePath(QStringLiteral("Relance Philippe 2013-07-21.eml")));
    ASSERT_TRUE(philippe.open(QIODevice::ReadOnly));
    // Mail headers are ASCII, so a subject with accents is written as a Base64 encoded word.
    EXPECT_TRUE(philippe.readAll().contains("Subject: =?UTF-8?B?"));
    // Saving the messages counts as a reminder, just as opening the mail program does.
    EXPECT_EQ(g.model->index(0, 4).data().toString(), QStringLiteral("Relancé le 21/07"));

    dialogs.answer_save_file(path(QStringLiteral("Prêts.ics")));
    QTest::mouseClick(g.calendar, Qt::LeftButton);
    dialogs.expect_informs({QStringLiteral("4 prêts dans Prêts.ics. Importé de nouveau dans votre agenda, il met à jour les mêmes "
                                           "rendez-vous.")});
    QFile ics(path(QStringLiteral("Prêts.ics")));
    ASSERT_TRUE(ics.open(QIODevice::ReadOnly));
    // The calendar takes all four open loans, Marie's included, although hers is not late yet.
    EXPECT_EQ(ics.readAll().count("BEGIN:VEVENT"), 4);
}

TEST_F(RemindersWindow, loans_late_are_said_once_a_day_at_start_and_a_click_shows_them)
{
    QPushButton* line = tools_tab().late_loans;
    say_late_loans_once_a_day();
    ASSERT_TRUE(line->isVisibleTo(main_window().window));
    // Loans are counted here, not borrowers: two for Philippe and one for Amélie.
    EXPECT_EQ(line->text(), QStringLiteral("3 prêts en retard"));
    // Another group is shown first, so that finding the late loans on screen proves the click did
    // it.
    show_tools_group(QStringLiteral("Échanges"));
    QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_EQ(tools_tab().sections->currentItem()->text(), QStringLiteral("Prêts en retard"));
    EXPECT_FALSE(line->isVisibleTo(main_window().window));
    // A second start the same day says nothing more.
    say_late_loans_once_a_day();
    // The click had already hidden the line, so it would reappear here if the day's announcement
    // were not remembered.
    EXPECT_FALSE(line->isVisibleTo(main_window().window));
    EXPECT_TRUE(dialogs.shown().isEmpty()); // nothing modal
}

} // namespace
