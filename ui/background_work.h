#pragma once

#include "catalogue/backups.h"

#include <QString>
#include <functional>

// Long work on a thread of its own (a backup of a 10 GB base, an integrity check) while the
// windows keep drawing: past a moment a progress dialog shows; `cancel_text` names its button
// (empty: the work cannot be stopped). The work is told how far it is and whether to go on.
// Returns when the work has ended.
void run_in_background(const QString& label, const QString& cancel_text,
                       const std::function<void(const WorkProgress& progress)>& work);

// A backup of the base before something that cannot be undone (an upgrade, an import, the
// deletion of the base). False, after saying why, when no backup could be made. `copy` is given
// the backup's path, which undoes what follows.
bool back_up_before(const QString& base_path, const QString& what, QString* copy = nullptr);
