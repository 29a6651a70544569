// Every multi-statement write, with each of its statements failing in turn: the write says it
// failed, the base is left exactly as it was, and the same write then succeeds.
#include "catalogue/backups.h"
#include "catalogue/base.h"
#include "catalogue/bulk_filing.h"
#include "catalogue/categories.h"
#include "catalogue/deletion.h"
#include "catalogue/entry_form.h"
#include "catalogue/loans.h"
#include "catalogue/query.h"
#include "formats/import_books.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/sample_base.h"

#include <QDir>

namespace {

// Whether the write did what it was asked.
using Write = std::function<bool()>;

// The prepare function runs once for the counting run and again for each failing statement, since
// each of those starts on a new base. Rows a write needs beforehand are made there, so their
// statements are neither counted nor made to fail.
struct RollbackCase {
    const char* name;
    // Runs on the fresh base before the statements are counted, and gives the write to count.
    std::function<Write()> prepare;
};

// book_id keeps its default here; the known-book case sets it to 2 on its own copy, so both
// save_entry cases send the same other values.
EntryForm new_book_form()
{
    EntryForm form;
    form.titre = QStringLiteral("LE ROUGE ET LE NOIR");
    form.annee = QStringLiteral("1830");
    form.rangement = 1;
    form.categorie = 10;
    form.souscategorie = 1010;
    form.author.nom = QStringLiteral("Stendhal");
    form.author.prenom = QStringLiteral("Henri");
    form.co_author.nom = QStringLiteral("Beyle");
    form.co_author.prenom = QStringLiteral("Marie-Henri");
    form.publisher.nomediteur = QStringLiteral("Levavasseur");
    return form;
}

// The first book carries a borrower and a loan start but no category, the second a category and
// sub-category but no loan, so one import takes in both kinds of row.
std::vector<ImportBook> books_to_import()
{
    ImportBook first;
    first.line = 2;
    first.titre = QStringLiteral("Lettres de mon moulin");
    first.nom = QStringLiteral("Daudet");
    first.prenom = QStringLiteral("Alphonse");
    first.editeur = QStringLiteral("Hetzel");
    first.borrower = QStringLiteral("Paul");
    first.loan_start = 1000;
    ImportBook second;
    second.line = 3;
    second.titre = QStringLiteral("Germinal");
    second.nom = QStringLiteral("Zola");
    second.prenom = QStringLiteral("Émile");
    second.editeur = QStringLiteral("Charpentier");
    second.categorie = QStringLiteral("NATURALISME");
    second.souscategorie = QStringLiteral("mines");
    return {first, second};
}

class Rollback : public CatalogueTest {
protected:
    // The number goes into the file name, livres7.mir for 7, so calls with different numbers get
    // different files. The opening is checked with EXPECT_TRUE because ASSERT_TRUE returns without
    // a value, which a function returning QString does not allow.
    QString fresh_base(int n)
    {
        const QString base = path(QStringLiteral("livres%1.mir").arg(n));
        make_sample_base(base);
        EXPECT_TRUE(open_current_base(base));
        return base;
    }
    // Every row of every table, and the files beside the base.
    QStringList state(const QString& base) const
    {
        QStringList all;
        for (const char* table : {"livres", "auteur", "editeur", "categories", "souscategorie", "rangement", "pret"})
            all << QString::fromUtf8(table) << query_file(base, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QString::fromUtf8(table)));
        // Only names are listed, in a fixed order: a file that a failed write leaves in the folder
        // makes the two states differ.
        all << QDir(temp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        return all;
    }
};

TEST_F(Rollback, each_failing_statement_of_each_write_leaves_the_base_as_it_was)
{
    // For a write that needs nothing beforehand: the prepare it builds hands back the same write
    // at each call.
    const auto just = [](Write write) { return [write] { return write; }; };
    const std::vector<RollbackCase> cases = {
        {"save_entry", just([] { return bool(save_entry(new_book_form())); })},
        {"save_entry of a known book", just([] {
             EntryForm form = new_book_form();
             form.book_id = 2;
             return bool(save_entry(form));
         })},
        {"run_import", [] {
             // The preview is computed before the count starts, so its statements stay out of it.
             // The write holds its own copy because it outlives this lambda.
             const ImportPreview preview = preview_books(books_to_import());
             return Write([preview] { return run_import(preview, ImportChoice{}).kind == ImportOutcome::done; });
         }},
        {"create_category", just([] { return create_category(QStringLiteral("POÉSIE"), QStringLiteral("sonnets")) == CategoryOutcome::done; })},
        {"create_sub_category", just([] { return create_sub_category(11, QStringLiteral("biographie")) == CategoryOutcome::done; })},
        {"delete_category", [] {
             EXPECT_EQ(create_category(QStringLiteral("POÉSIE"), QStringLiteral("sonnets")), CategoryOutcome::done);
             // The category just created is expected under id 12, next after 10 and 11.
             return Write([] { return delete_category(12) == CategoryOutcome::done; });
         }},
        {"delete_sub_category", [] {
             EXPECT_EQ(create_sub_category(11, QStringLiteral("biographie")), CategoryOutcome::done);
             // Likewise 1111 is category 11 followed by 11, the sub-category after 1110.
             return Write([] { return delete_sub_category(1111) == CategoryOutcome::done; });
         }},
        {"file_books into a new category and place", just([] {
             return file_books({5, 4, 1, 2}, {QStringLiteral("poésie"), QStringLiteral("sonnets"), QStringLiteral("Grenier")}).kind
                 == FilingOutcome::done;
         })},
        {"file_books into a sub-category of the base", just([] {
             return file_books({4, 2}, {QStringLiteral("ESSAIS"), QStringLiteral("histoire"), {}}).kind == FilingOutcome::done;
         })},
        {"create_loan", just([] { return create_loan(4, QStringLiteral("Paul"), 1000, 1000).kind == LoanOutcome::recorded; })},
        {"delete_book_row with its loans", [] {
             // The loan has to exist before the count, so that deleting book 1 has a loan to deal
             // with as well.
             EXPECT_EQ(create_loan(1, QStringLiteral("Paul"), 1000, 1000).kind, LoanOutcome::recorded);
             return Write([] { return bool(delete_book_row(1)); });
         }},
        {"restore_backup", [this] {
             const BackupOutcome backup = make_backup(current_base().path);
             EXPECT_EQ(backup.kind, BackupOutcome::done);
             return Write([this, backup] {
                 QString reason;
                 // An empty result means failure. The target is the folder that state() lists, so
                 // a file left by a failed restore is noticed.
                 return !restore_backup(backup.path, temp.path(), QStringLiteral("livres"), QDate(2013, 7, 22), &reason).isEmpty();
             });
         }},
    };
    int n = 0;
    for (const RollbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_base(++n);
        const Write write = c.prepare();
        // The counter is not reset here, so the write's share is a difference: 40 before and 47
        // after would make 7 statements, hence 7 trials below.
        const qint64 before = statements_run_for_tests();
        ASSERT_TRUE(write());
        const qint64 statements = statements_run_for_tests() - before;
        // With a count of zero the loop below would not run, and the case would pass without
        // testing a failure.
        ASSERT_GT(statements, 0);
        for (qint64 failing = 1; failing <= statements; ++failing) {
            SCOPED_TRACE(failing);
            const QString base = fresh_base(++n);
            const Write again = c.prepare();
            const QStringList was = state(base);
            // Armed only after prepare and the first state, so that the countdown starts with the
            // write itself.
            fail_nth_statement_for_tests(failing);
            const bool done = again();
            // Disarmed before the checks, so that no failure is still pending for the second
            // attempt.
            fail_nth_statement_for_tests(0);
            EXPECT_FALSE(done);
            EXPECT_EQ(state(base), was);
            // No transaction is left open: the same write goes through now.
            EXPECT_TRUE(again());
            // The connection is closed first, since some platforms refuse to remove an open file.
            close_current_base();
            QFile::remove(base);
        }
    }
}

} // namespace
