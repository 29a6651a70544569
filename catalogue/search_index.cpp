#include "catalogue/search_index.h"

#include "catalogue/base.h"
#include "catalogue/cards.h"
#include "catalogue/isbn.h"
#include "catalogue/query.h"
#include "catalogue/text_folding.h"

#include <algorithm>
#include <string_view>

namespace {

SearchIndex cached;

// The ISBN as typed, its characters alone, and its ISBN-13 form: each way a user may look for it.
QString isbn_forms(const QString& isbn)
{
    if (isbn.isEmpty())
        return {};
    return isbn_characters(isbn) + u' ' + isbn13_form(isbn);
}

struct Book {
    qint64 id;
    QString title;
    QString author;
    QString reference;
    QByteArray text;
};

const char* find_in(const char* from, const char* to, const QByteArray& word)
{
    const std::string_view text(from, size_t(to - from));
    const size_t at = text.find(std::string_view(word.constData(), size_t(word.size())));
    return at == std::string_view::npos ? nullptr : from + at;
}

} // namespace

SearchIndex read_search_index()
{
    SearchIndex index;
    index.state = base_state_key();
    const bool with_loans = current_base().version >= 2;
    // Read in the order of the file (what the disk serves fastest), sorted by title in memory.
    const QString statement = QStringLiteral(
        "SELECT livres.id, livres.titre, livres.isbn, livres.resume, livres.note, suite.type, suite.langue, "
        "auteur.nom, auteur.prenom, co.nom, co.prenom, editeur.nomediteur, categories.nomcate, souscategorie.nomsouscat, "
        "rangement.nom, suite.souscategorie, suite.classement, %1 ")
        .arg(QLatin1String(with_loans ? open_loan_columns : "NULL, NULL")) + QLatin1String(books_with_their_names);
    QSqlQuery q;
    if (!run_query(q, statement))
        return index;
    std::vector<Book> books;
    QString text;
    while (q.next()) {
        Book book;
        book.id = q.value(0).toLongLong();
        book.title = q.value(1).toString();
        const QString prenom = q.value(8).toString();
        book.author = prenom.isEmpty() ? q.value(7).toString() : q.value(7).toString() + u' ' + prenom;
        book.reference = book_reference(q.value(15).toLongLong(), q.value(16).toLongLong());
        // The short fields first: a word found there spares the scan of the résumé and the notes.
        text.clear();
        for (int column : {1, 7, 8, 9, 10, 11, 5, 6, 12, 13, 14, 17}) {
            text += q.value(column).toString();
            text += u'\x1f'; // no word spans two fields
        }
        text += isbn_forms(q.value(2).toString()) + u'\x1f' + book.reference + u'\x1f';
        text += q.value(3).toString() + u'\x1f' + q.value(4).toString() + u'\n';
        book.text = folded(text).toUtf8();
        books.push_back(std::move(book));
    }
    std::sort(books.begin(), books.end(), [](const Book& a, const Book& b) {
        const int order = QString::compare(a.title, b.title);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    qsizetype size = 0;
    for (const Book& b : books)
        size += b.text.size();
    index.texts.reserve(size);
    index.ids.reserve(books.size());
    index.starts.reserve(books.size() + 1);
    for (Book& b : books) {
        index.ids.push_back(b.id);
        index.starts.push_back(int(index.texts.size()));
        index.texts += b.text;
        index.titles.append(std::move(b.title));
        index.authors.append(std::move(b.author));
        index.references.append(std::move(b.reference));
    }
    index.starts.push_back(int(index.texts.size()));
    return index;
}

const SearchIndex& current_search_index()
{
    const QString state = base_state_key();
    if (state.isEmpty() || state != cached.state)
        cached = read_search_index();
    return cached;
}

QStringList search_words(const QString& query)
{
    // A whole query that is an ISBN, however it is spaced, is looked for in its ISBN-13 form.
    QString compact = query;
    compact.remove(u' ').remove(u'-');
    const QString isbn = isbn13_form(compact);
    if (!isbn.isEmpty() && isbn_characters(compact).size() == compact.size())
        return {isbn};
    return folded(query).split(u' ', Qt::SkipEmptyParts);
}

std::vector<int> search_books(const SearchIndex& index, const QString& query)
{
    std::vector<QByteArray> words;
    for (const QString& word : search_words(query))
        words.push_back(word.toUtf8());
    std::vector<int> rows;
    if (words.empty() || index.ids.empty())
        return rows;
    // The longest word is the rarest: it is sought through the whole text at once, the others
    // only in the books where it was found.
    std::sort(words.begin(), words.end(), [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
    const char* begin = index.texts.constData();
    const char* end = begin + index.texts.size();
    const char* at = begin;
    size_t row = 0;
    while ((at = find_in(at, end, words.front())) != nullptr) {
        // Hits come in order: the row moves forward only.
        const int offset = int(at - begin);
        while (index.starts[row + 1] <= offset)
            ++row;
        const char* row_begin = begin + index.starts[row];
        const char* row_end = begin + index.starts[row + 1];
        bool all = true;
        for (size_t w = 1; w < words.size() && all; ++w)
            all = find_in(row_begin, row_end, words[w]) != nullptr;
        if (all)
            rows.push_back(int(row));
        at = row_end;
    }
    return rows;
}
