#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Rows of the tables the windows read whole, fields in the order of the table's columns.
// Columns that may hold either a number or the empty text are QVariant.
//
// The schema's names, as older programs wrote them and every base keeps them:
//  livres         the books. `edition`: the publisher's id (editeur.id); `sortie`: the year of
//                 publication; `note`: the notes; `classement`: the book's number inside its
//                 sub-category, the end of its reference ("1010-0007": sub-category 1010, book 7);
//                 `image`: the cover; `coauteur`: the co-author's auteur.id, 0 for none.
//  auteur         authors and co-authors alike; `image`: the portrait; dates are JJ/MM/AAAA text.
//  editeur        publishers; `annefondation`: the year of foundation; the windows write their
//                 notes in `editeurnotes`, the print templates' editeur_notes field reads `notes`.
//  categories     `idc` 10 to 99, `nomcate` written in capitals.
//  souscategorie  `refmere`: its category's idc; `refdanscat`: its own number 10 to 99 inside it;
//                 `idsc` = refmere * 100 + refdanscat.
//  rangement      the storage places.
//  pret           the loans (version 2 on): `pretidlivre` the book, `pretnom` the borrower,
//                 `pretdateA` lent on, `pretdateB` given back on (NULL while out), `pretdateC`
//                 when the loan was recorded; date numbers, seconds since 1970 in local time.
//  donnees        the row ref 0 holds the base's version in `num` (absent: version 0).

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
