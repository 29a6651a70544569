#pragma once

#include "catalogue/write_result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

// What the entry window holds, read from its controls. A picked record keeps its id;
// a choice that was not made is empty.
struct AuthorForm {
    QString nom;
    QString prenom;
    QString naissance;
    QString mort;
    QString notes;
    QString lieudenaissance;
    QString nationalite;
    QString biographie;
    std::optional<qint64> picked_id;
    std::optional<QByteArray> portrait; // empty: no portrait stored
};

struct PublisherForm {
    QString nomediteur;
    QString adresse1;
    QString adresse2;
    QString codepostal;
    QString ville;
    QString annefondation;
    QString fondateur;
    QString pays;
    QString notes;
    std::optional<qint64> picked_id;
};

struct EntryForm {
    std::optional<qint64> book_id; // the book being modified
    QString titre;
    QString annee;
    QString isbn;
    QString type;
    QString langue;
    QString resume;
    QString notes;
    std::optional<qint64> rangement;
    std::optional<qint64> categorie;
    std::optional<qint64> souscategorie;
    std::optional<QByteArray> cover; // empty: no cover stored
    AuthorForm author;
    AuthorForm co_author;
    PublisherForm publisher;
};

// The text put into a field in error, and the opening line of the error report.
inline const QString entry_error_marker = QStringLiteral("#--ERREUR--#");
inline const QString entry_report_start = QStringLiteral("Votre saisie comporte les erreurs suivantes: \r");

// Every field the validation colours.
enum class EntryField {
    title, year, isbn, type, language, resume, notes,
    author_name, author_first_name, author_birth, author_death, author_birthplace, author_nationality,
    author_biography, author_notes,
    publisher_name, publisher_address1, publisher_address2, publisher_postal_code, publisher_city,
    publisher_foundation_year, publisher_founder, publisher_country, publisher_notes,
    co_author_name, co_author_first_name, co_author_birth, co_author_birthplace, co_author_nationality,
    co_author_death, co_author_biography, co_author_notes,
};

// A field's verdict: valid (green), in error (red, with the marker written in or not).
// Fields absent from the verdicts keep their colour.
struct FieldVerdict {
    bool valid = true;
    bool with_marker = false;
};

struct EntryValidation {
    QString report; // the opening line, then one line per error, each ended by "\r"
    std::map<EntryField, FieldVerdict> verdicts;
    bool co_author_present = false; // otherwise every co-author field is emptied
    bool has_errors() const;
};

// The checks of the save button, in order, for a form and the current year.
EntryValidation validate_entry(const EntryForm& form, int current_year);

// A co-author is stored only with both a name and a first name.
bool co_author_present(const AuthorForm& co_author);

// For a picked author or publisher whose fields differ from its stored row: the question that
// asks whether to modify it (Yes) or make a new one (No). Empty when nothing is to be asked.
enum class AuthorRole { author, co_author };
QString picked_author_question(const AuthorForm& form, AuthorRole role);
QString picked_publisher_question(const PublisherForm& form);

// Stores author, co-author (when present), publisher and book in one transaction: all or nothing.
// A picked record is updated (inserted again when its row is gone); the book keeps its number
// while it stays in its sub-category, otherwise it takes the next number there.
WriteResult save_entry(const EntryForm& form);
