#pragma once

#include "catalogue/statistics.h"

#include <QColor>
#include <QWidget>

// A titled chart of counts drawn with QPainter: horizontal bars (one line per label, long lists
// grow the chart), vertical bars (a histogram), or a line (counts over time).
class CountChart final : public QWidget {
public:
    enum Kind { bars, columns, line };
    CountChart(const QString& title, Kind kind, const QColor& colour, QWidget* parent = nullptr);
    void set_counts(std::vector<LabelledCount> counts);
    const std::vector<LabelledCount>& counts() const { return counts_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    Kind kind_;
    QColor colour_;
    std::vector<LabelledCount> counts_;
};
