#pragma once

#include "catalogue/lists.h"
#include "catalogue/records.h"

#include <QString>
#include <optional>

// What the book card shows: the book's columns, the names of its classification, its people and place.
// A book that is not there gives empty texts and zeros.
struct BookCard {
    Livre book;
    QString sortie;     // the stored year as text
    QString nomcate;    // its category's name
    QString nomsouscat; // its sub-category's name
    std::optional<QString> author_name;    // "prenom nom"
    std::optional<QString> co_author_name; // "prenom nom"
    QString publisher_name;
    QString place_name;
};
BookCard read_book_card(qint64 book_id);

// The title of a book, or the empty text.
QString book_title(qint64 book_id);

// "prenom nom" of an author, or nothing when there is no such row.
std::optional<QString> author_display_name(qint64 author_id);

// One row of each table, whole; nothing when there is no such row.
std::optional<Livre> read_book(qint64 book_id);
std::optional<Auteur> read_author(qint64 author_id);
std::optional<Editeur> read_publisher(qint64 publisher_id);

// The books an author wrote or co-wrote, by title.
IdRows books_of_author(qint64 author_id);
// The books of a publisher, by title.
IdRows books_of_publisher(qint64 publisher_id);
// One line ("prenom nom") per pairing of author and co-author published there, by surname.
IdRows authors_of_publisher(qint64 publisher_id);

// A node of the category tree: its two name lines and its books, authors and publishers.
enum class NodeKind { category, sub_category };
struct CategoryDetails {
    QString name_line;
    QString second_line;
    IdRows books;
    IdRows authors; // "nom prenom"
    IdRows publishers;
};
CategoryDetails read_category_details(NodeKind kind, qint64 id);

// "1012-0007": the sub-category id, a minus sign, the running number on four digits at least.
QString book_reference(qint64 souscategorie, qint64 classement);
