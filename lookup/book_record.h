#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// A book as one online source describes it, or as the sources together describe it.

struct PersonName {
    QString nom, prenom;
    bool empty() const { return nom.isEmpty() && prenom.isEmpty(); }
};

struct BookRecord {
    QString isbn; // as the source writes it: hyphenated by some, 13 digits by others
    QString title, subtitle;
    PersonName author, co_author, translator;
    QString publisher;
    QString year; // four digits
    QString pages;
    QString format; // the size as a card gives it: "18 cm"
    QString series, series_number;
    QString language; // in French words: "Français", "Anglais"…
    QString summary;
    QString cover_url; // a thumbnail address, when the source gives one
    QStringList sources; // "BnF", "SUDOC", "Open Library"…: who said it
    std::map<QString, QString> origin; // after a merge: each field's French label, the source it came from
};

// What a source's answer held: a record, nothing (the source does not know the book), or an
// answer that could not be read or that is about another book, dropped with its reason.
struct ParsedAnswer {
    std::vector<BookRecord> records; // empty: not found
    QString dropped;                 // why the answer was dropped, for the log
    QStringList notes;               // parts of a sound answer left out (a damaged record), for the log
};

// A name as a source writes it ("Victor Hugo", "Hugo, Victor"), cut into surname and first name;
// an organisation ("Educational Research Corporation", "Société des amis de Proust") kept whole
// as the surname.
PersonName person_or_body(const QString& written);
bool looks_like_organisation(const QString& name);
// The number of pages in an extent as French and other catalogues write it: "245 p.",
// "1 vol. (245 p.)", "1 volume (245 pages)", "XII-245 p. : ill. ; 24 cm", "In-8°, 203 p.";
// empty when none is said.
QString pages_of_extent(const QString& extent);

// The language codes of the sources (ISO 639-1 or 639-2) in French words; unknown codes as given.
QString language_in_french(const QString& code);
// The year in a date as sources write it ("1972", "March 3, 2005", "2005-03", "DL 2010", "cop. 1998").
QString year_of_date(const QString& date);
