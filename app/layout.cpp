#include "app/layout.h"

#include "app/main_window.h"
#include "app/pictures.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "documents/print_window.h"
#include "entry/entry_window.h"
#include "loans/loans_tab.h"

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>

namespace {

struct Geometry {
    QWidget* control;
    int width;
    int height;
    int x;
    int y;
};

QHash<QString, Geometry>& geometry_map()
{
    static QHash<QString, Geometry> map = [] {
        QHash<QString, Geometry> empty;
        empty.reserve(512);
        return empty;
    }();
    return map;
}

QString key_of(const QWidget* control) { return QString::number(reinterpret_cast<quintptr>(control)); }

// Logos swap by size, the print window's hidden button stays hidden, and the "Pret"
// option frame keeps its place: none of them is scaled.
bool left_alone(const QWidget* control)
{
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

void record_children(QWidget* parent)
{
    for (QObject* child : parent->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control->isWindow() || left_alone(control))
            continue;
        record_geometry(control);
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
    art.default_cover = art.default_cover_original.scaled(cover->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    art.default_portrait = art.default_portrait_original.scaled(portrait->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EntryWindow& e = entry_window();
    e.cover->resize(cover->size());
    e.author.portrait->resize(portrait->size());
    e.co_author.portrait->resize(portrait->size());
    cover->setPixmap(pictures().default_cover);
    portrait->setPixmap(pictures().default_portrait);
}

double factor_x = 1.0;
double factor_y = 1.0;

} // namespace

int nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

QRect scaled_geometry(const QRect& base, double fx, double fy)
{
    return QRect(nearest(base.x() * fx), nearest(base.y() * fy), nearest(base.width() * fx), nearest(base.height() * fy));
}

void clear_geometry_map()
{
    geometry_map().clear();
    factor_x = factor_y = 1.0;
}

void record_geometry(QWidget* control)
{
    geometry_map().insert(key_of(control), {control, control->width(), control->height(), control->x(), control->y()});
}

void record_all_geometries()
{
    for (QWidget* window : {main_window().window, entry_window().window, print_window().window})
        record_children(window);
}

int recorded_control_count() { return static_cast<int>(geometry_map().size()); }

void apply_layout()
{
    QWidget* main = main_window().window;
    if (!main || geometry_map().isEmpty())
        return;
    int width = main->width();
    int height = main->height();
    if (width < 810 || height < 675) {
        width = 810;
        height = 675;
    } else if (width != 810 && width != nearest(height * 1.2)) {
        width = nearest(height * 1.2);
    }
    // The corrected size is laid out at once: the window system may not report it again.
    if (main->size() != QSize(width, height))
        main->resize(width, height);

    factor_x = width / 810.0;
    factor_y = height / 675.0;
    for (const Geometry& g : std::as_const(geometry_map()))
        g.control->setGeometry(scaled_geometry(QRect(g.x, g.y, g.width, g.height), factor_x, factor_y));
    follow_card_views();
    show_logos(width > 910 && height > 910);
}

void place_late_control(QWidget* control, const QRect& base)
{
    geometry_map().insert(key_of(control), {control, base.width(), base.height(), base.x(), base.y()});
    control->setGeometry(scaled_geometry(base, factor_x, factor_y));
}
