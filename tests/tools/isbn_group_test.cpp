// The "Ajout par ISBN" group driven as a user does: a barcode reader's keystrokes, the states of
// the lines, editing, adding to the base, the entry window filled in advance, offline then online,
// a shelf photo, and the camera's frames.
#include "entry/entry_window.h"
#include "lookup/isbn_list.h"
#include "lookup/isbn_lookup.h"
#include "tests/support/app_fixture.h"
#include "tests/support/barcode_pictures.h"
#include "tests/support/recorded_server.h"
#include "tools/import_export_group.h"
#include "tools/isbn_group.h"
#include "tools/title_search_panel.h"
#include "tools/tools_tab.h"
#include "ui/main_frame.h"

#include <QCheckBox>
#include <QTextDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

// Column 5 holds the state. A row that does not exist yet gives an empty string instead of a null
// item, so the function can be polled before the line arrives.
QString state_of(int row) { return row < isbn_group().lines->rowCount() ? isbn_group().lines->item(row, 5)->text() : QString(); }

// The look-ups answer from the event loop: waits until the line shows the state.
::testing::AssertionResult state_becomes(int row, const QString& expected)
{
    // The state is read again at each turn while the event loop runs, for at most 15 seconds.
    // Returning an AssertionResult lets the caller stop its test with ASSERT_TRUE, and the failure
    // quotes what the line showed at the end.
    if (QTest::qWaitFor([&] { return state_of(row) == expected; }, 15000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "line " << row << " shows \"" << state_of(row).toStdString() << "\"";
}

// Waits up to ten seconds with the event loop running, so that whatever the decoder passes back to
// this thread can be delivered meanwhile.
bool becomes_free(const FrameDecoder& decoder)
{
    return QTest::qWaitFor([&] { return !decoder.busy(); }, 10000);
}

// Runs the group against a local server that plays recorded answers of the book services. The
// usual path of a test is: scan() adds a line, state_becomes() waits for its look-up, a button
// acts on the lines, then query_file reads what the base holds. Look-ups finish later than the
// call that starts them, so a result has to be waited for before it is used.
class IsbnGroupTest : public SampleAppTest {
protected:
    // The lambda names server inside server's own initializer. That works because it runs when a
    // request comes in, after the member has been built.
    RecordedServer server{[this](const QByteArray& target) { return recorded_services(target, server.url()); }};

    void SetUp() override
    {
        // Nothing kept from an earlier run: the cache and the list start empty.
        QCoreApplication::setApplicationName(QStringLiteral("Folian Tome")); // as the program names itself
        // The cache folder's path contains the application name, so the name has to be set before
        // this line. A cached answer from an earlier run could otherwise hide a request that is no
        // longer made.
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        QFile::remove(isbn_list_path());
        // Done before the application starts, so that its first look-up already goes to the local
        // server.
        point_services_at(server.url());
        SampleAppTest::SetUp();
        open_group();
    }
    // Kept apart from SetUp because the offline test restarts the application and has to come back
    // to the group itself.
    void open_group()
    {
        main_window().tab_panel->setCurrentIndex(tools_tab_index);
        show_tools_group(QStringLiteral("Ajout par ISBN"));
    }
    // Returns once Enter has been handled, with the look-up possibly still running. Tests that
    // need the book's details call state_becomes() next.
    void scan(const QString& digits)
    {
        // A USB barcode reader types the digits, then Enter.
        QTest::keyClicks(isbn_group().isbn, digits);
        QTest::keyClick(isbn_group().isbn, Qt::Key_Return);
    }
};

TEST_F(IsbnGroupTest, a_reader_fills_the_list_book_after_book_and_the_found_books_are_added)
{
    // Stored with hyphens on purpose: the reader later sends 9782070368228 without them and must
    // still be told the book is in the base. It has to be written before that scan.
    exec_on_file(base, QStringLiteral("UPDATE livres SET isbn = '978-2-07-036822-8' WHERE id = 1"));
    EXPECT_EQ(main_window().window->focusWidget(), isbn_group().isbn);
    EXPECT_EQ(isbn_group().privacy_line->text(),
              QStringLiteral("Les ISBN sont envoyés à la BnF, au SUDOC, à Inventaire, à Open Library et à Google Books"));
    // A source turned off is said at once, and stays off at the next start.
    ASSERT_EQ(isbn_group().sources.size(), 5u);
    EXPECT_EQ(isbn_group().sources[4]->text(), QStringLiteral("Google Books"));
    isbn_group().sources[4]->setChecked(false);
    EXPECT_EQ(isbn_group().privacy_line->text(), QStringLiteral("Les ISBN sont envoyés à la BnF, au SUDOC, à Inventaire et à Open Library"));
    EXPECT_FALSE(user_lookup_settings().on(QStringLiteral("googlebooks")));
    // Turned on again because 9780441172719, pasted further down, is expected to be found by
    // Google Books as well as Open Library.
    isbn_group().sources[4]->setChecked(true);
    // Each scan says what became of it, in words and in a sound.
    const struct {
        const char* scanned;
        // The message repeats the code as it was typed, while the list holds the ISBN-13:
        // 2266320483 stays in ten digits here but is listed as 9782266320481. For the wrong key,
        // the first twelve digits of 9782070360025, weighted 1 and 3 in turn, add up to 86, so 4
        // is needed to reach 90.
        const char* status;
        const char* sound;
    } scans[] = {
        {"9782070360024", "9782070360024 : ajouté à la liste", "isbn_read"},
        {"2266320483", "2266320483 : ajouté à la liste", "isbn_read"}, // an ISBN-10 becomes its ISBN-13
        {"9782070360025", "9782070360025 : clé de contrôle fausse : 4 attendu", "isbn_refused"},
        {"9782070368228", "9782070368228 : déjà dans la base : 1010-0007", "isbn_known"}, // Les Misérables
        {"978-2-07-036002-4", "978-2-07-036002-4 : déjà dans la liste", "isbn_known"},      // read twice: listed once
        {"2070360024", "2070360024 : déjà dans la liste", "isbn_known"},                    // its ISBN-10
        {"9790230000003", "9790230000003 : code 979-0 : une partition, pas un livre", "isbn_refused"},
    };
    for (const auto& one : scans) {
        // Cleared before each scan. Several scans in a row expect the same sound, and a value left
        // by the previous one would pass for a new one.
        isbn_group().status->setProperty("son", QVariant());
        scan(QString::fromLatin1(one.scanned));
        EXPECT_EQ(isbn_group().isbn->text(), QString()); // ready for the next book
        EXPECT_EQ(isbn_group().status->text(), QString::fromUtf8(one.status));
        EXPECT_EQ(isbn_group().status->property("son").toString(), QString::fromLatin1(one.sound)) << one.scanned;
        // Checked straight after this line's own scan; later in the loop its answer may already
        // have come.
        if (std::strcmp(one.scanned, "9782070360024") == 0) {
            EXPECT_EQ(state_of(0), QStringLiteral("Recherche…"));
        }
        if (QString::fromUtf8(one.status).endsWith(QStringLiteral("déjà dans la liste"))) {
            EXPECT_EQ(isbn_group().lines->currentRow(), 0); // the line already listed is shown
        }
    }
    QTableWidget* lines = isbn_group().lines;
    // Seven scans give five lines. The two repeats of 9782070360024 add none, whereas the wrong
    // key, the book already in the base and the music score each keep a line with their reason.
    ASSERT_EQ(lines->rowCount(), 5);
    EXPECT_EQ(lines->item(1, 0)->text(), QStringLiteral("9782266320481"));
    EXPECT_EQ(state_of(2), QStringLiteral("Clé de contrôle fausse : 4 attendu"));
    EXPECT_EQ(state_of(3), QStringLiteral("Déjà dans la base : 1010-0007"));
    ASSERT_TRUE(state_becomes(0, QStringLiteral("Trouvé (BnF, Open Library)")));
    ASSERT_TRUE(state_becomes(1, QStringLiteral("Trouvé (BnF)")));
    EXPECT_EQ(lines->item(0, 1)->text(), QStringLiteral("L'ÉTRANGER")); // as it will be stored
    EXPECT_EQ(lines->item(0, 2)->text(), QStringLiteral("Camus, Albert"));
    EXPECT_FALSE(lines->item(0, 0)->icon().isNull()); // its cover
    EXPECT_EQ(lines->item(0, 0)->checkState(), Qt::Checked);
    // An invalid QVariant means the line has no check box at all, which differs from a box left
    // unchecked.
    EXPECT_EQ(lines->item(3, 0)->data(Qt::CheckStateRole), QVariant()); // nothing to add

    // A list pasted from a phone app: one line an ISBN.
    QGuiApplication::clipboard()->setText(QStringLiteral("9780441172719\r\n9782070409228\n"));
    // The pasted text does not stay in the field: each line goes to the list as an ISBN of its
    // own. Both kinds of line end are accepted, and the last one adds no empty entry, so five
    // lines become seven.
    QTest::keyClick(isbn_group().isbn, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(lines->rowCount(), 7);
    EXPECT_EQ(lines->item(6, 0)->text(), QStringLiteral("9782070409228"));
    EXPECT_EQ(isbn_group().isbn->text(), QString());
    EXPECT_EQ(isbn_group().status->text(), QStringLiteral("2 ISBN ajoutés à la liste, 0 déjà dans la liste, 0 déjà dans la base, 0 refusé"));
    ASSERT_TRUE(state_becomes(5, QStringLiteral("Trouvé (Open Library, Google Books)")));
    lines->item(5, 0)->setCheckState(Qt::Unchecked); // left out of the addition
    ASSERT_TRUE(state_becomes(6, QStringLiteral("Trouvé (BnF)")));
    lines->item(6, 0)->setCheckState(Qt::Unchecked);

    // The selected line's fields are edited before adding.
    lines->setCurrentCell(1, 1);
    EXPECT_EQ(isbn_group().title->text(), QStringLiteral("DUNE : ROMAN"));
    isbn_group().title->selectAll();
    QTest::keyClicks(isbn_group().title, QStringLiteral("Dune"));
    EXPECT_EQ(lines->item(1, 1)->text(), QStringLiteral("Dune"));

    isbn_group().filing.category->setCurrentText(QStringLiteral("ROMANS"));
    isbn_group().filing.sub_category->setCurrentText(QStringLiteral("policier"));
    isbn_group().filing.place->setCurrentText(QStringLiteral("Salon"));
    QTest::mouseClick(isbn_group().add_button, Qt::LeftButton);
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("2 livres ajoutés à la base, 0 déjà présent."));
    // The new books take numbers 9 and 10 of sub-category 1010, ROMANS/policier, in list order.
    // The 1 after the number is the storage place Salon, and the last 1 says that a cover of more
    // than 1000 bytes was stored. The ISBNs are stored with hyphens.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre, auteur.nom, editeur.nomediteur, sortie, livres.isbn, langue, souscategorie, "
                                              "classement, rangement, length(livres.image) > 1000 FROM livres JOIN auteur ON auteur.id = "
                                              "livres.auteur JOIN editeur ON editeur.id = livres.edition WHERE livres.id > 5 "
                                              "ORDER BY livres.id")),
              (QStringList{"L'ÉTRANGER|Camus|Gallimard|1972|978-2-07-036002-4|FRANÇAIS|1010|9|1|1",
                           "DUNE|Herbert|Pocket|2021|978-2-266-32048-1|FRANÇAIS|1010|10|1|1"}));
    // The additions have ids 6 and 7, after the five sample books, so 7 is Dune. Details without a
    // column of their own, such as the page count, go into the note.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT note FROM livres WHERE id = 7")),
              QStringList{"Pages : 828\nSérie : Pocket. Science-fiction, 5703\nTraduction : Michel Demuth\nNotice : BnF"});
    EXPECT_EQ(main_window().books_count->text(), QStringLiteral("Nombre de livres: 7"));
    EXPECT_EQ(state_of(0), QStringLiteral("Ajouté à la base : 1010-0009"));
    EXPECT_EQ(state_of(1), QStringLiteral("Ajouté à la base : 1010-0010"));
    // After the message the field listens again: the next book is not lost.
    // The window's own keyboard focus: a progress window shown meanwhile may still hold the
    // application's activation here, where no window manager gives it back.
    EXPECT_TRUE(QTest::qWaitFor([] { return main_window().window->focusWidget() == isbn_group().isbn; }, 2000));
    // Nothing left to add: a second click says so and writes nothing.
    QTest::mouseClick(isbn_group().add_button, Qt::LeftButton);
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Aucun livre trouvé n'est coché."));
}

TEST_F(IsbnGroupTest, a_found_book_opens_in_the_entry_window_with_the_names_of_the_base_picked)
{
    scan(QStringLiteral("9782070409228"));
    ASSERT_TRUE(state_becomes(0, QStringLiteral("Trouvé (BnF)")));
    // The entry window opens for the current line, so the line is chosen before the click.
    isbn_group().lines->setCurrentCell(0, 1);
    QTest::mouseClick(isbn_group().open_entry, Qt::LeftButton);
    EntryWindow& e = entry_window();
    ASSERT_TRUE(e.window->isVisible());
    EXPECT_EQ(e.title->text(), QStringLiteral("LES MISÉRABLES : ROMAN"));
    EXPECT_EQ(e.year->text(), QStringLiteral("1999"));
    EXPECT_EQ(e.isbn->text(), QStringLiteral("978-2-07-040922-8"));
    EXPECT_EQ(e.language->text(), QStringLiteral("FRANÇAIS"));
    EXPECT_EQ(e.notes->toPlainText(), QStringLiteral("Pages : 1664\nNotice : BnF"));
    // Victor Hugo and Gallimard are in the base: picked, not made again.
    EXPECT_EQ(e.author.id_label->text(), QStringLiteral("1"));
    // The birthplace shows that the whole record of author 1 was loaded from the base, beyond the
    // name the look-up gave.
    EXPECT_EQ(e.author.birthplace->text(), QStringLiteral("Besançon"));
    EXPECT_EQ(e.publisher.id_label->text(), QStringLiteral("1"));
    // The optional is asserted before the next line reads through it; with an empty one that line
    // would be undefined behaviour.
    ASSERT_TRUE(e.pending_cover.has_value());
    EXPECT_GT(e.pending_cover->size(), 1000);
    // Leaving without saving asks nothing: the book is still in the list.
    QTest::mouseClick(e.cancel_button, Qt::LeftButton);
    EXPECT_TRUE(main_window().window->isVisible());
    EXPECT_EQ(isbn_group().lines->rowCount(), 1);
}

TEST_F(IsbnGroupTest, offline_the_books_wait_then_are_found_again_and_at_the_next_start)
{
    // The port is noted first, because serverPort() gives 0 once the server is closed. The
    // services were pointed at this address in SetUp, so the server has to come back on the same
    // port.
    const quint16 port = server.serverPort();
    server.close(); // the network is cut
    scan(QStringLiteral("9782070360024"));
    scan(QStringLiteral("9782266320481"));
    ASSERT_TRUE(state_becomes(0, QStringLiteral("Hors ligne : gardé pour plus tard")));
    ASSERT_TRUE(state_becomes(1, QStringLiteral("Hors ligne : gardé pour plus tard")));
    EXPECT_EQ(isbn_group().lines->item(0, 0)->data(Qt::CheckStateRole), QVariant());

    // Back online: "Rechercher à nouveau" asks again.
    ASSERT_TRUE(QTest::qWaitFor([] { return isbn_group().lookup->idle(); }, 10000));
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    QTest::mouseClick(isbn_group().search_again, Qt::LeftButton);
    ASSERT_TRUE(state_becomes(0, QStringLiteral("Trouvé (BnF, Open Library)")));
    ASSERT_TRUE(state_becomes(1, QStringLiteral("Trouvé (BnF)")));

    // A shelf read offline and left unadded is there at the next start.
    server.close();
    scan(QStringLiteral("9780441172719"));
    ASSERT_TRUE(state_becomes(2, QStringLiteral("Hors ligne : gardé pour plus tard")));
    ASSERT_TRUE(QTest::qWaitFor([] { return isbn_group().lookup->idle(); }, 10000));
    shutdown_application();
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    ASSERT_EQ(start_on(base), StartOutcome::running);
    open_group();
    ASSERT_EQ(isbn_group().lines->rowCount(), 3);
    EXPECT_EQ(isbn_group().lines->item(0, 1)->text(), QStringLiteral("L'ÉTRANGER"));
    ASSERT_TRUE(state_becomes(2, QStringLiteral("Trouvé (Open Library, Google Books)")));
}

TEST_F(IsbnGroupTest, a_shelf_photo_fills_a_line_per_book_and_a_photo_without_a_book_says_so)
{
    QImage shelf(1280, 720, QImage::Format_RGB32);
    shelf.fill(QColor(230, 220, 200));
    QPainter painter(&shelf);
    painter.drawImage(QPoint(60, 60), ean13_picture(QStringLiteral("9782070360024")));
    painter.drawImage(QPoint(700, 70), ean13_picture(QStringLiteral("9782266320481")));
    painter.drawImage(QPoint(300, 420), ean13_picture(QStringLiteral("9780441172719")));
    // The painter has to finish with the image before it is saved.
    painter.end();
    ASSERT_TRUE(shelf.save(path(QStringLiteral("étagère.jpg")), "JPG", 92));
    dialogs.answer_open_file(path(QStringLiteral("étagère.jpg")));
    QTest::mouseClick(isbn_group().read_image, Qt::LeftButton);
    ASSERT_EQ(isbn_group().lines->rowCount(), 3);
    // The lines are expected in reading order: the two upper barcodes from left to right, then the
    // lower one.
    EXPECT_EQ(isbn_group().lines->item(0, 0)->text(), QStringLiteral("9782070360024"));
    EXPECT_EQ(isbn_group().lines->item(1, 0)->text(), QStringLiteral("9782266320481"));
    EXPECT_EQ(isbn_group().lines->item(2, 0)->text(), QStringLiteral("9780441172719"));
    ASSERT_TRUE(state_becomes(2, QStringLiteral("Trouvé (Open Library, Google Books)")));

    QImage empty(640, 480, QImage::Format_RGB32);
    empty.fill(Qt::white);
    ASSERT_TRUE(empty.save(path(QStringLiteral("mur.png"))));
    dialogs.answer_open_file(path(QStringLiteral("mur.png")));
    QTest::mouseClick(isbn_group().read_image, Qt::LeftButton);
    // A single message in all, so the first photo, which had books, produced none. The three lines
    // it gave stay as they are.
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Aucun code-barres de livre dans cette image."));
    EXPECT_EQ(isbn_group().lines->rowCount(), 3);
}

TEST_F(IsbnGroupTest, camera_frames_are_read_off_the_gui_thread_each_book_once_and_other_codes_said)
{
    IsbnCamera& camera = isbn_group().camera;
    std::vector<QString> taken;
    // Takes the place of the group's own handler, so the codes read are collected here.
    camera.on_isbn = [&](const QString& isbn) { taken.push_back(isbn); };
    // Each reading goes through take_barcode_reading, which passes a book on to on_isbn and writes
    // in the camera's message line when the code is of another kind. The test can thus follow both
    // outcomes with no camera attached.
    FrameDecoder decoder([&](const BarcodeReading& reading) { take_barcode_reading(camera, reading); });
    const QImage frame = on_page(ean13_picture(QStringLiteral("9782070360024")), {1280, 720}, {400, 200});
    decoder.take_image(frame);
    // Checked before the event loop runs again: take_image returns while the picture is still
    // being read.
    EXPECT_TRUE(decoder.busy());
    decoder.take_image(frame); // a frame that comes while one is read is dropped
    ASSERT_TRUE(becomes_free(decoder));
    ASSERT_EQ(taken.size(), 1u);
    // The same book held in front of the camera is not taken again.
    decoder.take_image(frame);
    ASSERT_TRUE(becomes_free(decoder));
    EXPECT_EQ(taken.size(), 1u);
    // A frame as the camera gives it.
    const QImage serial = on_page(ean13_picture(QStringLiteral("9771234567003")), {1280, 720}, {400, 200})
                              .convertToFormat(QImage::Format_ARGB32);
    // On a little-endian machine, ARGB32 pixels lie in memory as blue, green, red, alpha, which is
    // the order of Format_BGRA8888. The rows can therefore be copied with no change of colour
    // order.
    QVideoFrame video(QVideoFrameFormat(serial.size(), QVideoFrameFormat::Format_BGRA8888));
    ASSERT_TRUE(video.map(QVideoFrame::WriteOnly));
    // Copied row by row because the frame may pad its rows: bytesPerLine can exceed the 1280 × 4 =
    // 5120 bytes of pixels. The frame has to be mapped before bits() is used and unmapped before
    // it is handed to the decoder.
    for (int y = 0; y < serial.height(); ++y)
        std::memcpy(video.bits(0) + y * video.bytesPerLine(0), serial.constScanLine(y), size_t(serial.width()) * 4);
    video.unmap();
    decoder.take_frame(video);
    ASSERT_TRUE(becomes_free(decoder));
    // The prefix 977 marks a periodical. The code is read correctly, but the count of books taken
    // stays at 1.
    EXPECT_EQ(camera.message->text(), QStringLiteral("Ce code-barres n'est pas celui d'un livre"));
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(IsbnGroupTest, without_a_camera_the_button_says_so_and_stays_usable)
{
    // Counts on the machine that runs the tests having no camera.
    QTest::mouseClick(isbn_group().camera_button, Qt::LeftButton);
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Aucune caméra n'a été trouvée."));
    // The button is checkable, so the click itself checks it. It has to be released again, or it
    // would claim that a camera is running.
    EXPECT_FALSE(isbn_group().camera_button->isChecked());
    EXPECT_TRUE(isbn_group().camera_button->isEnabled());
}

TEST_F(IsbnGroupTest, a_phone_app_s_list_opened_by_importer_fills_the_waiting_list)
{
    show_tools_group(QStringLiteral("Échanges"));
    QFile list(path(QStringLiteral("scans.csv")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The literal is cut after \xBF because the E of "EAN" is a hexadecimal digit and would be
    // read as part of the escape. Those three bytes are the UTF-8 byte order mark, which must not
    // end up in the first heading.
    list.write("\xEF\xBB\xBF" "EAN,Format\r\n9782070360024,EAN_13\r\n978-2-266-32048-1,EAN_13\r\n\r\n"
               "9782070360025,EAN_13\r\nun carnet,QR_CODE\r\n2070360024,EAN_10\r\n");
    list.close();
    dialogs.answer_open_file(list.fileName());
    QTest::mouseClick(exchanges_group().import_button, Qt::LeftButton);
    // No refusal: the list is taken where every book without typing goes.
    EXPECT_TRUE(dialogs.informs().isEmpty());
    EXPECT_EQ(tools_tab().sections->currentItem()->text(), QStringLiteral("Ajout par ISBN"));
    QTableWidget* lines = isbn_group().lines;
    ASSERT_EQ(lines->rowCount(), 4);
    EXPECT_EQ(state_of(0), QStringLiteral("Ce n'est pas un ISBN (ligne 6)"));
    EXPECT_EQ(lines->item(1, 0)->text(), QStringLiteral("9782070360024"));
    // The tooltip also says where the code came from. The expected text goes through the same
    // conversion from plain text to rich text, so the two strings can be compared as they are.
    EXPECT_EQ(lines->item(1, 0)->toolTip(), Qt::convertFromPlainText(QStringLiteral("9782070360024 (fichier)"), Qt::WhiteSpaceNormal));
    EXPECT_EQ(state_of(3), QStringLiteral("Clé de contrôle fausse : 4 attendu"));
    EXPECT_EQ(isbn_group().status->text(), QStringLiteral("scans.csv : 2 ISBN ajoutés à la liste, 1 déjà dans la liste, 0 déjà dans la "
                                                          "base, 1 refusé, 1 ligne qui n'est pas un ISBN"));
    ASSERT_TRUE(state_becomes(1, QStringLiteral("Trouvé (BnF, Open Library)")));
}

TEST_F(IsbnGroupTest, the_filing_is_kept_for_the_base_follows_the_category_and_goes_with_each_line)
{
    FilingChoice& filing = isbn_group().filing;
    EXPECT_EQ(filing.category->currentText(), QStringLiteral("IMPORTS"));
    // A category chosen from the list brings its first sub-category.
    filing.category->setCurrentIndex(filing.category->findText(QStringLiteral("ESSAIS")));
    // QComboBox emits activated when the user chooses, not when the index is set by code, so the
    // test emits it. The sub-category follows this signal: histoire for ESSAIS, policier for
    // ROMANS.
    emit filing.category->activated(filing.category->currentIndex());
    EXPECT_EQ(filing.sub_category->currentText(), QStringLiteral("histoire"));
    filing.category->setCurrentIndex(filing.category->findText(QStringLiteral("ROMANS")));
    emit filing.category->activated(filing.category->currentIndex());
    EXPECT_EQ(filing.sub_category->currentText(), QStringLiteral("policier"));
    filing.sub_category->setCurrentText(QStringLiteral("aventure"));
    filing.place->setCurrentText(QStringLiteral("Bureau"));
    // Shown again later: the same choice.
    show_tools_group(QStringLiteral("Échanges"));
    show_tools_group(QStringLiteral("Ajout par ISBN"));
    EXPECT_EQ(QStringList({filing.category->currentText(), filing.sub_category->currentText(), filing.place->currentText()}),
              QStringList({"ROMANS", "aventure", "Bureau"}));

    // Two books scanned; the second is filed on its own; both are added where they belong.
    scan(QStringLiteral("9782070360024"));
    scan(QStringLiteral("9782070409228"));
    ASSERT_TRUE(state_becomes(0, QStringLiteral("Trouvé (BnF, Open Library)")));
    ASSERT_TRUE(state_becomes(1, QStringLiteral("Trouvé (BnF)")));
    isbn_group().lines->selectRow(1);
    filing.category->setCurrentText(QStringLiteral("ESSAIS"));
    filing.sub_category->setCurrentText(QStringLiteral("histoire"));
    filing.place->setCurrentText(QStringLiteral("Salon"));
    QTest::mouseClick(isbn_group().file_lines, Qt::LeftButton);
    EXPECT_EQ(isbn_group().lines->item(1, 6)->text(), QStringLiteral("ESSAIS / histoire / Salon"));
    EXPECT_EQ(isbn_group().lines->item(0, 6)->text(), QString());
    // The entry window opens filed as the line says.
    QTest::mouseClick(isbn_group().open_entry, Qt::LeftButton);
    EntryWindow& e = entry_window();
    // The two codes side by side, 11 and 10, make the sub-category 1110 read back from the base
    // below.
    EXPECT_EQ(e.category_choice->currentText(), QStringLiteral("11: ESSAIS"));
    EXPECT_EQ(e.sub_category_choice->currentText(), QStringLiteral("10: histoire"));
    EXPECT_EQ(e.storage_choice->currentText(), QStringLiteral("Salon"));
    EXPECT_EQ(e.save_button->toolTip(), QStringLiteral("Enregistrer"));
    QTest::mouseClick(e.cancel_button, Qt::LeftButton);
    // Back in the main window, the field listens for the next book.
    // The window's own keyboard focus: a progress window shown meanwhile may still hold the
    // application's activation here, where no window manager gives it back.
    EXPECT_TRUE(QTest::qWaitFor([] { return main_window().window->focusWidget() == isbn_group().isbn; }, 2000));
    EXPECT_EQ(main_window().lend_button->toolTip(), QStringLiteral("Prêter"));

    // The group's choice is changed again before adding, to tell the two lines apart. The first
    // book follows it to 1011 and Bureau, place 2; the second keeps its own 1110 and Salon, place
    // 1.
    filing.category->setCurrentText(QStringLiteral("ROMANS"));
    filing.sub_category->setCurrentText(QStringLiteral("aventure"));
    filing.place->setCurrentText(QStringLiteral("Bureau"));
    QTest::mouseClick(isbn_group().add_button, Qt::LeftButton);
    dialogs.expect_informs({QStringLiteral("2 livres ajoutés à la base, 0 déjà présent.")});
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT souscategorie, classement, rangement FROM livres WHERE id > 5 ORDER BY id")),
              (QStringList{"1011|101|2", "1110|1001|1"}));

    // The books added leave the list at once on request, else at the next start.
    ASSERT_FALSE(isbn_group().cover_view->pixmap().isNull()); // the selected line's cover, larger
    EXPECT_GT(isbn_group().cover_view->pixmap().height(), 100);
    QTest::mouseClick(isbn_group().remove_added, Qt::LeftButton);
    EXPECT_EQ(isbn_group().lines->rowCount(), 0);
    EXPECT_TRUE(isbn_group().cover_view->pixmap().isNull());
}

TEST_F(IsbnGroupTest, isbns_the_command_line_kept_join_the_list_when_the_group_is_shown)
{
    scan(QStringLiteral("9782070360024"));
    ASSERT_TRUE(state_becomes(0, QStringLiteral("Trouvé (BnF, Open Library)")));
    // The program's own list is written out first, and the wait makes sure the file is complete
    // before another line is appended to it.
    save_isbn_group_list();
    wait_for_isbn_list_writes();
    QTest::qWait(20); // another program writes later: its file is newer
    IsbnLine waiting;
    waiting.typed = waiting.isbn13 = QStringLiteral("9782266320481");
    // Kept as offline, as a line that still has to be looked up: this is why it is searched
    // without a click once it has joined the list.
    waiting.state = IsbnLine::offline;
    waiting.origin = IsbnLine::file;
    ASSERT_EQ(append_to_isbn_list(isbn_list_path(), {waiting}), 1);
    // Leaving the group and coming back is what makes it take in the newer file.
    show_tools_group(QStringLiteral("Échanges"));
    show_tools_group(QStringLiteral("Ajout par ISBN"));
    ASSERT_EQ(isbn_group().lines->rowCount(), 2);
    ASSERT_TRUE(state_becomes(1, QStringLiteral("Trouvé (BnF)"))); // asked again at once
    // Written back with both.
    save_isbn_group_list();
    wait_for_isbn_list_writes();
    // Both lines are in the file: the save kept the one added from outside and did not overwrite
    // it.
    EXPECT_EQ(isbn_list_lines(isbn_list_path()).size(), 2u);
}

TEST_F(IsbnGroupTest, a_book_without_isbn_is_found_by_its_title_its_edition_chosen_then_added)
{
    TitleSearchPanel& panel = title_search_panel();
    EXPECT_FALSE(panel.results->isVisible()) << "shown once a search is made";
    QTest::keyClicks(panel.query, QStringLiteral("Le Grand Meaulnes, Fournier"));
    QTest::keyClick(panel.query, Qt::Key_Return);
    EXPECT_TRUE(panel.results->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.candidates->topLevelItemCount() == 2; }, 15000)) << panel.said->text().toStdString();
    // The first work has four of the five editions, so the second has one.
    EXPECT_EQ(panel.said->text(), QStringLiteral("5 éditions de 2 œuvres trouvées : choisissez une édition, puis « Mettre dans la liste »."));
    QTreeWidgetItem* work = panel.candidates->topLevelItem(0);
    EXPECT_EQ(work->text(0), QStringLiteral("Le grand Meaulnes"));
    EXPECT_EQ(work->text(2), QStringLiteral("4 éditions"));
    ASSERT_EQ(work->childCount(), 4);
    EXPECT_EQ(work->child(0)->text(2), QStringLiteral("Émile-Paul"));
    EXPECT_EQ(work->child(0)->text(7), QStringLiteral("BnF, SUDOC, Open Library"));
    // The first edition is selected, and its cover shown once it has come.
    EXPECT_EQ(panel.candidates->currentItem(), work->child(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.cover->pixmap().isNull(); }, 10000));

    QTest::mouseClick(panel.choose, Qt::LeftButton);
    // The edition reaches the list after the click has returned, so its line is waited for.
    ASSERT_TRUE(QTest::qWaitFor([] { return isbn_group().lines->rowCount() == 1; }, 10000));
    EXPECT_EQ(isbn_group().lines->item(0, 0)->text(), QStringLiteral("sans ISBN"));
    EXPECT_EQ(isbn_group().lines->item(0, 1)->text(), QStringLiteral("LE GRAND MEAULNES")); // as it will be stored
    EXPECT_EQ(state_of(0), QStringLiteral("Trouvé (BnF, SUDOC, Open Library)"));
    EXPECT_EQ(isbn_group().status->text(), QStringLiteral("« LE GRAND MEAULNES » : ajouté à la liste"));
    EXPECT_TRUE(isbn_group().list[0].has_cover);
    // Chosen twice, listed once.
    QTest::mouseClick(panel.choose, Qt::LeftButton);
    // The message is waited for, not the count: there is one line already, so a count of 1 would
    // hold before the second choice had been handled.
    EXPECT_TRUE(QTest::qWaitFor([] { return isbn_group().status->text().endsWith(u"déjà dans la liste"); }, 10000));
    EXPECT_EQ(isbn_group().lines->rowCount(), 1);

    QTest::mouseClick(isbn_group().add_button, Qt::LeftButton);
    dialogs.expect_informs({QStringLiteral("1 livre ajouté à la base, 0 déjà présent.")});
    // The empty field between the year and the last 1 is the ISBN. A book without one is stored
    // with its cover all the same.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre, sortie, isbn, length(image) > 1000 FROM livres WHERE id > 5")),
              QStringList{"LE GRAND MEAULNES|1913||1"});
    EXPECT_EQ(state_of(0), QStringLiteral("Ajouté à la base"));
}

} // namespace
