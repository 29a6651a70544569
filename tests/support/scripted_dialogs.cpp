/*
 * Stands in for the program's dialogs during a test: answers are queued beforehand, and each
 * question the program asks takes the next one. Every box goes into a log with a flag beside it
 * telling whether the test has read it; the two lists must grow and empty together, since a box
 * and its flag share an index. Plain messages are logged but use no answer. The views handed to
 * tests carry indices into the log, and looking at a box through them sets its flag.
 */
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

ScriptedDialogs::ScriptedDialogs() { set_dialog_backend(this); }
// The backend holds a bare pointer to this object, so it is taken back before the object goes.
ScriptedDialogs::~ScriptedDialogs() { set_dialog_backend(nullptr); }

void ScriptedDialogs::answer_yes(bool yes) { queue.append({QStringLiteral("yes_no"), yes, {}, {}}); }
void ScriptedDialogs::answer_retry(bool retry, std::function<void()> meanwhile)
{
    queue.append({QStringLiteral("retry"), retry, {}, std::move(meanwhile)});
}
void ScriptedDialogs::answer_text(const QString& text) { queue.append({QStringLiteral("text"), false, text, {}}); }
void ScriptedDialogs::answer_open_file(const QString& path) { queue.append({QStringLiteral("open_file"), false, path, {}}); }
void ScriptedDialogs::answer_save_file(const QString& path) { queue.append({QStringLiteral("save_file"), false, path, {}}); }
void ScriptedDialogs::answer_folder(const QString& folder) { queue.append({QStringLiteral("folder"), false, folder, {}}); }

// The index counts within the view and is turned into a place in the log: in a view of messages at
// 1 and 4, [1] reads box 4. The reference points into the log, so use it before another box is
// shown or the log cleared.
const ShownDialog& ShownLog::operator[](qsizetype i) const
{
    const qsizetype at = indices.at(i);
    dialogs.read[at] = true;
    return dialogs.log.at(at);
}

QList<ShownDialog> ShownLog::all() const
{
    QList<ShownDialog> result;
    for (qsizetype i = 0; i < size(); ++i)
        result.append((*this)[i]);
    return result;
}

ShownLog ScriptedDialogs::shown() const
{
    QList<qsizetype> indices;
    for (qsizetype i = 0; i < log.size(); ++i)
        indices.append(i);
    return ShownLog(*this, indices);
}

ShownLog ScriptedDialogs::informs() const
{
    QList<qsizetype> indices;
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log[i].kind == QStringLiteral("inform"))
            indices.append(i);
    return ShownLog(*this, indices);
}

// Looks without setting the flags, so calling it does not make a message count as read.
QList<ShownDialog> ScriptedDialogs::unchecked_informs() const
{
    QList<ShownDialog> result;
    for (qsizetype i = 0; i < log.size(); ++i)
        if (!read[i] && log[i].kind == QStringLiteral("inform"))
            result.append(log[i]);
    return result;
}

// Messages already read through a view are left out of the comparison. The flags are set before
// the check, so a mismatch is reported here and not a second time by clear().
void ScriptedDialogs::expect_informs(const QStringList& texts)
{
    QStringList unread;
    for (qsizetype i = 0; i < log.size(); ++i)
        if (!read[i] && log[i].kind == QStringLiteral("inform")) {
            unread.append(log[i].text);
            read[i] = true;
        }
    EXPECT_EQ(unread, texts);
}

// The unread messages are reported before the log and flags go. Answers still queued are dropped
// as well, so check all_answers_used() first if that matters.
void ScriptedDialogs::clear()
{
    for (const ShownDialog& box : unchecked_informs())
        ADD_FAILURE() << "a message dropped unread: \"" << box.title.toStdString() << "\": " << box.text.toStdString();
    log.clear();
    read.clear();
    queue.clear();
}

// The box is logged before the queue is looked at, so even an unexpected question can be read
// afterwards. With no answer queued, the program gets a no and an empty text and carries on; an
// answer of the wrong kind is used up and returned all the same.
ScriptedDialogs::Answer ScriptedDialogs::take(const QString& kind, const QString& title, const QString& text)
{
    log.append({kind, title, text, false, {}, {}});
    read.append(false);
    if (queue.isEmpty()) {
        ADD_FAILURE() << "unexpected " << kind.toStdString() << " \"" << title.toStdString() << "\": "
                      << text.toStdString();
        return {kind, false, {}, {}};
    }
    Answer answer = queue.takeFirst();
    if (answer.kind != kind)
        ADD_FAILURE() << "expected a " << answer.kind.toStdString() << " but the program asked a "
                      << kind.toStdString() << " \"" << title.toStdString() << "\": " << text.toStdString();
    return answer;
}

void ScriptedDialogs::inform(const QString& title, const QString& text)
{
    log.append({QStringLiteral("inform"), title, text, false, {}, {}});
    read.append(false);
}

bool ScriptedDialogs::ask_yes_no(const QString& title, const QString& text, bool no_by_default)
{
    const bool yes = take(QStringLiteral("yes_no"), title, text).yes;
    // take() has just appended this question, so last() is its entry.
    log.last().no_by_default = no_by_default;
    return yes;
}

bool ScriptedDialogs::ask_retry(const QString& title, const QString& text, const QString& give_up)
{
    const Answer answer = take(QStringLiteral("retry"), title, text);
    // Filled in before `meanwhile` runs, because that function may cause another box, and last()
    // would then be a different one.
    log.last().give_up = give_up;
    if (answer.meanwhile)
        answer.meanwhile();
    return answer.yes;
}

QString ScriptedDialogs::ask_text(const QString& title, const QString& prompt, const QString&)
{
    return take(QStringLiteral("text"), title, prompt).text;
}

QString ScriptedDialogs::ask_open_file(const QString& title, const QString& default_name, const QString& pattern)
{
    const QString answer = take(QStringLiteral("open_file"), title, default_name).text;
    log.last().pattern = pattern;
    return answer;
}

QString ScriptedDialogs::ask_save_file(const QString& title, const QString& default_name, const QString&)
{
    return take(QStringLiteral("save_file"), title, default_name).text;
}

QString ScriptedDialogs::ask_folder(const QString& title, const QString& start)
{
    return take(QStringLiteral("folder"), title, start).text;
}
