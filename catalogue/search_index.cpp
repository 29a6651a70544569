#include "catalogue/search_index.h"

#include "catalogue/base.h"
#include "catalogue/cards.h"
#include "catalogue/isbn.h"
#include "catalogue/query.h"
#include "catalogue/text_folding.h"

namespace {

SearchIndex cached;

// The ISBN as typed, its characters alone, and its ISBN-13 form: each way a user may look for it.
QString isbn_forms(const QString& isbn)
{
    if (isbn.isEmpty())
        return {};
    return isbn_characters(isbn) + u' ' + isbn13_form(isbn);
}

} // namespace

SearchIndex read_search_index()
{
    SearchIndex index;
    index.state = base_state_key();
    const bool with_loans = current_base().version >= 2;
    QSqlQuery q;
    const QString statement = QStringLiteral(
        "SELECT livres.id, livres.titre, livres.isbn, livres.resume, livres.note, suite.type, suite.langue, "
        "auteur.nom, auteur.prenom, co.nom, co.prenom, editeur.nomediteur, categories.nomcate, souscategorie.nomsouscat, "
        "rangement.nom, suite.souscategorie, suite.classement, %1 "
        "FROM livres INNER JOIN livres AS suite INDEXED BY folian_livres_suite ON suite.id = livres.id "
        "LEFT JOIN auteur ON auteur.id = livres.auteur LEFT JOIN auteur AS co ON co.id = suite.coauteur "
        "LEFT JOIN editeur ON editeur.id = livres.edition LEFT JOIN categories ON categories.idc = suite.categorie "
        "LEFT JOIN souscategorie ON souscategorie.idsc = suite.souscategorie "
        "LEFT JOIN rangement ON rangement.id = suite.rangement ORDER BY livres.titre, livres.id")
        .arg(with_loans ? QStringLiteral("(SELECT pretnom FROM pret WHERE pretidlivre = livres.id AND pretdateB IS NULL)")
                        : QStringLiteral("NULL"));
    if (!run_query(q, statement))
        return index;
    QString text;
    while (q.next()) {
        const QString reference = book_reference(q.value(15).toLongLong(), q.value(16).toLongLong());
        text.clear();
        for (int column : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17}) {
            text += folded(q.value(column).toString());
            text += u'\x1f'; // no word spans two fields
        }
        text += isbn_forms(q.value(2).toString()) + u'\x1f' + reference;
        index.ids.push_back(q.value(0).toLongLong());
        index.texts.append(text);
        index.titles.append(q.value(1).toString());
        const QString prenom = q.value(8).toString();
        index.authors.append(prenom.isEmpty() ? q.value(7).toString() : q.value(7).toString() + u' ' + prenom);
        index.references.append(reference);
    }
    return index;
}

const SearchIndex& current_search_index()
{
    const QString state = base_state_key();
    if (state.isEmpty() || state != cached.state)
        cached = read_search_index();
    return cached;
}

QStringList search_words(const QString& query)
{
    // A whole query that is an ISBN, however it is spaced, is looked for in its ISBN-13 form.
    QString compact = query;
    compact.remove(u' ').remove(u'-');
    const QString isbn = isbn13_form(compact);
    if (!isbn.isEmpty() && isbn_characters(compact).size() == compact.size())
        return {isbn};
    return folded(query).split(u' ', Qt::SkipEmptyParts);
}

std::vector<int> search_books(const SearchIndex& index, const QString& query)
{
    const QStringList words = search_words(query);
    std::vector<int> rows;
    if (words.isEmpty())
        return rows;
    for (int row = 0; row < index.texts.size(); ++row) {
        const QString& text = index.texts.at(row);
        bool all = true;
        for (const QString& word : words)
            if (!text.contains(word)) {
                all = false;
                break;
            }
        if (all)
            rows.push_back(row);
    }
    return rows;
}
