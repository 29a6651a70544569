/*
 * Holds the one MainWindow record and small helpers that create, place and link widgets. Its
 * pointers start null and main_window() gives it out by reference, so whoever builds the window
 * fills the same object that the functions here read. The two label refreshers do nothing while
 * their label is null; show_in_place_of_main_window needs frame.window to be set.
 */
#include "ui/main_frame.h"

#include "platform/screen.h"

#include "catalogue/base.h"
#include "ui/pictures.h"

#include <QLabel>
#include <QPushButton>

namespace {
MainWindow frame;
} // namespace

MainWindow& main_window() { return frame; }

QLabel* make_text(QWidget* parent, int x, int y, int w, int h, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    return label;
}

QLabel* make_picture(QWidget* parent, int x, int y, int w, int h, const QPixmap& picture)
{
    QLabel* view = make_text(parent, x, y, w, h);
    show_picture_fitted(view, picture);
    return view;
}

QPushButton* make_image_button(QWidget* parent, int x, int y, int w, int h, const QPixmap& picture)
{
    auto* button = new QPushButton(parent);
    button->setGeometry(x, y, w, h);
    button->setIcon(QIcon(picture));
    // Without an explicit size the button would draw the picture at the style's default icon size.
    button->setIconSize(picture.size());
    return button;
}

void chain_tab_order(std::initializer_list<QWidget*> controls)
{
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

QPushButton* make_button(QWidget* parent, const QString& text, int x, int y, int w, int h)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(x, y, w, h);
    return button;
}

void keep_inside_screen(QWidget* window)
{
    const QRect area = available_screen_area();
    if (!window || area.isEmpty())
        return;
    const QRect frame = window->frameGeometry();
    // QRect's right and bottom are the last pixel inside, hence the + 1: in an area from 0 to
    // 1919, a frame 800 wide at 1500 is brought back to 1920 - 800 = 1120. The outer max wins when
    // the window is larger than the area, so its top left corner stays in view.
    const QPoint inside(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())),
                        std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    if (inside != frame.topLeft())
        window->move(window->pos() + (inside - frame.topLeft()));
}

void show_in_place_of_main_window(QWidget* window)
{
    QWidget* main = frame.window;
    // geometry() leaves out the window's frame, as setFixedSize does; pos() includes it, as move
    // does.
    const QRect place = main->geometry();
    main->hide();
    window->setFixedSize(place.size());
    window->move(main->pos());
    window->show();
}

void show_current_base_label()
{
    if (frame.current_base_label)
        frame.current_base_label->setText(QStringLiteral("Base actuelle: ") + current_base().name);
}

void show_version_label()
{
    if (frame.version_label)
        frame.version_label->setText(version_label_text());
}
