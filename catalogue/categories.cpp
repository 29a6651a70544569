/*
 * Creates, renames and deletes categories and sub-categories, and gives them their numbers.
 * Creations and deletions run their steps inside in_one_transaction, which commits only when the
 * steps return done; renames are single statements on their own. The functions that add a row read
 * the numbers in use, choose one and insert it, so they rely on the caller's transaction to keep
 * the choice valid until the row is written. A sub-category's id is built from its category's, so
 * the category comes first.
 */
#include "catalogue/categories.h"

#include <QSet>
#include <QSqlError>

#include "catalogue/query.h"
#include "catalogue/write_result.h"

#include <algorithm>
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
    bool held = false;
    // IMMEDIATE takes SQLite's write lock at once, where a plain BEGIN would take it only at the
    // first write, after the checks. The steps must not begin a transaction themselves: SQLite
    // refuses one inside another.
    if (!execute(QStringLiteral("BEGIN IMMEDIATE"), {}, nullptr, &held))
        return held ? CategoryOutcome::busy : CategoryOutcome::category_failed;
    const CategoryOutcome outcome = steps();
    // COMMIT is tried only after done. If it fails, the rollback ends a transaction that may still
    // be open, and the answer becomes category_failed.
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
    // A failure here makes in_one_transaction undo the category row too, so no category is left
    // without a sub-category.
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
    // If this fails, the rollback also brings back the category row deleted just before.
    if (!execute(QStringLiteral("DELETE FROM souscategorie WHERE refmere=?"), {idc}))
        return CategoryOutcome::sub_category_failed;
    return CategoryOutcome::done;
}

CategoryOutcome insert_sub_category(qint64 idc, const QString& name) { return add_sub_category_row(idc, name).outcome; }

CategoryOutcome remove_sub_category(qint64 idsc)
{
    // The count includes the sub-category itself, so 1 means it is the last. For an id without a
    // row the inner SELECT is NULL and the count 0, which is refused in the same way.
    const std::optional<qint64> siblings = count_of(
        QStringLiteral("SELECT count(*) FROM souscategorie WHERE refmere=(SELECT refmere FROM souscategorie WHERE idsc=?)"), {idsc});
    const std::optional<qint64> books = siblings ? count_of(QStringLiteral("SELECT count(*) FROM livres WHERE souscategorie=?"), {idsc})
                                                 : std::nullopt;
    // books is empty when either count failed, so siblings has a value past this test.
    if (!books)
        return CategoryOutcome::sub_category_failed;
    // Tested before the books: an only sub-category that still holds books answers
    // last_sub_category, not books_remain.
    if (*siblings < 2)
        return CategoryOutcome::last_sub_category;
    if (*books > 0)
        return CategoryOutcome::books_remain;
    if (!execute(QStringLiteral("DELETE FROM souscategorie WHERE idsc=?"), {idsc}))
        return CategoryOutcome::sub_category_failed;
    return CategoryOutcome::done;
}

} // namespace

NewCategoryRow add_category_row(const QString& name, qint64 wanted)
{
    // Counted in the base: two stored names that differ only by case or accents are two categories.
    QSqlQuery numbers;
    if (!run_query(numbers, QStringLiteral("SELECT idc FROM categories")))
        return {CategoryOutcome::category_failed, 0, reason_of(numbers.lastError())};
    QSet<qint64> used;
    while (numbers.next())
        used.insert(numbers.value(0).toLongLong());
    if (used.size() >= 99)
        return {CategoryOutcome::limit_reached, 0, {}};
    // The number after the highest (10 for the first); a number asked for when it is free (an
    // import giving its books back their references); the lowest free one past 99.
    qint64 number = used.isEmpty() ? 10 : *std::max_element(used.begin(), used.end()) + 1;
    // The default, 0, lies outside the range and so asks for nothing.
    if (wanted >= 10 && wanted <= 99 && !used.contains(wanted))
        number = wanted;
    // Runs only for a number past 99 and stops at the first hole: with 10, 11 and 99 in use, 100
    // becomes 12. When 10 to 99 are all taken, the number past 99 stays.
    for (qint64 free = 10; number > 99 && free <= 99; ++free)
        if (!used.contains(free))
            number = free;
    QString reason;
    if (!execute(QStringLiteral("INSERT INTO categories (idc, nomcate) VALUES (?, ?)"), {number, category_case(name)}, &reason))
        return {CategoryOutcome::category_failed, 0, reason};
    return {CategoryOutcome::done, number, {}};
}

NewCategoryRow add_sub_category_row(qint64 idc, const QString& name, qint64 wanted)
{
    // A category left without sub-category (a failed creation) starts again at 10.
    QSqlQuery numbers;
    if (!run_query(numbers, QStringLiteral("SELECT refdanscat FROM souscategorie WHERE refmere=?"), {idc}))
        return {CategoryOutcome::sub_category_failed, 0, reason_of(numbers.lastError())};
    QSet<qint64> used;
    while (numbers.next())
        used.insert(numbers.value(0).toLongLong());
    // Holes are not filled here: 10 and 12 in use give 13.
    qint64 number = used.isEmpty() ? 10 : *std::max_element(used.begin(), used.end()) + 1;
    if (wanted >= 10 && wanted <= 99 && !used.contains(wanted))
        number = wanted;
    // A third digit would run into the next category's ids: number 100 in category 12 would give
    // 1300. Once 99 is in use only a free wanted number gets past this, even if lower ones are
    // free.
    if (number >= 100)
        return {CategoryOutcome::limit_reached, 0, {}};
    QString reason;
    // Number 10 of category 12 gets the id 1210; refdanscat keeps the 10 alone, which the next
    // numbering reads back.
    if (!execute(QStringLiteral("INSERT INTO souscategorie (idsc, nomsouscat, refdanscat, refmere) VALUES (?, ?, ?, ?)"),
                 {idc * 100 + number, sub_category_case(name), number, idc}, &reason))
        return {CategoryOutcome::sub_category_failed, 0, reason};
    return {CategoryOutcome::done, idc * 100 + number, {}};
}

CategoryOutcome create_category(const QString& category_name, const QString& sub_category_name)
{
    // The names are captured by reference, which holds because the steps run before
    // in_one_transaction returns.
    return in_one_transaction([&] { return insert_category(category_name, sub_category_name); });
}

CategoryOutcome rename_category(const QString& new_name, qint64 idc)
{
    // A single statement is atomic in SQLite without an explicit transaction. The name is written
    // as given; category_case is applied when a row is added.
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

// Done by QString, which knows accented letters; SQLite's built-in upper() and lower() change only
// ASCII ones.
QString category_case(const QString& text) { return text.toUpper(); }
QString sub_category_case(const QString& text) { return text.toLower(); }
