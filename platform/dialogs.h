#pragma once

#include <QString>

// Every message box and requester of the program goes through these functions,
// so that tests can answer them and check their exact words.
// A cancelled requester gives the empty text.

struct DialogBackend {
    virtual ~DialogBackend() = default;
    virtual void inform(const QString& title, const QString& text) = 0;
    // `no_by_default`: Return alone answers No (questions that delete something).
    virtual bool ask_yes_no(const QString& title, const QString& text, bool no_by_default) = 0;
    // Buttons "Réessayer" (the default) and `give_up`; true for "Réessayer".
    virtual bool ask_retry(const QString& title, const QString& text, const QString& give_up) = 0;
    virtual QString ask_text(const QString& title, const QString& prompt, const QString& default_answer) = 0;
    virtual QString ask_open_file(const QString& title, const QString& default_name, const QString& pattern) = 0;
    virtual QString ask_save_file(const QString& title, const QString& default_name, const QString& pattern) = 0;
    // Returns the folder with a trailing separator, or the empty text.
    virtual QString ask_folder(const QString& title, const QString& start) = 0;
};

// nullptr puts back the modal Qt dialogs.
void set_dialog_backend(DialogBackend* backend);

void inform(const QString& title, const QString& text);
bool ask_yes_no(const QString& title, const QString& text);
// A question whose Yes deletes something: "Non" is the default button.
bool ask_before_deleting(const QString& title, const QString& text);
// Something that may work in a moment (a base held by another program): "Réessayer" or `give_up`.
bool ask_retry(const QString& title, const QString& text, const QString& give_up);
QString ask_text(const QString& title, const QString& prompt, const QString& default_answer);
QString ask_open_file(const QString& title, const QString& default_name, const QString& pattern);
QString ask_save_file(const QString& title, const QString& default_name, const QString& pattern);
QString ask_folder(const QString& title, const QString& start);

// "description|pattern" as the program writes it, turned into a Qt name filter; several are
// separated by ";;", the first one chosen.
QString qt_name_filter(const QString& pattern);
