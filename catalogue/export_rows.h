#pragma once

#include <QString>
#include <functional>
#include <optional>

// Every book with the names around it, as an export writes it.
struct ExportedBook {
    qint64 id = 0;
    QString titre;
    QString nom, prenom, co_nom, co_prenom;
    QString editeur, sortie, isbn, type, langue;
    QString categorie, souscategorie, rangement;
    QString resume, note;
    QString borrower;                 // of the open loan, if any
    std::optional<qint64> lent_since; // its date number
    qint64 souscategorie_id = 0, classement = 0;
};
struct [[nodiscard]] ExportRead {
    bool done = false;
    QString reason;   // why the base could not be read to its end, in French
    bool held = false; // because another program holds it
};
// Gives every book of the current base to `visit`, in the order of the file (what the disk
// serves fastest), never reading a cover.
ExportRead read_books_for_export(const std::function<void(const ExportedBook&)>& visit);
