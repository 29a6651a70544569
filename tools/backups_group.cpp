/*
 * Shows the current base's backups in a table and runs the three actions on them: back up, restore
 * and check. build_backups_group must run first, because the listing works through the widget
 * pointers it stores in the shared group. list_current_backups fills the table and hides each
 * backup's path and base name in its date cell, where restore_selected_backup finds them again.
 * Backups and checks run through run_in_background and leave their result in a local variable. The
 * table is read again after a backup, whatever its outcome, and after a restore that produced a
 * file.
 */
#include "tools/backups_group.h"

#include "catalogue/backups.h"
#include "catalogue/base.h"
#include "options/base_switching.h"
#include "options/bases_options.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "ui/app_state.h"
#include "ui/background_work.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Holds plain pointers: the widgets belong to the box given to build_backups_group, so these are
// valid only as long as that box lives.
BackupsGroup group;
const QString title = QStringLiteral("Folian Tome:Sauvegardes");

// Copies of the same minute are told apart by their number, as their file names are; a copy of
// the base this one was restored from says so.
QString made_text(const BackupInfo& backup)
{
    // The second copy made at 09:30 on 16 December 2026 from another base "livre" reads
    // "16/12/2026 à 09h30 (2) — de « livre »". The h is quoted in the format because a bare one
    // would be replaced by the hour.
    return backup.made.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" à ") + backup.made.toString(QStringLiteral("HH'h'mm"))
        + (backup.copy > 1 ? QStringLiteral(" (%1)").arg(backup.copy) : QString())
        + (backup.base_name != current_base().name ? QStringLiteral(" — de « %1 »").arg(backup.base_name) : QString());
}

// Where a restored base goes: the bases folder, else beside the current base.
QString restore_folder()
{
    const QString folder = app_state().bases_folder_path;
    // The fallback also covers a folder that is set but no longer there, such as one on an
    // unplugged drive.
    return folder.isEmpty() || !QFileInfo(folder).isDir() ? QFileInfo(current_base().path).absolutePath() : folder;
}

// Restores a backup of `base_name` after the user agreed to the very file it will make.
void restore_after_question(const QString& backup, const QString& base_name, const QString& described)
{
    const QString folder = restore_folder();
    // The date is read once and used for both the name shown and the restore, so a question left
    // open past midnight does not change the name the user agreed to.
    const QDate today = clock_now().date();
    const QString target = restored_base_path(folder, base_name, today);
    if (!ask_yes_no(title, QStringLiteral("%1 va être copiée dans %2 sous le nom « %3 », puis deviendra la base en cours.\n"
                                          "La base actuelle n'est ni modifiée ni supprimée. Continuer ?")
                               .arg(described, QDir::toNativeSeparators(QDir::cleanPath(folder)), QFileInfo(target).fileName())))
        return;
    QString reason;
    const QString restored = restore_backup(backup, folder, base_name, today, &reason);
    // An empty path means the restore failed, and reason then holds the text for the user. The
    // base in use has not been switched at this point.
    if (restored.isEmpty()) {
        inform(title, reason);
        return;
    }
    if (switch_base(restored)) {
        // The new base joins the Options' list, highlighted as the one in use.
        list_bases();
        show_current_base_in_list();
        inform(title, QStringLiteral("La base « %1 » est maintenant la base en cours.").arg(base_name_of(restored)));
    }
    // Reached whether or not the switch succeeded; the list follows whichever base is now current.
    list_current_backups();
}

QString size_text(qint64 bytes)
{
    // The traditional format counts in steps of 1024, so 1536 bytes show as 1.5 of the next unit,
    // written the way the default locale does.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

BackupsGroup& backups_group() { return group; }

void build_backups_group(QGroupBox* box)
{
    // Forgets the widgets of any earlier build before the new ones are stored.
    group = BackupsGroup{};
    auto* layout = new QVBoxLayout(box);
    // This text repeats the backup rules for the user and nothing here applies them, so it has to
    // be changed together with them.
    auto* explanation = new QLabel(QStringLiteral(
        "Une copie de la base est faite à la sortie du programme quand elle a changé depuis plus d'un jour, et toujours avant "
        "une mise à jour, un import ou sa suppression. Sont gardées les 10 plus récentes et la dernière de chacun des 12 "
        "derniers mois."));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    group.folder_line = new QLabel;
    group.folder_line->setWordWrap(true);
    layout->addWidget(group.folder_line);
    group.backups = new QTableWidget(0, 3);
    group.backups->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Taille"), QStringLiteral("Livres")});
    group.backups->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    group.backups->verticalHeader()->hide();
    group.backups->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With whole rows and single selection, the selected cells all belong to one backup, which
    // lets restore_selected_backup take the row of the first one.
    group.backups->setSelectionMode(QAbstractItemView::SingleSelection);
    group.backups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(group.backups, 1);
    auto* buttons = new QHBoxLayout;
    group.back_up_now = new QPushButton(QStringLiteral("Sauvegarder maintenant"));
    group.restore = new QPushButton(QStringLiteral("Restaurer…"));
    group.check = new QPushButton(QStringLiteral("Vérifier la base"));
    for (QPushButton* button : {group.back_up_now, group.restore, group.check})
        buttons->addWidget(button);
    buttons->addStretch();
    // The buttons have no parent until this call, which hands them to the box along with their
    // row.
    layout->addLayout(buttons);
    QObject::connect(group.back_up_now, &QPushButton::clicked, group.back_up_now, back_up_now);
    QObject::connect(group.restore, &QPushButton::clicked, group.restore, restore_selected_backup);
    QObject::connect(group.check, &QPushButton::clicked, group.check, check_current_base);
}

void list_current_backups()
{
    const QString base = current_base().path;
    // Emptying the table first removes the old cells and their stored paths, so with no base open
    // no backup of the previous one can still be picked.
    group.backups->setRowCount(0);
    if (base.isEmpty())
        return;
    group.folder_line->setText(QStringLiteral("Dossier des sauvegardes : ") + QDir::toNativeSeparators(backups_folder_for(base)));
    const std::vector<BackupInfo> backups = list_backups(base, true, true);
    group.backups->setRowCount(int(backups.size()));
    for (int row = 0; row < int(backups.size()); ++row) {
        const BackupInfo& b = backups[size_t(row)];
        auto* made = new QTableWidgetItem(made_text(b));
        // The visible text is only for reading. A restore takes the exact path and the base name
        // from these two roles, so both must be set on column 0.
        made->setData(Qt::UserRole, b.path);
        made->setData(Qt::UserRole + 1, b.base_name);
        group.backups->setItem(row, 0, made);
        group.backups->setItem(row, 1, new QTableWidgetItem(size_text(b.bytes)));
        // A negative count marks a backup whose books could not be counted; it is still listed.
        group.backups->setItem(row, 2, new QTableWidgetItem(b.books < 0 ? QStringLiteral("illisible") : QString::number(b.books)));
    }
}

void back_up_now()
{
    BackupOutcome outcome;
    // The work writes into outcome by reference, and the switch below reads it at once. This
    // relies on the call returning only when the work has ended.
    run_in_background(QStringLiteral("Sauvegarde de la base…"), QStringLiteral("Annuler"),
                      [&](const WorkProgress& progress) { outcome = make_backup(current_base().path, progress); });
    // Done before the message, so the table behind it is already up to date.
    list_current_backups();
    switch (outcome.kind) {
    case BackupOutcome::done:
        inform(title, QStringLiteral("La base a été sauvegardée dans %1.").arg(QDir::toNativeSeparators(outcome.path)));
        break;
    case BackupOutcome::cancelled: inform(title, QStringLiteral("Sauvegarde annulée.")); break;
    case BackupOutcome::failed:
    case BackupOutcome::damaged:
        inform(title, QStringLiteral("La sauvegarde n'a pas pu être faite, la base et les sauvegardes précédentes sont "
                                     "intactes : %1")
                          .arg(outcome.reason));
        break;
    }
}

// Three cases: a selected row is restored; a list with nothing selected asks for a choice; an
// empty list opens a file dialog. Each restore goes through the same question.
void restore_selected_backup()
{
    const QList<QTableWidgetItem*> selected = group.backups->selectedItems();
    if (!selected.isEmpty()) {
        // The first selected cell may be in any column, so the row's date cell is fetched
        // explicitly: it alone carries the path and base name.
        const QTableWidgetItem* made = group.backups->item(selected.first()->row(), 0);
        const QString books = group.backups->item(selected.first()->row(), 2)->text();
        restore_after_question(made->data(Qt::UserRole).toString(), made->data(Qt::UserRole + 1).toString(),
                               QStringLiteral("La sauvegarde du %1 (%2 livres)").arg(made->text(), books));
        return;
    }
    if (group.backups->rowCount() > 0) {
        inform(title, QStringLiteral("Choisissez d'abord dans la liste la sauvegarde à restaurer."));
        return;
    }
    // No backup listed for this base: any copy may be chosen, from the backups folder first.
    const QString backup = ask_open_file(QStringLiteral("Choisissez la sauvegarde à restaurer"),
                                         backups_folder_for(current_base().path), QStringLiteral("Bases (*.mir)|*.mir"));
    if (backup.isEmpty())
        return;
    // "livre 2026-12-16 09h30.mir" is a backup of "livre".
    static const QRegularExpression dated(QStringLiteral("^(.+) \\d{4}-\\d{2}-\\d{2} \\d{2}h\\d{2}(?: \\(\\d+\\))?$"));
    // "livre 2026-12-16 09h30 (2)" gives "livre". A file renamed to "archive" does not match, and
    // its whole name then serves as the base name.
    const QRegularExpressionMatch match = dated.match(base_name_of(backup));
    restore_after_question(backup, match.hasMatch() ? match.captured(1) : base_name_of(backup),
                           QStringLiteral("La copie « %1 »").arg(QFileInfo(backup).fileName()));
}

// Shows the report's text whatever the check found. The backup list is left alone, unlike after a
// backup.
void check_current_base()
{
    IntegrityReport report;
    run_in_background(QStringLiteral("Vérification de la base…"), QStringLiteral("Annuler"),
                      [&](const WorkProgress& progress) { report = check_integrity(current_base().path, progress); });
    inform(title, integrity_text(report));
}
