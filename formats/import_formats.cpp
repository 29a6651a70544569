#include "formats/import_formats.h"
#include "formats/outside_text.h"

#include "platform/clock.h"
#include "platform/text_folding.h"

#include <QDate>
#include <QRegularExpression>
#include <functional>
#include <map>

namespace {

using F = ImportField;

bool has_columns(const QStringList& header, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (!header.contains(QString::fromUtf8(name), Qt::CaseInsensitive))
            return false;
    return true;
}

// Column names in French and English, folded, for every format; a format's own names come first.
const std::map<QString, F>& common_names()
{
    static const std::map<QString, F> names = [] {
        const std::pair<const char*, F> pairs[] = {
            {"titre", F::title}, {"title", F::title}, {"auteur", F::author}, {"author", F::author},
            {"authors", F::author}, {"auteurs", F::author}, {"creators", F::author},
            {"author l-f", F::author_last_first}, {"author_sort", F::author_last_first},
            {"primary author", F::author_last_first}, {"last_name", F::author_last_name},
            {"first_name", F::author_first_name}, {"last name", F::author_last_name}, {"first name", F::author_first_name},
            {"author (last, first)", F::author_last_first}, {"item_type", F::type}, {"item type", F::type},
            {"ean/isbn13", F::isbn13}, {"upc/isbn10", F::isbn}, {"publish date", F::year}, {"nom", F::author_last_name}, {"prenom", F::author_first_name},
            {"co-auteur", F::co_author}, {"coauteur", F::co_author}, {"co-author", F::co_author},
            {"secondary author", F::co_author}, {"additional authors", F::co_authors},
            {"editeur", F::publisher}, {"publisher", F::publisher}, {"edition", F::publisher},
            {"publication", F::publication}, {"annee", F::year}, {"year", F::year}, {"year published", F::year},
            {"date", F::year}, {"publish_date", F::year}, {"pubdate", F::year}, {"sortie", F::year},
            {"isbn", F::isbn}, {"isbns", F::isbn}, {"upc_isbn10", F::isbn}, {"isbn13", F::isbn13},
            {"ean_isbn13", F::isbn13}, {"type", F::type}, {"binding", F::type}, {"media", F::type},
            {"format", F::type}, {"langue", F::language}, {"language", F::language}, {"languages", F::language},
            {"resume", F::summary}, {"summary", F::summary}, {"description", F::summary}, {"comments", F::summary},
            {"notes", F::notes}, {"note", F::notes}, {"comment", F::notes}, {"my review", F::review},
            {"review", F::review}, {"private notes", F::private_notes}, {"private comment", F::private_notes},
            {"categorie", F::category}, {"category", F::category}, {"sous-categorie", F::sub_category},
            {"souscategorie", F::sub_category}, {"sub-category", F::sub_category}, {"subcategory", F::sub_category},
            {"rangement", F::place}, {"place", F::place}, {"location", F::place}, {"emplacement", F::place},
            {"prete a", F::borrower}, {"emprunteur", F::borrower}, {"borrower", F::borrower},
            {"lending patron", F::borrower}, {"prete depuis", F::loan_start}, {"lending start", F::loan_start},
            {"lending end", F::loan_end}, {"series", F::series}, {"reference", F::reference},
            {"serie", F::series}, {"series_index", F::series_number}, {"volume", F::series_number},
            {"tome", F::series_number}, {"numero dans la serie", F::series_number},
            {"date de publication", F::year}, {"date de parution", F::year}, {"annee de publication", F::year},
            {"auteur(s)", F::author}, {"auteurs", F::author}, {"maison d'edition", F::publisher},
            {"nombre de pages", F::pages}, {"pages", F::pages}, {"number of pages", F::pages},
            {"my rating", F::rating}, {"rating", F::rating}, {"evaluation", F::rating}, {"ma note", F::rating},
            {"exclusive shelf", F::shelf}, {"etagere", F::shelf},
        };
        std::map<QString, F> m;
        for (const auto& [name, field] : pairs)
            m.emplace(folded(QString::fromUtf8(name)), field);
        return m;
    }();
    return names;
}

QString unquoted_spreadsheet_value(QString value)
{
    value = value.trimmed();
    // Goodreads writes ="0441172717" so that spreadsheets keep the leading zero; LibraryThing [2070291340].
    if (value.startsWith(u'='))
        value.remove(0, 1);
    if (value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"')) || (value.startsWith(u'[') && value.endsWith(u']'))))
        value = value.mid(1, value.size() - 2).trimmed();
    return value;
}

QString year_in(const QString& text)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression year(QStringLiteral("(?<!\\d)(1\\d{3}|20\\d{2})(?!\\d)"));
    const QRegularExpressionMatch match = year.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

qint64 date_number_in(const QString& text)
{
    const QString value = unquoted_spreadsheet_value(text).left(10);
    if (value.isEmpty())
        return 0;
    for (const char* format : {"yyyy/MM/dd", "yyyy-MM-dd", "dd/MM/yyyy", "dd-MM-yyyy"}) {
        const QDate date = QDate::fromString(value, QString::fromLatin1(format));
        if (date.isValid())
            return date_number_of(QDateTime(date, QTime(0, 0)));
    }
    return 0;
}

// "Dune (Dune, #1)" -> "Dune", series "Dune", number "1" (Goodreads; "(Discworld #1)" too).
void take_series_from_title(QString& title, QString& series, QString& number)
{
    if (!title.endsWith(u')'))
        return;
    static const QRegularExpression suffix(QStringLiteral("\\s*\\(([^()]*?),?\\s*#\\s*([\\d.]+)\\)\\s*$"));
    const QRegularExpressionMatch match = suffix.match(title);
    if (!match.hasMatch() || match.capturedStart() == 0)
        return;
    if (series.isEmpty()) {
        series = match.captured(1).trimmed();
        if (number.isEmpty())
            number = match.captured(2);
    }
    title.truncate(match.capturedStart());
}

// LibraryThing's "Gallimard (1979), Poche": the publisher before the parenthesis, the year inside.
void read_publication(const QString& publication, QString& publisher, QString& year)
{
    const qsizetype open = publication.indexOf(u'(');
    const QString name = (open >= 0 ? publication.left(open) : publication.section(u',', 0, 0)).trimmed();
    if (publisher.isEmpty())
        publisher = name;
    if (year.isEmpty())
        year = year_in(publication);
}

// Words that begin a French surname ("Jean de La Fontaine", "Daphne du Maurier", "J. M. G. Le
// Clézio"), in either case, and foreign particles when written with a capital ("Maxence Van der
// Meersch"). "de" or "d'" alone stays with the first name: "Honoré de Balzac".
bool starts_surname(const QString& word)
{
    static const QStringList articles = {QStringLiteral("le"), QStringLiteral("la"), QStringLiteral("les"),
                                         QStringLiteral("du"), QStringLiteral("des")};
    static const QStringList particles = {QStringLiteral("Van"), QStringLiteral("Von"), QStringLiteral("Vander"),
                                          QStringLiteral("Mac"), QStringLiteral("Di"), QStringLiteral("Da"),
                                          QStringLiteral("Del"), QStringLiteral("Della"), QStringLiteral("Dos"),
                                          QStringLiteral("Ten"), QStringLiteral("Ter"), QStringLiteral("Zu")};
    return articles.contains(word.toLower()) || particles.contains(word);
}

// A part of a comma-separated list that is a name whole ("Pierre Bottero"), not a first name
// after its surname ("Jean de", "J. M. G.", "Victor").
bool whole_name(const QString& part)
{
    const QStringList words = part.simplified().split(u' ');
    static const QRegularExpression initial(QStringLiteral("^\\w\\.(-\\w\\.)?$"), QRegularExpression::UseUnicodePropertiesOption);
    static const QStringList name_particles = {QStringLiteral("de"), QStringLiteral("d'"), QStringLiteral("du"),
                                               QStringLiteral("des"), QStringLiteral("von"), QStringLiteral("van")};
    return words.size() > 1 && !name_particles.contains(words.last().toLower())
        && !std::all_of(words.begin(), words.end(), [](const QString& w) { return initial.match(w).hasMatch(); });
}

// "Colette, Muriel Barbery": a name of one word, then a whole name whose words each begin with a
// capital, is two authors (a list of "Prénom Nom" names never puts a surname first, so "Hugo,
// Victor Marie" is not met there).
bool one_name_then_whole(const QString& first, const QString& second)
{
    const QStringList words = second.simplified().split(u' ');
    return !first.simplified().contains(u' ') && whole_name(second)
        && std::all_of(words.begin(), words.end(), [](const QString& w) { return w.front().isUpper(); });
}

// The names of a list of authors: split on " & ", ";", "|", " and ", " et ", and, in a list of
// "Prénom Nom", on commas when every part is a whole name ("Pierre Bottero, René Goscinny", never
// "Hugo, Victor" or "La Fontaine, Jean de"; "Colette, Muriel Barbery" too), or when there are three parts or more, which one name
// never has ("Goscinny, Uderzo, Hergé"): a name of one word is kept whole.
QStringList names_in_list(const QString& text, bool last_first)
{
    static const QRegularExpression separators(QStringLiteral("\\s*(?:&|;|\\||\\s(?:and|et)\\s)\\s*"),
                                               QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        const QStringList pieces = part.split(u',', Qt::SkipEmptyParts);
        const bool whole_names = !last_first && pieces.size() > 1
            && (pieces.size() > 2 || std::all_of(pieces.begin(), pieces.end(), whole_name)
                || (pieces.size() == 2 && one_name_then_whole(pieces.at(0), pieces.at(1))));
        for (const QString& name : whole_names ? pieces : QStringList{part})
            if (!name.simplified().isEmpty())
                names.append(name.simplified());
    }
    return names;
}

// Goodreads writes its reviews' line breaks as HTML.
QString without_html_breaks(QString text)
{
    static const QRegularExpression breaks(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    return text.replace(breaks, QStringLiteral("\n"));
}

// "4", "4/5", "3,5", "3.5", "★★★★": a rating, said in the notes as "Note : 4/5", a decimal one the
// French way ("Note : 3,5/5") whatever the file wrote; 0 is "not rated".
QString rating_line(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^(\\d(?:[.,]\\d+)?)\\s*(?:/\\s*(\\d+))?$"));
    const QString value = text.trimmed();
    const QRegularExpressionMatch match = number.match(value);
    if (match.hasMatch()) {
        if (match.captured(1).toDouble() == 0 && !match.captured(1).contains(u','))
            return {};
        return QStringLiteral("Note : %1/%2").arg(match.captured(1).replace(u'.', u','),
                                                  match.captured(2).isEmpty() ? QStringLiteral("5") : match.captured(2));
    }
    if (!value.isEmpty() && value.count(u'★') + value.count(u'☆') == value.size())
        return QStringLiteral("Note : %1/%2").arg(value.count(u'★')).arg(value.size());
    return {};
}

// "5.0" -> "5"; a number as written otherwise.
QString series_number_text(const QString& text)
{
    bool number = false;
    const double value = text.trimmed().toDouble(&number);
    return number && value == double(qint64(value)) ? QString::number(qint64(value)) : text.trimmed();
}

// What a type column says when the row is not a book.
QString other_medium(const QString& type)
{
    static const QRegularExpression media(
        QStringLiteral("\\b(film|movie|dvd|blu-?ray|video|music|musique|album|cd|vinyl|vinyle|game|jeu|video game|jeu video|"
                       "magazine|revue|periodique)\\b"));
    const QRegularExpressionMatch match = media.match(folded(type));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QString import_format_name(ImportFormat format)
{
    switch (format) {
    case ImportFormat::goodreads: return QStringLiteral("Goodreads");
    case ImportFormat::librarything: return QStringLiteral("LibraryThing");
    case ImportFormat::libib: return QStringLiteral("Libib");
    case ImportFormat::calibre: return QStringLiteral("Calibre");
    case ImportFormat::folian: return QStringLiteral("Folian Tome");
    case ImportFormat::other: break;
    }
    return QStringLiteral("CSV");
}

ImportFormat detect_import_format(const QStringList& header)
{
    if (has_columns(header, {"Book Id", "Title", "Author l-f", "Exclusive Shelf"}))
        return ImportFormat::goodreads;
    if (has_columns(header, {"Book Id", "Title", "Primary Author"}))
        return ImportFormat::librarything;
    if (has_columns(header, {"title", "creators", "ean_isbn13"}) || has_columns(header, {"title", "creators", "ean/isbn13"}))
        return ImportFormat::libib;
    if (has_columns(header, {"authors", "title", "author_sort"}))
        return ImportFormat::calibre;
    if (has_columns(header, {"Référence", "Titre", "Auteur", "Sous-catégorie", "Prêté à"}))
        return ImportFormat::folian;
    return ImportFormat::other;
}

const std::vector<ImportFieldName>& import_field_names()
{
    static const std::vector<ImportFieldName> names = {
        {F::ignored, QStringLiteral("(ignorée)")},
        {F::title, QStringLiteral("Titre")},
        {F::author, QStringLiteral("Auteur (Prénom Nom)")},
        {F::author_last_first, QStringLiteral("Auteur (Nom, Prénom)")},
        {F::author_last_name, QStringLiteral("Nom de l'auteur")},
        {F::author_first_name, QStringLiteral("Prénom de l'auteur")},
        {F::co_author, QStringLiteral("Co-auteur")},
        {F::co_author_last_first, QStringLiteral("Co-auteur (Nom, Prénom)")},
        {F::co_authors, QStringLiteral("Autres auteurs")},
        {F::publisher, QStringLiteral("Éditeur")},
        {F::publication, QStringLiteral("Éditeur (année), …")},
        {F::year, QStringLiteral("Année")},
        {F::isbn, QStringLiteral("ISBN")},
        {F::isbn13, QStringLiteral("ISBN-13")},
        {F::type, QStringLiteral("Type")},
        {F::language, QStringLiteral("Langue")},
        {F::summary, QStringLiteral("Résumé")},
        {F::notes, QStringLiteral("Notes")},
        {F::review, QStringLiteral("Critique")},
        {F::private_notes, QStringLiteral("Notes privées")},
        {F::category, QStringLiteral("Catégorie")},
        {F::sub_category, QStringLiteral("Sous-catégorie")},
        {F::place, QStringLiteral("Rangement")},
        {F::borrower, QStringLiteral("Prêté à")},
        {F::loan_start, QStringLiteral("Prêté depuis")},
        {F::loan_end, QStringLiteral("Rendu le")},
        {F::series, QStringLiteral("Série")},
        {F::reference, QStringLiteral("Référence")},
        {F::series_number, QStringLiteral("Numéro dans la série")},
        {F::pages, QStringLiteral("Nombre de pages")},
        {F::rating, QStringLiteral("Note sur 5")},
        {F::shelf, QStringLiteral("Étagère")},
    };
    return names;
}

std::vector<ImportField> default_column_fields(ImportFormat format, const QStringList& header)
{
    std::vector<ImportField> fields;
    fields.reserve(header.size());
    for (const QString& column : header) {
        const QString name = folded(column.trimmed());
        // LibraryThing's "Summary" is "Title by Author", and its "Date" is the year.
        if (format == ImportFormat::librarything && name == u"summary") {
            fields.push_back(F::ignored);
            continue;
        }
        // Our own export writes "Nom, Prénom", and a name alone when there is no first name.
        if (format == ImportFormat::folian && (name == u"auteur" || name == u"co-auteur")) {
            fields.push_back(name == u"auteur" ? F::author_last_first : F::co_author_last_first);
            continue;
        }
        const auto found = common_names().find(name);
        fields.push_back(found == common_names().end() ? F::ignored : found->second);
    }
    return fields;
}

void split_person_name(const QString& written, QString& nom, QString& prenom)
{
    const QString text = written.simplified();
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0) {
        nom = text.left(comma).trimmed();
        prenom = text.mid(comma + 1).trimmed();
        return;
    }
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    // An article first is a name known as one ("Le Corbusier"); else the surname starts at the
    // first article or particle, or is the last word.
    qsizetype start = words.size() - 1;
    if (!words.isEmpty() && starts_surname(words.first()))
        start = 0;
    else
        for (qsizetype i = 1; i + 1 < words.size(); ++i)
            if (starts_surname(words.at(i))) {
                start = i;
                break;
            }
    nom = words.mid(std::max<qsizetype>(start, 0)).join(u' ');
    prenom = words.mid(0, std::max<qsizetype>(start, 0)).join(u' ');
}

bool looks_like_formula(const QString& value)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !value.isEmpty() && starts.contains(value.front());
}

void split_last_first(const QString& written, QString& nom, QString& prenom)
{
    const QString text = written.simplified();
    const qsizetype comma = text.indexOf(u',');
    nom = (comma < 0 ? text : text.left(comma)).trimmed();
    prenom = comma < 0 ? QString() : text.mid(comma + 1).trimmed();
}

// The author and co-author of a row, from the fullest author column (a list of names in either
// form, the longer one winning: Calibre's authors over author_sort, Libib's creators; each "Nom,
// Prénom" kept as written). The co-author: a column of its own, else the second of the list, else
// the first of the additional authors ("Prénom Nom"). Gives whoever is left, for the notes.
static QStringList read_authors(const std::function<QString(F)>& get, ImportBook& b)
{
    const QStringList last_first = names_in_list(get(F::author_last_first), true);
    const QStringList first_last = names_in_list(get(F::author), false);
    const bool by_last_name = !last_first.isEmpty() && last_first.size() >= first_last.size();
    const QStringList authors = by_last_name ? last_first : first_last;
    const auto split = [by_last_name](const QString& name, QString& nom, QString& prenom) {
        by_last_name ? split_last_first(name, nom, prenom) : split_person_name(name, nom, prenom);
    };
    QStringList others = authors;
    if (!get(F::author_last_name).isEmpty()) { // given apart (Libib): the list holds the others, and the same name
        // Libib cuts a name at its first and last words ("Hervé Le Tellier": "Hervé" and
        // "Tellier"): the same name whole in the list, cut by the French rules, is believed first.
        const QString first_word = folded_words(get(F::author_first_name));
        const QString last_word = folded_words(get(F::author_last_name));
        const auto same = std::find_if(others.begin(), others.end(), [&](const QString& name) {
            QString nom, prenom;
            split(name, nom, prenom);
            const QString words = folded_words(prenom + u' ' + nom);
            return words.startsWith(first_word) && words.endsWith(last_word);
        });
        if (same != others.end()) {
            split(*same, b.nom, b.prenom);
            others.erase(same);
        } else {
            b.nom = get(F::author_last_name);
            b.prenom = get(F::author_first_name);
        }
    } else if (!others.isEmpty()) {
        split(others.takeFirst(), b.nom, b.prenom);
    }
    QStringList additional = names_in_list(get(F::co_authors), false);
    if (!get(F::co_author_last_first).isEmpty() || !get(F::co_author).isEmpty()) {
        const bool last_first_column = !get(F::co_author_last_first).isEmpty();
        const QStringList co = names_in_list(get(last_first_column ? F::co_author_last_first : F::co_author), last_first_column);
        const QString first = co.value(0);
        last_first_column || first.contains(u',') ? split_last_first(first, b.co_nom, b.co_prenom)
                                                  : split_person_name(first, b.co_nom, b.co_prenom);
        others = co.mid(1) + others;
    } else if (!others.isEmpty()) {
        split(others.takeFirst(), b.co_nom, b.co_prenom);
    } else if (!additional.isEmpty()) {
        split_person_name(additional.takeFirst(), b.co_nom, b.co_prenom);
    }
    return others + additional;
}

namespace {

// The first non-empty value of each field: "Author l-f" and "Author" both fill the author.
std::map<F, QString> row_values(const std::vector<ImportField>& fields, const QStringList& row)
{
    std::map<F, QString> value;
    const qsizetype columns = std::min<qsizetype>(row.size(), qsizetype(fields.size()));
    for (qsizetype i = 0; i < columns; ++i) {
        if (fields[i] == F::ignored)
            continue;
        // A CR of a CRLF line break inside a cell is kept as the line break; other controls go.
        QString text = without_control_characters(QString(row.at(i)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // The apostrophe a spreadsheet-safe export put before a formula-like value is not part of it.
        if (text.startsWith(u'\'') && looks_like_formula(text.mid(1)))
            text.remove(0, 1);
        text = text.trimmed();
        if (!text.isEmpty() && !value.count(fields[i]))
            value.emplace(fields[i], text);
    }
    return value;
}

// The book's notes: the notes, review and private notes, the rating, the pages, the other
// authors and the series.
QString notes_of(const std::function<QString(F)>& get, const QStringList& others, const QString& series)
{
    QStringList notes;
    // A "Note" column of a reading site holds a rating: said as one, never as the notes.
    const QString rating = rating_line(get(F::rating).isEmpty() ? get(F::notes) : get(F::rating));
    // A review and private notes both given are told apart; one alone is the notes as written (our
    // own export writes the notes as private notes, and reads them back unchanged).
    const bool both = !get(F::review).isEmpty() && !get(F::private_notes).isEmpty();
    for (F field : {F::notes, F::review, F::private_notes}) {
        if (get(field).isEmpty() || (field == F::notes && get(F::rating).isEmpty() && !rating.isEmpty()))
            continue;
        const QString label = !both ? QString() : field == F::review ? QStringLiteral("Critique : ") : field == F::private_notes ? QStringLiteral("Notes privées : ") : QString();
        notes.append(label + without_html_breaks(get(field)));
    }
    if (!rating.isEmpty())
        notes.append(rating);
    if (!get(F::pages).isEmpty())
        notes.append(QStringLiteral("Pages : ") + get(F::pages));
    if (!others.isEmpty())
        notes.append(QStringLiteral("Autres auteurs : ") + others.join(QStringLiteral(", ")));
    if (!series.isEmpty())
        notes.append(QStringLiteral("Série : ") + series);
    return notes.join(QStringLiteral("\n\n"));
}

// A title of a million characters is a broken file, not a book: cut, and said in `warning`.
void cut_long_texts(ImportBook& b, QString& warning)
{
    const auto cut = [&warning](QString& text, qsizetype longest, const QString& what) {
        if (text.size() <= longest)
            return;
        text = text.left(longest - 1) + u'…';
        warning += (warning.isEmpty() ? QString() : QStringLiteral(" ; ")) + what;
    };
    for (QString* name : {&b.titre, &b.nom, &b.prenom, &b.co_nom, &b.co_prenom, &b.editeur, &b.type, &b.langue, &b.categorie,
                          &b.souscategorie, &b.rangement, &b.borrower})
        cut(*name, longest_imported_name, QStringLiteral("texte coupé à 1 000 caractères"));
    cut(b.resume, longest_imported_text, QStringLiteral("résumé coupé à 1 Mo"));
    cut(b.note, longest_imported_text, QStringLiteral("notes coupées à 1 Mo"));
}

} // namespace

ImportRow read_import_row(const std::vector<ImportField>& fields, const QStringList& row, int line, const ImportReading& reading)
{
    const std::map<F, QString> value = row_values(fields, row);
    const std::function<QString(F)> get = [&](F field) { return value.count(field) ? value.at(field) : QString(); };

    ImportBook b;
    b.line = line;
    b.titre = get(F::title).simplified();
    QString series = get(F::series);
    QString series_number = get(F::series_number);
    take_series_from_title(b.titre, series, series_number);
    if (!series.isEmpty() && !series_number.isEmpty())
        series += QStringLiteral(", ") + series_number_text(series_number);
    if (b.titre.isEmpty())
        return {std::nullopt, QStringLiteral("pas de titre"), {}, {}};
    if (const QString medium = other_medium(get(F::type)); !medium.isEmpty() && !reading.keep_other_media)
        return {std::nullopt, QStringLiteral("pas un livre (%1)").arg(get(F::type)), {}, {}};

    const QStringList others = read_authors(get, b);
    b.editeur = get(F::publisher).simplified();
    b.annee = year_in(get(F::year));
    if (!get(F::publication).isEmpty())
        read_publication(get(F::publication), b.editeur, b.annee);
    // The entry window's rule: a year from 1000 to this one.
    QString warning;
    if (!b.annee.isEmpty() && b.annee.toInt() > (reading.this_year > 0 ? reading.this_year : current_year())) {
        warning = QStringLiteral("année %1 laissée vide (après l'année en cours)").arg(b.annee);
        b.annee.clear();
    }
    const QString isbn13 = unquoted_spreadsheet_value(get(F::isbn13));
    b.isbn = isbn13.isEmpty() ? unquoted_spreadsheet_value(get(F::isbn)).section(u',', 0, 0).trimmed() : isbn13;
    b.type = get(F::type);
    b.langue = get(F::language);
    b.resume = without_html_breaks(get(F::summary));
    b.note = notes_of(get, others, series);
    b.reference = get(F::reference);
    b.categorie = get(F::category);
    b.souscategorie = get(F::sub_category);
    b.rangement = get(F::place);
    b.borrower = get(F::borrower).simplified();
    b.loan_start = date_number_in(get(F::loan_start));
    b.loan_end = date_number_in(get(F::loan_end));
    if (!b.borrower.isEmpty() && b.loan_start == 0)
        b.loan_start = date_number_now();
    cut_long_texts(b, warning);
    return {std::move(b), {}, warning, get(F::shelf)};
}
