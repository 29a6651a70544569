#pragma once

#include "catalogue/import_book.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The base's side of bringing books in: what it holds already (books, authors, publishers), and
// the writes of one import, everything or nothing, in one transaction.

// The key by which an import finds an existing category, sub-category, place or publisher:
// case, accents and spaces aside.
QString filing_key(const QString& name);
// An author's key: surname, then first name, each as filing_key.
QString person_key(const QString& nom, const QString& prenom);
// The name given to a book whose file names no author or publisher.
inline const QString unknown_name = QStringLiteral("Inconnu");
QString author_nom(const ImportBook& b);
QString publisher_name(const ImportBook& b);

// 128 bits standing for a key: a file of a million books keeps its keys in 16 bytes each, and
// two keys are taken for one by chance once in 10^38.
struct KeyPrint {
    quint64 a = 0, b = 0;
    bool operator==(const KeyPrint&) const = default;
};
size_t qHash(const KeyPrint& key, size_t seed = 0);
KeyPrint print_of(const QString& key);

// The books already in the base (or already met in a file), by their ISBN-13 and by title and author.
struct KnownBooks {
    QSet<qint64> isbns;
    QSet<KeyPrint> titles;
    bool knows(const ImportBook& b) const;
    void add(const QString& isbn, const QString& titre, const QString& nom, const QString& prenom);
    void add(const ImportBook& b);
};

// What a preview compares a file with: the base's books, and its authors' and publishers' ids
// by key. Empty when the base cannot be read: the import itself, which reads again under its
// write lock, then says why it stops.
struct BaseForImport {
    KnownBooks known;
    QHash<QString, qint64> authors, publishers;
};
BaseForImport read_base_for_import();

// The author or publisher of the base that an import would reuse for this name (case,
// accents and spaces aside).
std::optional<qint64> author_named(const QString& nom, const QString& prenom);
std::optional<qint64> publisher_named(const QString& name);
// The reference ("1010-0007") of each book of the base by its ISBN-13, for the ISBNs asked. The
// base's ISBNs are read once for each state of the base (asking for none reads them ahead).
QHash<QString, QString> references_by_isbn(const QSet<QString>& isbn13s);

// The category, sub-category and storage place of books whose row names none; found by name
// (case and accents aside) or created with the numbering rules.
struct ImportChoice {
    QString categorie = QStringLiteral("IMPORTS");
    QString souscategorie = QStringLiteral("à classer");
    QString rangement = QStringLiteral("À ranger");
    bool with_duplicates = false;
};
struct [[nodiscard]] ImportOutcome {
    enum Kind { done, nothing_to_import, cancelled, failed };
    Kind kind = done;
    int books = 0;
    int loans = 0;
    int duplicates_skipped = 0;
    QString reason;                // why it failed, in French
    bool base_held = false;        // failed because another program holds the base
    int references_renumbered = 0; // books of our own export whose reference was taken already
    qint64 first_book = 0, last_book = 0; // the ids of the books written
};
// "12 références étaient déjà prises : ces livres ont reçu un nouveau numéro.", or empty.
QString renumbered_text(const ImportOutcome& outcome);
// "le fichier a changé depuis son aperçu : …"
QString changed_file_reason();

// What a preview found, for the import that follows it.
struct ImportPlan {
    int new_books = 0;
    int duplicates = 0;
    std::vector<bool> duplicate_at; // for each book in order: a duplicate when the base is as the preview saw it
    QString state_key;              // the base as the preview saw it: known books are read again only if it changed
    QString arrival_name;           // the arrival the books make together ("Ajout par ISBN", the file's name)
};
// Gives each book of the import in order to `visit`, which returns false to stop; returns why
// the books cannot be read as the preview read them, or nothing.
using ImportedBooks = std::function<QString(const std::function<bool(ImportBook&)>& visit)>;
// Everything or nothing, in one transaction. `progress` is told (done, total) and returns
// false to cancel, which leaves the base as it was. The books written are remembered as one
// arrival (`recent_arrivals`), to be filed together afterwards.
ImportOutcome write_import(const ImportPlan& plan, const ImportedBooks& books, const ImportChoice& choice,
                           const std::function<bool(int, int)>& progress = {});
