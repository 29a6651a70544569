/*
 * Checks how the controls follow the size of the main window: each is placed from its geometry at
 * 810 by 675, scaled by the width and height factors and rounded by nearest. The fixture sets the
 * screen size, starts on a new base and handles the waiting events, and this must come before a
 * test measures anything. The tests then resize the main window and compare it, its controls and
 * those of the entry and print windows with the expected rectangles.
 */
#include "app/layout.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/books_tab.h"
#include "documents/print_window.h"
#include "entry/entry_window.h"
#include "loans/loans_tab.h"
#include "platform/screen.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>

namespace {

class LayoutTest : public AppTest {
protected:
    // The screen size is set before the start because it decides the first window size. A failed
    // ASSERT here leaves this method but not the test that called it.
    void start(QSize screen = {1024, 768})
    {
        set_screen_size_for_tests(screen);
        ASSERT_EQ(start_on(new_base(QStringLiteral("livre.mir"))), StartOutcome::running);
        settle();
    }
    // Lets every resize event, the follow-up ones included, be handled.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    static void resize_main(int w, int h)
    {
        main_window().window->resize(w, h);
        // The window may correct the size it was asked for, so callers can measure only after the
        // events that follow have been handled.
        settle();
    }
};

TEST(Nearest, halves_go_to_the_even_integer)
{
    EXPECT_EQ(nearest(37.5), 38);
    EXPECT_EQ(nearest(22.5), 22);
    EXPECT_EQ(nearest(0.5), 0);
    EXPECT_EQ(nearest(1.5), 2);
    EXPECT_EQ(nearest(2.4999), 2);
    // x and width take the first factor, y and height the second, here both about 1.3407: 10 gives
    // 13.4, 625 gives 837.96, 110 gives 147.5 and 45 gives 60.3, each rounded on its own.
    EXPECT_EQ(scaled_geometry(QRect(10, 625, 110, 45), 1086 / 810.0, 905 / 675.0), QRect(13, 838, 147, 60));
}

TEST_F(LayoutTest, a_large_screen_starts_at_1086_by_905)
{
    start({1920, 1080});
    const MainWindow& m = main_window();
    EXPECT_EQ(m.window->size(), QSize(1086, 905));
    EXPECT_EQ(m.new_button->geometry(), QRect(13, 838, 147, 60));
    EXPECT_EQ(m.tab_panel->geometry(), QRect(7, 161, 1066, 670));
    EXPECT_TRUE(m.small_logo->isVisibleTo(m.window));
    EXPECT_FALSE(m.large_logo->isVisibleTo(m.window));
    // Inside a tab page, relative to it.
    EXPECT_EQ(books_tab().book_list.view->geometry(), scaled_geometry(QRect(25, 120, 175, 310), 1086 / 810.0, 905 / 675.0));
    // The entry and print windows are scaled alike while hidden.
    EXPECT_EQ(entry_window().cancel_button->geometry(), scaled_geometry(QRect(640, 635, 150, 30), 1086 / 810.0, 905 / 675.0));
    EXPECT_EQ(print_window().leave->geometry(), scaled_geometry(QRect(620, 640, 170, 30), 1086 / 810.0, 905 / 675.0));
}

TEST_F(LayoutTest, sizes_of_the_main_window)
{
    start();
    const MainWindow& m = main_window();
    resize_main(1000, 700);
    // The width may be at most 1.2 times the height, the proportion of 810 to 675: a height of 700
    // allows 840, not the 1000 asked for.
    EXPECT_EQ(m.window->size(), QSize(840, 700));
    EXPECT_EQ(m.new_button->geometry(), scaled_geometry(QRect(10, 625, 110, 45), 840 / 810.0, 700 / 675.0));

    resize_main(700, 600);
    // 810 by 675 is the smallest size, where both factors are 1 and the base geometry returns
    // exactly.
    EXPECT_EQ(m.window->size(), QSize(810, 675));
    EXPECT_EQ(m.new_button->geometry(), QRect(10, 625, 110, 45));
    EXPECT_EQ(m.tab_panel->geometry(), QRect(5, 120, 795, 500));

    resize_main(810, 900);
    // Extra height is kept, so the factors can differ: y becomes 625 * 900 / 675, about 833, and
    // the height 60, while x and width don't change.
    EXPECT_EQ(m.window->size(), QSize(810, 900));
    EXPECT_EQ(m.new_button->geometry(), QRect(10, nearest(625 * 900 / 675.0), 110, 60));

    // The "Pret" option frame and its contents keep their base geometry.
    EXPECT_EQ(loans_tab().option_frame->geometry(), QRect(15, 9, 210, 450));
    EXPECT_EQ(loans_tab().start_calendar->geometry(), QRect(10, 110, 190, 160));
}

TEST_F(LayoutTest, large_windows_show_the_large_logos_in_all_three_windows)
{
    start();
    resize_main(1200, 1000);
    EXPECT_EQ(main_window().window->size(), QSize(1200, 1000));
    for (const auto& [large, small] : {std::pair{main_window().large_logo, main_window().small_logo},
                                       std::pair{entry_window().large_logo, entry_window().small_logo},
                                       std::pair{print_window().large_logo, print_window().small_logo}}) {
        // A fixed rectangle: scaling the logo's base size of 370 by 120 would give 548 by 178.
        EXPECT_EQ(large->geometry(), QRect(0, 0, 400, 180));
        EXPECT_TRUE(large->isVisibleTo(large->window()));
        EXPECT_FALSE(small->isVisibleTo(small->window()));
    }
    // Default pictures follow the card views, and the entry pictures take their size.
    EXPECT_EQ(pictures().default_cover.size(), books_tab().cover->size());
    // The entry cover copies its size from the card view, while its place is scaled from its own
    // base position, 690 by 20, to 1022 by 30.
    EXPECT_EQ(entry_window().cover->size(), books_tab().cover->size());
    EXPECT_EQ(entry_window().cover->pos(), QPoint(nearest(690 * 1200 / 810.0), nearest(20 * 1000 / 675.0)));
}

TEST_F(LayoutTest, resizing_back_and_forth_ends_on_the_base_geometry)
{
    start();
    QList<QRect> before;
    const QList<QWidget*> controls = main_window().window->findChildren<QWidget*>();
    for (QWidget* control : controls)
        before << control->geometry();
    for (int i = 0; i < 20; ++i) {
        // The sizes asked for grow from 811 by 676 to 1514 by 1227, with a return to the base size
        // after each. Scaling from the current geometry instead of the recorded one would let the
        // rounding add up over the 20 rounds.
        resize_main(811 + 37 * i, 676 + 29 * i);
        resize_main(810, 675);
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
        if (controls[i] != main_window().large_logo) { // hidden at this size, placed when shown
            EXPECT_EQ(controls[i]->geometry(), before[i]) << controls[i]->metaObject()->className();
        }
    }
    EXPECT_GT(recorded_control_count(), 200);
}

} // namespace
