#include "platform/background.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

struct Running {
    QThread* thread;
    std::shared_ptr<BackgroundJob> job;
};
std::vector<Running> running; // main thread only

// Whoever waits for a job is woken when any job ends.
std::mutex ended_mutex;
std::condition_variable ended;

void forget(QThread* thread)
{
    std::erase_if(running, [thread](const Running& r) { return r.thread == thread; });
}

} // namespace

std::shared_ptr<BackgroundJob> run_in_worker(std::function<void(const WorkProgress&)> work, QObject* owner,
                                             std::function<void(bool cancelled)> then)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    auto job = std::make_shared<BackgroundJob>();
    QThread* thread = QThread::create([work = std::move(work), job] {
        work([job](qint64 done, qint64 total) {
            if (total > 0)
                job->percent = int(done * 100 / total);
            return !job->cancelled.load();
        });
        {
            const std::lock_guard lock(ended_mutex);
            job->finished = true;
        }
        ended.notify_all();
    });
    running.push_back({thread, job});
    // The thread object lives on this thread: its end is told here, and to the owner on its own
    // thread, where a gone owner takes the call with it.
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        forget(thread);
        thread->deleteLater();
    });
    if (owner && then)
        QObject::connect(thread, &QThread::finished, owner, [job, then = std::move(then)] {
            if (!job->dropped)
                then(job->cancelled.load());
        });
    thread->start(QThread::LowPriority);
    return job;
}

bool wait_for_job(const BackgroundJob& job, int milliseconds)
{
    std::unique_lock lock(ended_mutex);
    const auto done = [&job] { return job.finished.load(); };
    if (milliseconds < 0) {
        ended.wait(lock, done);
        return true;
    }
    return ended.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
}

void wait_for_background_jobs()
{
    while (!running.empty()) {
        QThread* thread = running.front().thread;
        thread->wait();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (!running.empty() && running.front().thread == thread) { // its end was not told: nothing to run after it
            forget(thread);
            delete thread;
        }
    }
}

void stop_background_jobs()
{
    const std::vector<Running> stopping = std::exchange(running, {});
    for (const Running& r : stopping) {
        r.job->dropped = true;
        r.job->cancelled = true;
    }
    for (const Running& r : stopping) {
        r.thread->wait();
        delete r.thread;
    }
}
