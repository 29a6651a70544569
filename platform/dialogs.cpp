/*
 * Sends the program's questions through one replaceable backend pointer, which starts on the modal
 * Qt dialogs. The free functions only forward to it, so a backend put in its place receives the
 * same titles, texts and default answers. File patterns reach it in the "description|pattern"
 * form; the Qt backend converts them itself with qt_name_filter. The pointer has no locking and Qt
 * widgets belong to the main thread, so these functions are to be called there.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Null when no window of the program is active; the dialog then opens without a parent.
QWidget* dialog_parent() { return QApplication::activeWindow(); }

struct QtDialogs final : DialogBackend {
    void inform(const QString& title, const QString& text) override
    {
        QMessageBox::information(dialog_parent(), title, text, QMessageBox::Ok);
    }
    bool ask_yes_no(const QString& title, const QString& text, bool no_by_default) override
    {
        return QMessageBox::question(dialog_parent(), title, text, QMessageBox::Yes | QMessageBox::No,
                                     no_by_default ? QMessageBox::No : QMessageBox::Yes)
            == QMessageBox::Yes;
    }
    bool ask_retry(const QString& title, const QString& text, const QString& give_up) override
    {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, dialog_parent());
        QPushButton* retry = box.addButton(QStringLiteral("Réessayer"), QMessageBox::AcceptRole);
        box.addButton(give_up, QMessageBox::RejectRole);
        box.setDefaultButton(retry);
        box.exec();
        // Closing the box or pressing Escape counts as the reject button, so only a real press on
        // "Réessayer" gives true.
        return box.clickedButton() == retry;
    }
    QString ask_text(const QString& title, const QString& prompt, const QString& default_answer) override
    {
        bool ok = false;
        QString answer = QInputDialog::getText(dialog_parent(), title, prompt, QLineEdit::Normal, default_answer, &ok);
        // An answer left empty and accepted looks the same to the caller as a cancel.
        return ok ? answer : QString();
    }
    QString ask_open_file(const QString& title, const QString& default_name, const QString& pattern) override
    {
        return QFileDialog::getOpenFileName(dialog_parent(), title, default_name, qt_name_filter(pattern));
    }
    QString ask_save_file(const QString& title, const QString& default_name, const QString& pattern) override
    {
        return QFileDialog::getSaveFileName(dialog_parent(), title, default_name, qt_name_filter(pattern));
    }
    QString ask_folder(const QString& title, const QString& start) override
    {
        QString folder = QFileDialog::getExistingDirectory(dialog_parent(), title, start);
        // A cancel must stay empty: with the separator added it would become "/", the root folder.
        if (folder.isEmpty())
            return folder;
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
};

QtDialogs qt_dialogs;
DialogBackend* backend = &qt_dialogs;

} // namespace

// The backend is not owned: it must stay alive until another one, or nullptr, replaces it.
void set_dialog_backend(DialogBackend* b) { backend = b ? b : &qt_dialogs; }

void inform(const QString& title, const QString& text) { backend->inform(title, text); }
bool ask_yes_no(const QString& title, const QString& text) { return backend->ask_yes_no(title, text, false); }
bool ask_before_deleting(const QString& title, const QString& text) { return backend->ask_yes_no(title, text, true); }
bool ask_retry(const QString& title, const QString& text, const QString& give_up)
{
    return backend->ask_retry(title, text, give_up);
}
QString ask_text(const QString& title, const QString& prompt, const QString& default_answer)
{
    return backend->ask_text(title, prompt, default_answer);
}
QString ask_open_file(const QString& title, const QString& default_name, const QString& pattern)
{
    return backend->ask_open_file(title, default_name, pattern);
}
QString ask_save_file(const QString& title, const QString& default_name, const QString& pattern)
{
    return backend->ask_save_file(title, default_name, pattern);
}
QString ask_folder(const QString& title, const QString& start) { return backend->ask_folder(title, start); }

// "Images|*.png;;Tout|*" becomes "Images (*.png);;Tout (*)", the form in which Qt finds the
// patterns between the parentheses.
QString qt_name_filter(const QString& pattern)
{
    if (pattern.isEmpty())
        return {};
    QStringList filters;
    for (const QString& one : pattern.split(QStringLiteral(";;"))) {
        const qsizetype bar = one.indexOf(QLatin1Char('|'));
        // Without a bar the part is taken to be a Qt filter already and passes unchanged.
        if (bar < 0) {
            filters.append(one);
            continue;
        }
        const QString description = one.left(bar);
        const QString files = one.mid(bar + 1);
        // A description that already shows its pattern, as in "Images (*.png)|*.png", is kept
        // alone so that the pattern is not shown twice.
        filters.append(description.contains(files) ? description : description + QStringLiteral(" (") + files + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}
