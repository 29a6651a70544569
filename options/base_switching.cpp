#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/categories_tab.h"
#include "browse/publishers_tab.h"
#include "options/base_switching.h"

#include "ui/app_state.h"
#include "options/config.h"
#include "ui/main_frame.h"
#include "ui/reload.h"
#include "loans/loans_tab.h"
#include "options/bases_options.h"
#include "platform/dialogs.h"
#include "catalogue/base.h"
#include "catalogue/write_result.h"

#include <QDir>
#include <QFileInfo>

BaseFileState state_once_free(const QString& path, const QString& give_up)
{
    BaseFileState state = base_file_state(path);
    while (state == BaseFileState::busy && ask_retry(base_messages::busy_title, base_busy_advice, give_up))
        state = base_file_state(path);
    return state;
}

bool switch_base(const QString& path)
{
    // A base held by another program is said as such; the current base stays until it is free.
    const BaseFileState state = state_once_free(path, QStringLiteral("Annuler"));
    if (state == BaseFileState::busy)
        return false;
    if (state != BaseFileState::catalogue) {
        inform(base_messages::not_a_catalogue_title, base_messages::not_a_catalogue);
        return false;
    }
    app_state().current_base_path = path;
    // The file was just found to be a catalogue that opens; should it fail now, the lists
    // below show an empty base and the next write says why: nothing is written meanwhile.
    static_cast<void>(open_current_base(path));
    show_base_path();
    show_current_base_label();
    reload_all_lists();
    refresh_loans_list();
    // Nothing of the old base stays on screen.
    show_book_card(0);
    show_author_card(0);
    show_publisher_card(0);
    clear_category_details();
    remember_config();
    return true;
}

bool create_base(const QString& path)
{
    // A file that exists but is no database cannot become a catalogue: nothing is written to it.
    if (!create_base_file(path) || !is_catalogue_file(path)) {
        inform(base_messages::creation_failed_title, base_messages::creation_failed);
        return false;
    }
    if (!switch_base(path)) // which writes config.txt
        return false;
    list_bases();
    return true;
}

bool ask_for_a_base()
{
    using namespace startup_messages;
    for (;;) {
        if (ask_yes_no(first_start_title, first_start_question)) {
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
    switch (state_once_free(info.filePath(), QStringLiteral("Quitter"))) {
    case BaseFileState::catalogue:
        return true;
    case BaseFileState::busy:
        return false;
    default:
        return ask_for_a_base();
    }
}
