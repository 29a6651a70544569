/*
 * Runs a reading of the current base in a worker, and compares the opening key taken at the start
 * with the one at the end.
 */
#include "ui/background_read.h"

#include "catalogue/base.h"

std::shared_ptr<BackgroundJob> read_in_background(QObject* owner, std::function<void(const WorkProgress&)> work,
                                                  std::function<void(bool cancelled)> done)
{
    const QString opening = base_opening_key();
    // The path is copied here, on the calling thread, so the worker does not consult
    // current_base() while it may change.
    return run_in_worker(
        [path = current_base().path, work = std::move(work)](const WorkProgress& progress) {
            const WorkerReading connection(path);
            work(progress);
        },
        owner,
        [opening, done = std::move(done)](bool cancelled) {
            if (opening == base_opening_key())
                done(cancelled);
        });
}
