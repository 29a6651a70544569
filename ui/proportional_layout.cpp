/*
 * Keeps a table of base geometries and the last pair of factors, and places widgets from the two.
 * scale_recorded_controls stores new factors and applies them to the whole table;
 * place_late_control reuses the stored ones for a widget that missed that pass. The table holds
 * bare pointers: a recorded widget must still exist at each scaling.
 */
#include "ui/proportional_layout.h"

#include <QHash>
#include <QString>
#include <QWidget>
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

double factor_x = 1.0;
double factor_y = 1.0;

} // namespace

int nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

QRect scaled_geometry(const QRect& base, double fx, double fy)
{
    // Each number is rounded on its own: x 15 and width 25 at a factor of 1.5 give 22 and 38.
    return QRect(nearest(base.x() * fx), nearest(base.y() * fy), nearest(base.width() * fx), nearest(base.height() * fy));
}

void clear_geometry_map()
{
    geometry_map().clear();
    // Back to 1, so that a control placed after clearing gets exactly its base geometry.
    factor_x = factor_y = 1.0;
}

void record_geometry(QWidget* control)
{
    geometry_map().insert(key_of(control), {control, control->width(), control->height(), control->x(), control->y()});
}

int recorded_control_count() { return static_cast<int>(geometry_map().size()); }

void scale_recorded_controls(double fx, double fy)
{
    factor_x = fx;
    factor_y = fy;
    for (const Geometry& g : std::as_const(geometry_map()))
        g.control->setGeometry(scaled_geometry(QRect(g.x, g.y, g.width, g.height), factor_x, factor_y));
}

void place_late_control(QWidget* control, const QRect& base)
{
    geometry_map().insert(key_of(control), {control, base.width(), base.height(), base.x(), base.y()});
    control->setGeometry(scaled_geometry(base, factor_x, factor_y));
}
