#include "ui/background_work.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <atomic>
#include <thread>

void run_in_background(const QString& label, const QString& cancel_text,
                       const std::function<void(const WorkProgress& progress)>& work)
{
    std::atomic<qint64> done{0}, total{0};
    std::atomic<bool> cancelled{false}, finished{false};
    const WorkProgress progress = [&](qint64 d, qint64 t) {
        done = d;
        total = t;
        return !cancelled.load();
    };
    std::thread worker([&] {
        work(progress);
        finished = true;
    });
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
    while (!finished) {
        // Short work ends before anything shows.
        if (clock.elapsed() > 500 && !dialog.isVisible())
            dialog.show();
        if (total > 0)
            dialog.setValue(int(done * 1000 / total));
        if (dialog.wasCanceled())
            cancelled = true;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    worker.join();
    QApplication::restoreOverrideCursor();
}

bool back_up_before(const QString& base_path, const QString& what, QString* copy)
{
    BackupOutcome outcome;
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
