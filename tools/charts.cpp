/*
 * Paints a titled chart of labelled counts as horizontal bars, columns or a line. set_counts
 * stores the data, adapts the height and asks for a repaint; paintEvent then works everything out
 * again from the stored counts and the present size. Lengths and heights are scaled to the highest
 * count. A bar chart grows by one line for each count, while the other two kinds stay within a
 * fixed height and leave out texts that would collide.
 */
#include "tools/charts.h"

#include <QPainter>
#include <cmath>
#include <QPainterPath>

namespace {
constexpr int title_height = 22;
// Height in pixels of one bar with its label. sizeHint and paintEvent share it, so that the room
// asked for matches the lines drawn.
constexpr int bar_line = 18;
} // namespace

CountChart::CountChart(const QString& title, Kind kind, const QColor& colour, QWidget* parent)
    : QWidget(parent), title_(title), kind_(kind), colour_(colour)
{
    setMinimumHeight(120);
    // Beside a long bar chart, a histogram keeps its own height.
    if (kind_ != bars)
        setMaximumHeight(260);
}

void CountChart::set_counts(std::vector<LabelledCount> counts)
{
    // Must come before the height is set, since sizeHint counts the lines in counts_.
    counts_ = std::move(counts);
    // Every line of a bar chart shows: the chart grows and the sheet scrolls.
    setMinimumHeight(kind_ == bars ? sizeHint().height() : 120);
    updateGeometry();
    update();
}

QSize CountChart::sizeHint() const
{
    // Ten counts need 22 + 8 + 10 × 18 = 210 pixels, the 8 being the margins of 4 above and below
    // the drawing area. An empty chart still gets one line, for its "Rien à montrer".
    if (kind_ == bars)
        return {300, title_height + 8 + std::max<int>(1, int(counts_.size())) * bar_line};
    return {300, 190};
}

void CountChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(colour_);
    p.drawText(QRect(6, 2, width() - 12, title_height), Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(font());
    const QFontMetrics metrics(font());
    // Starting at 1 keeps the divisions below valid when every count is zero.
    qint64 highest = 1;
    for (const LabelledCount& c : counts_)
        highest = std::max(highest, c.count);
    // Leaving here also protects the column step below, which divides by the number of counts.
    if (counts_.empty()) {
        p.setPen(palette().color(QPalette::Mid));
        p.drawText(rect().adjusted(6, title_height, -6, 0), Qt::AlignCenter, QStringLiteral("Rien à montrer"));
        return;
    }
    const QRect area = rect().adjusted(8, title_height + 4, -8, -4);
    if (kind_ == bars) {
        int label_width = 0;
        for (const LabelledCount& c : counts_)
            label_width = std::max(label_width, metrics.horizontalAdvance(c.label));
        // Labels get at most half the width, however long they are, and are cut with an ellipsis
        // beyond that.
        label_width = std::min(label_width + 8, area.width() / 2);
        const int number_width = metrics.horizontalAdvance(QString::number(highest)) + 8;
        // Space for the number is set aside first, so the longest bar does not push its count out
        // of the area.
        const int room = std::max(1, area.width() - label_width - number_width);
        for (size_t i = 0; i < counts_.size(); ++i) {
            const int y = area.top() + int(i) * bar_line;
            p.setPen(palette().color(QPalette::Text));
            p.drawText(QRect(area.left(), y, label_width - 6, bar_line), Qt::AlignRight | Qt::AlignVCenter,
                       metrics.elidedText(counts_[i].label, Qt::ElideRight, label_width - 6));
            // With 200 pixels of room and a highest count of 50, a count of 10 gives 40 pixels.
            // Small counts keep at least 2 pixels to stay visible, and zero draws nothing.
            // Multiplying before dividing avoids rounding every share down to zero.
            const int length = std::max<int>(counts_[i].count > 0 ? 2 : 0, int(room * counts_[i].count / highest));
            p.fillRect(QRect(area.left() + label_width, y + 3, length, bar_line - 6), colour_);
            p.drawText(QRect(area.left() + label_width + length + 4, y, number_width, bar_line), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::number(counts_[i].count));
        }
        return;
    }
    // Columns and line share the axis: labels under it, counts above the marks.
    const int axis = area.bottom() - metrics.height() - 2;
    // Leaves one line of text above the tallest mark for its value.
    const int top = area.top() + metrics.height();
    // Kept fractional: with more counts than pixels a whole number would be 0 and pile every mark
    // on the left edge.
    const double step = double(area.width()) / double(counts_.size());
    // A label or a value is written only where it clears the one written before it.
    int labels_end = area.left() - 100, values_end = area.left() - 100;
    // Both ends start 100 pixels left of the area so that the first label passes the test. Values
    // need only half this gap.
    constexpr int gap = 8;
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(area.left(), axis, area.right(), axis);
    QPainterPath path;
    for (size_t i = 0; i < counts_.size(); ++i) {
        const int x = area.left() + int(step * double(i));
        const int height = int(double(axis - top) * double(counts_[i].count) / double(highest));
        // Two pixels are left between columns, but a column is never narrower than one.
        const QRect slot(x, axis - height, std::max(1, int(step) - 2), height);
        if (kind_ == columns) {
            p.fillRect(slot, colour_);
        } else {
            const QPointF point(slot.center().x(), axis - height);
            // The first point only sets the start; a line to it would come from the widget's
            // corner.
            i == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        p.setPen(palette().color(QPalette::Text));
        const QString value = QString::number(counts_[i].count);
        const int value_width = metrics.horizontalAdvance(value) + 2;
        const int value_left = slot.center().x() - value_width / 2;
        if (counts_[i].count > 0 && value_left >= values_end + gap / 2) {
            p.drawText(QRect(value_left, axis - height - metrics.height(), value_width, metrics.height()), Qt::AlignCenter, value);
            values_end = value_left + value_width;
        }
        const int label_width = metrics.horizontalAdvance(counts_[i].label) + 4;
        // Keeps the first and last labels inside the area. The inner max matters for a label wider
        // than the area, because std::clamp requires its upper bound not to be below the lower
        // one.
        const int left = std::clamp(slot.center().x() - label_width / 2, area.left(), std::max(area.left(), area.right() - label_width));
        if (left >= labels_end + gap) {
            p.drawText(QRect(left, axis + 2, label_width, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, counts_[i].label);
            labels_end = left + label_width;
        }
    }
    // Drawn after the loop, once the path has all its points.
    if (kind_ == line) {
        p.setPen(QPen(colour_, 2));
        p.drawPath(path);
    }
}
