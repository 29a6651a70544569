#pragma once

#include "catalogue/work_progress.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QObject;

// What the window knows of a reading running on a worker thread: how far it is (percent, -1
// while unknown), and a way to stop it.
struct BackgroundReading {
    std::atomic<int> percent{-1};
    std::atomic<bool> cancelled{false};
};

// Reads the current base on a worker thread while the windows stay usable: `work` runs there
// on a connection of its own and is given a progress that reports to the returned reading (and
// says to stop once it is cancelled); `done` then runs on the main thread, unless `owner` is gone
// or another base was opened meanwhile. `done` is told whether the reading was cancelled.
std::shared_ptr<BackgroundReading> read_in_background(QObject* owner, std::function<void(const WorkProgress&)> work,
                                                      std::function<void(bool cancelled)> done);
// Waits for the readings still running and gives their results: tests, before they look.
void wait_for_background_readings();
// Stops every reading and waits for it: before the base is closed at the end of the program.
void stop_background_readings();
