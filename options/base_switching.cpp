#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/categories_tab.h"
#include "browse/publishers_tab.h"
#include "options/base_switching.h"

#include "ui/app_state.h"
#include "options/config.h"
#include "ui/base_preparation.h"
#include "ui/main_frame.h"
#include "ui/reload.h"
#include "loans/loans_tab.h"
#include "options/bases_options.h"
#include "platform/dialogs.h"
#include "catalogue/base.h"
#include "catalogue/search_index.h"
#include "catalogue/write_result.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

BaseFileState state_once_free(const QString& path, const QString& give_up, QString* reason)
{
    BaseFileState state = base_file_state(path, reason);
    while (state == BaseFileState::busy && ask_retry(base_messages::busy_title, base_busy_advice, give_up))
        state = base_file_state(path, reason);
    return state;
}

QString not_a_catalogue_text(const QString& path, BaseFileState state, const QString& reason)
{
    if (state == BaseFileState::damaged)
        return refusal_text(path, state, reason) + u' ' + base_messages::current_base_kept;
    if (reason.isEmpty())
        return base_messages::not_a_catalogue;
    return base_messages::not_a_catalogue + QStringLiteral("\n%1 : %2.").arg(QFileInfo(path).fileName(), reason);
}

namespace {
QString damage_said_for; // start-up opens again the base a first-start question just opened
} // namespace

void say_if_damaged()
{
    if (!current_base().damaged || std::exchange(damage_said_for, current_base().path) == current_base().path)
        return;
    inform(base_messages::damaged_title,
               refusal_text(current_base().path, BaseFileState::damaged, current_base().damage) + u' ' + base_messages::opened_read_only);
}

void after_base_preparation()
{
    say_if_damaged();
    show_followed_cards();
    start_search_index_build();
}

bool switch_base(const QString& path)
{
    // A base held by another program is said as such; the current base stays until it is free.
    QString reason;
    const BaseFileState state = state_once_free(path, QStringLiteral("Annuler"), &reason);
    if (state == BaseFileState::busy)
        return false;
    if (state != BaseFileState::catalogue) {
        inform(base_messages::not_a_catalogue_title, not_a_catalogue_text(path, state, reason));
        return false;
    }
    app_state().current_base_path = path;
    // The file was just found to be a catalogue that opens; should it fail now, the lists
    // below show an empty base and the next write says why: nothing is written meanwhile.
    damage_said_for.clear();
    keep_search_index_for_next_start(); // the next start on the old base finds its index ready
    static_cast<void>(open_current_base(path, Preparing::while_shown));
    follow_base_preparation(main_window().window, after_base_preparation);
    say_if_damaged();
    show_base_path();
    show_current_base_label();
    reload_all_lists();
    refresh_loans_list();
    // Nothing of the old base stays on screen.
    show_book_card(0);
    follow_in_other_tabs(0, 0);
    clear_category_details();
    remember_config();
    return true;
}

bool create_base(const QString& path)
{
    // A file that exists but is no catalogue cannot become one: nothing is written to it.
    QString reason;
    const BaseFileState before = base_file_state(path, &reason);
    if (before == BaseFileState::not_catalogue || before == BaseFileState::damaged) {
        inform(base_messages::creation_failed_title, base_messages::creation_failed + u'\n' + refusal_text(path, before, reason));
        return false;
    }
    if (!create_base_file(path) || !is_catalogue_file(path)) {
        inform(base_messages::creation_failed_title, base_messages::creation_failed);
        return false;
    }
    if (!switch_base(path)) // which writes config.txt
        return false;
    list_bases();
    return true;
}

bool ask_for_a_base(bool configured_refused)
{
    using namespace startup_messages;
    for (;;) {
        if (ask_yes_no(first_start_title, configured_refused ? other_base_question : first_start_question)) {
            const QString name = ask_save_file(new_base_requester, QStringLiteral("livre"), QString());
            if (name.isEmpty())
                return false;
            return create_base(name + QStringLiteral(".mir"));
        }
        const QString path = ask_open_file(existing_base_requester, QStringLiteral("livre.mir"), QString());
        if (path.isEmpty())
            return false;
        if (switch_base(path))
            return true;
        // Not a catalogue: the refusal was shown, the question comes again.
    }
}

namespace {

// A rename stopped after the file was renamed and before config.txt named it: the base is
// followed to its new name, and the user is told.
void follow_interrupted_rename()
{
    const RenameJournal rename = noted_rename();
    QString& path = app_state().current_base_path;
    const auto same_path = [](const QString& a, const QString& b) {
        return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
    };
    if (!rename.from.isEmpty() && same_path(rename.from, path) && !QFileInfo::exists(path) && QFileInfo(rename.to).isFile()) {
        path = rename.to;
        remember_config();
        inform(base_messages::renamed_title, base_messages::renamed.arg(base_name_of(rename.from), base_name_of(rename.to)));
    }
    forget_rename();
}

} // namespace

bool reach_configured_base()
{
    follow_interrupted_rename();
    const QFileInfo info(app_state().current_base_path);
    if (!info.isFile() || info.size() == 0)
        return ask_for_a_base();
    QString reason;
    const BaseFileState state = state_once_free(info.filePath(), QStringLiteral("Quitter"), &reason);
    switch (state) {
    case BaseFileState::catalogue:
        return true;
    case BaseFileState::busy:
        return false;
    case BaseFileState::damaged:
    case BaseFileState::not_catalogue:
        // Said by name, so that it is not taken for a missing base to be made anew.
        inform(base_messages::not_a_catalogue_title, refusal_text(info.filePath(), state, reason));
        return ask_for_a_base(true);
    case BaseFileState::missing: break;
    }
    return ask_for_a_base();
}
