#pragma once

#include <QString>
#include <functional>

class QProgressDialog;

// Feedback on long work: the busy cursor while it lasts, and past two seconds a
// progress dialog that can be cancelled where cancelling loses nothing.
class LongWork {
public:
    // `steps` 0: the busy cursor alone.
    LongWork(const QString& label, int steps, bool cancellable);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Reports progress; false once the user has cancelled.
    bool advance(int done);
    void set_label(const QString& label);
    // Shows the progress at once, for work known to be long before it starts: a step that may
    // report nothing for seconds must not leave the window silent meanwhile.
    void show_now();

private:
    QProgressDialog* progress_ = nullptr;
};

struct BaseReading;

// When another program held the base so that nothing could be read, says so with `what_stays`
// ("Les listes affichées n'ont pas été relues.") and gives true: the caller leaves the screen as
// it is rather than show the catalogue as empty.
bool say_if_base_held(const BaseReading& reading, const QString& what_stays);
