/*
 * Keeps the windows drawing while a worker does the job: the calling thread polls it, passes its
 * progress to a dialog and the dialog's cancel back to it. The backup goes through the same loop,
 * then turns its outcome into true or false.
 */
#include "ui/background_work.h"

#include "platform/background.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>

void run_in_background(const QString& label, const QString& cancel_text,
                       const std::function<void(const WorkProgress& progress)>& work)
{
    // The work is captured by reference, which holds because this function does not return before
    // the job has ended.
    const std::shared_ptr<BackgroundJob> job = run_in_worker([&work](const WorkProgress& progress) { work(progress); });
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QProgressDialog dialog(label, cancel_text, 0, 1000, QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Folian Tome"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    if (cancel_text.isEmpty())
        dialog.setCancelButton(nullptr);
    QElapsedTimer clock;
    clock.start();
    while (!wait_for_job(*job, 10)) {
        // Short work ends before anything shows.
        if (clock.elapsed() > 500 && !dialog.isVisible())
            dialog.show();
        // A negative percent leaves the bar where it was; 45 becomes 450 on the dialog's scale of
        // 0 to 1000.
        if (job->percent >= 0)
            dialog.setValue(job->percent * 10);
        // This only asks: the loop goes on until the job itself ends.
        if (dialog.wasCanceled())
            job->cancelled = true;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QApplication::restoreOverrideCursor();
}

bool back_up_before(const QString& base_path, const QString& what, QString* copy)
{
    BackupOutcome outcome;
    // The outcome is written in the worker and read once the call has returned, so the two threads
    // do not use it together.
    run_in_background(QStringLiteral("Sauvegarde de la base avant %1…").arg(what), QString(),
                      [&](const WorkProgress& progress) { outcome = make_backup(base_path, progress); });
    if (outcome.kind == BackupOutcome::done) {
        if (copy)
            *copy = outcome.path;
        return true;
    }
    inform(QStringLiteral("Folian Tome:Sauvegardes"),
           QStringLiteral("La base n'a pas pu être sauvegardée avant %1, rien n'a donc été fait : %2").arg(what, outcome.reason));
    return false;
}
