#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// One struct per table: one row, fields in the order of the table's columns.
// Columns that may hold either a number or the empty text are QVariant.

struct Auteur {
    QString nom;
    QString prenom;
    QString naissance; // JJ/MM/AAAA or empty
    QString mort;      // JJ/MM/AAAA or empty
    QString notes;
    qint64 id = 0;
    QByteArray image; // empty: no portrait
    QString lieudenaissance;
    QString nationalite;
    QString biographie;
};

struct Categorie {
    qint64 idc = 0;
    QString nomcate;
};

struct Editeur {
    QString nomediteur;
    QString adresse1;
    QString adresse2;
    QVariant codepostal; // whole number or empty text
    QString ville;
    QString notes;
    qint64 id = 0;
    QVariant annefondation; // year or empty text
    QString fondateur;
    QString pays;
    QString editeurnotes;
};

struct Rangement {
    qint64 id = 0;
    QString nom;
};

struct SousCategorie {
    qint64 idsc = 0; // refmere * 100 + refdanscat
    QString nomsouscat;
    qint64 refdanscat = 0;
    qint64 refmere = 0;
};

struct Livre {
    QString titre;
    qint64 auteur = 0;
    qint64 edition = 0;
    QVariant sortie; // year or empty text
    QString isbn;
    QString note;
    QString resume;
    qint64 id = 0;
    QByteArray image; // empty: no cover
    qint64 rangement = 0;
    QString type;
    QString langue;
    qint64 categorie = 0;
    qint64 souscategorie = 0;
    qint64 classement = 0;
    qint64 coauteur = 0; // 0: no co-author
};

struct Donnee {
    qint64 ref = 0;
    QString texte;
    qint64 num = 0;
    QString info;
};

// Dates are date numbers: seconds since 1970 in local time.
struct Pret {
    qint64 pretref = 0;
    qint64 pretidlivre = 0;
    QString pretnom;
    qint64 pretdateA = 0;
    QVariant pretdateB; // null while the book is out
    qint64 pretdateC = 0;
};
