// Work off the main thread: the callback comes back on the owner's thread, never to an owner
// that is gone; a cancel reaches the work through its progress; the end of the program stops
// and waits for every job.
#include "platform/background.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs the events of this thread until `done` or a few seconds have passed.
bool wait_until(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

} // namespace

TEST(Background, the_work_runs_on_a_worker_and_its_callback_on_the_owners_thread)
{
    QObject owner;
    std::atomic<Qt::HANDLE> worked_on{nullptr};
    Qt::HANDLE called_on = nullptr;
    bool told_cancelled = true;
    const auto job = run_in_worker(
        [&](const WorkProgress& progress) {
            worked_on = QThread::currentThreadId();
            EXPECT_TRUE(progress(1, 4));
        },
        &owner,
        [&](bool cancelled) {
            called_on = QThread::currentThreadId();
            told_cancelled = cancelled;
        });
    ASSERT_TRUE(wait_until([&] { return called_on != nullptr; }));
    EXPECT_NE(worked_on.load(), QThread::currentThreadId());
    EXPECT_EQ(called_on, QThread::currentThreadId());
    EXPECT_FALSE(told_cancelled);
    EXPECT_TRUE(job->finished);
    EXPECT_EQ(job->percent, 25);
}

TEST(Background, a_cancel_reaches_the_work_and_the_callback_is_told)
{
    QObject owner;
    std::atomic<bool> stopped_by_progress{false};
    int calls = 0;
    bool told_cancelled = false;
    const auto job = run_in_worker(
        [&](const WorkProgress& progress) {
            for (int step = 0; step < 5000; ++step) {
                if (!progress(step, 5000)) {
                    stopped_by_progress = true;
                    return;
                }
                QThread::msleep(1);
            }
        },
        &owner,
        [&](bool cancelled) {
            ++calls;
            told_cancelled = cancelled;
        });
    job->cancelled = true;
    ASSERT_TRUE(wait_until([&] { return calls > 0; }));
    EXPECT_TRUE(stopped_by_progress);
    EXPECT_TRUE(told_cancelled);
    EXPECT_EQ(calls, 1);
}

TEST(Background, an_owner_gone_before_the_end_gets_no_call)
{
    std::atomic<bool> go{false};
    bool called = false;
    auto owner = std::make_unique<QObject>();
    const auto job = run_in_worker(
        [&](const WorkProgress&) {
            while (!go)
                QThread::msleep(1);
        },
        owner.get(), [&](bool) { called = true; });
    owner.reset(); // a window closed while its figures were computed
    go = true;
    ASSERT_TRUE(wait_for_job(*job, 5000));
    wait_for_background_jobs();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(Background, the_end_of_the_program_stops_every_job_and_waits_for_it)
{
    QObject owner;
    std::atomic<int> ended{0};
    bool called = false;
    std::vector<std::shared_ptr<BackgroundJob>> jobs;
    for (int i = 0; i < 3; ++i)
        jobs.push_back(run_in_worker(
            [&](const WorkProgress& progress) {
                while (progress(0, 0))
                    QThread::msleep(1);
                ++ended;
            },
            &owner, [&](bool) { called = true; }));
    EXPECT_FALSE(wait_for_job(*jobs.front(), 50)); // they run until told to stop
    stop_background_jobs();
    EXPECT_EQ(ended, 3);
    for (const auto& job : jobs)
        EXPECT_TRUE(job->finished && job->cancelled);
    // Whatever the event loop does afterwards, nothing runs for them.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}
