#pragma once

#include "ui/background_read.h"

#include <QObject>
#include <QString>
#include <memory>

class QBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

// "Calcul… 45 %" and a button to stop, while a group's figures are read on a worker thread;
// hidden otherwise. The group stays usable meanwhile.
struct ProgressLine {
    QLabel* label = nullptr;
    QPushButton* cancel = nullptr;
    QTimer* timer = nullptr;
    std::shared_ptr<BackgroundJob> reading;
    QMetaObject::Connection shows_progress, cancels; // to the reading under way
    QString state; // the base state being computed: asked again while it runs, nothing more starts
};
ProgressLine build_progress_line(QBoxLayout* layout);
// Starts `work` on a worker thread unless it already runs for `state`; `done` runs afterwards on
// the main thread (not after a cancel, which the line says).
void compute_in_background(ProgressLine& line, const QString& state, QObject* owner, std::function<void(const WorkProgress&)> work,
                           std::function<void()> done);
