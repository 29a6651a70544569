/*
 * Shrinks the font of labels and push buttons whose text is wider than their room, through one
 * event filter on the application. When such a control is about to paint, fit measures its text in
 * the font it was first given, kept in a dynamic property, and lowers the size until the text fits
 * or a floor is reached. text_fits relies on the same plain_text and text_room, so the check and
 * the fitting agree on what is measured.
 */
#include "ui/text_fit.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

const char* const own_font = "folian_unfitted_font";

// Plain single-line texts only: rich text, pictures and wrapped texts lay themselves out.
QString plain_text(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->wordWrap() || label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return {};
        return label->text();
    }
    // The & that marks a shortcut key takes no room when drawn, so it is not measured.
    if (const auto* button = qobject_cast<const QPushButton*>(control))
        return button->icon().isNull() ? QString(button->text()).remove(u'&') : QString();
    return {};
}

int widest_line(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

void fit(QWidget* control)
{
    const QString text = plain_text(control);
    QVariant stored = control->property(own_font);
    // Empty also stands for the texts plain_text declines, whose font is left alone.
    if (text.isEmpty()) {
        return;
    }
    // The font the control was given, before any fitting: the text grows back when it can.
    if (!stored.isValid()) {
        control->setProperty(own_font, control->font());
        stored = control->property(own_font);
    }
    const QFont base = stored.value<QFont>();
    const int room = text_room(control);
    QFont wanted = base;
    const int needed = widest_line(QFontMetrics(base), text);
    if (needed > room && room > 0) {
        // A font set in pixels reports a point size of -1, so its pixel size is lowered instead.
        const bool points = base.pointSizeF() > 0;
        double size = points ? base.pointSizeF() : double(base.pixelSize());
        const double smallest = points ? 5.0 : 7.0;
        // From 9 points it tries 8.5, then 8, and stops at the first size that fits. At the floor
        // it ends even if the text is still too wide; a font already at or below the floor keeps
        // its size.
        while (size > smallest) {
            size -= points ? 0.5 : 1.0;
            points ? wanted.setPointSizeF(size) : wanted.setPixelSize(int(size));
            if (widest_line(QFontMetrics(wanted), text) <= room)
                break;
        }
    }
    // Setting a font asks for another paint, which comes back here: without this test the control
    // would repaint endlessly.
    if (control->font() != wanted)
        control->setFont(wanted);
}

struct TextFitting final : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the event before the control does, so the new font already serves this
        // paint; returning false lets the painting go on.
        if (event->type() == QEvent::Paint && (qobject_cast<QLabel*>(watched) || qobject_cast<QPushButton*>(watched)))
            fit(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void install_text_fitting()
{
    static TextFitting* fitting = nullptr;
    if (!fitting) {
        fitting = new TextFitting;
        qApp->installEventFilter(fitting);
    }
}

int text_room(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        // A negative indent is QLabel's sign for an automatic one and counts as none here.
        const int indent = label->indent() > 0 ? label->indent() : 0;
        return label->contentsRect().width() - 2 * label->margin() - indent;
    }
    // A push button's frame and padding, as the style draws them.
    const int margin = control->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control);
    return control->width() - margin - 2 * control->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
}

int text_width(const QWidget* control)
{
    const QString text = plain_text(control);
    return text.isEmpty() ? 0 : widest_line(control->fontMetrics(), text);
}

// A control whose text is not measured has width 0, so it fits as long as its room is not
// negative.
bool text_fits(const QWidget* control) { return text_width(control) <= text_room(control); }
