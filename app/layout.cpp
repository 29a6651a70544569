/*
 * Lays out the main, entry and print windows in proportion to the main window's size, against a
 * base of 810 by 675. record_all_geometries must run first, while the controls stand where they
 * were built; until something is recorded, apply_layout returns at once. apply_layout then settles
 * the main window's size, scales the recorded controls, and only after that fits the default
 * pictures and picks the logos.
 */
#include "app/layout.h"

#include "ui/proportional_layout.h"

#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "documents/print_window.h"
#include "entry/entry_window.h"
#include "loans/loans_tab.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {


// Logos swap by size, the print window's hidden button stays hidden, and the "Pret"
// option frame keeps its place: none of them is scaled.
bool left_alone(const QWidget* control)
{
    // Compares by pointer with the controls held now, so these windows and the loans tab must be
    // built before recording.
    const PrintWindow& p = print_window();
    const EntryWindow& e = entry_window();
    const MainWindow& m = main_window();
    for (const QWidget* excluded : std::initializer_list<const QWidget*>{m.large_logo, m.small_logo, e.large_logo, e.small_logo,
                                                                          p.large_logo, p.small_logo, p.hidden_button,
                                                                          loans_tab().option_frame})
        if (control == excluded)
            return true;
    return false;
}

// Descends through tab pages only: a control inside another container, such as a frame, is not
// visited here.
void record_children(QWidget* parent)
{
    for (QObject* child : parent->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control->isWindow() || left_alone(control))
            continue;
        record_geometry(control);
        // A tab widget keeps its pages in an inner stack, not among its direct children, so each
        // is fetched by index.
        if (auto* tabs = qobject_cast<QTabWidget*>(control))
            for (int page = 0; page < tabs->count(); ++page)
                record_children(tabs->widget(page));
    }
}

void show_logos(bool large)
{
    const std::pair<QLabel*, QLabel*> logos[] = {{main_window().large_logo, main_window().small_logo},
                                                 {entry_window().large_logo, entry_window().small_logo},
                                                 {print_window().large_logo, print_window().small_logo}};
    for (const auto& [large_logo, small_logo] : logos) {
        if (large) {
            large_logo->setGeometry(0, 0, 400, 180);
            show_picture_fitted(large_logo, pictures().large_logo);
            large_logo->show();
            small_logo->hide();
        } else {
            small_logo->move(0, 0);
            small_logo->show();
            large_logo->hide();
        }
    }
}

// The default pictures follow the card views; the entry pictures take their sizes.
void follow_card_views()
{
    QLabel* cover = books_tab().cover;
    QLabel* portrait = authors_tab().portrait;
    Pictures& art = pictures();
    // Scaled from the untouched original each time, so repeated resizes do not pile up blur.
    art.default_cover = art.default_cover_original.scaled(cover->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    art.default_portrait = art.default_portrait_original.scaled(portrait->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EntryWindow& e = entry_window();
    e.cover->resize(cover->size());
    e.author.portrait->resize(portrait->size());
    e.co_author.portrait->resize(portrait->size());
    cover->setPixmap(pictures().default_cover);
    portrait->setPixmap(pictures().default_portrait);
}

} // namespace

void record_all_geometries()
{
    for (QWidget* window : {main_window().window, entry_window().window, print_window().window})
        record_children(window);
}

void apply_layout()
{
    QWidget* main = main_window().window;
    if (!main || recorded_control_count() == 0)
        return;
    int width = main->width();
    int height = main->height();
    // Below either minimum both sides are reset: 800 by 900 becomes 810 by 675.
    if (width < 810 || height < 675) {
        width = 810;
        height = 675;
    } else if (width != 810 && width != nearest(height * 1.2)) {
        // 810 / 675 is 1.2, so the height decides: 1000 by 700 becomes 840 by 700. A second pass
        // changes nothing.
        width = nearest(height * 1.2);
    }
    // The corrected size is laid out at once: the window system may not report it again.
    if (main->size() != QSize(width, height)) {
        main->resize(width, height);
        keep_inside_screen(main);
    }

    scale_recorded_controls(width / 810.0, height / 675.0);
    // Must follow the scaling, because it reads the new sizes of the cover and portrait.
    follow_card_views();
    show_logos(width > 910 && height > 910);
}
