#pragma once

#include "platform/background.h"

#include <functional>
#include <memory>

class QObject;

// Reads the current base on a worker thread (`run_in_worker`) while the windows stay usable:
// `work` runs there on a connection of its own; `done` then runs on the main thread, unless
// `owner` is gone or another base was opened meanwhile. `done` is told whether the reading was
// cancelled.
std::shared_ptr<BackgroundJob> read_in_background(QObject* owner, std::function<void(const WorkProgress&)> work,
                                                  std::function<void(bool cancelled)> done);
