#pragma once

#include <QJsonObject>
#include <QString>

// The catalogue in the phone's hand: "Ai-je déjà ce livre ?" answered from the current base,
// read-only, and the same as one file any phone browser opens offline.

// The books of the current base holding every word typed (title, names, ISBN with or without
// hyphens…), at most 30: {"livres": [{id, titre, auteur, editeur, annee, isbn, reference,
// rangement, pret, couverture}], "total": n}.
QJsonObject pocket_search(const QString& words);
// A book's cover, at most `side` pixels high, as JPEG; empty when it has none.
QByteArray pocket_cover(qint64 book_id, int side = 160);

struct PocketExport {
    int books = 0;
    qint64 bytes = 0;
    QString error; // in French
};
// One self-contained HTML file of every book of the current base (the search included; with
// `covers`, each cover 80 pixels high inside).
PocketExport write_pocket_catalogue(const QString& path, bool covers);
