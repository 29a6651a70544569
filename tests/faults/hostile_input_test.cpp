// Text typed to break things: it is stored and shown back exactly, and changes nothing else.
#include "ui/main_frame.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/publishers_tab.h"
#include "documents/print_window.h"
#include "documents/record_table.h"
#include "entry/entry_window.h"
#include "ui/long_text.h"
#include "platform/print_service.h"
#include "catalogue/base.h"
#include "catalogue/query.h"
#include "tests/support/app_fixture.h"
#include "tests/support/entry_driving.h"
#include "tests/support/list_driving.h"
#include "tests/support/sample_base.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolTip>
#include <QProcess>
#include <QTextDocument>
#include <QWebEngineView>

namespace {

// Builds eight texts, with a different difficulty in each: an SQL quote, LIKE wildcards with
// backslashes, two pieces of markup, control characters, sheer length, right-to-left letters mixed
// with Latin ones, and characters outside the 16-bit range. The position in the list matters to
// the entry test, which puts it in the titles and in the failure messages.
QStringList hostile_texts()
{
    QString controls;
    // Runs from U+0001 to U+001F, 31 characters, so tab, line feed and carriage return are among
    // them. Zero is left out.
    for (char16_t c = 1; c < 0x20; ++c)
        controls += QChar(c);
    return {QStringLiteral("'); DROP TABLE livres;--"),
            QStringLiteral("100% _vrai_ \\ chemin\\"),
            QStringLiteral("<script>document.title='pirate'</script>"),
            QStringLiteral("\"><img src=x onerror=alert(1)>"),
            QStringLiteral("avant") + controls + QStringLiteral("après"),
            QString(100000, QLatin1Char('a')),
            QStringLiteral("עברית עם English مختلط"),
            QStringLiteral("émojis 📚🦉 👩‍👩‍👧")};
}

using HostileInputTest = SampleAppTest;

// Every label shown holds a text that looks like markup as plain text: drawn as typed.
int expect_labels_show_text_as_typed(const QWidget* window)
{
    // The count is returned so that a caller can tell a real pass from a search that met no such
    // label at all.
    int seen = 0;
    // findChildren goes down through all levels, so labels inside tabs and panels are reached too.
    // Hidden ones are skipped. A label left on Qt's automatic format would draw such a text as
    // markup, which is why the format itself is compared.
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && Qt::mightBeRichText(label->text()) && label->windowType() != Qt::ToolTip) { // a tip holds escaped markup
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().left(80).toStdString();
            ++seen;
        }
    return seen;
}

// Each round types one text into a new record, saves it, reads the rows back with SQL and then
// looks at the book card. The records pile up in the same base, so a later round also runs beside
// what the earlier ones stored.
TEST_F(HostileInputTest, every_entry_field_stores_and_shows_the_text_as_typed)
{
    const QStringList texts = hostile_texts();
    for (int i = 0; i < texts.size(); ++i) {
        const QString text = texts[i];
        // One-line fields cannot hold line ends: a user cannot type them there.
        QString line = text;
        // Among these texts this changes the control characters alone: 31 of them become 29.
        line.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        QTest::mouseClick(main_window().new_button, Qt::LeftButton);
        EntryWindow& e = entry_window();
        // The number makes the title unique, so the SELECT below finds this round's row: the first
        // text gives "T0 '); DROP TABLE livres;--". The text is joined on after arg() has run, so
        // a percent sign in it is never taken for a place marker.
        const QString title = QStringLiteral("T%1 ").arg(i) + line;
        e.title->setText(title);
        for (QLineEdit* field : {e.isbn, e.type, e.language, e.author.birthplace, e.author.nationality, e.publisher.address1,
                                 e.publisher.address2, e.publisher.city, e.publisher.founder, e.publisher.country})
            field->setText(line);
        // The areas get the text with its line ends, unlike the one-line fields above.
        for (QPlainTextEdit* area : {e.resume, e.notes, e.author.biography, e.author.notes, e.publisher.notes})
            area->setPlainText(text);
        // The numbered prefix gives each round an author name of its own, as it does for the
        // publisher below.
        e.author.name->setText(QStringLiteral("N%1 ").arg(i) + line);
        e.author.first_name->setText(line);
        e.publisher.name->setText(QStringLiteral("E%1 ").arg(i) + line);
        choose(e.storage_choice, QStringLiteral("Salon"));
        choose(e.category_choice, QStringLiteral("10: ROMANS"));
        choose(e.sub_category_choice, QStringLiteral("10: policier"));
        press_save();
        // Any dialog here means that the save did not go through quietly. Its message is cut to
        // 200 characters, because one of the texts is 100000 long.
        ASSERT_TRUE(dialogs.shown().isEmpty()) << i << dialogs.shown().value(0).text.left(200).toStdString();

        QSqlQuery book(current_connection());
        book.prepare(QStringLiteral("SELECT id, isbn, resume, note, auteur, edition FROM livres WHERE titre=?"));
        // The title is bound, not pasted into the statement, so its quotes cannot alter the test's
        // own query.
        book.addBindValue(title);
        // An assertion rather than an expectation: the values read below have no meaning without a
        // row.
        ASSERT_TRUE(book.exec() && book.next()) << i;
        const qint64 id = book.value(0).toLongLong();
        EXPECT_EQ(book.value(1).toString(), line) << i;
        // A text area keeps a carriage return as a line end, as Enter would type it.
        const QString area_text = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        EXPECT_EQ(book.value(2).toString(), area_text) << i;
        EXPECT_EQ(book.value(3).toString(), area_text) << i;
        QSqlQuery author(current_connection());
        author.prepare(QStringLiteral("SELECT prenom, biographie FROM auteur WHERE id=?"));
        // Column 4 is the book's auteur, the id that leads to the author row written by the same
        // save.
        author.addBindValue(book.value(4));
        ASSERT_TRUE(author.exec() && author.next());
        EXPECT_EQ(author.value(0).toString(), line);
        EXPECT_EQ(author.value(1).toString(), area_text);

        // Shown back on the cards.
        show_book_card(id);
        EXPECT_EQ(books_tab().title->text(), title) << i;
        // The expected text goes through card_text as well, since a card may show a long text
        // shortened; the full text was already compared in the base.
        EXPECT_EQ(books_tab().resume->toPlainText(), card_text(area_text)) << i;
        EXPECT_EQ(books_tab().isbn_line->text(), QStringLiteral("Isbn: ") + line) << i;
        EXPECT_EQ(books_tab().title->toolTip(), Qt::convertFromPlainText(title, Qt::WhiteSpaceNormal)) << i;
        // The tool tip shows it as typed: its markup, made from plain text, is read as markup.
        QToolTip::showText(QPoint(10, 10), books_tab().title->toolTip(), books_tab().title);
        // Qt shows a tip as a top-level label of its own, not as a child found in the card, so it
        // is looked for among the application's windows.
        QList<QLabel*> tips;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* label = qobject_cast<QLabel*>(top); label && label->windowType() == Qt::ToolTip && label->isVisible())
                tips << label;
        ASSERT_EQ(tips.size(), 1) << i;
        // The tip was given escaped markup. Drawn as plain text it would show the escapes, such as
        // &lt; in place of the sign.
        EXPECT_NE(tips.first()->textFormat(), Qt::PlainText) << i;
        // Parsing the markup gives back the text a reader sees. Both sides are simplified because
        // HTML folds runs of white space, so an exact comparison would fail on spacing alone.
        QTextDocument shown;
        shown.setHtml(tips.first()->text());
        EXPECT_EQ(shown.toPlainText().simplified(), title.simplified()) << i;
        QToolTip::hideText();
        // For other titles there may be no label that looks like markup, and a count of zero would
        // then be right.
        if (Qt::mightBeRichText(title)) {
            EXPECT_GT(expect_labels_show_text_as_typed(main_window().window), 0) << i;
        }
    }
    // No statement was changed by what was typed: every table is still there.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table'")), QStringList{QStringLiteral("8")});
    // Five sample books plus one for each text: 5 + 8 = 13. A lost table, a lost row or a doubled
    // save would change the number.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QString::number(5 + texts.size())});
    EXPECT_EQ(query_file(base, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

// A value of a million characters without a space: a card shows its beginning and says how long
// it is, the entry window holds it whole, and a save keeps it whole. Laid out in full, such a
// text took minutes, because a line is searched for a place to break in all of what follows it.
TEST_F(HostileInputTest, a_value_of_a_million_characters_shows_at_once_and_stays_whole)
{
    const QString huge(1000000, QLatin1Char('x'));
    QSqlQuery store(current_connection());
    // Without a WHERE clause all books get the note, and below all authors the biography, so
    // whichever record is opened holds the long value.
    store.prepare(QStringLiteral("UPDATE livres SET note=?"));
    store.addBindValue(huge);
    ASSERT_TRUE(store.exec());
    store.prepare(QStringLiteral("UPDATE auteur SET biographie=?"));
    store.addBindValue(huge);
    ASSERT_TRUE(store.exec());

    click_text(books_tab().book_list, QStringLiteral("L'Assommoir"));
    const QString shown = books_tab().notes->toPlainText();
    EXPECT_EQ(shown.left(card_text_limit), huge.left(card_text_limit));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("(texte abrégé ici : 1\u202f000\u202f000 caractères en tout, le texte entier est "
                                              "dans la fenêtre de saisie)")))
        << shown.right(120).toStdString();
    EXPECT_EQ(books_tab().notes->wordWrapMode(), QTextOption::WrapAnywhere);
    main_window().tab_panel->setCurrentIndex(authors_tab_index);
    click_text(authors_tab().author_list, QStringLiteral("Zola Émile"));
    EXPECT_EQ(authors_tab().biography->toPlainText(), card_text(huge));

    main_window().tab_panel->setCurrentIndex(books_tab_index);
    click_text(books_tab().book_list, QStringLiteral("L'Assommoir"));
    open_entry_for_book();
    // The entry window must hold the whole value, because a save writes back what its fields
    // contain; a shortened text here would replace the stored one.
    EXPECT_EQ(entry_window().notes->toPlainText(), huge);
    EXPECT_EQ(entry_window().notes->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(entry_window().author.biography->toPlainText(), huge);
    press_save();
    // The doubled quote stands for one apostrophe in SQL. length() counts characters, so a note
    // cut on its way through the window would give less than 1000000.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT length(note) FROM livres WHERE titre='L''Assommoir'")),
              QStringList{QStringLiteral("1000000")});
}

TEST_F(HostileInputTest, filters_and_requesters_take_any_text)
{
    // The three filters are filled together and keep the last text until the next round replaces
    // it.
    for (const QString& text : hostile_texts()) {
        books_tab().title_filter->setText(text);
        authors_tab().author_filter->setText(text);
        publishers_tab().publisher_filter->setText(text);
        EXPECT_EQ(row_count(books_tab().book_list), text.startsWith(QStringLiteral("100%")) ? 0 : 0);
    }
    // Here the percent sign matches anything: all five books stay listed, though a title such as
    // L'Assommoir contains none.
    books_tab().title_filter->setText(QStringLiteral("%"));
    EXPECT_EQ(row_count(books_tab().book_list), 5);
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});
}

TEST_F(HostileInputTest, a_printed_title_shows_the_text_and_runs_no_script)
{
    // The title tries two ways to run a script: the script element, and the error handler of an
    // image that cannot load. Either would set the page title to "pirate". The doubled quotes
    // become single ones once SQL has read them.
    exec_on_file(base, QStringLiteral("UPDATE livres SET titre='<script>document.title=''pirate''</script><img src=x "
                                      "onerror=\"document.title=''pirate''\">' WHERE id=1"));
    const QString pdf = path(QStringLiteral("sortie.pdf"));
    QString title_when_printed;
    // Stands in for the printer: it notes the page title at the moment of printing, when a script
    // would have had its chance, and writes the page to a PDF file.
    set_print_backend([&](QWebEngineView* view, const PrintJob& job) {
        title_when_printed = view->title();
        return print_view_to_pdf(view, pdf, job);
    });
    QTest::mouseClick(main_window().print_button, Qt::LeftButton);
    print_window().records->set_all_checked(true);
    QTest::mouseClick(print_window().print_list, Qt::LeftButton);
    // The function above refers to local variables of this test, so it must be taken out before
    // they go away.
    set_print_backend({});
    ASSERT_FALSE(dialogs.informs().isEmpty());
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Nous sommes prêt à imprimer"));

    EXPECT_NE(title_when_printed, QStringLiteral("pirate"));
    QProcess text;
    // Needs the pdftotext program on the machine; the dash sends the text to standard output. If
    // it cannot be started, the wait below returns false and the test stops there.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    // Finding the tags in the extracted text proves that they were drawn as letters and not merely
    // dropped.
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("<script>document.title='pirate'</script>")));
}

} // namespace
