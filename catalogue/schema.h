#pragma once

#include <iterator>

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
    // The ISBNs alone, so that an ISBN scanned is found in the base without reading the covers' pages.
    "CREATE INDEX IF NOT EXISTS folian_livres_isbn ON livres (isbn, id)",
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
