/*
 * Reads single books, authors, publishers and category nodes from the base, with the lists shown
 * beside them, and writes book references as text. Every statement is a SELECT with its id bound
 * to a placeholder; the columns are copied out by position, so a SELECT list and the indexes used
 * with it must change together. A card starts from the book's row, then uses the ids found there
 * to look up the names of its people, publisher and place. Lists go through read_id_rows, whose
 * trailing numbers are column positions in the SELECT.
 */
#include "catalogue/cards.h"

#include "catalogue/query.h"

#include <algorithm>
#include <charconv>

namespace {

// An id without a row ends as the empty text, just as an empty column does: callers cannot tell
// the two apart.
QString single_text(const QString& statement, qint64 id) { return single_value(statement, {id}).toString(); }

// "categorie" or "souscategorie": the column of `livres` that holds the node's id.
void fill_node_lists(CategoryDetails& details, const QString& column, qint64 id)
{
    // A column name cannot be bound as a value, so arg puts it into the statement; it must stay
    // one of the two literals that read_category_details passes.
    details.books = read_id_rows(QStringLiteral("SELECT id, titre FROM livres WHERE %1=? ORDER BY titre").arg(column), {id}, 1);
    // The join gives one row per book and person, and GROUP BY brings them down to one line per
    // person: someone with three books under the node is joined three times and listed once.
    details.authors = read_id_rows(QStringLiteral("SELECT auteur.id, auteur.nom, auteur.prenom FROM auteur INNER JOIN livres ON "
                                               "auteur.id = livres.auteur OR auteur.id = livres.coauteur WHERE livres.%1 = ? "
                                               "GROUP BY auteur.id ORDER BY auteur.nom")
                                    .arg(column),
                                {id}, 1, 2);
    details.publishers = read_id_rows(QStringLiteral("SELECT editeur.id, editeur.nomediteur FROM editeur INNER JOIN livres ON "
                                                  "editeur.id = livres.edition WHERE livres.%1 = ? GROUP BY editeur.id "
                                                  "ORDER BY editeur.nomediteur")
                                       .arg(column),
                                   {id}, 1);
}

} // namespace

BookCard read_book_card(qint64 book_id)
{
    const ReadsWithoutIndexes one_row;
    BookCard card;
    QSqlQuery query;
    // The inner joins need both classification rows: a book whose category or sub-category row is
    // missing gives no row here, though read_book still finds it, and the card's book keeps its
    // defaults. livres.categorie serves only the join: its value is not copied into the book.
    if (run_query(query,
                  QStringLiteral("SELECT titre, auteur, edition, sortie, isbn, note, resume, image, rangement, type, "
                                 "langue, souscategorie, classement, coauteur, nomcate, nomsouscat FROM livres "
                                 "INNER JOIN categories ON categories.idc=livres.categorie "
                                 "INNER JOIN souscategorie ON souscategorie.idsc=livres.souscategorie WHERE id=?"),
                  {book_id})
        && query.next()) {
        Livre& b = card.book;
        b.id = book_id;
        b.titre = query.value(0).toString();
        b.auteur = query.value(1).toLongLong();
        b.edition = query.value(2).toLongLong();
        // Kept raw beside its text form: the QVariant still tells a NULL from an empty text.
        b.sortie = query.value(3);
        card.sortie = query.value(3).toString();
        b.isbn = query.value(4).toString();
        b.note = query.value(5).toString();
        b.resume = query.value(6).toString();
        b.image = query.value(7).toByteArray();
        b.rangement = query.value(8).toLongLong();
        b.type = query.value(9).toString();
        b.langue = query.value(10).toString();
        b.souscategorie = query.value(11).toLongLong();
        b.classement = query.value(12).toLongLong();
        b.coauteur = query.value(13).toLongLong();
        card.nomcate = query.value(14).toString();
        card.nomsouscat = query.value(15).toString();
    }
    // The values are copied, so the statement is ended before the look-ups below run theirs.
    query.finish();
    // A NULL author or co-author was read as 0 by toLongLong; the name is then nullopt as long as
    // no author row has that id.
    card.author_name = author_display_name(card.book.auteur);
    card.co_author_name = author_display_name(card.book.coauteur);
    card.publisher_name = single_text(QStringLiteral("SELECT nomediteur FROM editeur WHERE id=?"), card.book.edition);
    card.place_name = single_text(QStringLiteral("SELECT nom FROM rangement WHERE id=?"), card.book.rangement);
    return card;
}

QString book_title(qint64 book_id) { return single_text(QStringLiteral("SELECT titre FROM livres WHERE id=?"), book_id); }

// nullopt stands for a failed query as well as a missing row. An author whose two names are empty
// gives a single space instead, so the row's presence still shows.
std::optional<QString> author_display_name(qint64 author_id)
{
    const ReadsWithoutIndexes one_row;
    QSqlQuery query;
    if (run_query(query, QStringLiteral("SELECT prenom, nom FROM auteur WHERE id=?"), {author_id}) && query.next())
        return query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString();
    return std::nullopt;
}

// Reads livres alone, without the joins of read_book_card, so it does not depend on the category
// rows being there; it also fills categorie.
std::optional<Livre> read_book(qint64 book_id)
{
    const ReadsWithoutIndexes one_row;
    QSqlQuery q;
    if (!run_query(q, QStringLiteral("SELECT titre, sortie, isbn, note, type, langue, resume, souscategorie, "
                                     "classement, rangement, categorie, image, auteur, coauteur, edition "
                                     "FROM livres WHERE id=?"),
                   {book_id})
        || !q.next())
        return std::nullopt;
    Livre b;
    b.id = book_id;
    b.titre = q.value(0).toString();
    b.sortie = q.value(1);
    b.isbn = q.value(2).toString();
    b.note = q.value(3).toString();
    b.type = q.value(4).toString();
    b.langue = q.value(5).toString();
    b.resume = q.value(6).toString();
    b.souscategorie = q.value(7).toLongLong();
    b.classement = q.value(8).toLongLong();
    b.rangement = q.value(9).toLongLong();
    b.categorie = q.value(10).toLongLong();
    b.image = q.value(11).toByteArray();
    b.auteur = q.value(12).toLongLong();
    b.coauteur = q.value(13).toLongLong();
    b.edition = q.value(14).toLongLong();
    return b;
}

std::optional<Auteur> read_author(qint64 author_id)
{
    const ReadsWithoutIndexes one_row;
    QSqlQuery q;
    if (!run_query(q, QStringLiteral("SELECT nom, prenom, naissance, mort, notes, id, image, lieudenaissance, "
                                     "nationalite, biographie FROM auteur WHERE id=?"),
                   {author_id})
        || !q.next())
        return std::nullopt;
    // Values go in by position, so the SELECT list follows the order of Auteur. Many are QString:
    // two columns swapped on one side only would still compile and land in the wrong members.
    return Auteur{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                  q.value(4).toString(), q.value(5).toLongLong(), q.value(6).toByteArray(), q.value(7).toString(),
                  q.value(8).toString(), q.value(9).toString()};
}

std::optional<Editeur> read_publisher(qint64 publisher_id)
{
    const ReadsWithoutIndexes one_row;
    QSqlQuery q;
    if (!run_query(q, QStringLiteral("SELECT nomediteur, adresse1, adresse2, codepostal, ville, notes, id, "
                                     "annefondation, fondateur, pays, editeurnotes FROM editeur WHERE id=?"),
                   {publisher_id})
        || !q.next())
        return std::nullopt;
    // Filled by position too. codepostal and annefondation stay QVariants, so a NULL does not turn
    // into an empty text or a zero.
    return Editeur{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3),
                   q.value(4).toString(), q.value(5).toString(), q.value(6).toLongLong(), q.value(7),
                   q.value(8).toString(), q.value(9).toString(), q.value(10).toString()};
}

IdRows books_of_author(qint64 author_id)
{
    // The id is bound once for each placeholder. OR tests a single row, so a book with the same
    // person in both columns is listed once.
    return read_id_rows(QStringLiteral("SELECT id, titre FROM livres WHERE auteur=? OR coauteur=? ORDER BY titre"),
                     {author_id, author_id}, 1);
}

IdRows books_of_publisher(qint64 publisher_id)
{
    return read_id_rows(QStringLiteral("SELECT id, titre FROM livres WHERE edition=? ORDER BY titre"), {publisher_id}, 1);
}

IdRows authors_of_publisher(qint64 publisher_id)
{
    // DISTINCT compares whole rows, auteur and coauteur included: an author with one book alone
    // and one with a co-author makes two pairs, hence two lines. The id comes from column 3, as
    // column 0 is the publisher here.
    return read_id_rows(QStringLiteral("SELECT DISTINCT livres.edition, livres.auteur, livres.coauteur, auteur.id, auteur.nom, "
                                    "auteur.prenom FROM livres INNER JOIN auteur ON auteur.id=livres.auteur "
                                    "OR auteur.id=livres.coauteur WHERE livres.edition=? ORDER BY auteur.nom"),
                     {publisher_id}, 5, 4, 3);
}

CategoryDetails read_category_details(NodeKind kind, qint64 id)
{
    CategoryDetails details;
    QSqlQuery names;
    if (kind == NodeKind::sub_category) {
        // A node that is not there leaves both name lines empty; its lists are still read by id.
        if (run_query(names, QStringLiteral("SELECT nomcate, nomsouscat FROM souscategorie INNER JOIN categories ON "
                                            "categories.idc=souscategorie.refmere WHERE idsc=?"),
                      {id})
            && names.next()) {
            details.name_line = names.value(0).toString();
            details.second_line = names.value(1).toString();
        }
        names.finish();
        fill_node_lists(details, QStringLiteral("souscategorie"), id);
        return details;
    }
    details.name_line = single_text(QStringLiteral("SELECT nomcate FROM categories WHERE idc=?"), id);
    details.second_line = QStringLiteral("Toutes les sous-catégories");
    // livres holds the category's id beside the sub-category's, so one test gathers the books of
    // all its sub-categories.
    fill_node_lists(details, QStringLiteral("categorie"), id);
    return details;
}

QString book_reference(qint64 souscategorie, qint64 classement)
{
    // The padding further down counts characters, a minus sign included: -5 would come out there
    // as 00-5.
    if (classement < 0)
        return QString::number(souscategorie) + QLatin1Char('-') + QStringLiteral("%1").arg(classement, 4, 10, QLatin1Char('0'));
    // The common case written straight, without a format to read: the search index writes one for every book.
    char text[48];
    // A qint64 takes at most 20 characters, sign included. With the separator and 19 digits for a
    // number that is not negative, 40 of the 48 are used at most.
    char* end = std::to_chars(text, text + 20, souscategorie).ptr;
    *end++ = '-';
    char digits[20];
    const char* digits_end = std::to_chars(digits, digits + sizeof digits, classement).ptr;
    // For 7, one digit leaves three zeros to write: 0007. For 12345 the count starts at -1 and
    // nothing is added, so longer numbers are never cut.
    for (auto pad = 4 - (digits_end - digits); pad > 0; --pad)
        *end++ = '0';
    end = std::copy(static_cast<const char*>(digits), digits_end, end);
    return QString::fromLatin1(text, end - text);
}
