/*
 * Lists the late loans of the current base in a table and turns them into printed sheets, mail
 * messages, .eml files and a calendar. build_overdue_group must run first: it creates the widgets
 * and points the model at the vector and hash kept in `group`. show_overdue_loans then fills both,
 * and does nothing while the state it showed last still holds. The table and the printed sheet use
 * that stored list, whereas the messages read the loans again before they are made. After
 * recording reminders, the message methods clear `shown_for` so that the table is read again.
 */
#include "tools/overdue_group.h"
#include "platform/plurals.h"

#include "platform/user_settings.h"
#include "ui/busy.h"
#include "catalogue/base.h"
#include "browse/books_tab.h"
#include "catalogue/long_date.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/links.h"
#include "platform/file_saving.h"
#include "tools/tools_tab.h"
#include "platform/web_engine.h"
#include "ui/fonts_and_colours.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The one instance behind every function here. The model keeps the addresses of its `shown` and
// `reminded` members, so their contents may be replaced but the object itself has to stay in
// place.
OverdueGroup group;
const QString reminders_title = QStringLiteral("Folian Tome:Relances");

// The loans still open and late now, read again from the base: a loan returned since the
// group was shown is never in a message.
std::vector<ChasedLoan> late_now() { return late_loans(date_number_now(), group.loan_days->value()); }

// The borrower of the chosen loan, or every borrower late.
QStringList chosen_borrowers(const std::vector<ChasedLoan>& late)
{
    // Qt keeps the current index apart from the selection: a row can remain current after it is
    // deselected. Both are tested, otherwise a message meant for everyone would go to one
    // borrower.
    const QModelIndex chosen = group.loans->currentIndex();
    if (chosen.isValid() && group.loans->selectionModel()->isSelected(chosen))
        return {chosen.siblingAtColumn(0).data().toString()};
    return borrowers_of(late);
}

// False when the user would rather not remind them again so soon.
bool remind_again(const Reminder& reminder, const QDate& today)
{
    // No recent date means no question, and the answer is yes. Otherwise the user decides, and a
    // refusal makes the caller skip this borrower alone.
    const std::optional<QDate> last = reminded_lately(current_base().path, reminder.pretrefs, today);
    return !last
        || ask_yes_no(reminders_title, QStringLiteral("%1 a déjà été relancé le %2 pour ces livres. Relancer quand même ?")
                                           .arg(reminder.borrower, last->toString(QStringLiteral("dd/MM"))));
}

// Uses the same test as chosen_borrowers, so the label names exactly whom a click will write to.
// The two must change together.
void show_write_button()
{
    const QModelIndex chosen = group.loans->currentIndex();
    const bool one = chosen.isValid() && group.loans->selectionModel()->isSelected(chosen);
    group.write->setText(one ? QStringLiteral("Écrire à %1").arg(chosen.siblingAtColumn(0).data().toString())
                             : QStringLiteral("Écrire à tous"));
}

} // namespace

// A flat table: a valid parent is a cell, and cells have no children. Before set_loans has been
// called there are no rows.
int OverdueModel::rowCount(const QModelIndex& parent) const { return parent.isValid() || !loans_ ? 0 : int(loans_->size()); }
int OverdueModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

// Two private roles carry what the table doesn't display: Qt::UserRole gives the book's id to open
// its card, and the next one the pretref that identifies the loan. Both answer the same in each
// column of a row.
QVariant OverdueModel::data(const QModelIndex& index, int role) const
{
    // A row past the end gives an empty value, since the vector belongs to the group and can be
    // shorter than when the view last asked.
    if (!loans_ || index.row() >= int(loans_->size()))
        return {};
    const OverdueLoan& loan = (*loans_)[size_t(index.row())];
    if (role == Qt::UserRole)
        return loan.book_id;
    if (role == Qt::UserRole + 1)
        return loan.pretref;
    if (role == Qt::TextAlignmentRole && index.column() == 3)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0: return loan.borrower;
    case 1: return loan.title;
    case 2: return date_number_text(loan.start);
    case 3: return QString::number(loan.days_late);
    // Column 4, the reminder. A loan absent from the hash yields an invalid QDate, which leaves
    // the cell empty.
    default: {
        const QDate last = reminded_ ? reminded_->value(loan.pretref) : QDate();
        return last.isValid() ? QStringLiteral("Relancé le %1").arg(last.toString(QStringLiteral("dd/MM"))) : QString();
    }
    }
}

QVariant OverdueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    // The order must match the cases in data(), and the number of names must match columnCount(),
    // because `section` indexes the array directly.
    const char* names[] = {"Emprunteur", "Titre", "Depuis le", "Jours de retard", "Relance"};
    return QString::fromUtf8(names[section]);
}

// Keeps the two pointers without copying, so the caller must keep both containers alive. The reset
// makes the view read everything again, and it also drops the selection, which show_overdue_loans
// restores.
void OverdueModel::set_loans(const std::vector<OverdueLoan>* loans, const QHash<qint64, QDate>* reminded)
{
    beginResetModel();
    loans_ = loans;
    reminded_ = reminded;
    endResetModel();
}

OverdueGroup& overdue_group() { return group; }


void build_overdue_group(QGroupBox* box)
{
    // Starts from an empty group: pointers to earlier widgets are forgotten, and the empty
    // `shown_for` lets the first call of show_overdue_loans read the base.
    group = OverdueGroup{};
    auto* layout = new QVBoxLayout(box);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Durée d'un prêt :")));
    group.loan_days = new QSpinBox;
    group.loan_days->setRange(1, 3650);
    group.loan_days->setSuffix(QStringLiteral(" jours"));
    // Set before valueChanged is connected below. Otherwise loading the stored length would save
    // it again and call show_overdue_loans while the table does not exist yet.
    group.loan_days->setValue(loan_length_days());
    top->addWidget(group.loan_days);
    group.count = new QLabel;
    top->addWidget(group.count, 1);
    group.print = new QPushButton(QStringLiteral("Imprimer"));
    top->addWidget(group.print);
    layout->addLayout(top);
    auto* chase = new QHBoxLayout;
    group.write = new QPushButton(QStringLiteral("Écrire à tous"));
    group.write->setToolTip(QStringLiteral("Ouvre votre programme de courrier sur un message à l'emprunteur choisi, ou à chacun"));
    group.save_messages = new QPushButton(QStringLiteral("Enregistrer les messages…"));
    group.save_messages->setToolTip(QStringLiteral("Un fichier .eml par emprunteur en retard, à ouvrir dans un programme de courrier"));
    group.calendar = new QPushButton(QStringLiteral("Exporter le calendrier…"));
    group.calendar->setToolTip(QStringLiteral("Chaque prêt en cours à la date où il doit être rendu, avec un rappel la veille"));
    group.message_template = new QPushButton(QStringLiteral("Modèle du message…"));
    for (QPushButton* button : {group.write, group.save_messages, group.calendar, group.message_template})
        chase->addWidget(button);
    chase->addStretch();
    layout->addLayout(chase);
    group.loans = new QTableView;
    // The table is the model's parent and deletes it. The model reads `group.shown` and
    // `group.reminded` in place, so filling them later needs no new model.
    group.model = new OverdueModel(group.loans);
    group.model->set_loans(&group.shown, &group.reminded);
    group.loans->setModel(group.model);
    group.loans->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The title takes whatever width is left. The other columns get theirs from their contents in
    // show_overdue_loans.
    group.loans->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    group.loans->verticalHeader()->hide();
    group.loans->setSelectionBehavior(QAbstractItemView::SelectRows);
    group.loans->setSelectionMode(QAbstractItemView::SingleSelection);
    group.loans->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(group.loans, 1);
    // The length is saved first, then the list is read with it. The spin box value is part of the
    // state compared in show_overdue_loans, so a new length gets past its early return.
    QObject::connect(group.loan_days, &QSpinBox::valueChanged, group.loan_days, [](int days) {
        set_loan_length_days(days);
        show_overdue_loans();
    });
    // This must come after setModel, which gives the view a new selection model; one fetched
    // earlier would not be the one in use.
    QObject::connect(group.loans->selectionModel(), &QItemSelectionModel::selectionChanged, group.loans, show_write_button);
    QObject::connect(group.write, &QPushButton::clicked, group.write, write_to_borrowers);
    QObject::connect(group.save_messages, &QPushButton::clicked, group.save_messages, save_reminder_files);
    QObject::connect(group.calendar, &QPushButton::clicked, group.calendar, export_loans_calendar);
    QObject::connect(group.message_template, &QPushButton::clicked, group.message_template, edit_reminder_template);
    // Return and a double click both activate the row.
    QObject::connect(group.loans, &QAbstractItemView::activated, group.loans, [](const QModelIndex& index) {
        open_book_card(index.siblingAtColumn(0).data(Qt::UserRole).toLongLong());
    });
    QObject::connect(group.print, &QPushButton::clicked, group.print, print_overdue_loans);
}

void show_overdue_loans()
{
    // Nothing changed since the list was shown (base, day, loan length): it stays.
    const QString state = base_state_key() + clock_now().date().toString(Qt::ISODate) + QString::number(group.loan_days->value());
    // The state joins the base key, the day and the loan length, so going from 30 to 31 days, or
    // passing midnight, is enough to read again. To force a reading with all three unchanged,
    // clear `shown_for` first, as the message methods do.
    if (state == group.shown_for && !state.isEmpty())
        return;
    // When the base is held, the old rows stay and `shown_for` isn't updated, so the next call
    // tries again.
    const BaseReading reading;
    if (say_if_base_held(reading, QStringLiteral("Les résultats affichés n'ont pas été relus.")))
        return;
    // The loan chosen stays chosen when the list is read again (after a reminder, say).
    const QModelIndex chosen = group.loans->currentIndex();
    // Taken before `group.shown` is replaced, because the model would then answer from the new
    // rows. Zero stands for no loan chosen.
    const qint64 chosen_loan = chosen.isValid() && group.loans->selectionModel()->isSelected(chosen)
        ? chosen.siblingAtColumn(0).data(Qt::UserRole + 1).toLongLong()
        : 0;
    // Replaced in place: the model already points at this vector. set_loans has to follow, so that
    // the view learns of the change.
    group.shown = overdue_loans(date_number_now(), group.loan_days->value());
    group.reminded.clear();
    // A loan that was never reminded gets no entry, and data() shows its cell empty.
    for (const OverdueLoan& loan : group.shown)
        if (const std::optional<QDate> last = last_reminded(current_base().path, loan.pretref))
            group.reminded.insert(loan.pretref, *last);
    group.model->set_loans(&group.shown, &group.reminded);
    // The loan is found by its pretref and not by its row, which may have moved: if the loan on
    // row 2 was returned, the one on row 5 is now on row 4. A loan no longer listed leaves nothing
    // selected.
    for (size_t row = 0; row < group.shown.size(); ++row)
        if (chosen_loan != 0 && group.shown[row].pretref == chosen_loan)
            group.loans->selectRow(int(row));
    // Called by hand because a model reset clears the selection without emitting selectionChanged,
    // so the button could keep the name of a borrower no longer chosen.
    show_write_button();
    // Column 1 is left out, as it stretches.
    for (const int column : {0, 2, 3, 4}) // measured once, over the rows shown
        group.loans->resizeColumnToContents(column);
    const size_t n = group.shown.size();
    group.count->setText(n == 0 ? QStringLiteral("Aucun prêt en retard")
                                : counted(qint64(n), QStringLiteral("prêt en retard"), QStringLiteral("prêts en retard")));
    // Red says something is late; nothing late is said in the usual colour.
    set_text_colour(group.count, n == 0 ? group.loans->palette().color(QPalette::WindowText) : colours::warning);
    // Noted at the end, once the rows are really shown.
    group.shown_for = state;
    // The calendar button isn't in this list: it exports every open loan, so it stays useful when
    // nothing is late.
    for (QPushButton* button : {group.print, group.write, group.save_messages})
        button->setEnabled(n > 0);
}

// Builds the sheet from its arguments and today's date alone, with no widget involved. Borrowers
// are gathered once each and sorted, each gets a page of their own loans, and the full table comes
// last.
QString reminder_sheet_html(const std::vector<OverdueLoan>& loans, int loan_days)
{
    const QString today = clock_now().date().toString(QStringLiteral("dd/MM/yyyy"));
    // A page for each borrower, in alphabetical order, the loans in the order of the list.
    std::vector<QString> borrowers;
    for (const OverdueLoan& loan : loans)
        if (std::find(borrowers.begin(), borrowers.end(), loan.borrower) == borrowers.end())
            borrowers.push_back(loan.borrower);
    // Compared by the rules of the user's language, so that an accented initial such as É is not
    // sent after Z as it would be by character code.
    std::sort(borrowers.begin(), borrowers.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    QString pages;
    for (const QString& borrower : borrowers) {
        QString rows;
        // Names are compared as stored and escaped only when written. Two spellings of one name
        // therefore make two pages.
        for (const OverdueLoan& loan : loans)
            if (loan.borrower == borrower)
                rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td class=n>%3</td></tr>\n")
                            .arg(loan.title.toHtmlEscaped(), date_number_text(loan.start), QString::number(loan.days_late));
        // All values go into one arg() call, which replaces the markers in a single pass: a title
        // containing "%1" is kept as text. Chained calls would replace it, which is why numbers
        // are turned into strings first.
        pages += QStringLiteral("<section class=page><h1>%1</h1><p>Le %2, ces livres vous ont été prêtés il y a plus de %3 jours. "
                                "Merci de les rapporter.</p><table><thead><tr><th>Titre</th><th>Prêté depuis le</th>"
                                "<th>Jours de retard</th></tr></thead><tbody>%4</tbody></table></section>\n")
                     .arg(borrower.toHtmlEscaped(), today, QString::number(loan_days), rows);
    }
    QString rows;
    for (const OverdueLoan& loan : loans)
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td class=n>%4</td></tr>\n")
                    .arg(loan.title.toHtmlEscaped(), loan.borrower.toHtmlEscaped(), date_number_text(loan.start),
                         QString::number(loan.days_late));
    // %4 stands before the other markers, so the borrowers' pages come first and the summary
    // follows the last page break. In "width:100%}" the percent sign has no digit after it, so
    // arg() leaves it alone.
    return QStringLiteral(
               "<!DOCTYPE html><html lang=fr><head><meta charset=utf-8><title>Prêts en retard</title><style>"
               "body{font-family:'DejaVu Sans',sans-serif;font-size:11pt;margin:15mm}"
               "table{border-collapse:collapse;width:100%}th,td{border:1px solid #888;padding:4px 6px;text-align:left}"
               "th{background:#eee}td.n{text-align:right}tr{break-inside:avoid}section.page{break-after:page}</style></head><body>"
               "%4"
               "<h1>Prêts en retard</h1><p>Le %1 : prêts de plus de %2 jours toujours en cours.</p>"
               "<table><thead><tr><th>Titre</th><th>Emprunteur</th><th>Prêté depuis le</th><th>Jours de retard</th></tr></thead>"
               "<tbody>%3</tbody></table></body></html>")
        .arg(today, QString::number(loan_days), rows, pages);
}

// Prints the rows as the table shows them, without reading the base again. The page is loaded into
// a view that is never shown, then printed from it.
void print_overdue_loans()
{
    if (group.shown.empty())
        return;
    const WebEngine* engine = web_engine();
    if (!engine) {
        inform(QStringLiteral("Folian Tome:Impression"), QStringLiteral("L'impression n'a pas pu se terminer : ") + web_engine_failure());
        return;
    }
    // On the heap: a print cancelled or failed may still run in the engine, and its view then
    // goes to the print service rather than being deleted under it.
    QWidget* view = engine->new_view(nullptr, false);
    // Loading ends in a signal, so a local event loop waits for it here. `ok` stays false unless
    // the engine reports a good load.
    QEventLoop loaded;
    bool ok = false;
    const QMetaObject::Connection finished = engine->on_load_finished(view, &loaded, [&](bool done) {
        ok = done;
        loaded.quit();
    });
    // Ends the wait after 30 seconds if the engine never answers. `ok` is then still false, and
    // the outcome below is a failure.
    QTimer::singleShot(30000, &loaded, &QEventLoop::quit);
    // Loaded after the signal is connected, so that a quick finish isn't missed.
    engine->set_html(view, reminder_sheet_html(group.shown, group.loan_days->value()));
    loaded.exec();
    // The handler refers to `ok` and `loaded`, which die with this function, while the view can
    // live on in the engine. A late signal would otherwise write to variables that no longer
    // exist.
    QObject::disconnect(finished);
    const PrintOutcome outcome =
        ok ? engine->print(view, {QStringLiteral("Impression des prêts en retard…"), int(group.shown.size())})
           : PrintOutcome{PrintOutcome::failed, QStringLiteral("la page n'a pas pu être préparée.")};
    // A page that failed to load also counts as a failed print, so its view is set aside too. In
    // the other cases the view is deleted once control is back in the event loop.
    if (outcome.kind == PrintOutcome::cancelled || outcome.kind == PrintOutcome::failed)
        engine->set_aside_printing_view(view);
    else
        view->deleteLater();
    // A cancelled print gets no message, since the user asked for it.
    if (outcome.kind == PrintOutcome::failed)
        inform(QStringLiteral("Folian Tome:Impression"), QStringLiteral("L'impression n'a pas pu se terminer : ") + outcome.reason);
}

// Handles the borrowers one at a time: builds the message, asks if a recent reminder should be
// repeated, gets a missing address, opens the mail program, then records the reminder.
void write_to_borrowers()
{
    const std::vector<ChasedLoan> late = late_now();
    const QDate today = clock_now().date();
    const QStringList borrowers = chosen_borrowers(late);
    for (const QString& borrower : borrowers) {
        Reminder reminder = reminder_for(borrower, late, reminder_template(), today);
        // Happens when a row is chosen in the table but that borrower's books have come back
        // since: the name comes from the screen, the loans from the fresh reading.
        if (reminder.pretrefs.empty()) {
            inform(reminders_title, QStringLiteral("%1 n'a plus de prêt en retard : il n'y a rien à lui rappeler.").arg(borrower));
            continue;
        }
        if (!remind_again(reminder, today))
            continue;
        if (reminder.address.isEmpty()) {
            reminder.address = ask_text(reminders_title, QStringLiteral("Adresse électronique de %1 :").arg(borrower), QString()).trimmed();
            if (reminder.address.isEmpty())
                continue; // asked again next time
            remember_borrower_address(borrower, reminder.address);
        }
        // A link that doesn't open ends the whole loop, whereas the cases above skip one borrower.
        // Nothing is recorded for this borrower, so the next attempt won't ask about a reminder
        // that never left.
        if (!open_link(mail_link(reminder))) {
            inform(reminders_title, QStringLiteral("Aucun programme de courrier ne s'est ouvert. « Enregistrer les messages… » écrit les "
                                                   "messages dans des fichiers à ouvrir ou à joindre."));
            return;
        }
        // Recorded once the mail program has opened. Whether the user then sends the message can't
        // be known here.
        remember_reminder(current_base().path, reminder, today);
    }
    group.shown_for.clear();
    show_overdue_loans();
}

// Covers every late borrower, whatever row is selected. The folder is asked for once, and
// cancelling that dialog writes and records nothing.
void save_reminder_files()
{
    const std::vector<ChasedLoan> late = late_now();
    if (late.empty()) {
        inform(reminders_title, QStringLiteral("Aucun prêt n'est en retard : il n'y a rien à rappeler."));
        return;
    }
    const QString folder = ask_folder(QStringLiteral("Choisissez le dossier des messages"), QDir::homePath());
    if (folder.isEmpty())
        return;
    const QDate today = clock_now().date();
    QStringList written;
    for (const QString& borrower : borrowers_of(late)) {
        const Reminder reminder = reminder_for(borrower, late, reminder_template(), today);
        if (!remind_again(reminder, today))
            continue;
        const QString name = reminder_file_name(borrower, today);
        // An empty string means success, and any other is the reason for the failure. One file
        // that can't be written doesn't stop the rest.
        const QString failure = save_whole_file(QDir(folder).filePath(name), eml_of(reminder, clock_now(), own_address()));
        if (!failure.isEmpty()) {
            inform(reminders_title, QStringLiteral("Le message à %1 n'a pas pu être enregistré : %2").arg(borrower, failure));
            continue;
        }
        // Comes after the write, so a failed file leaves no trace of a reminder.
        remember_reminder(current_base().path, reminder, today);
        written << name;
    }
    // Silent when no file was written: each failure has had its own message, and the others were
    // declined by the user.
    if (!written.isEmpty())
        inform(reminders_title, QStringLiteral("%1 dans %2 : %3")
                                    .arg(counted(int(written.size()), QStringLiteral("message enregistré"), QStringLiteral("messages enregistrés")),
                                         QDir::toNativeSeparators(folder), written.join(QStringLiteral(", "))));
    group.shown_for.clear();
    show_overdue_loans();
}

// Takes all the open loans, late or not, and derives the due dates from the length in the spin
// box.
void export_loans_calendar()
{
    const std::vector<ChasedLoan> loans = open_loans();
    if (loans.empty()) {
        inform(reminders_title, QStringLiteral("Aucun prêt n'est en cours : le calendrier serait vide."));
        return;
    }
    const QString path = ask_save_file(QStringLiteral("Exporter le calendrier des prêts"), QStringLiteral("Prêts.ics"),
                                       QStringLiteral("Calendrier iCalendar|*.ics"));
    if (path.isEmpty())
        return;
    const QString failure = save_whole_file(path, calendar_of(loans, group.loan_days->value(), clock_now(), current_base().path));
    inform(reminders_title, failure.isEmpty()
                                ? QStringLiteral("%1 dans %2. Importé de nouveau dans votre agenda, il met à jour les mêmes rendez-vous.")
                                      .arg(counted(int(loans.size()), QStringLiteral("prêt"), QStringLiteral("prêts")), QFileInfo(path).fileName())
                                : QStringLiteral("Le calendrier n'a pas pu être écrit : %1").arg(failure));
}

// Works on copies in the fields: until OK is pressed nothing is stored, so Cancel needs no
// undoing.
void edit_reminder_template()
{
    QDialog dialog(group.loans->window());
    dialog.setWindowTitle(QStringLiteral("Modèle du message"));
    auto* form = new QFormLayout(&dialog);
    const ReminderTemplate now = reminder_template();
    auto* subject = new QLineEdit(now.subject);
    auto* body = new QPlainTextEdit(now.body);
    auto* sender = new QLineEdit(own_address());
    sender->setPlaceholderText(QStringLiteral("facultative : l'expéditeur des fichiers .eml"));
    form->addRow(new QLabel(QStringLiteral("#emprunteur#, #livres# et #date# sont remplacés dans chaque message.")));
    form->addRow(QStringLiteral("Objet :"), subject);
    form->addRow(QStringLiteral("Texte :"), body);
    form->addRow(QStringLiteral("Votre adresse :"), sender);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Refills the subject and text but saves nothing, so Cancel still keeps the previous template.
    // The sender's address isn't touched.
    QObject::connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, &dialog, [subject, body] {
        subject->setText(default_reminder_template().subject);
        body->setPlainText(default_reminder_template().body);
    });
    dialog.resize(560, 420);
    if (dialog.exec() != QDialog::Accepted)
        return;
    set_reminder_template({subject->text(), body->toPlainText()});
    set_own_address(sender->text());
}

// Takes the loan length from the settings and uses nothing in `group`, so it can run before
// build_overdue_group. The line it shows belongs to the tools tab, which has to exist.
void say_late_loans_once_a_day()
{
    QPushButton* line = tools_tab().late_loans;
    // The key includes a hash of the base's path, so each base has its own day: opening a second
    // one the same day still announces its late loans.
    const QString key = QStringLiteral("prets/retards_dits_%1").arg(QString::number(qHash(current_base().path), 16));
    const QString today = clock_now().date().toString(Qt::ISODate);
    if (user_settings().value(key).toString() == today)
        return;
    const size_t late = late_loans(date_number_now(), loan_length_days()).size();
    // Leaves the day unrecorded when nothing is late, so another start the same day looks again,
    // for instance after the loan length was shortened.
    if (late == 0)
        return;
    user_settings().setValue(key, today);
    line->setText(counted(qint64(late), QStringLiteral("prêt en retard"), QStringLiteral("prêts en retard")));
    line->show();
}
