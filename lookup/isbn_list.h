#pragma once

#include "lookup/book_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

// The waiting list: every book that arrives without being typed (an ISBN typed or scanned,
// a picture, the camera, a list file, the command line) waits here, one line each, to be
// looked up, reviewed and added. Kept between runs in the per-user data folder, so that a
// shelf read offline is looked up later; the covers found are files of the per-user cache.
struct IsbnLine {
    enum State { searching, found, not_found, offline, failed, refused, in_base, added };
    enum Origin { typed_in, picture, camera, file, phone };
    QString typed;  // as typed or read
    QString isbn13; // empty when refused, or for a book chosen by its title that has no ISBN
    State state = searching;
    QString detail; // the refusal, the failure's reason, or the reference of the book in the base
    BookRecord book;
    bool has_cover = false; // its bytes are in `line_cover_path(isbn13)`
    bool chosen = true; // to be added: the window shows it as the line's check box, the file keeps it
    Origin origin = typed_in;
    // Where this book is filed when added; empty: the group's choice.
    QString categorie, souscategorie, rangement;
};

// The line's name in the list and its cover's: its ISBN-13; for a book without one, a digest of
// its record ("notice-…"); empty for a refused line.
QString line_key(const IsbnLine& line);
// The line of a book chosen among the candidates of a search by title: found, ready to add.
IsbnLine candidate_line(const BookRecord& candidate, IsbnLine::Origin origin);

// "Recherche…", "Trouvé (BnF, Open Library)", "Déjà dans la base : 1010-0007"…
QString line_state_text(const IsbnLine& line);
// "saisi", "image", "caméra", "fichier", "téléphone".
QString line_origin_text(IsbnLine::Origin origin);

// Where the list is kept, in the per-user data folder.
QString isbn_list_path();
// The list's file: its lines as texts, without covers.
QByteArray isbn_list_bytes(const std::vector<IsbnLine>& lines);
// False when the file could not be written (the list stays in memory).
[[nodiscard]] bool save_isbn_list(const QString& path, const std::vector<IsbnLine>& lines);
// The same on a worker thread: the newest bytes given are the ones written, the caller never
// waits for the disk. `wait_for_isbn_list_writes` returns once they are on disk.
void save_isbn_list_soon(const QString& path, QByteArray bytes);
void wait_for_isbn_list_writes();
// When this program last wrote the list's file (its modification time then): a later one is
// another program's.
QDateTime isbn_list_written_at();
// The lines of the file; lines already added to the base at the last run are left out (and
// their covers removed). A list of an older run with its covers inside has them moved out.
std::vector<IsbnLine> load_isbn_list(const QString& path);
// Every line of the file as it is, changing nothing.
std::vector<IsbnLine> isbn_list_lines(const QString& path);

// A cover of the list, kept as a file by the line's key in the per-user cache folder.
QString line_cover_path(const QString& key);
QByteArray line_cover(const QString& key);
// False when it could not be kept (the line then has no cover).
bool keep_line_cover(const QString& key, const QByteArray& bytes);
void remove_line_cover(const QString& key);

// Lines added by another program (the command line) while this one kept the list: appended to
// the file unless their key is there already; the count of lines appended.
int append_to_isbn_list(const QString& path, const std::vector<IsbnLine>& lines);
// The line of the same key in the file takes this one's place; false when it could not be written.
bool replace_in_isbn_list(const QString& path, const IsbnLine& line);
