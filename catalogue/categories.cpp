#include "catalogue/categories.h"

#include <QSqlError>

#include "catalogue/query.h"
#include "catalogue/write_result.h"

#include <functional>
#include <optional>

namespace {

// Nothing when the count cannot be read: a write must not go on as if it were zero.
std::optional<qint64> count_of(const QString& statement, const QVariantList& values = {})
{
    const std::optional<QVariant> count = checked_value(statement, values, nullptr);
    return count ? std::optional<qint64>(count->toLongLong()) : std::nullopt;
}

// The checks and the writes are one transaction: another program cannot take the same number,
// or file a book, between them. A failure undoes every row.
CategoryOutcome in_one_transaction(const std::function<CategoryOutcome()>& steps)
{
    QString reason;
    if (!execute(QStringLiteral("BEGIN IMMEDIATE"), {}, &reason))
        return reason == base_busy_reason ? CategoryOutcome::busy : CategoryOutcome::category_failed;
    const CategoryOutcome outcome = steps();
    if (outcome != CategoryOutcome::done || !execute(QStringLiteral("COMMIT"))) {
        execute(QStringLiteral("ROLLBACK"));
        return outcome == CategoryOutcome::done ? CategoryOutcome::category_failed : outcome;
    }
    return outcome;
}

CategoryOutcome insert_category(const QString& category_name, const QString& sub_category_name)
{
    const NewCategoryRow category = add_category_row(category_name);
    if (category.outcome != CategoryOutcome::done)
        return category.outcome;
    return add_sub_category_row(category.id, sub_category_name).outcome;
}

CategoryOutcome remove_category(qint64 idc)
{
    const std::optional<qint64> books = count_of(QStringLiteral("SELECT count(*) FROM livres WHERE categorie=?"), {idc});
    if (!books)
        return CategoryOutcome::category_failed;
    if (*books > 0)
        return CategoryOutcome::books_remain;
    if (!execute(QStringLiteral("DELETE FROM categories WHERE idc=?"), {idc}))
        return CategoryOutcome::category_failed;
    if (!execute(QStringLiteral("DELETE FROM souscategorie WHERE refmere=?"), {idc}))
        return CategoryOutcome::sub_category_failed;
    return CategoryOutcome::done;
}

CategoryOutcome insert_sub_category(qint64 idc, const QString& name) { return add_sub_category_row(idc, name).outcome; }

CategoryOutcome remove_sub_category(qint64 idsc)
{
    const std::optional<qint64> siblings = count_of(
        QStringLiteral("SELECT count(*) FROM souscategorie WHERE refmere=(SELECT refmere FROM souscategorie WHERE idsc=?)"), {idsc});
    const std::optional<qint64> books = siblings ? count_of(QStringLiteral("SELECT count(*) FROM livres WHERE souscategorie=?"), {idsc})
                                                 : std::nullopt;
    if (!books)
        return CategoryOutcome::sub_category_failed;
    if (*siblings < 2)
        return CategoryOutcome::last_sub_category;
    if (*books > 0)
        return CategoryOutcome::books_remain;
    if (!execute(QStringLiteral("DELETE FROM souscategorie WHERE idsc=?"), {idsc}))
        return CategoryOutcome::sub_category_failed;
    return CategoryOutcome::done;
}

} // namespace

NewCategoryRow add_category_row(const QString& name)
{
    // Counted in the base: two stored names that differ only by case or accents are two categories.
    QString reason;
    const std::optional<QVariant> count = checked_value(QStringLiteral("SELECT count(*) FROM categories"), {}, &reason);
    if (!count)
        return {CategoryOutcome::category_failed, 0, reason};
    const qint64 existing = count->toLongLong();
    if (existing >= 99)
        return {CategoryOutcome::limit_reached, 0, {}};
    QSqlQuery insert;
    const bool inserted = existing == 0
        ? run_query(insert, QStringLiteral("INSERT INTO categories (idc, nomcate) VALUES (10, ?)"), {category_case(name)})
        : run_query(insert, QStringLiteral("INSERT INTO categories (nomcate) VALUES (?)"), {category_case(name)});
    if (!inserted)
        return {CategoryOutcome::category_failed, 0, reason_of(insert.lastError())};
    return {CategoryOutcome::done, insert.lastInsertId().toLongLong(), {}};
}

NewCategoryRow add_sub_category_row(qint64 idc, const QString& name)
{
    // A category left without sub-category (a failed creation) starts again at 10.
    QString reason;
    const std::optional<QVariant> highest =
        checked_value(QStringLiteral("SELECT refdanscat FROM souscategorie WHERE refmere=? ORDER BY refdanscat DESC"), {idc}, &reason);
    if (!highest)
        return {CategoryOutcome::sub_category_failed, 0, reason};
    const qint64 number = highest->isValid() ? highest->toLongLong() + 1 : 10;
    if (number >= 100)
        return {CategoryOutcome::limit_reached, 0, {}};
    if (!execute(QStringLiteral("INSERT INTO souscategorie (idsc, nomsouscat, refdanscat, refmere) VALUES (?, ?, ?, ?)"),
                 {idc * 100 + number, sub_category_case(name), number, idc}, &reason))
        return {CategoryOutcome::sub_category_failed, 0, reason};
    return {CategoryOutcome::done, idc * 100 + number, {}};
}

CategoryOutcome create_category(const QString& category_name, const QString& sub_category_name)
{
    return in_one_transaction([&] { return insert_category(category_name, sub_category_name); });
}

CategoryOutcome rename_category(const QString& new_name, qint64 idc)
{
    return execute(QStringLiteral("UPDATE categories SET nomcate=? WHERE idc=?"), {new_name, idc}) ? CategoryOutcome::done
                                                                                                  : CategoryOutcome::category_failed;
}

CategoryOutcome delete_category(qint64 idc)
{
    return in_one_transaction([&] { return remove_category(idc); });
}

CategoryOutcome create_sub_category(qint64 idc, const QString& name)
{
    return in_one_transaction([&] { return insert_sub_category(idc, name); });
}

CategoryOutcome rename_sub_category(const QString& new_name, qint64 idsc)
{
    return execute(QStringLiteral("UPDATE souscategorie SET nomsouscat=? WHERE idsc=?"), {new_name, idsc})
        ? CategoryOutcome::done
        : CategoryOutcome::sub_category_failed;
}

CategoryOutcome delete_sub_category(qint64 idsc)
{
    return in_one_transaction([&] { return remove_sub_category(idsc); });
}

QString category_case(const QString& text) { return text.toUpper(); }
QString sub_category_case(const QString& text) { return text.toLower(); }
