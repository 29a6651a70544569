#include "ui/busy.h"

#include "catalogue/base.h"
#include "catalogue/write_result.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QProgressDialog>

LongWork::LongWork(const QString& label, int steps, bool cancellable)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Work without steps to count (a reload, a keystroke in a filter) only shows the busy cursor.
    if (steps <= 0)
        return;
    progress_ = new QProgressDialog(label, cancellable ? QStringLiteral("Annuler") : QString(), 0, std::max(1, steps),
                                    QApplication::activeWindow());
    progress_->setWindowTitle(QStringLiteral("Folian Tome"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(2000);
    progress_->setAutoReset(false);
    progress_->setValue(0);
}

LongWork::~LongWork()
{
    delete progress_;
    QApplication::restoreOverrideCursor();
}

bool LongWork::advance(int done)
{
    if (!progress_)
        return true;
    // The dialog processes events only now and then (about a hundred times in all): the work stays fast.
    if (done % std::max(1, progress_->maximum() / 100) == 0)
        progress_->setValue(done);
    return !progress_->wasCanceled();
}

void LongWork::set_label(const QString& label)
{
    if (progress_ && progress_->labelText() != label)
        progress_->setLabelText(label);
}

void LongWork::show_now()
{
    if (!progress_)
        return;
    progress_->setMinimumDuration(0);
    progress_->show();
    progress_->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool say_if_base_held(const BaseReading& reading, const QString& what_stays)
{
    if (reading.busy)
        inform(QStringLiteral("Folian tome:Info"),
               base_busy_reason + QLatin1Char(' ') + what_stays + QStringLiteral(" Réessayez dans un instant."));
    return reading.busy;
}
