/*
 * Builds and reads the three editable boxes that say where books are filed, for whichever form or
 * grid asks for them. make_filing_choice creates the boxes and connects the category box so that
 * the sub-category list follows it, whether a category is picked or typed. fill_filing_choice
 * loads the names from the base and must run before the lists offer anything; chosen_filing turns
 * the texts back into an ImportChoice. No state is kept here: callers hold the FilingChoice, a set
 * of plain pointers that the lambdas copy.
 */
#include "tools/filing_choice.h"

#include "catalogue/lists.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>

namespace {

// "10: ROMANS" -> "ROMANS".
QString name_of_node(const QString& text) { return text.section(QStringLiteral(": "), 1); }

// The sub-categories of the category chosen. A category chosen anew picks its first
// sub-category; one typed that the base does not have yet keeps what is typed.
void fill_sub_categories(const FilingChoice& choice, const QString& wanted)
{
    choice.sub_category->clear();
    for (const CategoryNode& node : category_tree())
        if (filing_key(name_of_node(node.text)) == filing_key(choice.category->currentText()))
            for (const auto& [id, text] : node.sub_categories)
                choice.sub_category->addItem(name_of_node(text));
    // MatchFixedString ignores case, so a typed "Policier" matches a listed "POLICIER".
    const bool listed = choice.sub_category->findText(wanted, Qt::MatchFixedString) >= 0;
    // The wanted name stays if it is listed, or if the category has no sub-categories to offer.
    // Otherwise the first one listed wins: with "policier" wanted and only "BD" listed, "BD" is
    // selected.
    if (!wanted.isEmpty() && (listed || choice.sub_category->count() == 0))
        choice.sub_category->setCurrentText(wanted);
    else if (choice.sub_category->count() > 0)
        choice.sub_category->setCurrentIndex(0);
    else
        choice.sub_category->setCurrentText(ImportChoice{}.souscategorie);
}

QString chosen(const QComboBox* combo, const QString& fallback)
{
    const QString text = combo->currentText().trimmed();
    return text.isEmpty() ? fallback : text;
}

FilingChoice make_filing_choice()
{
    FilingChoice choice{new QComboBox, new QComboBox, new QComboBox};
    for (QComboBox* combo : {choice.category, choice.sub_category, choice.place}) {
        combo->setEditable(true);
        // Without this, pressing Enter would add the typed text to the list, which is meant to
        // hold names read from the base.
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    choice.category->setAccessibleName(QStringLiteral("Catégorie"));
    choice.sub_category->setAccessibleName(QStringLiteral("Sous-catégorie"));
    choice.place->setAccessibleName(QStringLiteral("Rangement"));
    // Chosen from the list: its first sub-category follows.
    QObject::connect(choice.category, &QComboBox::activated, choice.category, [choice] { fill_sub_categories(choice, {}); });
    // Typed: the sub-categories follow the name as it is typed, the one typed kept.
    QObject::connect(choice.category, &QComboBox::editTextChanged, choice.category,
                     [choice] { fill_sub_categories(choice, choice.sub_category->currentText()); });
    return choice;
}

} // namespace

FilingChoice build_filing_choice(QFormLayout* form)
{
    const FilingChoice choice = make_filing_choice();
    form->addRow(QStringLiteral("Catégorie :"), choice.category);
    form->addRow(QStringLiteral("Sous-catégorie :"), choice.sub_category);
    form->addRow(QStringLiteral("Rangement :"), choice.place);
    return choice;
}

FilingChoice build_filing_row(QGridLayout* grid, int row)
{
    const FilingChoice choice = make_filing_choice();
    // Captions land in columns 0, 2 and 4 and boxes in 1, 3 and 5; the box columns take the spare
    // width.
    int column = 0;
    for (const auto& [caption, combo] : {std::pair{QStringLiteral("Catégorie :"), choice.category},
                                         std::pair{QStringLiteral("Sous-catégorie :"), choice.sub_category},
                                         std::pair{QStringLiteral("Rangement :"), choice.place}}) {
        grid->addWidget(new QLabel(caption), row, column++);
        grid->addWidget(combo, row, column);
        grid->setColumnStretch(column++, 1);
    }
    return choice;
}

void fill_filing_choice(const FilingChoice& choice, const ImportChoice& chosen)
{
    // Clearing and refilling the category box would otherwise refill the sub-categories at each
    // text change. They are filled once, by the last line, when the category is settled.
    const QSignalBlocker quiet(choice.category);
    choice.category->clear();
    for (const CategoryNode& node : category_tree())
        choice.category->addItem(name_of_node(node.text));
    choice.category->setCurrentText(chosen.categorie);
    choice.place->clear();
    choice.place->addItems(place_rows().texts.to_list());
    choice.place->setCurrentText(chosen.rangement);
    fill_sub_categories(choice, chosen.souscategorie);
}

ImportChoice chosen_filing(const FilingChoice& choice)
{
    // A default ImportChoice supplies the fallbacks; its with_duplicates is left for the caller to
    // set.
    ImportChoice filing;
    filing.categorie = chosen(choice.category, filing.categorie);
    filing.souscategorie = chosen(choice.sub_category, filing.souscategorie);
    filing.rangement = chosen(choice.place, filing.rangement);
    return filing;
}

QString filing_text(const QString& categorie, const QString& souscategorie, const QString& rangement)
{
    return QStringList{categorie, souscategorie, rangement}.join(QStringLiteral(" / "));
}
