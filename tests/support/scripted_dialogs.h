#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One box the program showed.
struct ShownDialog {
    QString kind; // "inform", "yes_no", "retry", "text", "open_file", "save_file", "folder"
    QString title;
    QString text; // the message, prompt or default name
    bool no_by_default = false; // a yes/no question whose default button is "Non"
    QString pattern;            // the kinds of files a requester offers
    QString give_up;            // the other button of a retry question
};

class ScriptedDialogs;

// A view of the boxes shown: a box counts as checked only once the test reads it (by index, last,
// first or by going through them all); counting them reads none.
class ShownLog {
public:
    ShownLog(const ScriptedDialogs& dialogs, QList<qsizetype> indices) : dialogs(dialogs), indices(std::move(indices)) {}
    qsizetype size() const { return indices.size(); }
    bool isEmpty() const { return indices.isEmpty(); }
    const ShownDialog& operator[](qsizetype i) const;
    const ShownDialog& at(qsizetype i) const { return (*this)[i]; }
    const ShownDialog& last() const { return (*this)[indices.size() - 1]; }
    const ShownDialog& first() const { return (*this)[0]; }
    ShownDialog value(qsizetype i) const { return i >= 0 && i < size() ? (*this)[i] : ShownDialog{}; }
    QList<ShownDialog> all() const; // reads every box

private:
    const ScriptedDialogs& dialogs;
    QList<qsizetype> indices;
};

// Answers the program's questions from a queue and records every box shown.
// A question with no queued answer, or with an answer of another kind, fails the test.
class ScriptedDialogs final : public DialogBackend {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answer_yes(bool yes = true);
    void answer_no() { answer_yes(false); }
    // `meanwhile` runs while the question is up (the other program lets go, say).
    void answer_retry(bool retry = true, std::function<void()> meanwhile = {});
    void answer_give_up() { answer_retry(false); }
    void answer_text(const QString& text);
    void answer_open_file(const QString& path);
    void answer_save_file(const QString& path);
    void answer_folder(const QString& folder);

    ShownLog shown() const;
    ShownLog informs() const;
    // Checks that the messages shown since the last check are exactly these texts, in order,
    // and counts them as read.
    void expect_informs(const QStringList& texts);
    bool all_answers_used() const { return queue.isEmpty(); }
    // Forgets the boxes shown so far; a message nobody read fails the test.
    void clear();
    // The messages shown that the test never read: a test must have looked at each one.
    QList<ShownDialog> unchecked_informs() const;

    void inform(const QString& title, const QString& text) override;
    bool ask_yes_no(const QString& title, const QString& text, bool no_by_default) override;
    bool ask_retry(const QString& title, const QString& text, const QString& give_up) override;
    QString ask_text(const QString& title, const QString& prompt, const QString& default_answer) override;
    QString ask_open_file(const QString& title, const QString& default_name, const QString& pattern) override;
    QString ask_save_file(const QString& title, const QString& default_name, const QString& pattern) override;
    QString ask_folder(const QString& title, const QString& start) override;

private:
    struct Answer {
        QString kind;
        bool yes = false;
        QString text;
        std::function<void()> meanwhile;
    };
    Answer take(const QString& kind, const QString& title, const QString& text);
    QList<Answer> queue;
    QList<ShownDialog> log;
    mutable QList<bool> read;
    friend class ShownLog;
};
