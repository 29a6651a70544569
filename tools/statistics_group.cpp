/*
 * Draws the library's figures as charts on one scrollable sheet and saves that sheet as a PNG.
 * show_statistics compares a key, made of the base's state and today's date, with the key last
 * drawn; when they differ, a worker thread reads the figures and the main thread then hands them
 * to the charts. The picture is rendered from the same sheet, so it holds what the charts show at
 * that moment. build_statistics_group has to run first, since the other functions use its widgets
 * unchecked.
 */
#include "tools/statistics_group.h"
#include "platform/plurals.h"

#include "catalogue/base.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tools/charts.h"
#include "ui/busy.h"
#include "ui/fonts_and_colours.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
StatisticsGroup group;
}

StatisticsGroup& statistics_group() { return group; }

void build_statistics_group(QGroupBox* box)
{
    // This also empties shown_for, so the first show_statistics after a build reads the figures
    // anew.
    group = StatisticsGroup{};
    auto* layout = new QVBoxLayout(box);
    auto* top = new QHBoxLayout;
    group.missing = new QLabel;
    group.missing->setWordWrap(true);
    set_text_colour(group.missing, colours::warning);
    group.save_png = new QPushButton(QStringLiteral("Enregistrer en PNG…"));
    top->addWidget(group.missing, 1);
    top->addWidget(group.save_png);
    layout->addLayout(top);
    group.computing = build_progress_line(layout);
    group.scroll = new QScrollArea;
    // The sheet follows the width of the scroll area, so the window's size also decides the size
    // of the saved picture.
    group.scroll->setWidgetResizable(true);
    group.sheet = new QWidget;
    auto* grid = new QGridLayout(group.sheet);
    group.per_category = new CountChart(QStringLiteral("Livres par catégorie"), CountChart::bars, colours::categories);
    group.per_decade = new CountChart(QStringLiteral("Livres par décennie de parution"), CountChart::columns, colours::books);
    group.per_language = new CountChart(QStringLiteral("Livres par langue"), CountChart::bars, colours::books);
    group.per_type = new CountChart(QStringLiteral("Livres par type"), CountChart::bars, colours::books);
    group.loans_per_month = new CountChart(QStringLiteral("Prêts par mois (24 derniers mois)"), CountChart::line, colours::warning);
    group.top_authors = new CountChart(QStringLiteral("Les 10 auteurs les plus présents"), CountChart::bars, colours::authors);
    group.top_publishers = new CountChart(QStringLiteral("Les 10 éditeurs les plus présents"), CountChart::bars, colours::publishers);
    group.top_borrowers = new CountChart(QStringLiteral("Les 10 plus grands emprunteurs"), CountChart::bars, colours::warning);
    group.per_sub_category = new CountChart(QStringLiteral("Livres par sous-catégorie"), CountChart::bars, colours::categories);
    // The short charts side by side first, the lists that may run long over the whole width last.
    grid->addWidget(group.per_decade, 0, 0, Qt::AlignTop);
    grid->addWidget(group.per_language, 0, 1, Qt::AlignTop);
    // Row 1, column 0, one row high and two columns wide: the chart takes the whole width.
    grid->addWidget(group.loans_per_month, 1, 0, 1, 2);
    grid->addWidget(group.top_authors, 2, 0, Qt::AlignTop);
    grid->addWidget(group.top_publishers, 2, 1, Qt::AlignTop);
    grid->addWidget(group.top_borrowers, 3, 0, Qt::AlignTop);
    grid->addWidget(group.per_type, 3, 1, Qt::AlignTop);
    grid->addWidget(group.per_category, 4, 0, 1, 2);
    grid->addWidget(group.per_sub_category, 5, 0, 1, 2);
    group.scroll->setWidget(group.sheet);
    layout->addWidget(group.scroll, 1);
    QObject::connect(group.save_png, &QPushButton::clicked, group.save_png, save_statistics_picture);
}

void show_statistics()
{
    // Nothing changed since the figures were shown: they stay.
    const QString state = base_state_key() + clock_now().date().toString(Qt::ISODate);
    // The date is part of the key because the figures are read for a given day: with an unchanged
    // base, figures drawn on the 31st are read again on the 1st.
    if (state == group.shown_for && !state.isEmpty())
        return;
    {
        // This block ends before the work starts, so this BaseReading is not kept while the worker
        // runs. When the function returns here, shown_for is unchanged and the next call tries
        // again.
        const BaseReading reading;
        if (say_if_base_held(reading, QStringLiteral("Les résultats affichés n'ont pas été relus.")))
            return;
    }
    // Read on a worker thread: the rest of the window stays usable meanwhile.
    auto read = std::make_shared<LibraryStatistics>();
    const QDate today = clock_now().date();
    // Both functions share `read`: the worker fills it, and only afterwards does the main thread
    // move the figures out, so they need no lock. The worker's part must not touch a widget.
    compute_in_background(
        group.computing, state, group.sheet, [read, today](const WorkProgress& progress) { *read = read_statistics(today, progress); },
        [read, state] {
            show_library_statistics(std::move(*read));
            // Set only once the charts are filled. A cancelled or overtaken reading leaves the old
            // key, so the next show_statistics starts again.
            group.shown_for = state;
        });
}

// Taken by value so that each list of counts can be moved into its chart rather than copied.
void show_library_statistics(LibraryStatistics s)
{
    group.missing->setText(QStringLiteral("%1. Sans couverture : %2    sans ISBN : %3    sans rangement : %4")
                               .arg(counted(s.books, QStringLiteral("livre"), QStringLiteral("livres")))
                               .arg(s.without_cover)
                               .arg(s.without_isbn)
                               .arg(s.without_place));
    group.per_category->set_counts(std::move(s.per_category));
    group.per_sub_category->set_counts(std::move(s.per_sub_category));
    group.per_decade->set_counts(std::move(s.per_decade));
    group.per_language->set_counts(std::move(s.per_language));
    group.per_type->set_counts(std::move(s.per_type));
    group.loans_per_month->set_counts(std::move(s.loans_per_month));
    group.top_authors->set_counts(std::move(s.top_authors));
    group.top_publishers->set_counts(std::move(s.top_publishers));
    group.top_borrowers->set_counts(std::move(s.top_borrowers));
}

QImage statistics_picture()
{
    // Every chart at twice the screen's size, for print, under a title that says which base and when.
    constexpr int scale = 2;
    constexpr int header = 50;
    const QSize sheet = group.sheet->size();
    // The title band is added before the scaling: a sheet of 800 x 1500 gives a picture of 1600 x
    // 3100.
    QImage picture(QSize(sheet.width(), sheet.height() + header) * scale, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // From here on, coordinates are in sheet units and the painter doubles them, title and charts
    // alike.
    painter.scale(scale, scale);
    QFont title_font = group.sheet->font();
    title_font.setBold(true);
    title_font.setPointSizeF(title_font.pointSizeF() * 1.4);
    painter.setFont(title_font);
    painter.setPen(Qt::black);
    // Both values go into one arg call, so a base name that contains "%2" is not taken for the
    // place of the date.
    painter.drawText(QRect(8, 4, sheet.width() - 16, header - 8), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Statistiques de la base « %1 » au %2")
                         .arg(current_base().name, clock_now().date().toString(QStringLiteral("dd/MM/yyyy"))));
    // Renders the whole sheet below the title band, including the charts scrolled out of view.
    group.sheet->render(&painter, QPoint(0, header));
    return picture;
}

void save_statistics_picture()
{
    const QString path = ask_save_file(QStringLiteral("Enregistrer les statistiques"),
                                       QDir::home().filePath(current_base().name + QStringLiteral(" statistiques.png")),
                                       QStringLiteral("Images PNG|*.png"));
    // An empty path means no file was chosen: nothing is written and nothing is said.
    if (path.isEmpty())
        return;
    // The format is given outright, so the file is a PNG whatever extension the chosen name has.
    const bool saved = statistics_picture().save(path, "PNG");
    inform(QStringLiteral("Folian Tome:Statistiques"),
           saved ? QStringLiteral("Les statistiques ont été enregistrées dans %1.").arg(QDir::toNativeSeparators(path))
                 : QStringLiteral("L'image n'a pas pu être enregistrée dans %1.").arg(QDir::toNativeSeparators(path)));
}
