#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <QString>
#include <functional>

// The statement texts that make a base; they are stored as written in the file.
namespace schema {
inline constexpr char create_auteur[] =
    "CREATE TABLE 'auteur' ('nom' TEXT,'prenom' TEXT,'naissance' datetime,'mort' datetime,'notes' TEXT,"
    "'id' INTEGER PRIMARY KEY ,'image' BLOB,'lieudenaissance' TEXT,'nationalite' TEXT,'biographie' TEXT)";
inline constexpr char create_categories[] =
    "CREATE TABLE 'categories' ('idc' INTEGER PRIMARY KEY  NOT NULL ,'nomcate' TEXT)";
inline constexpr char create_editeur[] =
    "CREATE TABLE editeur (nomediteur TEXT, adresse1 TEXT, adresse2 TEXT, codepostal NUMERIC, ville TEXT, "
    "notes TEXT, id INTEGER PRIMARY KEY, 'annefondation' INTEGER, 'fondateur' TEXT, 'pays' TEXT, "
    "'editeurnotes' TEXT)";
inline constexpr char create_rangement[] =
    "CREATE TABLE 'rangement' ('id' INTEGER PRIMARY KEY  NOT NULL , 'nom' TEXT)";
inline constexpr char create_souscategorie[] =
    "CREATE TABLE 'souscategorie' ('idsc' INTEGER PRIMARY KEY  NOT NULL ,'nomsouscat' TEXT,"
    "'refdanscat' INTEGER,'refmere' INTEGER)";
inline constexpr char create_livres[] =
    "CREATE TABLE 'livres' ('titre' TEXT,'auteur' INTEGER,'edition' INTEGER,'sortie' NUMERIC,'isbn' TEXT,"
    "'note' TEXT,'resume' TEXT,'id' INTEGER PRIMARY KEY ,'image' BLOB,'rangement' INTEGER,'type' TEXT,"
    "'langue' TEXT,'categorie' INTEGER,'souscategorie' INTEGER,'classement' INTEGER, 'coauteur' INTEGER)";
inline constexpr char create_donnees[] =
    "CREATE  TABLE 'main'.'donnees' ('ref' INTEGER, 'texte' TEXT, 'num' INTEGER, 'info' TEXT)";
inline constexpr char insert_version_2[] =
    "INSERT INTO 'main'.'donnees' ('ref','num','info') VALUES (0,2,'Version base')";
inline constexpr char insert_version_1[] =
    "INSERT INTO 'main'.'donnees' ('ref','num','info') VALUES (0,1,'Version base')";
inline constexpr char create_pret[] =
    "CREATE TABLE 'pret' ('pretref' INTEGER PRIMARY KEY  Not NULL ,'pretidlivre' INTEGER Default (null) ,"
    "'pretnom' TEXT,'pretdateA' DATETIME,'pretdateB' DATETIME,'pretdateC' DATETIME)";
inline constexpr char create_pret_upgrade[] =
    "CREATE TABLE 'main'.'pret' ('pretref' INTEGER PRIMARY KEY  Not NULL ,'pretidlivre' INTEGER Default (null) ,"
    "'pretnom' TEXT,'pretdateA' DATETIME,'pretdateB' DATETIME,'pretdateC' DATETIME)";
inline constexpr char set_version_2[] = "UPDATE donnees SET num = 2 WHERE  ref= 0";

// Indexes for the lists, filters and cards. The cover blob sits in the middle of a `livres`
// row, so every column read after it is served from an index instead of the row.
// Older programs reading the file simply ignore them.
inline constexpr const char* indexes[] = {
    "CREATE INDEX IF NOT EXISTS folian_livres_titre ON livres (titre)",
    "CREATE INDEX IF NOT EXISTS folian_livres_titre_nocase ON livres (titre COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS folian_livres_auteur ON livres (auteur)",
    "CREATE INDEX IF NOT EXISTS folian_livres_coauteur ON livres (coauteur)",
    "CREATE INDEX IF NOT EXISTS folian_livres_edition ON livres (edition, auteur, coauteur)",
    "CREATE INDEX IF NOT EXISTS folian_livres_categorie ON livres (categorie, auteur, coauteur, edition)",
    "CREATE INDEX IF NOT EXISTS folian_livres_souscategorie ON livres (souscategorie, classement, auteur, coauteur, edition)",
    "CREATE INDEX IF NOT EXISTS folian_livres_rangement ON livres (rangement)",
    // Every column stored after the cover, found by the book's id: the print lists read it here.
    ("CREATE INDEX IF NOT EXISTS folian_livres_suite ON livres (id, rangement, type, langue, categorie, souscategorie, "
     "classement, coauteur)"),
    "CREATE INDEX IF NOT EXISTS folian_auteur_nom ON auteur (nom)",
    "CREATE INDEX IF NOT EXISTS folian_auteur_nom_nocase ON auteur (nom COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS folian_editeur_nom ON editeur (nomediteur)",
    "CREATE INDEX IF NOT EXISTS folian_editeur_nom_nocase ON editeur (nomediteur COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS folian_souscategorie_refmere ON souscategorie (refmere, refdanscat)",
    "CREATE INDEX IF NOT EXISTS folian_pret_livre ON pret (pretidlivre, pretdateB)",
    "CREATE INDEX IF NOT EXISTS folian_pret_debut ON pret (pretdateA)",
};
} // namespace schema

// The current base: its one connection, the file's path, name and version.
struct CurrentBase {
    QString path;
    QString name;
    int version = 0;
    QString version_text = QStringLiteral("Inconnue");
};

const CurrentBase& current_base();
QSqlDatabase current_connection();

// Prepares `text` on the current base, binds `values` in order and runs it, forward only.
// False when the statement failed; callers treat that like a query without rows.
bool run_query(QSqlQuery& query, const QString& text, const QVariantList& values = {});

// "livre.mir" -> "livre", "ma.base.mir" -> "ma.base", "livre" -> "livre".
QString base_name_of(const QString& path);
// "version de la base: " followed by the version text.
QString version_label_text();

// True for a readable SQLite file that holds a `livres` table. Creates nothing.
bool is_catalogue_file(const QString& path);

// Closes the open connection and opens the file at `path` as the current base,
// reading its name and version. Never creates a file. False when the file could
// not be opened; callers check it is a catalogue before switching to it.
bool open_current_base(const QString& path);
void close_current_base();

// Makes the file at `path` a complete base at version 2, through a connection of its
// own. Existing tables and rows are kept. False when the file cannot be opened as a database.
bool create_base_file(const QString& path);

// Brings the current base from version 0 or 1 to version 2 and says so.
void upgrade_base();

// Called after every change of the current base's name or version (the header labels follow it).
void set_base_changed_listener(std::function<void()> listener);

// Told how far the making of missing indexes has gone (done of total; done == total at the end):
// on a large base opened for the first time it takes a while.
void set_index_progress_listener(std::function<void(int done, int total)> listener);

// How long a statement waits for a base locked by another program.
void set_busy_timeout_ms(int ms);
