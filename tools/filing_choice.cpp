#include "tools/filing_choice.h"

#include "catalogue/lists.h"

#include <QComboBox>
#include <QFormLayout>

namespace {

// "10: ROMANS" -> "ROMANS".
QString name_of_node(const QString& text) { return text.section(QStringLiteral(": "), 1); }

void fill_sub_categories(const FilingChoice& choice)
{
    const QString current = choice.sub_category->currentText();
    choice.sub_category->clear();
    for (const CategoryNode& node : category_tree())
        if (filing_key(name_of_node(node.text)) == filing_key(choice.category->currentText()))
            for (const auto& [id, text] : node.sub_categories)
                choice.sub_category->addItem(name_of_node(text));
    choice.sub_category->setCurrentText(current.isEmpty() ? ImportChoice{}.souscategorie : current);
}

QString chosen(const QComboBox* combo, const QString& fallback)
{
    const QString text = combo->currentText().trimmed();
    return text.isEmpty() ? fallback : text;
}

} // namespace

FilingChoice build_filing_choice(QFormLayout* form)
{
    FilingChoice choice{new QComboBox, new QComboBox, new QComboBox};
    for (QComboBox* combo : {choice.category, choice.sub_category, choice.place}) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    form->addRow(QStringLiteral("Catégorie :"), choice.category);
    form->addRow(QStringLiteral("Sous-catégorie :"), choice.sub_category);
    form->addRow(QStringLiteral("Rangement :"), choice.place);
    QObject::connect(choice.category, &QComboBox::currentTextChanged, choice.category, [choice] { fill_sub_categories(choice); });
    return choice;
}

void fill_filing_choice(const FilingChoice& choice)
{
    choice.category->clear();
    for (const CategoryNode& node : category_tree())
        choice.category->addItem(name_of_node(node.text));
    choice.category->setCurrentText(ImportChoice{}.categorie);
    choice.place->clear();
    choice.place->addItems(place_rows().texts);
    choice.place->setCurrentText(ImportChoice{}.rangement);
    choice.sub_category->clearEditText();
    fill_sub_categories(choice);
}

ImportChoice chosen_filing(const FilingChoice& choice)
{
    ImportChoice filing;
    filing.categorie = chosen(choice.category, filing.categorie);
    filing.souscategorie = chosen(choice.sub_category, filing.souscategorie);
    filing.rangement = chosen(choice.place, filing.rangement);
    return filing;
}
