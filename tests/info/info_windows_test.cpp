/*
 * Checks the windows that tell about the program, by clicking through them as a user would and
 * reading their widgets. The way in goes from the main window to the about window and on to the
 * history window, and a window is hidden while the next one is open. Closing goes back one step at
 * a time. The history window also has a donation page written to disk, which must exist while that
 * window is open and be gone once it closes.
 */
#include "ui/main_frame.h"
#include "info/donation_settings.h"
#include "info/info_windows.h"
#include "platform/program_folder.h"
#include "tests/support/app_fixture.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

namespace {

class InfoWindowsTest : public AppTest {
protected:
    // A failed assertion in SetUp keeps the test body from running, so the tests can rely on a
    // running program with a new base.
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_EQ(start_on(new_base(QStringLiteral("livre.mir"))), StartOutcome::running);
    }
};

TEST_F(InfoWindowsTest, the_about_window)
{
    QTest::mouseClick(main_window().about_button, Qt::LeftButton);
    // The widgets are reached through this reference while the window is open; after the close
    // below, the window pointer is expected to be null, so nothing may be used through it then.
    const AboutWindow& a = about_window();
    ASSERT_NE(a.window, nullptr);
    EXPECT_FALSE(main_window().window->isVisible());
    EXPECT_TRUE(a.window->isVisible());
    EXPECT_EQ(a.window->size(), QSize(500, 600));
    EXPECT_TRUE(a.window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(a.window->palette().color(QPalette::Window), QColor(254, 255, 255));
    EXPECT_EQ(a.title->text(), QStringLiteral("Folian Tome version:"));
    EXPECT_EQ(a.version->text(), QStringLiteral("1.05-B"));
    EXPECT_EQ(a.close->text(), QStringLiteral("Fermer"));
    EXPECT_EQ(a.versions->text(), QStringLiteral("Détail des versions"));
    EXPECT_TRUE(a.credits[0]->text().startsWith(QStringLiteral("Prg ppal:")));
    EXPECT_TRUE(a.credits[1]->text().startsWith(QStringLiteral("Design:")));
    EXPECT_TRUE(a.credits[2]->text().startsWith(QStringLiteral("Prg secondaire:")));
    // The lines over the logo sit on the window's colour: the corner past their text shows it.
    for (QLabel* line : {a.credits[0], a.credits[1], a.credits[2], a.maker_line}) {
        const QImage shown = a.window->grab(line->geometry()).toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() - 2, 1), QColor(254, 255, 255)) << line->text().toStdString();
    }
    // The two pictures must not overlap: the first ends at 40 + 375 = 415 and the second begins at
    // 445.
    EXPECT_EQ(a.logo->geometry(), QRect(0, 40, 500, 375));
    EXPECT_EQ(a.maker_logo->geometry(), QRect(0, 445, 500, 125));
    QTest::mouseClick(a.close, Qt::LeftButton);
    EXPECT_TRUE(main_window().window->isVisible());
    EXPECT_EQ(about_window().window, nullptr);
}

TEST_F(InfoWindowsTest, the_history_window_and_its_donation_page)
{
    // The second round shows that the windows and the page can be made again after they were
    // closed and removed.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(main_window().about_button, Qt::LeftButton);
        QTest::mouseClick(about_window().versions, Qt::LeftButton);
        const HistoryWindow& h = history_window();
        ASSERT_NE(h.window, nullptr);
        EXPECT_FALSE(about_window().window->isVisible());
        EXPECT_EQ(h.window->size(), QSize(840, 700));
        EXPECT_EQ(h.title->text(), QStringLiteral("HISTORIQUE DES MISE A JOUR"));
        EXPECT_EQ(h.close->text(), QStringLiteral("Femer"));
        EXPECT_TRUE(h.history->toPlainText().startsWith(QStringLiteral("Version 1.00-A du 21 juillet 2013:\n")));
        EXPECT_TRUE(h.history->toPlainText().contains(QStringLiteral("\n----\n")));
        // Read while the history window is open, because closing it deletes the file.
        QFile page(donation_page_path());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        EXPECT_FALSE(html.contains('\n'));
        // Six openings against five closings followed directly by a break: the two counts differ
        // on purpose, so a change to the page's markup must keep or update both.
        EXPECT_EQ(html.count("<Center>"), 6);
        EXPECT_EQ(html.count("</Center></BR>"), 5);
        EXPECT_TRUE(html.contains("<Center>CE LOGICIEL VOUS PLAIT?</Center></BR><Center>SOUTENEZ SON DEVELOPPEMENT EN FAISANT "
                                  "UN DON!</Center></BR><Center>MERCI</Center></BR></BR><Center><form "));
        EXPECT_TRUE(html.contains("method=\"post\" target=\"_top\""));
        EXPECT_TRUE(html.contains("name=\"cmd\" value=\"_s-xclick\""));
        // The identifier comes from the settings, so a change there needs no change here.
        EXPECT_TRUE(html.contains("name=\"hosted_button_id\" value=\"" + donation_settings::button_identifier.toUtf8() + "\""));
        EXPECT_TRUE(html.contains("name=\"submit\""));
        EXPECT_TRUE(html.contains("width=\"1\" height=\"1\""));
        EXPECT_TRUE(html.contains("example.invalid"));
        EXPECT_EQ(qobject_cast<QWebEngineView*>(h.donation_view)->url(), QUrl::fromLocalFile(donation_page_path()));
        QTest::mouseClick(h.close, Qt::LeftButton);
        // The page goes away with the history window, while the about window is still open.
        EXPECT_FALSE(QFile::exists(donation_page_path()));
        EXPECT_TRUE(about_window().window->isVisible());
        EXPECT_FALSE(main_window().window->isVisible());
        QTest::mouseClick(about_window().close, Qt::LeftButton);
    }
    EXPECT_FALSE(QFile::exists(donation_page_path()));
}

} // namespace
