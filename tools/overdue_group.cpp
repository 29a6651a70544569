#include "tools/overdue_group.h"

#include "platform/user_settings.h"
#include "ui/busy.h"
#include "catalogue/base.h"
#include "browse/books_tab.h"
#include "catalogue/long_date.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/print_service.h"
#include "platform/web_guard.h"
#include "ui/fonts_and_colours.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

OverdueGroup group;
const QString setting = QStringLiteral("prets/duree_en_jours");

} // namespace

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
    set_text_colour(group.count, colours::warning);
    top->addWidget(group.count, 1);
    group.print = new QPushButton(QStringLiteral("Imprimer"));
    top->addWidget(group.print);
    layout->addLayout(top);
    group.loans = new QTableWidget(0, 4);
    group.loans->setHorizontalHeaderLabels(
        {QStringLiteral("Emprunteur"), QStringLiteral("Titre"), QStringLiteral("Depuis le"), QStringLiteral("Jours de retard")});
    group.loans->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    group.loans->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    group.loans->verticalHeader()->hide();
    group.loans->setSelectionBehavior(QAbstractItemView::SelectRows);
    group.loans->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(group.loans, 1);
    QObject::connect(group.loan_days, &QSpinBox::valueChanged, group.loan_days, [](int days) {
        user_settings().setValue(setting, days);
        show_overdue_loans();
    });
    QObject::connect(group.loans, &QTableWidget::cellDoubleClicked, group.loans, [](int row, int) {
        open_book_card(group.loans->item(row, 0)->data(Qt::UserRole).toLongLong());
    });
    QObject::connect(group.print, &QPushButton::clicked, group.print, print_overdue_loans);
}

void show_overdue_loans()
{
    const BaseReading reading;
    if (say_if_base_held(reading, QStringLiteral("Les résultats affichés n'ont pas été relus.")))
        return;
    group.shown = overdue_loans(date_number_now(), group.loan_days->value());
    group.loans->setRowCount(int(group.shown.size()));
    for (int row = 0; row < int(group.shown.size()); ++row) {
        const OverdueLoan& loan = group.shown[size_t(row)];
        auto* borrower = new QTableWidgetItem(loan.borrower);
        borrower->setData(Qt::UserRole, loan.book_id);
        group.loans->setItem(row, 0, borrower);
        group.loans->setItem(row, 1, new QTableWidgetItem(loan.title));
        group.loans->setItem(row, 2, new QTableWidgetItem(date_number_text(loan.start)));
        auto* late = new QTableWidgetItem(QString::number(loan.days_late));
        late->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        group.loans->setItem(row, 3, late);
    }
    const size_t n = group.shown.size();
    group.count->setText(n == 0 ? QStringLiteral("Aucun prêt en retard")
                         : n == 1 ? QStringLiteral("1 prêt en retard")
                                  : QStringLiteral("%1 prêts en retard").arg(n));
    group.print->setEnabled(n > 0);
}

QString reminder_sheet_html(const std::vector<OverdueLoan>& loans, int loan_days)
{
    QString rows;
    for (const OverdueLoan& loan : loans)
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td class=n>%4</td></tr>\n")
                    .arg(loan.title.toHtmlEscaped(), loan.borrower.toHtmlEscaped(), date_number_text(loan.start))
                    .arg(loan.days_late);
    return QStringLiteral(
               "<!DOCTYPE html><html lang=fr><head><meta charset=utf-8><title>Prêts en retard</title><style>"
               "body{font-family:'DejaVu Sans',sans-serif;font-size:11pt;margin:15mm}"
               "table{border-collapse:collapse;width:100%}th,td{border:1px solid #888;padding:4px 6px;text-align:left}"
               "th{background:#eee}td.n{text-align:right}tr{break-inside:avoid}</style></head><body>"
               "<h1>Prêts en retard</h1><p>Le %1 : prêts de plus de %2 jours toujours en cours.</p>"
               "<table><thead><tr><th>Titre</th><th>Emprunteur</th><th>Prêté depuis le</th><th>Jours de retard</th></tr></thead>"
               "<tbody>%3</tbody></table></body></html>")
        .arg(clock_now().date().toString(QStringLiteral("dd/MM/yyyy")))
        .arg(loan_days)
        .arg(rows);
}

void print_overdue_loans()
{
    if (group.shown.empty())
        return;
    // On the heap: a print cancelled or failed may still run in the engine, and its view then
    // goes to the print service rather than being deleted under it.
    auto* view = new QWebEngineView;
    guard_web_view(view);
    view->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    QEventLoop loaded;
    bool ok = false;
    QObject::connect(view, &QWebEngineView::loadFinished, &loaded, [&](bool done) {
        ok = done;
        loaded.quit();
    });
    QTimer::singleShot(30000, &loaded, &QEventLoop::quit);
    view->setHtml(reminder_sheet_html(group.shown, group.loan_days->value()));
    loaded.exec();
    QObject::disconnect(view, &QWebEngineView::loadFinished, &loaded, nullptr);
    const PrintOutcome outcome =
        ok ? print_view_through_service(view, {QStringLiteral("Impression des prêts en retard…"), int(group.shown.size())})
           : PrintOutcome{PrintOutcome::failed, QStringLiteral("la page n'a pas pu être préparée.")};
    if (outcome.kind == PrintOutcome::cancelled || outcome.kind == PrintOutcome::failed)
        set_aside_printing_view(view);
    else
        view->deleteLater();
    if (outcome.kind == PrintOutcome::failed)
        inform(QStringLiteral("Folian Tome:Impression"), QStringLiteral("L'impression n'a pas pu se terminer : ") + outcome.reason);
}
