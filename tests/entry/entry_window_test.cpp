/*
 * Drives the book entry form through its widgets and checks what it shows, what it holds pending
 * and what reaches the base. A test opens the form with the new button or through modify(), fills
 * it by typing, choosing or picking from a list, and leaves by saving, cancelling or closing.
 * Answers to dialogs are queued before the click or close that raises them. Picture tests follow
 * raw bytes from the chosen file through the pending slot to the image column, so a re-encoded
 * picture would fail them.
 */
#include "ui/app_state.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/books_tab.h"
#include "entry/entry_window.h"
#include "ui/images.h"
#include "catalogue/base.h"
#include "catalogue/query.h"
#include "tests/support/app_fixture.h"
#include "tests/support/entry_driving.h"
#include "tests/support/list_driving.h"
#include "tests/support/sample_base.h"

#include <QBuffer>
#include <functional>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QSqlQuery>
#include <QTabWidget>

namespace {

class EntryWindowTest : public SampleAppTest {
protected:
    // Selects the book by its title as the list shows it, then presses the button that opens the
    // form for the selected row. The form must have been left first, so tests that call this twice
    // save or cancel in between.
    void modify(const QString& title)
    {
        click_text(books_tab().book_list, title);
        QTest::mouseClick(main_window().modify_button, Qt::LeftButton);
    }
    // Writes picture bytes straight to a row, past the checks the form makes on a chosen file. The
    // table name is put into the text because an SQL placeholder can only stand for a value; the
    // bytes and the id are bound. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void set_blob(const QString& table, qint64 id, const QByteArray& bytes)
    {
        QSqlQuery update(current_connection());
        update.prepare(QStringLiteral("UPDATE %1 SET image=? WHERE id=?").arg(table));
        update.addBindValue(bytes);
        update.addBindValue(id);
        ASSERT_TRUE(update.exec());
    }
    // Gives the first column of the first row. A NULL column comes back as a null array, while a
    // missing row gives the text "<no row>", so isNull() on the result cannot pass merely because
    // the row is absent.
    QByteArray stored(const QString& statement) const
    {
        QSqlQuery query(current_connection());
        EXPECT_TRUE(query.exec(statement));
        return query.next() ? query.value(0).toByteArray() : QByteArray("<no row>");
    }
    // Returns the full path, ready to be queued as the answer to a file dialog. The QFile is
    // closed when the function returns, so the bytes are on disk before the form opens the file.
    // EXPECT is used because ASSERT does not compile in a function that returns a value.
    QString write_file(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
};

// Makes a one-colour picture in memory with Qt's own writer for the named format. If Qt has no
// writer for it the array stays empty, which the TIFF case tests for before using the bytes.
QByteArray encoded(const QColor& colour, QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An uncompressed 2 x 2 true-colour TGA 2.0 file, written by hand (Qt reads TGA but does not write it).
QByteArray small_tga()
{
    // The header is 18 bytes, zero where not set below. Width and height are 16-bit little-endian
    // fields, so setting their low bytes to 2 is enough.
    QByteArray bytes(18, '\0');
    bytes[2] = 2;  // uncompressed true colour
    bytes[12] = 2; // width
    bytes[14] = 2; // height
    // Bits per pixel: three bytes each, so the 2 x 2 picture has 12 bytes of pixels.
    bytes[16] = 24;
    for (int i = 0; i < 4; ++i)
        bytes.append("\x10\x20\xf0", 3); // blue, green, red
    // The footer starts with two 4-byte offsets to optional areas; zero means there are none.
    bytes.append(QByteArray(8, '\0'));
    // The signature has 17 characters and the count of 18 takes in the literal's closing NUL,
    // which belongs to the format. With the 8 bytes before it the footer is 26 bytes long, and the
    // whole file 18 + 12 + 26 = 56.
    bytes.append("TRUEVISION-XFILE.", 18); // the 2.0 footer
    return bytes;
}

// Reads a sample file from the directory named by the FIXTURES macro, which is joined to "/" as
// adjacent string literals. A file that cannot be opened gives an empty array, so callers have to
// check the content or the decoded size.
QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(FIXTURES "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(EntryWindowTest, shown_at_the_main_window_place_and_size)
{
    // Moved and resized before the click, because the form is expected to take over the main
    // window's place and size at the moment it opens.
    main_window().window->move(40, 30);
    main_window().window->resize(900, 750);
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    const EntryWindow& e = entry_window();
    EXPECT_TRUE(e.window->isVisible());
    EXPECT_FALSE(main_window().window->isVisible());
    EXPECT_EQ(e.window->size(), QSize(900, 750));
    EXPECT_EQ(e.window->pos(), main_window().window->pos());
    // A new book has no id yet. isVisibleTo tells whether the label itself is hidden, whatever the
    // state of the window around it.
    EXPECT_FALSE(e.book_id_label->isVisibleTo(e.window));
    EXPECT_EQ(e.storage_choice->count(), 2);
    EXPECT_EQ(e.category_choice->itemText(1), QStringLiteral("11: ESSAIS"));
    EXPECT_EQ(e.category_choice->itemData(1).toLongLong(), 11);
    // No category is chosen yet, so there is nothing to list.
    EXPECT_EQ(e.sub_category_choice->count(), 0);
    QTest::mouseClick(e.cancel_button, Qt::LeftButton);
    EXPECT_TRUE(main_window().window->isVisible());
    EXPECT_FALSE(e.window->isVisible());
}

// Capitals are made from what is typed, and only in some fields: title and language are converted,
// while author name and publisher city keep the letters as given.
TEST_F(EntryWindowTest, book_fields_turn_letters_into_capitals_and_pages_keep_case)
{
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    EntryWindow& e = entry_window();
    type_text(e.title, QStringLiteral("les misérables"));
    type_text(e.language, QStringLiteral("français"));
    type_text(e.author.name, QStringLiteral("de Balzac"));
    type_text(e.publisher.city, QStringLiteral("paris"));
    EXPECT_EQ(e.title->text(), QStringLiteral("LES MISÉRABLES"));
    EXPECT_EQ(e.language->text(), QStringLiteral("FRANÇAIS"));
    EXPECT_EQ(e.author.name->text(), QStringLiteral("de Balzac"));
    EXPECT_EQ(e.publisher.city->text(), QStringLiteral("paris"));

    // Ctrl+Z undoes typing there as in every other field, and what comes back is in capitals.
    QTest::keyClick(e.title, Qt::Key_Z, Qt::ControlModifier);
    // How much one undo takes away is left open: the test only asks that something went and that
    // the rest is a beginning of the capital text. Lower-case letters coming back would fail the
    // prefix check.
    EXPECT_NE(e.title->text(), QStringLiteral("LES MISÉRABLES"));
    EXPECT_TRUE(QStringLiteral("LES MISÉRABLES").startsWith(e.title->text()));
    QTest::keyClick(e.title, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.title->text(), QStringLiteral("LES MISÉRABLES"));
    // A stored title is shown as stored.
    e.title->setText(QStringLiteral("Les Misérables"));
    EXPECT_EQ(e.title->text(), QStringLiteral("Les Misérables"));
}

TEST_F(EntryWindowTest, choosing_a_category_refills_the_sub_categories)
{
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    EntryWindow& e = entry_window();
    choose(e.category_choice, QStringLiteral("10: ROMANS"));
    EXPECT_EQ(e.sub_category_choice->count(), 2);
    EXPECT_EQ(e.sub_category_choice->itemText(0), QStringLiteral("10: policier"));
    // The item data is the full sub-category id, the category followed by the number shown: 10 and
    // 11 give 1011.
    EXPECT_EQ(e.sub_category_choice->itemData(1).toLongLong(), 1011);
    // Nothing is preselected, so the user has to choose a sub-category.
    EXPECT_EQ(e.sub_category_choice->currentIndex(), -1);
    choose(e.category_choice, QStringLiteral("11: ESSAIS"));
    // One entry, not three: the list is replaced and not added to.
    EXPECT_EQ(e.sub_category_choice->count(), 1);
}

// The pick list shows the records whose name begins with what is in the name field, and is empty
// when the field is. Clicking a row copies the whole record into the page.
TEST_F(EntryWindowTest, pick_lists_follow_the_name_fields)
{
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    AuthorPage& a = entry_window().author;
    type_text(a.name, QStringLiteral("M"));
    EXPECT_EQ(texts_of(a.pick_list), QStringList{QStringLiteral("Maquet Auguste")});
    a.name->clear();
    EXPECT_EQ(row_count(a.pick_list), 0);
    type_text(a.name, QStringLiteral("H"));
    click_row(a.pick_list, 0);
    EXPECT_EQ(a.first_name->text(), QStringLiteral("Victor"));
    EXPECT_EQ(a.id_label->text(), QStringLiteral("1"));
    // Cleared first, so that Z is the whole search text and not a letter added to the name already
    // there.
    a.name->clear();
    type_text(a.name, QStringLiteral("Z"));
    click_row(a.pick_list, 0);
    EXPECT_EQ(a.first_name->text(), QStringLiteral("Émile"));
    // This author has no birth date, so the one left by the author picked before must be wiped.
    EXPECT_EQ(a.birth->text(), QString());
    EXPECT_EQ(a.id_label->text(), QStringLiteral("4"));
    EXPECT_EQ(a.name_caption->text(), QStringLiteral("Nom et réference"));
    // Picking changes no colour and leaves the other pages alone.
    EXPECT_EQ(colour_of(a.name), QColor(146, 19, 9));
    EXPECT_TRUE(entry_window().co_author.name->text().isEmpty());

    PublisherPage& p = entry_window().publisher;
    type_text(p.name, QStringLiteral("S"));
    click_row(p.pick_list, 0);
    EXPECT_EQ(p.foundation_year->text(), QStringLiteral("1935"));
    EXPECT_EQ(p.id_label->text(), QStringLiteral("3"));
}

TEST_F(EntryWindowTest, modifying_a_book_fills_the_form)
{
    // Five digits, to show that the reference pads the number to at least four but does not cut
    // it: 12345 stays whole here, while 100 becomes 0100 further down. It is written before the
    // form opens, which reads the book from the base.
    exec_on_file(base, QStringLiteral("UPDATE livres SET classement=12345 WHERE id=1"));
    modify(QStringLiteral("Les Misérables"));
    const EntryWindow& e = entry_window();
    EXPECT_EQ(e.book_id_label->text(), QStringLiteral("1"));
    EXPECT_TRUE(e.book_id_label->isVisibleTo(e.window));
    EXPECT_EQ(e.title->text(), QStringLiteral("Les Misérables"));
    EXPECT_EQ(e.year->text(), QStringLiteral("1862"));
    EXPECT_EQ(e.isbn->text(), QStringLiteral("978-2-07"));
    EXPECT_EQ(e.notes->toPlainText(), QStringLiteral("Relié"));
    EXPECT_EQ(e.resume->toPlainText(), QStringLiteral("Jean Valjean..."));
    EXPECT_EQ(e.reference_value->text(), QStringLiteral("1010-12345"));
    EXPECT_EQ(e.storage_choice->currentText(), QStringLiteral("Salon"));
    EXPECT_EQ(e.category_choice->currentText(), QStringLiteral("10: ROMANS"));
    EXPECT_EQ(e.sub_category_choice->currentText(), QStringLiteral("10: policier"));
    EXPECT_EQ(e.author.name->text(), QStringLiteral("Hugo"));
    EXPECT_TRUE(e.co_author.name->text().isEmpty());
    // This book has no co-author, so that page stays empty and its id label hidden.
    EXPECT_FALSE(e.co_author.id_label->isVisibleTo(e.co_author.page));
    EXPECT_EQ(e.publisher.name->text(), QStringLiteral("Gallimard"));
    EXPECT_FALSE(e.pending_cover.has_value());
    EXPECT_EQ(e.cover->pixmap().toImage(), pictures().default_cover.toImage());

    QTest::mouseClick(e.cancel_button, Qt::LeftButton);
    // The form object is the same one, filled again: the co-author page that was empty for the
    // first book must now hold a name.
    modify(QStringLiteral("La Reine Margot"));
    EXPECT_EQ(e.co_author.name->text(), QStringLiteral("Maquet"));
    EXPECT_EQ(e.reference_value->text(), QStringLiteral("1011-0100"));
}

TEST_F(EntryWindowTest, a_chosen_jpeg_cover_is_shown_squeezed_and_stored_byte_for_byte)
{
    // A square picture, so that the 100 x 135 preview shows the proportions are not kept.
    const QByteArray jpeg = encoded(Qt::red, {600, 600}, "JPEG");
    modify(QStringLiteral("Les Misérables"));
    EntryWindow& e = entry_window();
    dialogs.answer_open_file(write_file(QStringLiteral("couverture.jpg"), jpeg));
    QTest::mouseClick(e.choose_cover, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Choisissez une image"));
    EXPECT_EQ(e.cover->pixmap().size(), QSize(100, 135));
    // The slot holds the bytes of the file, not the reduced preview.
    EXPECT_EQ(e.pending_cover, jpeg);
    press_save();
    EXPECT_EQ(stored(QStringLiteral("SELECT image FROM livres WHERE id=1")), jpeg);

    // Saved again without touching it: the same bytes.
    modify(QStringLiteral("Les Misérables"));
    // Opening the book loads the stored bytes into the slot, and saving writes the slot back.
    // Encoding the JPEG anew on the way could change the bytes at each save.
    EXPECT_EQ(e.pending_cover, jpeg);
    press_save();
    EXPECT_EQ(stored(QStringLiteral("SELECT image FROM livres WHERE id=1")), jpeg);

    // Removed: NULL.
    modify(QStringLiteral("Les Misérables"));
    QTest::mouseClick(e.remove_cover, Qt::LeftButton);
    EXPECT_EQ(e.cover->pixmap().toImage(), pictures().default_cover.toImage());
    press_save();
    QSqlQuery query(current_connection());
    // SQLite is asked directly, so that NULL is told apart from an empty blob.
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT image IS NULL FROM livres WHERE id=1")) && query.next());
    EXPECT_TRUE(query.value(0).toBool());
}

TEST_F(EntryWindowTest, a_file_that_is_no_picture_changes_nothing)
{
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    EntryWindow& e = entry_window();
    // A good picture is chosen first, so that there is a cover the refused files could damage.
    const QByteArray png = encoded(Qt::green, {20, 20}, "PNG");
    dialogs.answer_open_file(write_file(QStringLiteral("vert.png"), png));
    QTest::mouseClick(e.choose_cover, Qt::LeftButton);
    const QImage shown = e.cover->pixmap().toImage();
    // Three ways to fail: text under a picture's extension, an empty file, and a JPEG cut after 40
    // bytes.
    for (const QString& bad : {write_file(QStringLiteral("texte.jpg"), "ceci est du texte"),
                               write_file(QStringLiteral("vide.png"), QByteArray()),
                               write_file(QStringLiteral("tronque.jpg"), encoded(Qt::blue, {64, 64}, "JPEG").left(40))}) {
        // Forgets the message of the round before, so that exactly one is counted for each file.
        dialogs.clear();
        dialogs.answer_open_file(bad);
        QTest::mouseClick(e.choose_cover, Qt::LeftButton);
        ASSERT_EQ(dialogs.informs().size(), 1) << bad.toStdString();
        EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("FOLIAN:INFO"));
        EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("Votre fichier n'est pas valide"));
        EXPECT_EQ(e.cover->pixmap().toImage(), shown);
        EXPECT_EQ(e.pending_cover, png);
    }
    dialogs.clear();
    // An empty path is what a cancelled file dialog gives; the cover chosen earlier stays.
    dialogs.answer_open_file(QString());
    QTest::mouseClick(e.choose_cover, Qt::LeftButton);
    EXPECT_EQ(e.pending_cover, png);
}

TEST_F(EntryWindowTest, tiff_tga_and_jpeg_2000_are_accepted_and_stored_as_they_are)
{
    const std::pair<QString, QByteArray> files[] = {
        {QStringLiteral("image.tif"), encoded(Qt::blue, {8, 8}, "TIFF")},
        {QStringLiteral("image.tga"), small_tga()},
        {QStringLiteral("ancienne.tga"), small_tga().chopped(26)}, // version 1.0: no footer
        {QStringLiteral("image.jp2"), fixture("small.jp2")},
        {QStringLiteral("image.j2k"), fixture("small.j2k")},
    };
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    EntryWindow& e = entry_window();
    for (const auto& [name, bytes] : files) {
        // Empty bytes mean that the TIFF writer or a sample file is missing, which should stop the
        // test here and not look like a refusal by the form.
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        dialogs.clear();
        dialogs.answer_open_file(write_file(name, bytes));
        QTest::mouseClick(e.choose_cover, Qt::LeftButton);
        EXPECT_TRUE(dialogs.informs().isEmpty()) << name.toStdString();
        EXPECT_EQ(e.pending_cover, bytes) << name.toStdString();
    }
    // The JPEG 2000 reader gives the picture's real colours (left half red-ish, top half blue-ish).
    const QImage jp2 = decode_stored_image(fixture("small.jp2"));
    ASSERT_EQ(jp2.size(), QSize(24, 16));
    // The point (2, 2) lies in both the left and the top half, (20, 12) in neither. Each channel
    // may be off by 8.
    EXPECT_NEAR(jp2.pixelColor(2, 2).red(), 200, 8);
    EXPECT_NEAR(jp2.pixelColor(2, 2).blue(), 220, 8);
    EXPECT_NEAR(jp2.pixelColor(20, 12).red(), 20, 8);
    EXPECT_EQ(decode_stored_image(fixture("small.j2k")).size(), QSize(24, 16));
    // A cut file must give a null image, not a partly decoded one.
    EXPECT_TRUE(decode_stored_image(fixture("small.jp2").left(100)).isNull());
}

TEST_F(EntryWindowTest, picking_an_author_with_a_portrait_then_one_without)
{
    const QByteArray portrait = encoded(Qt::darkRed, {30, 40}, "PNG");
    set_blob(QStringLiteral("auteur"), 1, portrait);
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    EntryWindow& e = entry_window();
    type_text(e.author.name, QStringLiteral("H"));
    click_row(e.author.pick_list, 0);
    EXPECT_EQ(e.author.pending_portrait, portrait);
    e.author.name->clear();
    type_text(e.author.name, QStringLiteral("Z"));
    click_row(e.author.pick_list, 0);
    // The slot must be emptied by the second pick; otherwise saving would give the first author's
    // portrait to the second.
    EXPECT_FALSE(e.author.pending_portrait.has_value());
    EXPECT_EQ(e.author.portrait->pixmap().toImage(), pictures().default_portrait.toImage());
    e.title->setText(QStringLiteral("T"));
    choose(e.storage_choice, QStringLiteral("Salon"));
    choose(e.category_choice, QStringLiteral("10: ROMANS"));
    choose(e.sub_category_choice, QStringLiteral("10: policier"));
    e.publisher.name->setText(QStringLiteral("P"));
    press_save();
    // The picked author was not edited, so saving asks no question about him.
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("SELECT image FROM auteur WHERE id=1")), portrait);
    EXPECT_TRUE(stored(QStringLiteral("SELECT image FROM auteur WHERE id=4")).isNull());

    // The next new book without a cover stores none.
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    EXPECT_FALSE(e.pending_cover.has_value());
}

TEST_F(EntryWindowTest, a_stored_blob_that_does_not_decode_keeps_the_picture_and_empties_the_slot)
{
    // Put into the base directly, since the form refuses such bytes when they come from a chosen
    // file.
    set_blob(QStringLiteral("livres"), 1, QByteArray("garbage bytes"));
    modify(QStringLiteral("Les Misérables"));
    EXPECT_FALSE(entry_window().pending_cover.has_value());
    EXPECT_EQ(entry_window().cover->pixmap().toImage(), pictures().default_cover.toImage());
}

// Closing the entry window ends the program; what was typed is not thrown away unasked.
TEST_F(EntryWindowTest, closing_the_entry_window_asks_before_losing_what_was_typed)
{
    // Opened and left as it was, new or for a book: it closes at once.
    for (bool existing : {false, true}) {
        if (existing)
            modify(QStringLiteral("Les Misérables"));
        else
            QTest::mouseClick(main_window().new_button, Qt::LeftButton);
        entry_window().window->close();
        EXPECT_TRUE(dialogs.shown().isEmpty()) << existing;
        EXPECT_TRUE(app_state().end_requested) << existing;
        // Closing only raises this flag, so the test goes on running. It is lowered again so that
        // the next round cannot pass on the old value, and cancel_entry() leaves the form before
        // the next one is opened.
        app_state().end_requested = false;
        cancel_entry();
    }

    // A changed field, a chosen choice or a chosen picture: asked first; No keeps the form.
    const std::function<void(EntryWindow&)> changes[] = {
        [](EntryWindow& e) { e.title->setText(QStringLiteral("LES MISÉRABLES, TOME 2")); },
        [](EntryWindow& e) { e.resume->setPlainText(QStringLiteral("Suite.")); },
        [](EntryWindow& e) { choose(e.storage_choice, QStringLiteral("Bureau")); },
        [](EntryWindow& e) { e.pending_cover = QByteArray("image"); },
    };
    // Each change touches one kind of input: a line of text, a long text, a choice, the pending
    // picture. The picture slot is set directly, so its bytes need not be a real image.
    for (const auto& change : changes) {
        // The loop variable is a reference into the array, so the difference of the addresses is
        // the index, 0 to 3, shown with a failure.
        SCOPED_TRACE(&change - changes);
        modify(QStringLiteral("Les Misérables"));
        EntryWindow& e = entry_window();
        change(e);
        // Read after the change, so that the check below holds for the round that alters the title
        // as well as for the others.
        const QString title = e.title->text();
        dialogs.clear();
        dialogs.answer_no();
        e.window->close();
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("FOLIAN TOME"));
        EXPECT_EQ(dialogs.shown()[0].text,
                  QStringLiteral("Le livre en cours de saisie n'est pas enregistré. Voulez-vous quitter sans l'enregistrer ?"));
        EXPECT_FALSE(app_state().end_requested);
        EXPECT_TRUE(e.window->isVisible());
        EXPECT_EQ(e.title->text(), title);
        // After No the form is still open and still changed, so a second close asks again, and Yes
        // lets it end the program.
        dialogs.answer_yes();
        e.window->close();
        EXPECT_TRUE(app_state().end_requested);
        app_state().end_requested = false;
        cancel_entry();
    }
}

} // namespace
