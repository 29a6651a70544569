#include "tools/overdue_group.h"
#include "platform/plurals.h"

#include "platform/user_settings.h"
#include "ui/busy.h"
#include "catalogue/base.h"
#include "browse/books_tab.h"
#include "catalogue/long_date.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/web_engine.h"
#include "ui/fonts_and_colours.h"

#include <QEventLoop>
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

OverdueGroup group;
const QString setting = QStringLiteral("prets/duree_en_jours");

} // namespace

int OverdueModel::rowCount(const QModelIndex& parent) const { return parent.isValid() || !loans_ ? 0 : int(loans_->size()); }
int OverdueModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant OverdueModel::data(const QModelIndex& index, int role) const
{
    if (!loans_ || index.row() >= int(loans_->size()))
        return {};
    const OverdueLoan& loan = (*loans_)[size_t(index.row())];
    if (role == Qt::UserRole)
        return loan.book_id;
    if (role == Qt::TextAlignmentRole && index.column() == 3)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0: return loan.borrower;
    case 1: return loan.title;
    case 2: return date_number_text(loan.start);
    default: return QString::number(loan.days_late);
    }
}

QVariant OverdueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    const char* names[] = {"Emprunteur", "Titre", "Depuis le", "Jours de retard"};
    return QString::fromUtf8(names[section]);
}

void OverdueModel::set_loans(const std::vector<OverdueLoan>* loans)
{
    beginResetModel();
    loans_ = loans;
    endResetModel();
}

OverdueGroup& overdue_group() { return group; }

int loan_length_days() { return std::clamp(user_settings().value(setting, 30).toInt(), 1, 3650); }

void build_overdue_group(QGroupBox* box)
{
    group = OverdueGroup{};
    auto* layout = new QVBoxLayout(box);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Durée d'un prêt :")));
    group.loan_days = new QSpinBox;
    group.loan_days->setRange(1, 3650);
    group.loan_days->setSuffix(QStringLiteral(" jours"));
    group.loan_days->setValue(loan_length_days());
    top->addWidget(group.loan_days);
    group.count = new QLabel;
    top->addWidget(group.count, 1);
    group.print = new QPushButton(QStringLiteral("Imprimer"));
    top->addWidget(group.print);
    layout->addLayout(top);
    group.loans = new QTableView;
    group.model = new OverdueModel(group.loans);
    group.model->set_loans(&group.shown);
    group.loans->setModel(group.model);
    group.loans->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    group.loans->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    group.loans->verticalHeader()->hide();
    group.loans->setSelectionBehavior(QAbstractItemView::SelectRows);
    group.loans->setSelectionMode(QAbstractItemView::SingleSelection);
    group.loans->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(group.loans, 1);
    QObject::connect(group.loan_days, &QSpinBox::valueChanged, group.loan_days, [](int days) {
        user_settings().setValue(setting, days);
        show_overdue_loans();
    });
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
    if (state == group.shown_for && !state.isEmpty())
        return;
    const BaseReading reading;
    if (say_if_base_held(reading, QStringLiteral("Les résultats affichés n'ont pas été relus.")))
        return;
    group.shown = overdue_loans(date_number_now(), group.loan_days->value());
    group.model->set_loans(&group.shown);
    for (const int column : {0, 2, 3}) // measured once, over the rows shown
        group.loans->resizeColumnToContents(column);
    const size_t n = group.shown.size();
    group.count->setText(n == 0 ? QStringLiteral("Aucun prêt en retard")
                                : counted(qint64(n), QStringLiteral("prêt en retard"), QStringLiteral("prêts en retard")));
    // Red says something is late; nothing late is said in the usual colour.
    set_text_colour(group.count, n == 0 ? group.loans->palette().color(QPalette::WindowText) : colours::warning);
    group.shown_for = state;
    group.print->setEnabled(n > 0);
}

QString reminder_sheet_html(const std::vector<OverdueLoan>& loans, int loan_days)
{
    const QString today = clock_now().date().toString(QStringLiteral("dd/MM/yyyy"));
    // A page for each borrower, in alphabetical order, the loans in the order of the list.
    std::vector<QString> borrowers;
    for (const OverdueLoan& loan : loans)
        if (std::find(borrowers.begin(), borrowers.end(), loan.borrower) == borrowers.end())
            borrowers.push_back(loan.borrower);
    std::sort(borrowers.begin(), borrowers.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    QString pages;
    for (const QString& borrower : borrowers) {
        QString rows;
        for (const OverdueLoan& loan : loans)
            if (loan.borrower == borrower)
                rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td class=n>%3</td></tr>\n")
                            .arg(loan.title.toHtmlEscaped(), date_number_text(loan.start), QString::number(loan.days_late));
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
    QEventLoop loaded;
    bool ok = false;
    const QMetaObject::Connection finished = engine->on_load_finished(view, &loaded, [&](bool done) {
        ok = done;
        loaded.quit();
    });
    QTimer::singleShot(30000, &loaded, &QEventLoop::quit);
    engine->set_html(view, reminder_sheet_html(group.shown, group.loan_days->value()));
    loaded.exec();
    QObject::disconnect(finished);
    const PrintOutcome outcome =
        ok ? engine->print(view, {QStringLiteral("Impression des prêts en retard…"), int(group.shown.size())})
           : PrintOutcome{PrintOutcome::failed, QStringLiteral("la page n'a pas pu être préparée.")};
    if (outcome.kind == PrintOutcome::cancelled || outcome.kind == PrintOutcome::failed)
        engine->set_aside_printing_view(view);
    else
        view->deleteLater();
    if (outcome.kind == PrintOutcome::failed)
        inform(QStringLiteral("Folian Tome:Impression"), QStringLiteral("L'impression n'a pas pu se terminer : ") + outcome.reason);
}
