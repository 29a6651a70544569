#include "catalogue/lists.h"

#include "catalogue/query.h"

namespace {

QString prefix_pattern(const QString& prefix) { return prefix + QLatin1Char('%'); }

qint64 count_of(const char* table)
{
    return single_value(QStringLiteral("Select count(*) from ") + QLatin1String(table)).toLongLong();
}

} // namespace

IdRows read_id_rows(const QString& text, const QVariantList& values, int text_column, int second_column, int id_column)
{
    IdRows rows;
    QSqlQuery query;
    if (!run_query(query, text, values))
        return rows;
    while (query.next()) {
        rows.ids.push_back(query.value(id_column).toLongLong());
        rows.texts.append(second_column < 0 ? query.value(text_column).toString()
                                            : query.value(text_column).toString() + QLatin1Char(' ') + query.value(second_column).toString());
    }
    return rows;
}

IdRows book_rows() { return read_id_rows(QStringLiteral("SELECT id, titre FROM livres ORDER BY titre"), {}, 1); }

IdRows books_with_title_prefix(const QString& prefix)
{
    return read_id_rows(QStringLiteral("SELECT id, titre FROM livres WHERE titre LIKE ? ORDER BY titre"),
                        {prefix_pattern(prefix)}, 1);
}

IdRows author_rows() { return read_id_rows(QStringLiteral("SELECT id, nom, prenom FROM auteur ORDER BY nom"), {}, 1, 2); }

IdRows authors_with_name_prefix(const QString& prefix)
{
    return read_id_rows(QStringLiteral("SELECT id, nom, prenom FROM auteur WHERE nom LIKE ? ORDER BY nom"),
                        {prefix_pattern(prefix)}, 1, 2);
}

IdRows publisher_rows()
{
    return read_id_rows(QStringLiteral("SELECT id, nomediteur FROM editeur ORDER BY nomediteur"), {}, 1);
}

IdRows publishers_with_name_prefix(const QString& prefix)
{
    return read_id_rows(QStringLiteral("SELECT id, nomediteur FROM editeur WHERE nomediteur LIKE ? ORDER BY nomediteur"),
                        {prefix_pattern(prefix)}, 1);
}

IdRows place_rows() { return read_id_rows(QStringLiteral("SELECT id, nom FROM rangement ORDER BY nom"), {}, 1); }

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
