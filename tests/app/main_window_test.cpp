/*
 * Checks the main window as it stands just after a start on a new, empty base: the place and
 * stacking of its controls, its tabs, the state of the bottom buttons, the header colours and the
 * default pictures. Tests of the window first call start_on, which must succeed before main_window
 * is looked at. Two tests need no start: one reads the embedded pictures straight from the Qt
 * resources, the other loads the font table itself.
 */
#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "tests/support/app_fixture.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

using MainWindowTest = AppTest;

TEST_F(MainWindowTest, frame_controls_in_their_order_and_places)
{
    ASSERT_EQ(start_on(new_base(QStringLiteral("livre.mir"))), StartOutcome::running);
    const MainWindow& w = main_window();
    EXPECT_EQ(w.window->size(), QSize(810, 675));

    // The order of the rows matters as much as the rectangles: it's the expected order of
    // creation, so the tab panel comes first and lies lowest. The sizes are those of the base
    // window, 810 by 675, before any scaling.
    const std::pair<QWidget*, QRect> expected[] = {
        {w.tab_panel, {5, 120, 795, 500}},
        {w.books_count, {460, 50, 170, 20}},
        {w.authors_count, {640, 50, 150, 20}},
        {w.publishers_count, {650, 80, 140, 20}},
        {w.categories_count, {460, 80, 170, 20}},
        {w.current_base_label, {0, 0, 810, 20}},
        {w.large_logo, {0, 0, 370, 120}},
        {w.new_button, {10, 625, 110, 45}},
        {w.modify_button, {130, 625, 110, 45}},
        {w.delete_button, {370, 625, 110, 45}},
        {w.print_button, {490, 625, 110, 45}},
        {w.about_button, {655, 625, 140, 45}},
        {w.version_label, {0, 20, 810, 20}},
        {w.counts_frame, {450, 40, 350, 70}},
        {w.small_logo, {0, 0, 200, 120}},
        {w.lend_button, {250, 625, 110, 45}},
    };
    // Created in this order, so later ones are drawn above earlier ones.
    const QObjectList children = w.window->children();
    // Starting at -1 lets the first control stand at index 0. A control that isn't a direct child
    // of the window gets -1 from indexOf and fails the comparison too.
    int previous = -1;
    for (const auto& [control, rect] : expected) {
        EXPECT_EQ(control->geometry(), rect) << control->metaObject()->className();
        const int position = static_cast<int>(children.indexOf(control));
        EXPECT_GT(position, previous);
        previous = position;
    }
    EXPECT_TRUE(w.counts_frame->title().isEmpty());
    // Both logos start at the top left corner and would overlap, so just one is shown at a time.
    // At this size it's the small one.
    EXPECT_FALSE(w.large_logo->isVisibleTo(w.window));
    EXPECT_TRUE(w.small_logo->isVisibleTo(w.window));
}

TEST_F(MainWindowTest, seven_tabs_with_books_selected_and_the_bottom_bar_rule_at_start)
{
    ASSERT_EQ(start_on(new_base(QStringLiteral("livre.mir"))), StartOutcome::running);
    const MainWindow& w = main_window();
    const QStringList names = {QStringLiteral("Livres"), QStringLiteral("Auteurs"), QStringLiteral("Editeurs"),
                               QStringLiteral("Catégorie"), QStringLiteral("Pret"), QStringLiteral("Options"), QStringLiteral("Outils")};
    // ASSERT stops the test here on a wrong count, so the loop doesn't ask for tabs that aren't
    // there.
    ASSERT_EQ(w.tab_panel->count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(w.tab_panel->tabText(i), names[i]);
    EXPECT_EQ(w.tab_panel->currentIndex(), 0);
    EXPECT_TRUE(w.new_button->isEnabled());
    // Modify, delete and lend act on a selected book, and the new base has none to select. New,
    // print and about don't depend on a selection.
    EXPECT_FALSE(w.modify_button->isEnabled());
    EXPECT_FALSE(w.delete_button->isEnabled());
    EXPECT_FALSE(w.lend_button->isEnabled());
    EXPECT_TRUE(w.print_button->isEnabled());
    EXPECT_TRUE(w.about_button->isEnabled());
}

TEST_F(MainWindowTest, header_colours_and_fonts)
{
    ASSERT_EQ(start_on(new_base(QStringLiteral("livre.mir"))), StartOutcome::running);
    const MainWindow& w = main_window();
    // WindowText is the palette role a QLabel draws its text with, so this is the colour seen on
    // screen.
    EXPECT_EQ(w.books_count->palette().color(QPalette::WindowText), QColor(16, 62, 251));
    EXPECT_EQ(w.authors_count->palette().color(QPalette::WindowText), QColor(146, 19, 9));
    EXPECT_EQ(w.publishers_count->palette().color(QPalette::WindowText), QColor(147, 66, 251));
    EXPECT_EQ(w.categories_count->palette().color(QPalette::WindowText), QColor(0, 144, 145));
    EXPECT_EQ(w.version_label->font(), table_font(10));
    // alignment() also holds the vertical flag, so the horizontal one is tested by itself instead
    // of comparing the whole value.
    EXPECT_TRUE(w.version_label->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(w.current_base_label->alignment() & Qt::AlignHCenter);
}

TEST_F(MainWindowTest, embedded_pictures_have_their_formats_and_sizes)
{
    struct Case {
        const char* file;
        // The format is the one found in the data, not the one the file name suggests, which is
        // why the .jpg files are expected as "jpeg".
        const char* format;
        QSize size;
    };
    const Case cases[] = {
        {"large_logo.png", "png", {400, 300}},       {"small_logo.png", "png", {199, 149}},
        {"default_cover.png", "png", {128, 128}},    {"default_portrait.png", "png", {128, 128}},
        {"publisher_emblem.png", "png", {128, 128}}, {"category_emblem.png", "png", {128, 128}},
        {"new_icon.png", "png", {48, 48}},           {"modify_icon.png", "png", {48, 48}},
        {"delete_icon.png", "png", {48, 48}},        {"print_icon.png", "png", {48, 48}},
        {"about_icon.png", "png", {48, 48}},         {"lend_image.png", "png", {48, 48}},
        {"return_image.png", "png", {48, 48}},       {"small_icon.png", "png", {32, 32}},
        {"small_delete_icon.png", "png", {24, 24}},  {"small_confirm_icon.png", "png", {24, 24}},
        {"about_top.jpg", "jpeg", {500, 375}},       {"about_bottom.jpg", "jpeg", {500, 125}},
        {"history.jpg", "jpeg", {200, 150}},
    };
    for (const Case& c : cases) {
        // The reader takes format and size from the head of the file without decoding the picture.
        // For a file missing from the resources the format is empty and the size invalid, so both
        // checks fail and print its name.
        QImageReader reader(QStringLiteral(":/pictures/") + QString::fromLatin1(c.file));
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.file;
        EXPECT_EQ(reader.size(), c.size) << c.file;
    }
}

TEST_F(MainWindowTest, default_pictures_are_scaled_for_the_card_views_at_start)
{
    ASSERT_EQ(start_on(new_base(QStringLiteral("livre.mir"))), StartOutcome::running);
    // The embedded default pictures are 128 by 128. They are stretched to the 100 by 135 of the
    // card views without keeping their proportions, whereas the icon below keeps its 48 by 48.
    EXPECT_EQ(pictures().default_cover.size(), QSize(100, 135));
    EXPECT_EQ(pictures().default_portrait.size(), QSize(100, 135));
    EXPECT_EQ(pictures().new_icon.size(), QSize(48, 48));
}

TEST_F(MainWindowTest, font_table_with_linux_substitutes)
{
    // No application start here: the table is filled by this call, which has to come before
    // table_font is used.
    load_font_table();
    struct Case {
        int number;
        // The family that is really drawn, which may differ from the one the font asks for. The
        // DejaVu and Liberation fonts must therefore be installed where the test runs.
        const char* shown_family;
        int pixels;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        {0, "DejaVu Sans", 13, true, false},      {1, "DejaVu Serif", 14, false, true},
        {2, "DejaVu Sans", 24, true, false},      {3, "Liberation Serif", 12, false, true},
        {4, "Liberation Serif", 13, false, false}, {5, "Liberation Serif", 13, false, true},
        {6, "DejaVu Sans", 12, false, false},     {7, "Liberation Serif", 12, false, false},
        {8, "Liberation Serif", 14, true, false}, {9, "Liberation Serif", 18, false, true},
        {10, "Liberation Serif", 10, false, true}, {11, "DejaVu Sans", 14, true, false},
    };
    for (const Case& c : cases) {
        const QFont& font = table_font(c.number);
        // QFontInfo reports the font the system matched, while QFont::family would merely repeat
        // the name requested. That makes the substitution itself visible to the test.
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.shown_family)) << c.number;
        // pixelSize is -1 for a font whose size was set in points, so this also requires the table
        // to set its sizes in pixels, which don't change with the screen's resolution.
        EXPECT_EQ(font.pixelSize(), c.pixels) << c.number;
        EXPECT_EQ(font.bold(), c.bold) << c.number;
        EXPECT_EQ(font.italic(), c.italic) << c.number;
    }
}

} // namespace
