// Search, statistics, overdue loans and duplicates on the sample base.
#include "catalogue/base.h"
#include "catalogue/kept_search_index.h"
#include "catalogue/loans.h"
#include "catalogue/query.h"
#include "catalogue/search_index.h"
#include "catalogue/statistics.h"
#include "tests/support/base_files.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/sample_base.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <cstring>
#include <functional>
#include <QDateTime>

namespace {

using SearchAndCounts = CatalogueTest;

QStringList found_titles(const QString& query)
{
    const SearchIndex& index = current_search_index();
    QStringList titles;
    for (int row : search_books(index, query))
        titles.append(title_of(index, row));
    return titles;
}

qint64 day(int d, int m, int y, int hour = 12)
{
    return QDateTime(QDate(y, m, d), QTime(hour, 0), Qt::UTC).toSecsSinceEpoch();
}

TEST_F(SearchAndCounts, search_ignores_case_and_accents_and_wants_every_word)
{
    const QString base = open_sample_base();
    exec_on_file(base, QStringLiteral("UPDATE livres SET isbn = '978-2-07-040850-4' WHERE id = 1"));
    exec_on_file(base, QStringLiteral("UPDATE livres SET isbn = '2070360024' WHERE id = 4"));
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA) VALUES (2, 'Amélie Poulain', 1)"));
    struct Case {
        const char* query;
        QStringList titles;
    };
    const QString miserables = QStringLiteral("Les Misérables");
    const Case cases[] = {
        {"miserables", {miserables}},
        {"MISÉRABLES", {miserables}},
        {"hugo gallimard", {miserables}},                        // two words, two fields
        {"hugo hachette", {QStringLiteral("Notre-Dame de Paris")}},
        {"hugo zola", {}},                                       // every word must be found
        {"besancon", {}},                                        // an author's birthplace is not a book's text
        {"policier", {miserables, QStringLiteral("Notre-Dame de Paris")}},
        {"1011-0012", {QStringLiteral("Les Trois Mousquetaires")}}, // the reference
        {"amelie", {QStringLiteral("Les Trois Mousquetaires")}},    // the borrower of a current loan
        {"maquet", {QStringLiteral("La Reine Margot"), QStringLiteral("Les Trois Mousquetaires")}}, // the co-author
        {"9782070408504", {miserables}},                            // stored with hyphens
        {"2-07-040850-0", {miserables}},                            // its ISBN-10 form
        {"978 2 07 036002 4", {QStringLiteral("L'Assommoir")}},     // stored as ISBN-10
        {"salon jean valjean", {miserables}},                       // the place and the résumé
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found_titles(QString::fromUtf8(c.query)), c.titles) << c.query;

    // A write, here or by another program, is seen at the next search.
    exec_on_file(base, QStringLiteral("UPDATE livres SET titre = 'Les Misérables (tome 1)' WHERE id = 1"));
    EXPECT_EQ(found_titles(QStringLiteral("tome")), QStringList{QStringLiteral("Les Misérables (tome 1)")});
}

// A whole read puts its rows in QString's order of the titles, then by id, whatever their
// characters; a book whose author is gone or unknown shows none.
TEST_F(SearchAndCounts, a_whole_read_orders_titles_as_qstring_and_names_missing_authors_with_nothing)
{
    const QString base = open_sample_base();
    const QStringList titles = {QStringLiteral("\U0001D538 maths"), QStringLiteral("\uFF5A large"), QStringLiteral("Harry Potter et la coupe"),
                                QStringLiteral("Harry Potter à Poudlard"), QStringLiteral("harry"), QStringLiteral("Éclat"),
                                QStringLiteral("Eclat"), QStringLiteral("Eclat"), QStringLiteral("")};
    exec_on_file(base, QStringLiteral("DELETE FROM livres"));
    for (int i = 0; i < titles.size(); ++i)
        exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, auteur, edition, souscategorie, classement) VALUES (%1, '%2', %3, 1, 1010, %1)")
                               .arg(20 - i)
                               .arg(titles[i])
                               .arg(i == 0 ? QStringLiteral("999") : i == 1 ? QStringLiteral("NULL") : QStringLiteral("2")));
    const SearchIndex index = read_search_index();
    ASSERT_EQ(book_count(index), titles.size());
    std::vector<std::pair<QString, qint64>> expected;
    for (int i = 0; i < titles.size(); ++i)
        expected.emplace_back(titles[i], 20 - i);
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        const int order = QString::compare(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    for (int row = 0; row < book_count(index); ++row) {
        EXPECT_EQ(title_of(index, row), expected[size_t(row)].first) << row;
        EXPECT_EQ(index.ids[size_t(row)], expected[size_t(row)].second) << row;
        const qint64 id = index.ids[size_t(row)];
        EXPECT_EQ(author_of(index, row), id >= 19 ? QString() : QStringLiteral("Dumas Alexandre")) << row;
    }
    // The surrogate pair sorts before U+FF5A, as its first UTF-16 unit does, though its code point is greater.
    EXPECT_LT(std::find(index.ids.begin(), index.ids.end(), 20), std::find(index.ids.begin(), index.ids.end(), 19));
}

// The current index equals a whole reading of the base.
void expect_whole(const char* after)
{
    const SearchIndex& followed = current_search_index();
    const SearchIndex whole = read_search_index();
    EXPECT_EQ(followed.ids, whole.ids) << after;
    ASSERT_EQ(followed.row_of_text.size(), whole.ids.size()) << after;
    for (int row = 0; row < int(whole.ids.size()); ++row) {
        EXPECT_EQ(searched_text(followed, row), searched_text(whole, row)) << after << " " << row;
        EXPECT_EQ(title_of(followed, row), title_of(whole, row)) << after << " " << row;
        EXPECT_EQ(author_of(followed, row), author_of(whole, row)) << after << " " << row;
    }
    EXPECT_EQ(followed.references, whole.references) << after;
}

// The index follows this program's writes book by book, and equals a whole reading each time;
// a write by another program, or a deleted name, reads it all again.
TEST_F(SearchAndCounts, the_search_index_follows_each_change)
{
    const QString base = open_sample_base();
    // Read two books at a time, every book comes once, in the order of their ids.
    std::vector<qint64> ids;
    ASSERT_TRUE(read_books_in_chunks(QStringLiteral("SELECT id FROM livres WHERE id > ? ORDER BY id LIMIT ?"),
                                     [&ids](const QSqlQuery& q) {
                                         ids.push_back(q.value(0).toLongLong());
                                         return true;
                                     },
                                     2));
    EXPECT_EQ(ids, (std::vector<qint64>{1, 2, 3, 4, 5}));
    start_search_index_build(); // as after start-up, on a worker thread
    EXPECT_EQ(found_titles(QStringLiteral("valjean")), QStringList{QStringLiteral("Les Misérables")});
    const int reads = search_index_full_reads_for_tests();
    struct Write {
        const char* what;
        QString statement;
    };
    const Write writes[] = {
        {"a title", QStringLiteral("UPDATE livres SET titre = 'Aaa premier' WHERE id = 3")},
        {"a new book", QStringLiteral("INSERT INTO livres (id, titre, auteur, edition, souscategorie, classement) VALUES (9, 'Zzz', 2, 1, 1010, 40)")},
        {"a deleted book", QStringLiteral("DELETE FROM livres WHERE id = 5")},
        {"an author's name", QStringLiteral("UPDATE auteur SET nom = 'Dumas père' WHERE id = 2")},
        {"a publisher's name", QStringLiteral("UPDATE editeur SET nomediteur = 'Folio' WHERE id = 1")},
        {"a sub-category's name", QStringLiteral("UPDATE souscategorie SET nomsouscat = 'noir' WHERE idsc = 1010")},
        {"a place's name", QStringLiteral("UPDATE rangement SET nom = 'Grenier' WHERE id = 2")},
        {"a publisher's name on two lines", QStringLiteral("UPDATE editeur SET nomediteur = 'Folio' || char(10) || 'Junior' WHERE id = 1")},
        {"a book of that publisher", QStringLiteral("UPDATE livres SET resume = 'relu' WHERE edition = 1")},
        {"a loan", QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA) VALUES (4, 'Zoé', 1)")},
    };
    for (const Write& w : writes) {
        ASSERT_TRUE(execute(w.statement)) << w.what;
        expect_whole(w.what);
    }
    EXPECT_EQ(found_titles(QStringLiteral("zoe")), QStringList{QStringLiteral("L'Assommoir")});
    EXPECT_FALSE(found_titles(QStringLiteral("folio junior relu")).isEmpty());
    EXPECT_EQ(found_titles(QStringLiteral("grenier dumas pere")), (QStringList{QStringLiteral("Aaa premier"), QStringLiteral("Les Trois Mousquetaires")}));
    EXPECT_EQ(search_index_full_reads_for_tests(), reads);

    // Another program: read whole again. A loan deleted here: the same.
    exec_on_file(base, QStringLiteral("UPDATE livres SET resume = 'Gervaise' WHERE id = 4"));
    expect_whole("a write by another program");
    ASSERT_TRUE(execute(QStringLiteral("DELETE FROM pret")));
    expect_whole("a deleted loan");
    EXPECT_EQ(found_titles(QStringLiteral("gervaise zoe")), QStringList{});
    EXPECT_EQ(search_index_full_reads_for_tests(), reads + 2);

    // A large import is not followed row by row: it is read whole, once.
    ASSERT_TRUE(execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 20200) "
                                       "INSERT INTO livres (id, titre, auteur, edition, souscategorie, classement) "
                                       "SELECT i, 'Lot ' || i, 1, 1, 1010, i FROM n")));
    expect_whole("a large import");
    EXPECT_EQ(found_titles(QStringLiteral("lot 20200")), QStringList{QStringLiteral("Lot 20200")});
    EXPECT_EQ(search_index_full_reads_for_tests(), reads + 3);

    // A reading stopped on its way (the program ends) leaves no half index behind.
    exec_on_file(base, QStringLiteral("UPDATE livres SET resume = 'Coupeau' WHERE id = 4"));
    start_search_index_build();
    stop_search_index_build();
    expect_whole("a reading stopped");
    EXPECT_EQ(found_titles(QStringLiteral("coupeau")), QStringList{QStringLiteral("L'Assommoir")});
}

// A change that must be read whole (a name deleted) is read on the worker thread; the index as it
// was answers meanwhile, and says so.
TEST_F(SearchAndCounts, a_whole_read_goes_to_the_worker_while_the_index_as_it_was_answers)
{
    open_sample_base();
    bool fresh = false;
    EXPECT_EQ(search_index_at_once(fresh).ids.size(), 5u);
    EXPECT_TRUE(fresh) << "no index yet: read at once";
    ASSERT_FALSE(search_books(search_index_at_once(fresh), QStringLiteral("bureau")).empty());
    ASSERT_TRUE(execute(QStringLiteral("DELETE FROM rangement WHERE id = 2")));
    const int reads = search_index_full_reads_for_tests();
    const SearchIndex& meanwhile = search_index_at_once(fresh);
    EXPECT_FALSE(fresh);
    EXPECT_FALSE(search_books(meanwhile, QStringLiteral("bureau")).empty()) << "the index as it was";
    for (int i = 0; i < 500 && !search_index_build_ended(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(search_index_build_ended());
    EXPECT_TRUE(search_books(search_index_at_once(fresh), QStringLiteral("bureau")).empty());
    EXPECT_TRUE(fresh);
    EXPECT_EQ(search_index_full_reads_for_tests(), reads + 1);
}

TEST_F(SearchAndCounts, an_index_read_in_part_is_never_taken_for_up_to_date)
{
    set_busy_timeout_ms(100); // for the connection about to open
    const QString base = open_sample_base();
    {
        // Another program holds the base: nothing can be read.
        const HeldBase other_program(base, QStringLiteral("BEGIN EXCLUSIVE"));
        const SearchIndex held = read_search_index();
        EXPECT_TRUE(held.state.isEmpty()) << "not stamped: read again at the next search";
        EXPECT_TRUE(held.ids.empty());
    }
    set_busy_timeout_ms(5000);
    const int reads = search_index_full_reads_for_tests();
    const SearchIndex& index = current_search_index();
    EXPECT_EQ(index.ids.size(), 5u);
    EXPECT_FALSE(index.state.isEmpty());
    EXPECT_EQ(search_index_full_reads_for_tests(), reads + 1);
}

// A start finds the index as the last run kept it when it ended, when the base is as it was then;
// otherwise, or when the kept file is damaged, every book is read again, and kept anew at the end.
TEST_F(SearchAndCounts, the_search_index_is_kept_between_runs)
{
    const QString base = open_sample_base();
    const QString other = path(QStringLiteral("autre.mir"));
    make_sample_base(other);
    // As a new run would after the last one ended, the index in memory being of another base:
    // whether the kept one was taken.
    const auto started_from_kept = [&] {
        keep_search_index_for_next_start();
        EXPECT_TRUE(open_current_base(other));
        static_cast<void>(current_search_index());
        const int loads = search_index_kept_loads_for_tests();
        EXPECT_TRUE(open_current_base(base));
        start_search_index_build();
        finish_search_index_build();
        return search_index_kept_loads_for_tests() > loads;
    };
    static_cast<void>(current_search_index());
    keep_search_index_for_next_start();
    const QString kept = kept_search_index_path(base);
    ASSERT_TRUE(QFile::exists(kept));
    EXPECT_EQ(QFile::permissions(kept) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    EXPECT_TRUE(started_from_kept());
    expect_whole("taken as kept");
    EXPECT_EQ(found_titles(QStringLiteral("valjean")), QStringList{QStringLiteral("Les Misérables")});

    // Changed by another program since: read again.
    exec_on_file(base, QStringLiteral("UPDATE livres SET resume = 'Gervaise' WHERE id = 4"));
    EXPECT_FALSE(started_from_kept());
    EXPECT_EQ(found_titles(QStringLiteral("gervaise")), QStringList{QStringLiteral("L'Assommoir")});
    // The whole read is kept when the run ends.
    EXPECT_TRUE(started_from_kept());

    // A kept file damaged in any way is read again from the base, never believed.
    const QByteArray sound = file_bytes(kept);
    struct Damage {
        const char* what;
        std::function<QByteArray(QByteArray)> spoil;
    };
    const Damage damages[] = {
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"cut in half", [](QByteArray b) { return b.left(b.size() / 2); }},
        {"one byte of text changed", [](QByteArray b) { b[b.size() - 60] = char(b[b.size() - 60] ^ 0x20); return b; }},
        {"a count made huge", [](QByteArray b) {
             // After the magic, the byte order and the key with its length: the number of books.
             quint64 key_length = 0;
             std::memcpy(&key_length, b.constData() + 12, 8);
             const quint64 books = 0x10000000;
             std::memcpy(b.data() + 20 + key_length, &books, 8);
             return b;
         }},
        {"garbage", [](QByteArray b) { return QByteArray(b.size(), 'x'); }},
        {"longer", [](QByteArray b) { return b + QByteArray(100, '\0'); }},
    };
    for (const Damage& d : damages) {
        {
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(d.spoil(sound));
        }
        EXPECT_FALSE(started_from_kept()) << d.what;
        expect_whole(d.what);
        keep_search_index_for_next_start();
        EXPECT_EQ(file_bytes(kept), sound) << d.what << ": kept again whole";
    }
    // Each was written beside its place, then renamed into it: only kept files are in the folder.
    for (const QString& name : QDir(QFileInfo(kept).path()).entryList(QDir::Files))
        EXPECT_EQ(name.size(), 44) << name.toStdString() << ": 40 hexadecimal digits and .idx";
}

// Opening the same base again (after a save, a deletion) reads nothing when the index followed
// this program's writes up to then.
TEST_F(SearchAndCounts, the_search_index_is_held_over_a_reopening)
{
    open_sample_base();
    static_cast<void>(current_search_index());
    const int reads = search_index_full_reads_for_tests();
    ASSERT_TRUE(execute(QStringLiteral("UPDATE livres SET titre = 'Aaa premier' WHERE id = 3")));
    hold_search_index_over_reopening();
    const QString base = current_base().path;
    ASSERT_TRUE(open_current_base(base));
    start_search_index_build();
    finish_search_index_build();
    expect_whole("reopened");
    EXPECT_EQ(found_titles(QStringLiteral("premier")), QStringList{QStringLiteral("Aaa premier")});
    EXPECT_EQ(search_index_full_reads_for_tests(), reads);
}

TEST_F(SearchAndCounts, statistics_count_what_the_base_holds)
{
    const QString base = open_sample_base();
    exec_on_file(base, QStringLiteral("UPDATE livres SET langue = 'anglais', isbn = '123', image = x'00' WHERE id = 5"));
    exec_on_file(base, QStringLiteral("UPDATE livres SET rangement = 9 WHERE id = 4"));
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB) VALUES "
                                      "(1, 'Paul', %1, %2), (2, 'Paul', %3, NULL), (3, 'Marie', %4, NULL), (4, 'Old', %5, NULL)")
                           .arg(day(3, 7, 2013))
                           .arg(day(5, 7, 2013))
                           .arg(day(20, 6, 2013))
                           .arg(day(1, 8, 2011))
                           .arg(day(1, 1, 2001)));
    const LibraryStatistics s = read_statistics(QDate(2013, 7, 21));
    auto labelled = [](const std::vector<LabelledCount>& counts) {
        QStringList lines;
        for (const LabelledCount& c : counts)
            lines.append(c.label + u'=' + QString::number(c.count));
        return lines;
    };
    EXPECT_EQ(s.books, 5);
    EXPECT_EQ(labelled(s.per_category), (QStringList{QStringLiteral("ROMANS=4"), QStringLiteral("ESSAIS=1")}));
    EXPECT_EQ(labelled(s.per_sub_category), (QStringList{QStringLiteral("ROMANS / policier=2"), QStringLiteral("ROMANS / aventure=2"),
                                                         QStringLiteral("ESSAIS / histoire=1")}));
    EXPECT_EQ(labelled(s.per_decade), (QStringList{QStringLiteral("1830=1"), QStringLiteral("1840=2"), QStringLiteral("1860=1"),
                                                   QStringLiteral("1870=1")}));
    EXPECT_EQ(labelled(s.per_language), (QStringList{QStringLiteral("français=4"), QStringLiteral("anglais=1")}));
    EXPECT_EQ(labelled(s.per_type), QStringList{QStringLiteral("Roman=5")});
    EXPECT_EQ(labelled(s.top_authors), (QStringList{QStringLiteral("Dumas Alexandre=2"), QStringLiteral("Hugo Victor=2"),
                                                    QStringLiteral("Maquet Auguste=2"), QStringLiteral("Zola Émile=1")}));
    EXPECT_EQ(labelled(s.top_publishers), (QStringList{QStringLiteral("Gallimard=3"), QStringLiteral("Hachette=2")}));
    EXPECT_EQ(labelled(s.top_borrowers), (QStringList{QStringLiteral("Paul=2"), QStringLiteral("Marie=1"), QStringLiteral("Old=1")}));
    ASSERT_EQ(s.loans_per_month.size(), 24u);
    EXPECT_EQ(s.loans_per_month.front().label, QStringLiteral("08/2011"));
    EXPECT_EQ(s.loans_per_month.front().count, 1);
    EXPECT_EQ(s.loans_per_month.back().label, QStringLiteral("07/2013"));
    EXPECT_EQ(s.loans_per_month.back().count, 1);
    EXPECT_EQ(s.loans_per_month[22].count, 1); // June 2013
    EXPECT_EQ(s.without_cover, 4);
    EXPECT_EQ(s.without_isbn, 3);
    EXPECT_EQ(s.without_place, 1);
}

TEST_F(SearchAndCounts, overdue_loans_count_whole_days_and_come_latest_first)
{
    const QString base = open_sample_base();
    const qint64 today = day(21, 7, 2013, 10);
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB) VALUES "
                                      "(1, 'Paul', %1, NULL), (2, 'Marie', %2, NULL), (3, 'Luc', %3, NULL), (4, 'Rendu', %4, %5)")
                           .arg(day(21, 6, 2013, 23)) // exactly 30 days: not late yet
                           .arg(day(20, 6, 2013, 1))  // 31 days: one day late
                           .arg(day(1, 1, 2013))
                           .arg(day(1, 1, 2012))
                           .arg(day(1, 2, 2012)));
    const std::vector<OverdueLoan> late = overdue_loans(today, 30);
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[0].borrower, QStringLiteral("Luc"));
    EXPECT_EQ(late[0].title, QStringLiteral("La Reine Margot"));
    EXPECT_EQ(late[0].days_late, 171);
    EXPECT_EQ(late[1].borrower, QStringLiteral("Marie"));
    EXPECT_EQ(late[1].days_late, 1);
    EXPECT_EQ(overdue_loans(today, 201).size(), 0u);
    EXPECT_EQ(overdue_loans(today, 200).size(), 1u);
}

TEST_F(SearchAndCounts, duplicates_by_isbn_13_or_by_folded_title_and_author)
{
    const QString base = open_sample_base();
    exec_on_file(base, QStringLiteral("UPDATE livres SET isbn = '2-07-036002-4' WHERE id = 4"));
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, auteur, isbn, souscategorie, classement) VALUES "
                                      "(6, 'Autre titre', 4, '9782070360024', 1110, 2), "
                                      "(7, 'LES MISERABLES !', 1, '', 1010, 9), (8, 'Les Misérables', 2, '', 1010, 10)"));
    // Another record of the same name is the same author; a namesake with another first name is not.
    exec_on_file(base, QStringLiteral("INSERT INTO auteur (id, nom, prenom) VALUES (10, 'Fournier', 'Alain'), "
                                      "(11, 'Fournier', 'Henri'), (12, 'FOURNIER', 'alain')"));
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, auteur, isbn, souscategorie, classement) VALUES "
                                      "(9, 'Le Grand Meaulnes', 10, '', 1010, 11), (10, 'Le Grand Meaulnes', 11, '', 1010, 12), "
                                      "(11, 'Le grand Meaulnes', 12, '', 1010, 13)"));
    const std::vector<DuplicateGroup> groups = duplicate_groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].reason, QStringLiteral("ISBN 9782070360024"));
    EXPECT_EQ(groups[2].book_ids, (std::vector<qint64>{9, 11}));
    EXPECT_EQ(groups[0].book_ids, (std::vector<qint64>{6, 4}));
    EXPECT_EQ(groups[1].reason, QStringLiteral("même titre et même auteur"));
    EXPECT_EQ(groups[1].book_ids, (std::vector<qint64>{7, 1}));
    EXPECT_EQ(groups[1].descriptions.at(1), QStringLiteral("Les Misérables — Hugo Victor (1010-0007)"));
}

} // namespace
