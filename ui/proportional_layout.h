#pragma once

#include <QRect>

class QWidget;

// Proportional layout: every recorded control keeps its geometry at the base size 810 x 675
// and is scaled from it, so repeated resizes never drift.

// Rounded to the nearest integer, halves to the even one: 37.5 -> 38, 22.5 -> 22.
int nearest(double value);
// The geometry of a control recorded as `base`, for factors fx and fy.
QRect scaled_geometry(const QRect& base, double fx, double fy);

void clear_geometry_map();
// Stores the control's current geometry as its base geometry (a second call replaces it).
void record_geometry(QWidget* control);
int recorded_control_count();
// Places every recorded control for factors fx and fy, which later controls follow too.
void scale_recorded_controls(double fx, double fy);
// Records a control made after start-up (the print view) with its base geometry and lays it out.
void place_late_control(QWidget* control, const QRect& base);
