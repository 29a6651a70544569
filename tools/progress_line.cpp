/*
 * Shows how far a background computation has got, with a button to stop it. The widgets are built
 * once and hidden; each computation shows them, and a timer copies the worker's percentage into
 * the label. A state string ties each result to the request that is current, so a reading whose
 * state has been replaced ends without touching the widgets. The end callback keeps a reference to
 * the caller's line, which must therefore stay at the same address until the reading ends.
 */
#include "tools/progress_line.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

ProgressLine build_progress_line(QBoxLayout* layout)
{
    ProgressLine line;
    auto* row = new QHBoxLayout;
    line.label = new QLabel;
    line.cancel = new QPushButton(QStringLiteral("Annuler"));
    line.timer = new QTimer(line.label);
    line.timer->setInterval(200);
    row->addWidget(line.label, 1);
    row->addWidget(line.cancel);
    layout->addLayout(row);
    line.label->hide();
    line.cancel->hide();
    return line;
}

void compute_in_background(ProgressLine& line, const QString& state, QObject* owner, std::function<void(const WorkProgress&)> work,
                           std::function<void()> done)
{
    if (line.reading && line.state == state)
        return;
    if (line.reading)
        line.reading->cancelled = true; // the base changed: what was being read is of no use now
    line.state = state;
    line.label->setText(QStringLiteral("Calcul…"));
    line.label->show();
    line.cancel->show();
    line.cancel->setEnabled(true);
    QLabel* label = line.label;
    QPushButton* cancel = line.cancel;
    QTimer* timer = line.timer;
    std::shared_ptr<BackgroundJob> reading;
    reading = read_in_background(owner, std::move(work), [&line, state, label, cancel, timer, done = std::move(done)](bool cancelled) {
        // If "A" is running and "B" is asked, A's callback finds "B" here and leaves the timer,
        // the button and line.reading to B.
        if (line.state != state) // overtaken by a reading of a later state
            return;
        timer->stop();
        cancel->hide();
        // With no reading held, the same state can be asked again, as after a cancel.
        line.reading.reset();
        line.state.clear();
        if (cancelled) {
            label->setText(QStringLiteral("Calcul annulé : revenez à ce groupe pour le relancer."));
            return;
        }
        label->hide();
        done();
    });
    line.reading = reading;
    // The connections of the last computation hold its job; kept, two jobs would write their
    // percentages into one label.
    QObject::disconnect(line.shows_progress);
    line.shows_progress = QObject::connect(timer, &QTimer::timeout, label, [label, reading] {
        // A negative percentage leaves the plain "Calcul…" in place.
        if (reading->percent >= 0)
            label->setText(QStringLiteral("Calcul… %1 %").arg(reading->percent.load()));
    });
    QObject::disconnect(line.cancels);
    line.cancels = QObject::connect(cancel, &QPushButton::clicked, cancel, [reading, cancel] {
        reading->cancelled = true;
        // The line stays visible until the worker has really ended and the callback above runs.
        cancel->setEnabled(false);
    });
    timer->start();
}
