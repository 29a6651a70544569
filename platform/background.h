#pragma once

#include "platform/work_progress.h"

#include <atomic>
#include <functional>
#include <memory>

class QObject;

// The one way this program runs work off the main thread: `run_in_worker`, on a thread of its
// own at low priority, then back on the caller's thread. Cancelling and the end of the program
// are handled here for every job.

// What the caller keeps of a job: how far it is, a way to stop it, whether it has ended.
struct BackgroundJob {
    std::atomic<int> percent{-1};       // 0 to 100, -1 while unknown
    std::atomic<bool> cancelled{false}; // asked to stop: the work's progress then returns false
    std::atomic<bool> finished{false};  // the work has returned
    bool dropped = false;               // stopped at the end of the program: no callback runs (main thread)
};

// Runs `work` on a worker thread, given a progress that reports to the returned job and says to
// stop once it is cancelled. Then `then` runs on `owner`'s thread, told whether the job was
// cancelled, unless `owner` is gone by then; without an owner nothing runs afterwards. Called on
// the main thread.
std::shared_ptr<BackgroundJob> run_in_worker(std::function<void(const WorkProgress&)> work, QObject* owner = nullptr,
                                             std::function<void(bool cancelled)> then = {});
// Waits at most `milliseconds` (-1: as long as it takes) for the work to return; true once it has.
bool wait_for_job(const BackgroundJob& job, int milliseconds = -1);
// Waits for every job and runs the callbacks due on this thread: tests, before they look.
void wait_for_background_jobs();
// Cancels every job and waits for it: the end of the program, before the base is closed. Their
// callbacks never run, even one already on its way.
void stop_background_jobs();
