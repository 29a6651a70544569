#include "catalogue/lists.h"

#include "catalogue/query.h"

namespace {

// Column 0 is the id; the text is column 1, followed by column 2 after a space when `two_columns`.
IdRows read_rows(const QString& statement, const QVariantList& values, bool two_columns)
{
    IdRows rows;
    QSqlQuery query;
    if (!run_query(query, statement, values))
        return rows;
    while (query.next()) {
        rows.ids.push_back(query.value(0).toLongLong());
        rows.texts.append(two_columns ? query.value(1).toString() + QLatin1Char(' ') + query.value(2).toString()
                                      : query.value(1).toString());
    }
    return rows;
}

QString prefix_pattern(const QString& prefix) { return prefix + QLatin1Char('%'); }

qint64 count_of(const char* table)
{
    return single_value(QStringLiteral("Select count(*) from ") + QLatin1String(table)).toLongLong();
}

} // namespace

IdRows book_rows() { return read_rows(QStringLiteral("SELECT id, titre FROM livres ORDER BY titre"), {}, false); }

IdRows books_with_title_prefix(const QString& prefix)
{
    return read_rows(QStringLiteral("SELECT id, titre FROM livres WHERE titre LIKE ? ORDER BY titre"),
                     {prefix_pattern(prefix)}, false);
}

IdRows author_rows() { return read_rows(QStringLiteral("SELECT id, nom, prenom FROM auteur ORDER BY nom"), {}, true); }

IdRows authors_with_name_prefix(const QString& prefix)
{
    return read_rows(QStringLiteral("SELECT id, nom, prenom FROM auteur WHERE nom LIKE ? ORDER BY nom"),
                     {prefix_pattern(prefix)}, true);
}

IdRows publisher_rows()
{
    return read_rows(QStringLiteral("SELECT id, nomediteur FROM editeur ORDER BY nomediteur"), {}, false);
}

IdRows publishers_with_name_prefix(const QString& prefix)
{
    return read_rows(QStringLiteral("SELECT id, nomediteur FROM editeur WHERE nomediteur LIKE ? ORDER BY nomediteur"),
                     {prefix_pattern(prefix)}, false);
}

IdRows place_rows() { return read_rows(QStringLiteral("SELECT id, nom FROM rangement ORDER BY nom"), {}, false); }

std::vector<CategoryNode> category_tree()
{
    std::vector<CategoryNode> nodes;
    QSqlQuery query;
    if (run_query(query, QStringLiteral("SELECT idc, nomcate FROM categories ORDER BY idc")))
        while (query.next())
            nodes.push_back({query.value(0).toLongLong(), query.value(0).toString() + QStringLiteral(": ") + query.value(1).toString(), {}});
    query.finish();

    QSqlQuery sub_query;
    if (!run_query(sub_query,
                   QStringLiteral("SELECT idsc, refdanscat, nomsouscat FROM souscategorie WHERE refmere=? ORDER BY refdanscat"),
                   {qint64(0)}))
        return nodes;
    for (CategoryNode& node : nodes) {
        sub_query.bindValue(0, node.idc);
        if (sub_query.exec())
            while (sub_query.next())
                node.sub_categories.emplace_back(sub_query.value(0).toLongLong(),
                                                 sub_query.value(1).toString() + QStringLiteral(": ") + sub_query.value(2).toString());
    }
    return nodes;
}

IdRows sub_category_rows(qint64 idc)
{
    IdRows rows;
    QSqlQuery query;
    if (!run_query(query, QStringLiteral("SELECT idsc, nomsouscat, refdanscat FROM souscategorie WHERE refmere=? ORDER BY refdanscat"),
                   {idc}))
        return rows;
    while (query.next()) {
        rows.ids.push_back(query.value(0).toLongLong());
        rows.texts.append(query.value(2).toString() + QStringLiteral(": ") + query.value(1).toString());
    }
    return rows;
}

Counters catalogue_counters()
{
    return {count_of("livres"), count_of("auteur"), count_of("editeur"), count_of("categories")};
}
