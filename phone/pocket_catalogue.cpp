/*
 * Turns the books of the current base into JSON for the phone, either as the answer to a search or
 * inside one HTML page to be read offline. Both build a book with pocket_book(), from its card and
 * its open loan. The search uses the index in place and stops at 30 books; the export reads the
 * index anew, walks through all of it and fills a template from the program's resources. Pictures
 * are shrunk by pocket_cover(), which the export calls itself.
 */
#include "phone/pocket_catalogue.h"

#include "catalogue/cards.h"
#include "catalogue/loans.h"
#include "catalogue/long_date.h"
#include "catalogue/search_index.h"
#include "platform/file_saving.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString name_of(const std::optional<QString>& name) { return name.value_or(QString()); }

// "couverture" only says here whether a picture is stored; write_pocket_catalogue() replaces it
// with the picture itself or with false.
QJsonObject pocket_book(qint64 id, const QString& reference)
{
    const BookCard card = read_book_card(id);
    QString loan;
    if (const std::optional<OpenLoan> open = open_loan_of(id))
        loan = QStringLiteral("Prêté à %1 depuis le %2").arg(open->borrower, date_number_text(open->start));
    return {{QStringLiteral("id"), id},
            {QStringLiteral("titre"), card.book.titre},
            {QStringLiteral("auteur"), name_of(card.author_name)},
            {QStringLiteral("coauteur"), name_of(card.co_author_name)},
            {QStringLiteral("editeur"), card.publisher_name},
            {QStringLiteral("annee"), card.sortie},
            {QStringLiteral("isbn"), card.book.isbn},
            {QStringLiteral("reference"), reference},
            {QStringLiteral("rangement"), card.place_name},
            {QStringLiteral("pret"), loan},
            {QStringLiteral("couverture"), !card.book.image.isEmpty()}};
}

QByteArray small_jpeg(const QByteArray& stored, int side)
{
    const QImage picture = QImage::fromData(stored);
    if (picture.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The smaller of the two heights is used so that a picture is never enlarged: with a side of
    // 160, one 400 high becomes 160 and one 50 high stays at 50. The width follows in proportion.
    picture.scaledToHeight(std::min(side, picture.height()), Qt::SmoothTransformation).save(&buffer, "JPG", 70);
    return bytes;
}

} // namespace

QJsonObject pocket_search(const QString& words)
{
    const SearchIndex& index = current_search_index();
    // Blank words give no books and a total of 0, without asking the index.
    const std::vector<int> rows = words.trimmed().isEmpty() ? std::vector<int>() : search_books(index, words);
    QJsonArray books;
    // Rows are positions in the index, not book ids, hence index.ids. Only 30 books are sent,
    // while "total" below counts every match.
    for (size_t i = 0; i < rows.size() && i < 30; ++i)
        books.append(pocket_book(index.ids[size_t(rows[i])], reference_of(index, rows[i])));
    return {{QStringLiteral("livres"), books}, {QStringLiteral("total"), int(rows.size())}};
}

QByteArray pocket_cover(qint64 book_id, int side)
{
    const std::optional<Livre> book = read_book(book_id);
    return book ? small_jpeg(book->image, side) : QByteArray();
}

PocketExport write_pocket_catalogue(const QString& path, bool covers)
{
    PocketExport done;
    QFile page(QStringLiteral(":/phone/poche.html")), card(QStringLiteral(":/phone/carte.js"));
    if (!page.open(QIODevice::ReadOnly) || !card.open(QIODevice::ReadOnly)) {
        done.error = QStringLiteral("le modèle du catalogue de poche manque au programme");
        return done;
    }
    const SearchIndex index = read_search_index();
    QJsonArray books;
    for (size_t row = 0; row < index.ids.size(); ++row) {
        QJsonObject book = pocket_book(index.ids[row], reference_of(index, int(row)));
        // An id is of use only for asking the running program about a book, which a page read
        // offline cannot do.
        book.remove(QStringLiteral("id"));
        if (covers && book.value(QStringLiteral("couverture")).toBool()) {
            const QByteArray jpeg = pocket_cover(index.ids[row], 80);
            // A stored picture that cannot be decoded gives false, so the page finds either false
            // or a whole image in this field.
            book.insert(QStringLiteral("couverture"), jpeg.isEmpty() ? QJsonValue(false)
                                                                     : QJsonValue(QString::fromLatin1("data:image/jpeg;base64," + jpeg.toBase64())));
        } else {
            book.insert(QStringLiteral("couverture"), false);
        }
        books.append(book);
    }
    // The data sits in a JSON block the page reads as text: "</" is written "<\/" so that no title
    // can end the block.
    QByteArray data = QJsonDocument(books).toJson(QJsonDocument::Compact);
    // JSON reads "\/" as a plain "/", so the titles come back unchanged.
    data.replace("</", "<\\/");
    QByteArray html = page.readAll();
    html.replace("{{DATE}}", QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toUtf8());
    html.replace("{{CARTE}}", card.readAll()); // the page's own card, so that the file is whole
    html.replace("{{LIVRES}}", data); // last: no title is taken for a mark
    if (const QString failure = save_whole_file(path, html); !failure.isEmpty()) {
        done.error = failure;
        return done;
    }
    // Set only once the file is saved: a failed export reports 0 books and 0 bytes beside its
    // error.
    done.books = int(books.size());
    done.bytes = html.size();
    return done;
}
