#pragma once

#include <QByteArray>
#include <QString>

// A book arriving from outside (a row of a file, a source's answer), before it meets the base.
struct ImportBook {
    int line = 0;
    QString titre;
    QString nom, prenom;       // the author
    QString co_nom, co_prenom; // the second author, if any
    QString editeur;
    QString annee; // four digits or empty
    QString isbn;  // as the file gave it, without spreadsheet quoting
    QString type, langue, resume, note;
    QString categorie, souscategorie, rangement; // empty: the import's own choice
    QString borrower;
    qint64 loan_start = 0, loan_end = 0; // date numbers; 0: none
    QByteArray cover; // picture bytes, stored as a chosen cover file is; empty: none
    QString reference; // "1010-0007", from our own export: kept when the base lets it be
};
