#include "ui/plain_labels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace {

struct PlainLabels final : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Polished once, before it is first shown: Qt's own guess (AutoText) turns a text that
        // looks like markup into rich text.
        // A tool tip is left as it is: its texts are given as markup made from plain text
        // (Qt::convertFromPlainText), which a plain label would show tags and all.
        if (event->type() == QEvent::Polish)
            if (auto* label = qobject_cast<QLabel*>(watched);
                label && label->textFormat() == Qt::AutoText && label->windowType() != Qt::ToolTip)
                label->setTextFormat(Qt::PlainText);
        return false;
    }
};

} // namespace

void install_plain_labels()
{
    static PlainLabels* plain = nullptr;
    if (!plain) {
        plain = new PlainLabels;
        qApp->installEventFilter(plain);
    }
}
