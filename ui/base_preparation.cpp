#include "ui/base_preparation.h"

#include "catalogue/base.h"
#include "ui/busy.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace {

QString progress_label(int done, int total)
{
    return QStringLiteral("Préparation de la base pour un affichage rapide… %1 %").arg(done * 100 / std::max(1, total));
}

// The progress shown beside the usable window (the one that makes the program wait replaces it),
// and what follows the preparation of the base opened last.
QPointer<QProgressDialog> beside_the_window;
QPointer<QTimer> following;

// Shown at the bottom right of the window, so that its lists stay in sight.
QProgressDialog* progress_beside(QWidget* window)
{
    auto* dialog = new QProgressDialog(progress_label(0, 1000), QString(), 0, 1000, window);
    dialog->setWindowTitle(QStringLiteral("Folian Tome"));
    dialog->setWindowModality(Qt::NonModal);
    dialog->setCancelButton(nullptr); // the work is kept whole; the window is usable meanwhile
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->adjustSize();
    const QRect frame = window->geometry();
    dialog->move(std::max(frame.left(), frame.right() - dialog->width() - 24), std::max(frame.top(), frame.bottom() - dialog->height() - 24));
    dialog->show();
    return dialog;
}

} // namespace

void show_index_progress(int done, int total)
{
    static std::unique_ptr<LongWork> work;
    static QElapsedTimer since;
    const QString label = progress_label(done, total);
    if (!work && done < total) {
        delete beside_the_window;
        work = std::make_unique<LongWork>(label, total, false);
        since.start();
    }
    if (work) {
        // A short preparation shows nothing: the window shows after a second, whatever the progress.
        if (since.isValid() && since.elapsed() > 1000) {
            work->show_now();
            since.invalidate();
        }
        work->set_label(label);
        work->advance(done - done % std::max(1, total / 100)); // the dialog is drawn at each hundredth
    }
    if (done >= total)
        work.reset();
}

void follow_base_preparation(QWidget* window, std::function<void()> at_end)
{
    delete following;
    if (!base_preparation_underway())
        return;
    auto* follow = new QTimer(window);
    following = follow;
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(follow, &QTimer::timeout, follow, [window, follow, since, at_end = std::move(at_end)] {
        let_base_preparation_start(); // the window is drawn
        if (base_preparation_underway() && !base_preparation_ended()) {
            if (!beside_the_window && since->isValid() && since->elapsed() > 1000) {
                beside_the_window = progress_beside(window);
                since->invalidate(); // once: after a wait that replaced it, the work has ended
            }
            if (beside_the_window) {
                const int done = base_preparation_thousandths();
                beside_the_window->setValue(done);
                beside_the_window->setLabelText(progress_label(done, 1000));
            }
            return;
        }
        finish_base_preparation(); // its work has ended: nothing is waited for
        if (base_preparation_underway())
            return; // a read of the window's still open: at the next tick
        delete beside_the_window;
        follow->deleteLater();
        at_end();
    });
    follow->start(100);
}
