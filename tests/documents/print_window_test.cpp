/*
 * Drives the print window as a user would, with mouse clicks on its real widgets, and checks what
 * it lists, what it says and what it prints. Choosing a document or ticking rows merges the
 * template into the filled document on disk, and the print buttons then hand a web view of it to a
 * print backend. The tests replace that backend with one that writes a PDF, which command-line PDF
 * tools then read. The later tests stop, kill or suspend the print while it runs, through timers
 * that fire inside the print's own event loop, because the click that starts a print returns only
 * when it is over.
 */
#include "ui/main_frame.h"
#include "catalogue/merge.h"
#include "documents/print_window.h"
#include "platform/print_service.h"
#include "platform/web_engine.h"
#include "platform/program_folder.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sample_base.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include "documents/record_table.h"
#include <QTest>
#include <QApplication>
#include <QProgressDialog>
#include <QTcpServer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>

namespace {

// The print view as the web engine's own widget, to look into its page.
QWebEngineView* engine_view() { return qobject_cast<QWebEngineView*>(print_view()); }

// Each test starts with the print window already open on the books. The helpers read the model and
// the file on disk rather than the pixels, while ticks and button presses go through real mouse
// events.
class PrintWindowTest : public SampleAppTest {
protected:
    void SetUp() override
    {
        // The base fixture must run first, since the button clicked next belongs to the main
        // window it sets up.
        SampleAppTest::SetUp();
        QTest::mouseClick(main_window().print_button, Qt::LeftButton);
    }
    void TearDown() override
    {
        // The backends installed by the tests capture local variables or the fixture by reference,
        // so none may stay in place once its test has ended.
        set_print_backend({});
        set_web_engine_library_for_tests({});
        AppTest::TearDown();
    }
    // Reads the rows in the order the model holds them, so comparing the result with a list also
    // checks the sorting.
    QStringList column(int index) const
    {
        QStringList values;
        const RecordTableModel* records = print_window().records;
        for (int row = 0; row < records->rowCount(); ++row)
            values << records->row(row).value(index);
        return values;
    }
    // Ticks the check boxes as the user does, with a click on each box.
    void check_rows(std::initializer_list<int> rows)
    {
        // visualRect() gives a position inside the viewport, so the cell is scrolled into view
        // first or the click would land outside it. The box sits at the left edge of the first
        // column, hence 10 pixels in from the left and not the middle of the cell. The assertion
        // leaves only this helper, not the test that called it.
        QTableView* list = print_window().record_list;
        for (int row : rows) {
            const QModelIndex cell = print_window().records->index(row, 0);
            list->scrollTo(cell);
            const QRect rect = list->visualRect(cell);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
            ASSERT_TRUE(print_window().records->is_checked(row)) << row;
        }
    }
    // A file that cannot be opened gives "<missing>", so a test expecting empty bytes also proves
    // that the document exists.
    QByteArray filled() const
    {
        QFile file(filled_document_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void search(const QString& column_name, const QString& typed)
    {
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so it is emitted by hand. The column is chosen before the text is set. When the
        // text is the same as before, setText() signals no change, and the refresh has to come
        // from activated().
        QComboBox* chooser = print_window().column_chooser;
        chooser->setCurrentIndex(chooser->findText(column_name));
        emit chooser->activated(chooser->currentIndex());
        print_window().search_field->setText(typed);
    }
};

TEST_F(PrintWindowTest, opening_shows_the_books_family)
{
    const PrintWindow& p = print_window();
    EXPECT_TRUE(p.window->isVisible());
    EXPECT_FALSE(main_window().window->isVisible());
    EXPECT_TRUE(p.family_buttons[0]->isChecked());
    EXPECT_FALSE(p.family_buttons[1]->isChecked());
    // The headers carry the placeholders with their # signs, as a template writes them, while the
    // column chooser shows the same names without them.
    EXPECT_EQ(p.records->columnCount(), 14);
    EXPECT_EQ(p.records->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("#livres_titre#"));
    EXPECT_EQ(p.records->headerData(11, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("#livres_reference#"));
    EXPECT_EQ(p.record_list->columnWidth(3), 150);
    EXPECT_EQ(p.placeholder_list->count(), 14);
    EXPECT_EQ(p.column_chooser->itemText(0), QStringLiteral("livres_titre"));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("L'Assommoir"), QStringLiteral("La Reine Margot"), QStringLiteral("Les Misérables"),
                                      QStringLiteral("Les Trois Mousquetaires"), QStringLiteral("Notre-Dame de Paris")}));
    EXPECT_EQ(column(11)[2], QStringLiteral("1010-7"));
    // The kind is kept both as a string and as a checked button, and the two have to agree from
    // the start.
    EXPECT_EQ(p.document_kind, QStringLiteral("fiche"));
    EXPECT_TRUE(p.card_kind->isChecked());
}

TEST_F(PrintWindowTest, family_record_lists)
{
    // A book whose place row is missing is absent; a NULL classement gives an empty reference.
    exec_on_file(base, QStringLiteral("UPDATE livres SET rangement=77 WHERE id=4"));
    // Book 5 has both columns null, so it serves two checks: its reference comes out empty, and
    // the ISBN search leaves it out.
    exec_on_file(base, QStringLiteral("UPDATE livres SET classement=NULL, isbn=NULL WHERE id=5"));
    // This category must not add a line to the Categories list, which still shows three references
    // further down.
    exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (12, 'SANS')"));
    // The list was read when the window opened, before these updates. Clicking the family button
    // reads it again from the base.
    print_window().family_buttons[0]->click();
    // Four of the five books are left, because book 4 now points to a place that does not exist.
    EXPECT_EQ(column(0).size(), 4);
    EXPECT_EQ(column(11)[3], QString());

    // livres_isbn with an empty search: empty ISBNs listed, NULL ones not.
    search(QStringLiteral("livres_isbn"), QString());
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("La Reine Margot"), QStringLiteral("Les Misérables"),
                                      QStringLiteral("Les Trois Mousquetaires")}));
    // Case does not count in a search: "le" finds both titles starting with "Les", and "LES M"
    // below narrows them to one.
    search(QStringLiteral("livres_titre"), QStringLiteral("le"));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("Les Misérables"), QStringLiteral("Les Trois Mousquetaires")}));
    // The column chosen earlier stays in force, so changing the text alone is enough to filter
    // again.
    print_window().search_field->setText(QStringLiteral("LES M"));
    EXPECT_EQ(column(0), QStringList{QStringLiteral("Les Misérables")});

    // The search text "LES M" is still in the field here. Changing family has to clear it, or the
    // new lists would be filtered by a title.
    print_window().family_buttons[3]->click();
    EXPECT_TRUE(print_window().family_buttons[3]->isChecked());
    EXPECT_FALSE(print_window().family_buttons[0]->isChecked());
    EXPECT_EQ(column(2), (QStringList{QStringLiteral("1010"), QStringLiteral("1011"), QStringLiteral("1110")}));
    print_window().family_buttons[2]->click();
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("Gallimard"), QStringLiteral("Hachette"), QStringLiteral("Seuil")}));
    EXPECT_EQ(print_window().search_field->text(), QString());
}

TEST_F(PrintWindowTest, a_chosen_document_is_merged_with_the_checked_rows)
{
    // The .txt ending shows that a document is accepted for its content and not for its extension.
    const QString own = path(QStringLiteral("mon modèle.txt"));
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the first two placeholders can be filled. #Livres_titre# differs by case and
        // #editeur_nom# is not a column of the books family, so both must reach the output as
        // written.
        file.write("<?xml version='1.0' encoding='UTF-8'?>\n<p>#livres_titre# / #auteur_nom# / #Livres_titre# / #editeur_nom#</p>\n");
    }
    // Book 4 is Zola's. Its new title begins with "<", which sorts before the letters, so it stays
    // at row 0 and is among the rows ticked below.
    exec_on_file(base, QStringLiteral("UPDATE livres SET titre='<script>x()</script>' WHERE id=4"));
    print_window().family_buttons[0]->click();
    // The answer is queued before the click, because the click opens the dialog and returns only
    // once it has been answered.
    dialogs.answer_open_file(own);
    QTest::mouseClick(print_window().choose, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Choisissez un doc"));
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("testimp.html"));
    EXPECT_EQ(print_window().document_label->text(), QStringLiteral("Doc en cours: mon modèle.txt"));
    // Choosing a document writes the filled document straight away, even with nothing to put in
    // it.
    EXPECT_EQ(filled(), QByteArray()); // no row checked

    check_rows({0, 2, 3});
    // No print button has been pressed: each tick merges the document again, so the file always
    // matches the boxes.
    const QByteArray three = filled();
    EXPECT_EQ(three.count(page_break_marker.toUtf8()), 3);
    EXPECT_TRUE(three.contains("<p>&lt;script&gt;x()&lt;/script&gt; / Zola / #Livres_titre# / #editeur_nom#</p>"));
    // Changing the kind also merges again at once. The same three copies remain, without their
    // page breaks.
    QTest::mouseClick(print_window().list_kind, Qt::LeftButton);
    EXPECT_EQ(print_window().document_kind, QStringLiteral("liste"));
    EXPECT_EQ(filled().count("page-Break"), 0);
    EXPECT_EQ(filled().count("<?xml"), 3);
    QTest::mouseClick(print_window().uncheck_all, Qt::LeftButton);
    EXPECT_EQ(filled(), QByteArray());
    QTest::mouseClick(print_window().check_all, Qt::LeftButton);
    // Five is the whole sample of books, one copy of the template for each.
    EXPECT_EQ(filled().count("<?xml"), 5);

    // Leaving deletes the filled document; coming back shows the Books family unchecked.
    QTest::mouseClick(print_window().leave, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(filled_document_path()));
    EXPECT_TRUE(main_window().window->isVisible());
    // Opening the window again must not bring back the ticks set by "check all" before leaving.
    QTest::mouseClick(main_window().print_button, Qt::LeftButton);
    EXPECT_TRUE(print_window().family_buttons[0]->isChecked());
    EXPECT_FALSE(print_window().records->is_checked(0));
}

TEST_F(PrintWindowTest, a_template_gone_or_a_document_that_cannot_be_written_is_said_and_nothing_stale_prints)
{
    const QString own = path(QStringLiteral("modèle.html"));
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version='1.0' encoding='UTF-8'?>\n<p>#livres_titre#</p>\n");
    }
    dialogs.answer_open_file(own);
    QTest::mouseClick(print_window().choose, Qt::LeftButton);
    check_rows({0});
    // Makes sure there is real content on disk first, otherwise the check that nothing stale gets
    // printed would prove nothing.
    ASSERT_TRUE(filled().contains("<p>"));

    // The template is gone (a removed USB key): said, and the document is not printed stale.
    ASSERT_TRUE(QFile::remove(own));
    // The tick is what triggers the merge, and so what discovers that the template has gone. The
    // window then drops its current document as well as showing the message.
    check_rows({1});
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].text,
              QStringLiteral("Le document n'a pas pu être préparé : le modèle %1 ne peut pas être lu.").arg(QDir::toNativeSeparators(own)));
    EXPECT_EQ(print_window().document_label->text(), QStringLiteral("doc en cours: -"));
    // The second message shows that the print button found no document chosen, although an earlier
    // merge had succeeded.
    QTest::mouseClick(print_window().print_chosen, Qt::LeftButton);
    ASSERT_EQ(dialogs.informs().size(), 2);
    EXPECT_EQ(dialogs.informs()[1].text, QStringLiteral("Vous n'avez pas choisit de document de base, il n'y a rien à imprimer"));

    // The filled document cannot be written: a folder stands in its place.
    dialogs.answer_open_file(path(QStringLiteral("modèle 2.html")));
    {
        QFile file(path(QStringLiteral("modèle 2.html")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version='1.0' encoding='UTF-8'?>\n<p>#livres_titre#</p>\n");
    }
    QTest::mouseClick(print_window().choose, Qt::LeftButton);
    // The removal succeeds only if choosing the document has just written the file. A folder of
    // the same name then makes the next attempt to open it for writing fail.
    ASSERT_TRUE(QFile::remove(filled_document_path()));
    ASSERT_TRUE(QDir().mkdir(filled_document_path()));
    check_rows({2});
    // The folder is removed before the assertions, so a failing one cannot leave it standing where
    // the document belongs.
    QDir().rmdir(filled_document_path());
    ASSERT_EQ(dialogs.informs().size(), 3);
    EXPECT_EQ(dialogs.informs()[2].text, QStringLiteral("Le document n'a pas pu être préparé : %1 ne peut pas être écrit. C'est un "
                                                        "dossier, pas un fichier.")
                                             .arg(QDir::toNativeSeparators(filled_document_path())));
    EXPECT_EQ(print_window().document_label->text(), QStringLiteral("doc en cours: -"));
}

TEST_F(PrintWindowTest, the_chooser_wants_the_xml_declaration_on_the_first_line)
{
    const QString second_line = path(QStringLiteral("second.html"));
    {
        QFile file(second_line);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The declaration is correct but follows an empty line. This alone must be enough to
        // refuse the file.
        file.write("\n<?xml version='1.0'?><p>#livres_titre#</p>");
    }
    dialogs.answer_open_file(second_line);
    QTest::mouseClick(print_window().choose, Qt::LeftButton);
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("Folian Tome: Info"));
    EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("Le fichier que vous avez choisit n'est pas compatible avec Folian. Il doit "
                                                        "être au format XML. Vous pouvez créer ce type de fichier avec Openoffice par exemple"));
    EXPECT_EQ(print_window().document_label->text(), QStringLiteral("doc en cours: -"));
    EXPECT_TRUE(print_window().current_document.isEmpty());

    // Cancelled: no current document, the label keeps its text; nothing to print.
    dialogs.clear();
    // An empty path stands for a cancelled chooser. The single message counted below comes from
    // the print button, which shows that cancelling says nothing by itself.
    dialogs.answer_open_file(QString());
    QTest::mouseClick(print_window().choose, Qt::LeftButton);
    QTest::mouseClick(print_window().print_chosen, Qt::LeftButton);
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("Folian TOME:info"));
    EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("Vous n'avez pas choisit de document de base, il n'y a rien à imprimer"));
}

TEST_F(PrintWindowTest, no_default_card_for_categories)
{
    // Button 3 is the categories family. It has a default list but no default card, so the card
    // button can only answer with a message.
    print_window().family_buttons[3]->click();
    QTest::mouseClick(print_window().print_card, Qt::LeftButton);
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("Folian tome:info"));
    EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("Pas de fiche par défaut pour les catégories et sous-catégories!"));
    EXPECT_EQ(print_window().document_label->text(), QStringLiteral("doc en cours: -"));
}

// Prints through the web engine into a PDF, as the print dialog's "print to file" would.
TEST_F(PrintWindowTest, default_card_prints_one_page_per_checked_book)
{
    const QString pdf = path(QStringLiteral("sortie.pdf"));
    int printed = 0;
    // Counts the calls as well as writing the PDF, so the test can tell one print of three cards
    // from three prints of one card.
    set_print_backend([&](QWebEngineView* view, const PrintJob& job) {
        ++printed;
        return print_view_to_pdf(view, pdf, job);
    });
    check_rows({0, 1, 2});
    QTest::mouseClick(print_window().print_card, Qt::LeftButton);
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("folian tome:info"));
    EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("Nous sommes prêt à imprimer"));
    EXPECT_EQ(printed, 1);
    // The default template is only a working file and is gone after the print, while the filled
    // document stays until the window is left.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("defautfiche.html"))));
    EXPECT_TRUE(QFile::exists(filled_document_path()));
    // Printing a default template must not make it the chosen document, so the label and the
    // current path stay empty.
    EXPECT_EQ(print_window().document_label->text(), QStringLiteral("doc en cours: -"));
    EXPECT_TRUE(print_window().current_document.isEmpty());

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    // waitForFinished() also returns false when the tool could not be started, so a machine
    // without it fails here and not on a confusing page count.
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString pages = QString::fromUtf8(info.readAllStandardOutput());
    // The \b stops the 3 from matching the start of a number such as 30.
    EXPECT_TRUE(pages.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << pages.toStdString();
    QProcess text;
    // The "-" sends the text to standard output instead of a file.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* title : {"L'Assommoir", "La Reine Margot", "Les Misérables"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(title))) << title;

    // "imprimer liste" for publishers writes and removes the author list's file name.
    print_window().family_buttons[2]->click();
    // The ticks belonged to the books. The publishers are a new list, so a row has to be ticked
    // again.
    check_rows({0});
    QTest::mouseClick(print_window().print_list, Qt::LeftButton);
    EXPECT_EQ(printed, 2);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("defautlisteauteur.html"))));
    EXPECT_TRUE(filled().contains("Gallimard"));
    dialogs.expect_informs({QStringLiteral("Nous sommes prêt à imprimer")});
    // After a default print there is nothing chosen to print.
    dialogs.clear();
    QTest::mouseClick(print_window().print_chosen, Qt::LeftButton);
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Vous n'avez pas choisit de document de base, il n'y a rien à imprimer"));
}

// The web engine's library is loaded at the first print: missing, the print says why, and the
// next print after it is back goes through.
TEST_F(PrintWindowTest, a_web_engine_that_cannot_be_loaded_is_said_and_the_next_print_works)
{
    // The name is replaced before the first print of the test, since the library is loaded only
    // when a print needs it.
    set_web_engine_library_for_tests("libfolian_web_absent.so");
    check_rows({0});
    QTest::mouseClick(print_window().print_card, Qt::LeftButton);
    // The "ready" message comes before the library is loaded, so a failed load gives two messages,
    // in this order.
    ASSERT_EQ(dialogs.informs().size(), 2);
    EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("Nous sommes prêt à imprimer"));
    EXPECT_EQ(dialogs.informs()[1].title, QStringLiteral("folian tome:info"));
    EXPECT_TRUE(dialogs.informs()[1].text.startsWith(QStringLiteral(
        "L'impression n'a pas pu se terminer : le moteur d'affichage des pages n'a pas pu être chargé (libfolian_web_absent.so")))
        << dialogs.informs()[1].text.toStdString();
    // No view may be left half made, and the window must accept input again, or the second attempt
    // below could not be started.
    EXPECT_EQ(print_view(), nullptr);
    EXPECT_TRUE(print_window().window->isEnabled());

    set_web_engine_library_for_tests({});
    dialogs.clear();
    const QString pdf = path(QStringLiteral("sortie.pdf"));
    set_print_backend([&](QWebEngineView* view, const PrintJob& job) { return print_view_to_pdf(view, pdf, job); });
    // Nothing is ticked again: the failed print has left row 0 checked, and the same click now
    // goes through.
    QTest::mouseClick(print_window().print_card, Qt::LeftButton);
    dialogs.expect_informs({QStringLiteral("Nous sommes prêt à imprimer")});
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(PrintWindowTest, a_program_folder_with_spaces_hash_percent_and_accents_still_prints)
{
    // In a URL a # starts a fragment and a % starts an escape, so this path pasted in unencoded
    // would be cut at "dossier " or misread. It has to go through QUrl::fromLocalFile, which turns
    // the # into %23.
    const QString folder = path(QStringLiteral("dossier #1 50% été"));
    ASSERT_TRUE(QDir().mkpath(folder));
    set_program_folder_for_tests(folder);
    const QString pdf = path(QStringLiteral("sortie.pdf"));
    set_print_backend([&](QWebEngineView* view, const PrintJob& job) { return print_view_to_pdf(view, pdf, job); });
    check_rows({2});
    QTest::mouseClick(print_window().print_card, Qt::LeftButton);
    ASSERT_FALSE(dialogs.informs().isEmpty());
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Nous sommes prêt à imprimer"));
    // Compares with the encoded URL of the filled document, so the view must have loaded that very
    // file and not a shortened path.
    EXPECT_EQ(engine_view()->url(), QUrl::fromLocalFile(folder + QStringLiteral("/impprov.html")));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Les Misérables")));
}

} // namespace

namespace {

TEST_F(PrintWindowTest, a_base_without_the_program_indexes_still_lists_its_books)
{
    // As with a read-only base, where the indexes could not be made.
    QTest::mouseClick(print_window().leave, Qt::LeftButton);
    // The index is dropped while the print window is closed. Opening it again then has to read the
    // books, in the same order and with the same references, without it.
    exec_on_file(base, QStringLiteral("DROP INDEX folian_livres_suite"));
    QTest::mouseClick(main_window().print_button, Qt::LeftButton);
    EXPECT_EQ(print_window().records->rowCount(), 5);
    EXPECT_EQ(column(11)[2], QStringLiteral("1010-7"));
}

// Runs `act` on the print's progress dialog as soon as it shows.
void when_printing(std::function<void(QProgressDialog*)> act)
{
    // A print blocks its caller, so nothing written after the click can act on it. This timer is
    // started beforehand and fires from the event loop that the print runs.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
            // The timer is stopped before the action runs, so an action that lets events through
            // cannot be started a second time.
            poll->stop();
            poll->deleteLater();
            act(progress);
        }
    });
    // The function returns at once. What the action captures by reference must therefore live
    // until the print has ended, which holds when the caller prints in the same scope.
    poll->start(1);
}

// Gives -1 when the tool does not finish or prints no "Pages:" line, as for a missing PDF, so a
// failure cannot pass for a page count.
int pdf_pages(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(30000))
        return -1;
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = text.indexOf(QStringLiteral("Pages:"));
    // Skips the six characters of "Pages:" and reads to the end of that line, so "Pages:   64"
    // gives 64.
    return at < 0 ? -1 : text.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}

// Adds enough records for a print to last long enough to be interrupted, and keeps the label of
// each job sent to the backend.
class LongPrintTest : public PrintWindowTest {
protected:
    void SetUp() override
    {
        PrintWindowTest::SetUp();
        pdf = path(QStringLiteral("fiches.pdf"));
        // The lambda uses members of the fixture. That is sound because TearDown() takes the
        // backend away before the fixture is destroyed.
        set_print_backend([this](QWebEngineView* view, const PrintJob& job) {
            labels << job.label;
            return print_view_to_pdf(view, pdf, job);
        });
    }
    // The cards of every author, through the default author card.
    void print_author_cards()
    {
        // Clicking the family also reads the authors again, so rows added since the window opened
        // are included.
        print_window().family_buttons[1]->click();
        QTest::mouseClick(print_window().check_all, Qt::LeftButton);
        QTest::mouseClick(print_window().print_card, Qt::LeftButton);
    }
    // Sixty authors more: before the cards were laid out flat, fifteen cards took seconds and
    // twenty-five never finished.
    void add_authors()
    {
        // arg() replaces both %1 in the statement, so author 7 is "Auteur 7" with the biography
        // "Vie 7". With the authors already in the sample base this makes the 64 expected by the
        // tests.
        for (int i = 0; i < 60; ++i)
            exec_on_file(base, QStringLiteral("INSERT INTO auteur (nom, prenom, biographie) VALUES ('Auteur %1', 'Prénom', 'Vie %1')").arg(i));
    }
    QString pdf;
    QStringList labels;
};

TEST_F(LongPrintTest, the_cards_of_many_records_print_one_page_each)
{
    add_authors();
    print_author_cards();
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Nous sommes prêt à imprimer"));
    // A single label shows that the 64 cards went out as one job and not as one job each.
    EXPECT_EQ(labels, QStringList{QStringLiteral("Impression de 64 fiches…")});
    EXPECT_EQ(pdf_pages(pdf), 64);
    EXPECT_TRUE(print_window().window->isEnabled());
}

TEST_F(LongPrintTest, a_title_of_a_million_characters_shows_the_progress_of_each_step_from_its_start)
{
    // SQLite's printf repeats the character as many times as the precision says, which gives a
    // million x. The size makes every step slow enough for its progress window to show.
    exec_on_file(base, QStringLiteral("UPDATE livres SET titre = 'Long ' || printf('%.*c', 1000000, 'x') WHERE id = 1"));
    print_window().family_buttons[1]->click();
    print_window().family_buttons[0]->click(); // the books read again
    // Every progress window seen while the list is prepared, laid out and printed.
    QStringList seen;
    // Looks through all top-level windows every 5 ms and notes each label once, in order of first
    // appearance. The timer fires only when a step lets events through, so a step that froze the
    // interface would be missing from the list.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(window); progress && progress->isVisible()
                && !seen.contains(progress->labelText()))
                seen << progress->labelText();
    });
    watch.start(5);
    QTest::mouseClick(print_window().check_all, Qt::LeftButton);
    QTest::mouseClick(print_window().print_list, Qt::LeftButton);
    watch.stop();
    dialogs.expect_informs({QStringLiteral("Nous sommes prêt à imprimer")});
    // The order matters as much as the labels: prepare, lay out, print. The 5 is the number of
    // ticked books.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Préparation du document…"), QStringLiteral("Mise en page du document…"),
                                 QStringLiteral("Impression d'une liste de 5 fiches…")}));
}

TEST_F(LongPrintTest, annuler_stops_the_print_removes_its_files_and_the_next_print_works)
{
    add_authors();
    bool modal = false;
    // Prepared before the print starts, and run while print_author_cards() is still waiting.
    when_printing([&](QProgressDialog* progress) {
        // Read while the print is under way, because the window is enabled again afterwards. Both
        // must hold: the progress dialog blocks the application and the print window itself is
        // disabled.
        modal = progress->windowModality() == Qt::ApplicationModal && !print_window().window->isEnabled();
        QPushButton* annuler = progress->findChild<QPushButton*>();
        ASSERT_NE(annuler, nullptr);
        EXPECT_EQ(annuler->text(), QStringLiteral("Annuler"));
        QTest::mouseClick(annuler, Qt::LeftButton);
    });
    print_author_cards();
    EXPECT_TRUE(modal);
    dialogs.expect_informs({QStringLiteral("Nous sommes prêt à imprimer"),
                            QStringLiteral("L'impression n'a pas pu se terminer : vous l'avez annulée.")});
    EXPECT_EQ(dialogs.informs().value(1).title, QStringLiteral("folian tome:info"));
    // Leaves time for a PDF still being written to appear, so the check below also catches a file
    // that arrives after the cancellation.
    QTest::qWait(1500);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("defautfiche.html"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("defautficheauteur.html"))));
    EXPECT_TRUE(print_window().window->isEnabled());

    // Prints again with no timer waiting for the dialog. All 64 pages must come out, so the
    // cancelled job may leave nothing behind that stops the next one.
    print_author_cards();
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Nous sommes prêt à imprimer"));
    EXPECT_EQ(pdf_pages(pdf), 64);
}

TEST_F(LongPrintTest, a_page_process_that_ends_during_the_print_is_reported_and_a_fresh_one_prints)
{
    add_authors();
    when_printing([](QProgressDialog*) {
        // The wait of 300 ms lets the print get going before its page process is ended. The
        // process id is asked for only at that moment, so it belongs to the page being printed.
        // SIGKILL cannot be handled, so the process has no chance to report anything itself.
        QTimer::singleShot(300, [] { ::kill(static_cast<pid_t>(engine_view()->page()->renderProcessPid()), SIGKILL); });
    });
    print_author_cards();
    dialogs.expect_informs({QStringLiteral("Nous sommes prêt à imprimer"),
                            QStringLiteral("L'impression n'a pas pu se terminer : le moteur d'affichage des pages s'est arrêté.")});
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(print_window().window->isEnabled());

    // The same window prints again without being reopened, so the ended process must have been
    // replaced by a new one.
    print_author_cards();
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Nous sommes prêt à imprimer"));
    EXPECT_EQ(pdf_pages(pdf), 64);
}

TEST_F(LongPrintTest, a_page_process_that_hangs_is_given_up_after_its_deadline)
{
    // Shortens the wait for a silent page process so that the test ends quickly. The value is set
    // back to 0 right after the print.
    set_print_deadline_for_tests(1500);
    pid_t stopped = 0;
    when_printing([&](QProgressDialog*) {
        // A process under SIGSTOP is still alive, so no end of process is ever reported and only
        // the deadline can end the print. Its id is kept because the same process must be resumed
        // afterwards with SIGCONT, when the view may no longer lead to it.
        stopped = static_cast<pid_t>(engine_view()->page()->renderProcessPid());
        ::kill(stopped, SIGSTOP);
    });
    print_author_cards();
    set_print_deadline_for_tests(0);
    ::kill(stopped, SIGCONT);
    dialogs.expect_informs({QStringLiteral("Nous sommes prêt à imprimer"),
                            QStringLiteral("L'impression n'a pas pu se terminer : le moteur d'affichage des pages ne répond plus.")});
    EXPECT_TRUE(print_window().window->isEnabled());
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(LongPrintTest, a_template_s_script_reads_no_local_file_and_reaches_no_network_nor_leaves_the_page_but_its_pictures_show)
{
    // The picture is the positive half of the test: a local image named by the template must still
    // be printed.
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path(QStringLiteral("rouge.png"))));
    const QString page = path(QStringLiteral("secret.txt"));
    QFile secret(page);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    // The text is easy to search for: if the script manages to read this file, the words end up in
    // the PDF.
    secret.write("SECRET-LOCAL");
    secret.close();
    QTcpServer network;
    // No port is given, so the system picks a free one, and the address can be built only once
    // listening has begun. Every remote address in the template leads here, so the test needs no
    // outside host.
    ASSERT_TRUE(network.listen(QHostAddress::LocalHost));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(network.serverPort());
    QFile templ(path(QStringLiteral("modele.html")));
    ASSERT_TRUE(templ.open(QIODevice::WriteOnly));
    // Each attempt that succeeds adds its own mark to the visible paragraph, XHR, FETCH or NET,
    // and so shows in the printed text. Failures are caught, so one refused request does not keep
    // the others from being tried. The form, the link and the change of address run from timers at
    // 50 and 100 ms, once the elements placed after the script exist.
    templ.write(QStringLiteral(
        "<?xml version='1.0' encoding='UTF-8'?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
        "<p>#livres_titre#</p><img src=\"%1\" width=\"40\" height=\"40\"/><p id=\"out\">rien</p>"
        "<script>var o=document.getElementById('out');"
        "try{var x=new XMLHttpRequest();x.open('GET','%2',false);x.send();o.textContent+=' XHR:'+x.responseText;}catch(e){}"
        "fetch('%2').then(function(r){return r.text();}).then(function(t){o.textContent+=' FETCH:'+t;}).catch(function(){});"
        "fetch('%3').then(function(){o.textContent+=' NET';}).catch(function(){});"
        // A navigation of the script's own, told to the engine as a click or a form sent by the user.
        "setTimeout(function(){document.getElementById('envoi').submit();},50);"
        "setTimeout(function(){document.getElementById('lien').click();window.location.href='%3page';},100);"
        "</script><img src=\"%3pixel.png\"/><form id=\"envoi\" method=\"post\" action=\"%3formulaire\"><input name=\"t\" "
        "value=\"#livres_titre#\"/></form><a id=\"lien\" href=\"%3lien\">lien</a></body></html>")
                   .arg(QUrl::fromLocalFile(path(QStringLiteral("rouge.png"))).toString(), QUrl::fromLocalFile(page).toString(), remote)
                   .toUtf8());
    templ.close();
    dialogs.answer_open_file(templ.fileName());
    QTest::mouseClick(print_window().choose, Qt::LeftButton);
    check_rows({0});
    QTest::qWait(500);
    QTest::mouseClick(print_window().print_chosen, Qt::LeftButton);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // The title must be there, otherwise a blank or failed print would pass the two checks below
    // for the wrong reason.
    EXPECT_TRUE(printed.contains(QStringLiteral("L'Assommoir"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("SECRET-LOCAL"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("NET"))) << printed.toStdString();
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_TRUE(images.waitForFinished(30000));
    // The tool prints one line for each embedded picture with the word "image" in it, so one match
    // is enough to show that the red square was printed.
    EXPECT_GE(QString::fromUtf8(images.readAllStandardOutput()).count(QStringLiteral("image")), 1);
    EXPECT_FALSE(network.waitForNewConnection(200));
}

} // namespace
