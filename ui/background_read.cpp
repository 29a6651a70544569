#include "ui/background_read.h"

#include "catalogue/base.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <vector>

namespace {

struct Running {
    QThread* thread;
    std::shared_ptr<BackgroundReading> reading;
};
std::vector<Running> running; // main thread only

void forget(QThread* thread)
{
    std::erase_if(running, [thread](const Running& r) { return r.thread == thread; });
}

} // namespace

std::shared_ptr<BackgroundReading> read_in_background(QObject* owner, std::function<void(const WorkProgress&)> work,
                                                      std::function<void(bool cancelled)> done)
{
    auto reading = std::make_shared<BackgroundReading>();
    const QString path = current_base().path;
    const QString opening = base_opening_key();
    QThread* thread = QThread::create([path, work = std::move(work), reading] {
        const WorkerReading connection(path);
        work([reading](qint64 done_so_far, qint64 total) {
            if (total > 0)
                reading->percent = int(done_so_far * 100 / total);
            return !reading->cancelled.load();
        });
    });
    running.push_back({thread, reading});
    // The thread object lives on the main thread: its end is told there.
    QObject::connect(thread, &QThread::finished, thread, [thread, owner = QPointer<QObject>(owner), opening, reading,
                                                          done = std::move(done)] {
        forget(thread);
        thread->deleteLater();
        if (owner && opening == base_opening_key())
            done(reading->cancelled.load());
    });
    thread->start(QThread::LowPriority);
    return reading;
}

void wait_for_background_readings()
{
    while (!running.empty()) {
        QThread* thread = running.front().thread;
        thread->wait();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (!running.empty() && running.front().thread == thread) { // its end was not told: no result to give
            forget(thread);
            delete thread;
        }
    }
}

void stop_background_readings()
{
    for (const Running& r : running)
        r.reading->cancelled = true;
    for (const Running& r : running)
        r.thread->wait();
    for (const Running& r : running)
        delete r.thread;
    running.clear();
}
