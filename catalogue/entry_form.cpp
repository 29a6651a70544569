/*
 * Checks a filled entry form, words the questions about picked records that were changed, and
 * stores the form. validate_entry works on the form alone and gathers colours and report lines
 * through Checker. The two picked questions compare the form with the stored row through
 * picked_question and write nothing. save_entry runs every write in one transaction: the helpers
 * below it throw StoreFailed at the first database error, and save_entry turns that into a
 * rollback and a failed result. It does not validate, and it applies picked_id as it stands, so
 * both the checks and the answer to a question must be settled before the call.
 */
#include "catalogue/entry_form.h"

#include "catalogue/date_check.h"
#include "catalogue/query.h"

#include <QSqlError>

namespace {

// One pass over the form: verdicts and the error report.
struct Checker {
    // Held by reference: the verdicts and report lines go straight into the caller's result, which
    // must outlive the checker.
    EntryValidation& v;
    int this_year;

    void valid(std::initializer_list<EntryField> fields)
    {
        for (EntryField f : fields)
            v.verdicts[f] = {true, false};
    }
    // An empty optional field gets no verdict at all, so it keeps its colour instead of turning
    // green.
    void valid_when_filled(std::initializer_list<std::pair<EntryField, const QString*>> fields)
    {
        for (const auto& [f, text] : fields)
            if (!text->isEmpty())
                v.verdicts[f] = {true, false};
    }
    // Adds the verdict and the report line together; has_errors looks at the report alone, so a
    // verdict set without a line would not count as an error.
    void fail(EntryField f, const QString& line, bool with_marker = true)
    {
        v.verdicts[f] = {false, with_marker};
        v.report += line + QLatin1Char('\r');
    }
    void required(EntryField f, const QString& text, const QString& line)
    {
        // The marker counts as missing too: it is what an earlier failed check wrote into the
        // field, not something the user entered.
        if (text.isEmpty() || text == entry_error_marker)
            fail(f, line);
        else
            valid({f});
    }
    // Checked only when not empty: a year from 1000 to the current year.
    void year(EntryField f, const QString& text, const QString& line)
    {
        if (text.isEmpty())
            return;
        // Only the leading digits are judged, and store_row later receives the same number: "1999
        // env." passes as 1999 and is stored as 1999.
        const qint64 value = numeric_value(text);
        if (value >= 1000 && value <= this_year && text != entry_error_marker)
            valid({f});
        else
            fail(f, line);
    }
    // The upper limit for the year comes from check_date_text, which reads the clock itself, and
    // not from this_year.
    void date(EntryField f, const QString& text, const QString& line, bool with_marker)
    {
        if (text.isEmpty())
            return;
        if (check_date_text(text) == 0)
            valid({f});
        else
            fail(f, line, with_marker);
    }
    // Adds a report line but no verdict, because EntryField has no entry for the storage place,
    // the category or the sub-category.
    void choice(const std::optional<qint64>& chosen, const QString& line)
    {
        if (!chosen)
            v.report += line + QLatin1Char('\r');
    }
};

// A field (or group of fields) of a picked record, compared with its stored columns.
struct Comparison {
    // Paired with `texts` by position: both lists need the same length and order, since
    // picked_question walks through them with one running column number.
    QStringList columns;
    QStringList texts;
    QString line; // the line of the change summary
};

// Reads the stored row once, with the name columns first and then the columns of each comparison
// in turn. Returns an empty text, meaning no question, when no record was picked, when the row
// cannot be read or is gone, or when nothing differs.
QString picked_question(std::optional<qint64> id, const QString& table, const QString& intro, const QStringList& name_columns,
                        const QList<Comparison>& comparisons, const QString& question)
{
    if (!id)
        return {};
    QStringList columns = name_columns;
    for (const Comparison& c : comparisons)
        columns << c.columns;
    QSqlQuery row;
    if (!run_query(row, QStringLiteral("SELECT %1 FROM %2 WHERE id=?").arg(columns.join(QStringLiteral(", ")), table), {*id})
        || !row.next())
        return {};
    // The name shown is the stored one, so the user recognises the record even after retyping its
    // name in the form.
    QStringList name;
    for (int i = 0; i < name_columns.size(); ++i)
        name << row.value(i).toString();
    QString summary = intro + name.join(QLatin1Char(' ')) + QStringLiteral(", mais vous avez modifié:\r");
    bool changed = false;
    // The compared columns start right after the name columns: at 2 for an author (prenom, nom),
    // at 1 for a publisher.
    int column = static_cast<int>(name_columns.size());
    for (const Comparison& c : comparisons) {
        bool differs = false;
        // The comparison stands to the left of || so that column++ runs for every text. The other
        // way round, the first difference would skip the rest and shift every later comparison
        // onto the wrong column. A NULL column reads as empty text and equals an empty field.
        for (const QString& text : c.texts)
            differs = text != row.value(column++).toString() || differs;
        if (differs) {
            summary += c.line + QLatin1Char('\r');
            changed = true;
        }
    }
    return changed ? summary + question : QString();
}

QVariant blob_or_null(const std::optional<QByteArray>& picture)
{
    // A typed null variant is bound as NULL. The picture column is part of every update, so a form
    // without a picture clears the one stored.
    return picture ? QVariant(*picture) : QVariant(QMetaType(QMetaType::QByteArray));
}

// An integer, or the empty text when it is 0.
QVariant integer_or_empty(qint64 value) { return value == 0 ? QVariant(QStringLiteral("")) : QVariant(value); }

// An empty field is stored as empty text, never as NULL.
QVariantList not_null_texts(QVariantList values)
{
    // A null QString would be bound as NULL, so it is replaced by an empty text that is not null.
    // The type test leaves absent pictures alone: they have to stay NULL.
    for (QVariant& value : values)
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            value = QStringLiteral("");
    return values;
}

// Thrown inside the save transaction: the database's reason.
struct StoreFailed {
    QString reason;
};

// Lets the store functions be written without a check after each statement: a failure leaves them
// at once and reaches the catch in save_entry. Call it only from inside that try block.
QSqlQuery run_or_throw(const QString& statement, const QVariantList& values)
{
    QSqlQuery query;
    if (!run_query(query, statement, values))
        throw StoreFailed{reason_of(query.lastError())};
    return query;
}

// Updates the row `id` names, or inserts one when there is no id or its row is gone.
qint64 store_row(std::optional<qint64> id, const QString& table, const QStringList& columns, QVariantList values)
{
    values = not_null_texts(std::move(values));
    if (id) {
        QStringList assignments;
        for (const QString& column : columns)
            assignments << column + QStringLiteral("=?");
        // The id is bound last, to match the ? of the WHERE clause, which follows those of the
        // assignments.
        QSqlQuery update = run_or_throw(
            QStringLiteral("UPDATE %1 SET %2 WHERE id=?").arg(table, assignments.join(QStringLiteral(", "))),
            values + QVariantList{*id});
        // SQLite counts the rows matched, even when the new values equal the old ones, so 0 means
        // that the row is gone. Saving an unchanged record therefore does not insert a second one.
        if (update.numRowsAffected() > 0)
            return *id;
    }
    // One mark per column: three columns give "?, ?, ?". The values must come in the order of the
    // columns.
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    QSqlQuery insert = run_or_throw(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")), marks), values);
    // After a fallback from a vanished row this is a new id, not the one passed in; callers must
    // use the returned value.
    return insert.lastInsertId().toLongLong();
}

qint64 store_author(const AuthorForm& a)
{
    return store_row(a.picked_id, QStringLiteral("auteur"),
                     {QStringLiteral("nom"), QStringLiteral("prenom"), QStringLiteral("naissance"), QStringLiteral("mort"),
                      QStringLiteral("notes"), QStringLiteral("lieudenaissance"), QStringLiteral("nationalite"),
                      QStringLiteral("biographie"), QStringLiteral("image")},
                     {a.nom, a.prenom, a.naissance, a.mort, a.notes, a.lieudenaissance, a.nationalite, a.biographie,
                      blob_or_null(a.portrait)});
}

qint64 store_publisher(const PublisherForm& p)
{
    // The postal code and the foundation year go through numeric_value and are stored as integers,
    // or as empty text when there is no number.
    return store_row(p.picked_id, QStringLiteral("editeur"),
                     {QStringLiteral("nomediteur"), QStringLiteral("adresse1"), QStringLiteral("adresse2"),
                      QStringLiteral("codepostal"), QStringLiteral("ville"), QStringLiteral("annefondation"),
                      QStringLiteral("editeurnotes"), QStringLiteral("fondateur"), QStringLiteral("pays")},
                     {p.nomediteur, p.adresse1, p.adresse2, integer_or_empty(numeric_value(p.codepostal)), p.ville,
                      integer_or_empty(numeric_value(p.annefondation)), p.notes, p.fondateur, p.pays});
}

// A book keeps its number when it stays in its sub-category: the reference is the label on its spine.
qint64 classement_for(std::optional<qint64> book_id, qint64 sub_category)
{
    // The old number is kept only if the stored sub-category is the same and a number is present;
    // a book that moves, or whose row is gone, is numbered like a new one.
    if (book_id) {
        QSqlQuery current = run_or_throw(QStringLiteral("SELECT souscategorie, classement FROM livres WHERE id=?"), {*book_id});
        if (current.next() && current.value(0).toLongLong() == sub_category && !current.value(1).isNull())
            return current.value(1).toLongLong();
    }
    // max() returns one row even when the sub-category has no books; its NULL reads as 0, so the
    // first book gets 1. With 12 as the highest number the next is 13. The write lock taken by
    // save_entry keeps another program from taking the same number before the insert.
    QSqlQuery highest = run_or_throw(QStringLiteral("SELECT max(classement) FROM livres WHERE souscategorie=?"), {sub_category});
    return highest.next() ? highest.value(0).toLongLong() + 1 : 1;
}

void store_book(const EntryForm& f, qint64 author, qint64 co_author, qint64 publisher)
{
    // A choice that was not made is stored as 0, as are the storage place and the category below.
    const qint64 sub_category = f.souscategorie.value_or(0);
    // Has to come before store_row: once the row is updated, its former sub-category can no longer
    // be compared.
    const qint64 classement = classement_for(f.book_id, sub_category);
    store_row(f.book_id, QStringLiteral("livres"),
              {QStringLiteral("titre"), QStringLiteral("auteur"), QStringLiteral("edition"), QStringLiteral("sortie"),
               QStringLiteral("isbn"), QStringLiteral("note"), QStringLiteral("resume"), QStringLiteral("rangement"),
               QStringLiteral("type"), QStringLiteral("langue"), QStringLiteral("categorie"), QStringLiteral("souscategorie"),
               QStringLiteral("coauteur"), QStringLiteral("classement"), QStringLiteral("image")},
              {f.titre, author, publisher, integer_or_empty(numeric_value(f.annee)), f.isbn, f.notes, f.resume,
               f.rangement.value_or(0), f.type, f.langue, f.categorie.value_or(0), sub_category, co_author, classement,
               blob_or_null(f.cover)});
}

} // namespace

// True as soon as anything follows the opening line. It holds only for a result from
// validate_entry: a default-made one has an empty report, which also differs from that line.
bool EntryValidation::has_errors() const { return report != entry_report_start; }

// Shared by validate_entry and save_entry, so a co-author whose fields were not checked is not
// stored either. A name without a first name counts as no co-author and raises no error.
bool co_author_present(const AuthorForm& co_author) { return !co_author.nom.isEmpty() && !co_author.prenom.isEmpty(); }

EntryValidation validate_entry(const EntryForm& form, int current_year)
{
    using F = EntryField;
    EntryValidation v;
    v.report = entry_report_start;
    Checker c{v, current_year};
    // The order of the calls is the order of the lines in the report.
    c.required(F::title, form.titre, QStringLiteral(" - Vous n'avez pas saisit de titre."));
    c.year(F::year, form.annee,
           QStringLiteral(" - Votre année d'édition est erronée, elle doit se situer entre l'an 1000 et l'année actuelle."));
    // Any content is accepted in these fields, including none, so they turn green without a test.
    c.valid({F::isbn, F::type, F::language, F::resume, F::notes});
    c.choice(form.rangement, QStringLiteral(" - Vous n'avez pas saisie de lieu de rangement."));
    c.choice(form.categorie, QStringLiteral(" - Vous n'avez pas saisie de catégorie."));
    c.choice(form.souscategorie, QStringLiteral(" - Vous n'avez pas saisie de sous-catégorie."));
    const AuthorForm& a = form.author;
    c.required(F::author_name, a.nom, QStringLiteral(" - Vous n'avez pas saisit de nom d'auteur."));
    c.required(F::author_first_name, a.prenom, QStringLiteral(" - Vous n'avez pas saisit de prénom d'auteur."));
    c.date(F::author_birth, a.naissance,
           QStringLiteral("- la date de naissance de votre auteur est fausse, veillez à respecter le format suivant: JJ/MM/AAAA"), true);
    c.date(F::author_death, a.mort,
           QStringLiteral("- la date de mort de votre auteur est fausse, veillez à respecter le format suivant: JJ/MM/AAAA"), true);
    c.valid({F::author_birthplace, F::author_nationality, F::author_biography, F::author_notes});
    const PublisherForm& p = form.publisher;
    c.required(F::publisher_name, p.nomediteur, QStringLiteral(" - Vous n'avez pas saisit d'éditeur."));
    c.valid_when_filled({{F::publisher_address1, &p.adresse1}, {F::publisher_address2, &p.adresse2},
                         {F::publisher_postal_code, &p.codepostal}, {F::publisher_city, &p.ville}});
    c.year(F::publisher_foundation_year, p.annefondation,
           QStringLiteral(" - l'année de fondation du l'editeur est fausse. Elle doit se situer entre l'an 1000 et l'année actuelle."));
    c.valid_when_filled({{F::publisher_founder, &p.fondateur}, {F::publisher_country, &p.pays}, {F::publisher_notes, &p.notes}});
    const AuthorForm& co = form.co_author;
    v.co_author_present = co_author_present(co);
    // Without a co-author none of these fields gets a verdict, and a wrong date left in them adds
    // no error.
    if (v.co_author_present) {
        c.valid({F::co_author_name, F::co_author_first_name});
        // Passing false turns the field red without writing the marker into it, unlike the
        // author's dates above.
        c.date(F::co_author_birth, co.naissance,
               QStringLiteral("- La date de naissance du co-Auteur est fausse, assurez-vous qu'elle a le format suivant: JJ/MM/AAAA"),
               false);
        c.valid({F::co_author_birthplace, F::co_author_nationality});
        c.date(F::co_author_death, co.mort,
               QStringLiteral("- La date de mort du co-Auteur est fausse, assurez-vous qu'elle a le format suivant: JJ/MM/AAAA"),
               false);
        c.valid({F::co_author_biography, F::co_author_notes});
    }
    return v;
}

// The role changes only the opening words: authors and co-authors share one table and the same
// comparisons.
QString picked_author_question(const AuthorForm& a, AuthorRole role)
{
    const QString intro = role == AuthorRole::author ? QStringLiteral(" Comme auteur vous avez choisit ")
                                                     : QStringLiteral(" Comme co-auteur vous avez choisit ");
    return picked_question(a.picked_id, QStringLiteral("auteur"), intro, {QStringLiteral("prenom"), QStringLiteral("nom")},
                           {{{QStringLiteral("nom")}, {a.nom}, QStringLiteral("- Son nom")},
                            {{QStringLiteral("prenom")}, {a.prenom}, QStringLiteral("- Son prénom")},
                            {{QStringLiteral("naissance")}, {a.naissance}, QStringLiteral("- Sa date de naissance")},
                            {{QStringLiteral("mort")}, {a.mort}, QStringLiteral("- Sa date de mort")},
                            {{QStringLiteral("notes")}, {a.notes}, QStringLiteral("- les notes le concernant")},
                            {{QStringLiteral("lieudenaissance")}, {a.lieudenaissance}, QStringLiteral("- Son lieu de naissance")},
                            {{QStringLiteral("nationalite")}, {a.nationalite}, QStringLiteral("- Sa nationalité")},
                            {{QStringLiteral("biographie")}, {a.biographie}, QStringLiteral("- Sa Biographie")}},
                           QStringLiteral("Souhaitez vous modifier cet auteur (Yes), sinon un nouvel auteur sera créé"));
}

QString picked_publisher_question(const PublisherForm& p)
{
    // The four address columns form one comparison, so changing the street and the town together
    // adds a single line to the summary.
    return picked_question(
        p.picked_id, QStringLiteral("editeur"), QStringLiteral(" Comme éditeur vous avez choisit "), {QStringLiteral("nomediteur")},
        {{{QStringLiteral("nomediteur")}, {p.nomediteur}, QStringLiteral("- le nom de l'editeur")},
         {{QStringLiteral("adresse1"), QStringLiteral("adresse2"), QStringLiteral("codepostal"), QStringLiteral("ville")},
          {p.adresse1, p.adresse2, p.codepostal, p.ville},
          QStringLiteral("- l'adresse de l'éditeur")},
         {{QStringLiteral("editeurnotes")}, {p.notes}, QStringLiteral("- les notes")},
         {{QStringLiteral("annefondation")}, {p.annefondation}, QStringLiteral("- l'année de fondation de l'editeur")},
         {{QStringLiteral("fondateur")}, {p.fondateur}, QStringLiteral("- le nom du fondateur")},
         {{QStringLiteral("pays")}, {p.pays}, QStringLiteral("-le pays")}},
        QStringLiteral("Souhaitez vous modifier cet editeur(Yes), sinon un nouvel editeur sera créé"));
}

WriteResult save_entry(const EntryForm& form)
{
    QString reason;
    // IMMEDIATE takes SQLite's write lock at the start, so a base held by another program is
    // reported here, before anything is written.
    if (!execute(QStringLiteral("BEGIN IMMEDIATE"), {}, &reason))
        return WriteResult::failed(reason);
    try {
        // The people and the publisher come first because the book's row holds their ids, which
        // for new records exist only after the insert.
        const qint64 author = store_author(form.author);
        // 0 in the book's coauteur column stands for no co-author.
        const qint64 co_author = co_author_present(form.co_author) ? store_author(form.co_author) : 0;
        const qint64 publisher = store_publisher(form.publisher);
        store_book(form, author, co_author, publisher);
        // Run through run_or_throw so that a refused COMMIT also ends in the ROLLBACK below,
        // instead of leaving the transaction open.
        run_or_throw(QStringLiteral("COMMIT"), {});
        return {};
    } catch (const StoreFailed& failure) {
        // Undoes what was already stored: if the book fails, a newly inserted author or publisher
        // disappears with it. The reason was saved in the exception, so running this statement
        // does not lose it.
        execute(QStringLiteral("ROLLBACK"));
        return WriteResult::failed(failure.reason);
    }
}
