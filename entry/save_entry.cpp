#include "entry/save_entry.h"

#include "app/app_state.h"
#include "app/fonts_and_colours.h"
#include "app/main_window.h"
#include "browse/books_tab.h"
#include "browse/reload.h"
#include "entry/entry_window.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "storage/catalogue_db.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlError>

namespace {

using namespace entry_messages;

const QColor valid_colour(0, 150, 0);
const QColor error_colour(150, 0, 0);

QString text_of(const QWidget* field)
{
    if (auto* line = qobject_cast<const QLineEdit*>(field))
        return line->text();
    return static_cast<const QPlainTextEdit*>(field)->toPlainText();
}

void set_text(QWidget* field, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setText(text);
    else
        static_cast<QPlainTextEdit*>(field)->setPlainText(text);
}

void mark_valid(std::initializer_list<QWidget*> fields)
{
    for (QWidget* field : fields)
        set_text_colour(field, valid_colour);
}

void mark_valid_when_filled(std::initializer_list<QWidget*> fields)
{
    for (QWidget* field : fields)
        if (!text_of(field).isEmpty())
            set_text_colour(field, valid_colour);
}

// One pass over the form: colours, markers and the error report.
struct Validation {
    QString report = report_start;

    void fail(QWidget* field, const QString& line, bool with_marker = true)
    {
        set_text_colour(field, error_colour);
        if (with_marker)
            set_text(field, error_marker);
        report += line + QLatin1Char('\r');
    }
    void required(QLineEdit* field, const QString& line)
    {
        if (field->text().isEmpty() || field->text() == error_marker)
            fail(field, line);
        else
            mark_valid({field});
    }
    // Tested only when not empty: a year from 1000 to the current year.
    void year(QLineEdit* field, const QString& line, int this_year)
    {
        if (field->text().isEmpty())
            return;
        const qint64 value = numeric_value(field->text());
        if (value >= 1000 && value <= this_year && field->text() != error_marker)
            mark_valid({field});
        else
            fail(field, line);
    }
    void date(QLineEdit* field, const QString& line, bool with_marker)
    {
        if (field->text().isEmpty())
            return;
        if (check_date_text(field->text()) == 0)
            mark_valid({field});
        else
            fail(field, line, with_marker);
    }
    void choice(QComboBox* combo, const QString& line)
    {
        if (combo->currentIndex() < 0)
            report += line + QLatin1Char('\r');
    }
    bool has_errors() const { return report != report_start; }
};

bool co_author_present()
{
    const AuthorPage& p = entry_window().co_author;
    return !p.name->text().isEmpty() && !p.first_name->text().isEmpty();
}

void validate(Validation& v)
{
    EntryWindow& e = entry_window();
    const int this_year = current_year();
    v.required(e.title, QStringLiteral(" - Vous n'avez pas saisit de titre."));
    v.year(e.year, QStringLiteral(" - Votre année d'édition est erronée, elle doit se situer entre l'an 1000 et l'année actuelle."),
           this_year);
    mark_valid({e.isbn, e.type, e.language, e.resume, e.notes});
    v.choice(e.storage_choice, QStringLiteral(" - Vous n'avez pas saisie de lieu de rangement."));
    v.choice(e.category_choice, QStringLiteral(" - Vous n'avez pas saisie de catégorie."));
    v.choice(e.sub_category_choice, QStringLiteral(" - Vous n'avez pas saisie de sous-catégorie."));

    AuthorPage& a = e.author;
    v.required(a.name, QStringLiteral(" - Vous n'avez pas saisit de nom d'auteur."));
    v.required(a.first_name, QStringLiteral(" - Vous n'avez pas saisit de prénom d'auteur."));
    v.date(a.birth, QStringLiteral("- la date de naissance de votre auteur est fausse, veillez à respecter le format suivant: JJ/MM/AAAA"), true);
    v.date(a.death, QStringLiteral("- la date de mort de votre auteur est fausse, veillez à respecter le format suivant: JJ/MM/AAAA"), true);
    mark_valid({a.birthplace, a.nationality, a.biography, a.notes});

    PublisherPage& p = e.publisher;
    v.required(p.name, QStringLiteral(" - Vous n'avez pas saisit d'éditeur."));
    mark_valid_when_filled({p.address1, p.address2, p.postal_code, p.city});
    v.year(p.foundation_year,
           QStringLiteral(" - l'année de fondation du l'editeur est fausse. Elle doit se situer entre l'an 1000 et l'année actuelle."),
           this_year);
    mark_valid_when_filled({p.founder, p.country, p.notes});

    AuthorPage& c = e.co_author;
    if (co_author_present()) {
        mark_valid({c.name, c.first_name});
        v.date(c.birth, QStringLiteral("- La date de naissance du co-Auteur est fausse, assurez-vous qu'elle a le format suivant: JJ/MM/AAAA"), false);
        mark_valid({c.birthplace, c.nationality});
        v.date(c.death, QStringLiteral("- La date de mort du co-Auteur est fausse, assurez-vous qu'elle a le format suivant: JJ/MM/AAAA"), false);
        mark_valid({c.biography, c.notes});
    } else {
        for (QWidget* field : std::initializer_list<QWidget*>{c.name, c.first_name, c.birth, c.birthplace, c.nationality,
                                                              c.death, c.biography, c.notes})
            set_text(field, QString());
    }
}

// A field (or group of fields) of a picked record, compared with its stored columns.
struct Comparison {
    QStringList columns;
    QList<QWidget*> fields;
    QString line; // the line of the change summary
};

// Asks whether an edited picked record is modified (Yes) or becomes a new one (No).
void ask_about_picked(QLabel* id_label, const QString& table, const QString& intro, const QStringList& name_columns,
                      const QList<Comparison>& comparisons, const QString& question)
{
    if (id_label->text().isEmpty())
        return;
    QStringList columns = name_columns;
    for (const Comparison& c : comparisons)
        columns << c.columns;
    QSqlQuery row;
    if (!run_query(row, QStringLiteral("SELECT %1 FROM %2 WHERE id=?").arg(columns.join(QStringLiteral(", ")), table),
                   {id_label->text().toLongLong()})
        || !row.next())
        return;
    QStringList name;
    for (int i = 0; i < name_columns.size(); ++i)
        name << row.value(i).toString();
    QString summary = intro + name.join(QLatin1Char(' ')) + QStringLiteral(", mais vous avez modifié:\r");
    bool changed = false;
    int column = static_cast<int>(name_columns.size());
    for (const Comparison& c : comparisons) {
        bool differs = false;
        for (QWidget* field : c.fields)
            differs = text_of(field) != row.value(column++).toString() || differs;
        if (differs) {
            summary += c.line + QLatin1Char('\r');
            changed = true;
        }
    }
    row.finish();
    if (changed && !ask_yes_no(QStringLiteral("Folian tome: Info"), summary + question)) {
        id_label->clear();
        id_label->hide();
    }
}

void ask_about_author(AuthorPage& p, const QString& intro)
{
    ask_about_picked(p.id_label, QStringLiteral("auteur"), intro, {QStringLiteral("prenom"), QStringLiteral("nom")},
                     {{{QStringLiteral("nom")}, {p.name}, QStringLiteral("- Son nom")},
                      {{QStringLiteral("prenom")}, {p.first_name}, QStringLiteral("- Son prénom")},
                      {{QStringLiteral("naissance")}, {p.birth}, QStringLiteral("- Sa date de naissance")},
                      {{QStringLiteral("mort")}, {p.death}, QStringLiteral("- Sa date de mort")},
                      {{QStringLiteral("notes")}, {p.notes}, QStringLiteral("- les notes le concernant")},
                      {{QStringLiteral("lieudenaissance")}, {p.birthplace}, QStringLiteral("- Son lieu de naissance")},
                      {{QStringLiteral("nationalite")}, {p.nationality}, QStringLiteral("- Sa nationalité")},
                      {{QStringLiteral("biographie")}, {p.biography}, QStringLiteral("- Sa Biographie")}},
                     QStringLiteral("Souhaitez vous modifier cet auteur (Yes), sinon un nouvel auteur sera créé"));
}

void ask_about_publisher(PublisherPage& p)
{
    ask_about_picked(p.id_label, QStringLiteral("editeur"), QStringLiteral(" Comme éditeur vous avez choisit "),
                     {QStringLiteral("nomediteur")},
                     {{{QStringLiteral("nomediteur")}, {p.name}, QStringLiteral("- le nom de l'editeur")},
                      {{QStringLiteral("adresse1"), QStringLiteral("adresse2"), QStringLiteral("codepostal"), QStringLiteral("ville")},
                       {p.address1, p.address2, p.postal_code, p.city},
                       QStringLiteral("- l'adresse de l'éditeur")},
                      {{QStringLiteral("editeurnotes")}, {p.notes}, QStringLiteral("- les notes")},
                      {{QStringLiteral("annefondation")}, {p.foundation_year}, QStringLiteral("- l'année de fondation de l'editeur")},
                      {{QStringLiteral("fondateur")}, {p.founder}, QStringLiteral("- le nom du fondateur")},
                      {{QStringLiteral("pays")}, {p.country}, QStringLiteral("-le pays")}},
                     QStringLiteral("Souhaitez vous modifier cet editeur(Yes), sinon un nouvel editeur sera créé"));
}

QVariant blob_or_null(const PendingImage& slot)
{
    return slot ? QVariant(*slot) : QVariant(QMetaType(QMetaType::QByteArray));
}

// An integer, or the empty text when it is 0.
QVariant integer_or_empty(qint64 value) { return value == 0 ? QVariant(QStringLiteral("")) : QVariant(value); }

// An empty field is stored as empty text, never as NULL.
QVariantList not_null_texts(QVariantList values)
{
    for (QVariant& value : values)
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            value = QStringLiteral("");
    return values;
}

// Thrown inside the save transaction: the database's reason.
struct StoreFailed {
    QString reason;
};

QSqlQuery run_or_throw(const QString& statement, const QVariantList& values)
{
    QSqlQuery query;
    if (!run_query(query, statement, values))
        throw StoreFailed{query.lastError().text()};
    return query;
}

// Updates the row named by the id label, or inserts one when the label is empty or its row is gone.
qint64 store_row(const QLabel* id_label, const QString& table, const QStringList& columns, QVariantList values)
{
    values = not_null_texts(std::move(values));
    if (!id_label->text().isEmpty()) {
        QStringList assignments;
        for (const QString& column : columns)
            assignments << column + QStringLiteral("=?");
        const qint64 id = id_label->text().toLongLong();
        QSqlQuery update = run_or_throw(
            QStringLiteral("UPDATE %1 SET %2 WHERE id=?").arg(table, assignments.join(QStringLiteral(", "))),
            values + QVariantList{id});
        if (update.numRowsAffected() > 0)
            return id;
    }
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    QSqlQuery insert = run_or_throw(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")), marks), values);
    return insert.lastInsertId().toLongLong();
}

qint64 store_author(const AuthorPage& p)
{
    return store_row(p.id_label, QStringLiteral("auteur"),
                     {QStringLiteral("nom"), QStringLiteral("prenom"), QStringLiteral("naissance"), QStringLiteral("mort"),
                      QStringLiteral("notes"), QStringLiteral("lieudenaissance"), QStringLiteral("nationalite"),
                      QStringLiteral("biographie"), QStringLiteral("image")},
                     {p.name->text(), p.first_name->text(), p.birth->text(), p.death->text(), p.notes->toPlainText(),
                      p.birthplace->text(), p.nationality->text(), p.biography->toPlainText(), blob_or_null(p.pending_portrait)});
}

qint64 store_publisher(const PublisherPage& p)
{
    return store_row(p.id_label, QStringLiteral("editeur"),
                     {QStringLiteral("nomediteur"), QStringLiteral("adresse1"), QStringLiteral("adresse2"),
                      QStringLiteral("codepostal"), QStringLiteral("ville"), QStringLiteral("annefondation"),
                      QStringLiteral("editeurnotes"), QStringLiteral("fondateur"), QStringLiteral("pays")},
                     {p.name->text(), p.address1->text(), p.address2->text(), integer_or_empty(numeric_value(p.postal_code->text())),
                      p.city->text(), integer_or_empty(numeric_value(p.foundation_year->text())), p.notes->toPlainText(),
                      p.founder->text(), p.country->text()});
}

// A book keeps its number when it stays in its sub-category: the reference is the label on its spine.
qint64 classement_for(const EntryWindow& e, qint64 sub_category)
{
    if (!e.book_id_label->text().isEmpty()) {
        QSqlQuery current = run_or_throw(QStringLiteral("SELECT souscategorie, classement FROM livres WHERE id=?"),
                                         {e.book_id_label->text().toLongLong()});
        if (current.next() && current.value(0).toLongLong() == sub_category && !current.value(1).isNull())
            return current.value(1).toLongLong();
    }
    QSqlQuery highest = run_or_throw(QStringLiteral("SELECT max(classement) FROM livres WHERE souscategorie=?"), {sub_category});
    return highest.next() ? highest.value(0).toLongLong() + 1 : 1;
}

void store_book(const EntryWindow& e, qint64 author, qint64 co_author, qint64 publisher)
{
    const qint64 sub_category = e.sub_category_choice->currentData().toLongLong();
    const qint64 classement = classement_for(e, sub_category);
    store_row(e.book_id_label, QStringLiteral("livres"),
              {QStringLiteral("titre"), QStringLiteral("auteur"), QStringLiteral("edition"), QStringLiteral("sortie"),
               QStringLiteral("isbn"), QStringLiteral("note"), QStringLiteral("resume"), QStringLiteral("rangement"),
               QStringLiteral("type"), QStringLiteral("langue"), QStringLiteral("categorie"), QStringLiteral("souscategorie"),
               QStringLiteral("coauteur"), QStringLiteral("classement"), QStringLiteral("image")},
              {e.title->text(), author, publisher, integer_or_empty(numeric_value(e.year->text())), e.isbn->text(),
               e.notes->toPlainText(), e.resume->toPlainText(), e.storage_choice->currentData().toLongLong(), e.type->text(),
               e.language->text(), e.category_choice->currentData().toLongLong(), sub_category, co_author, classement,
               blob_or_null(e.pending_cover)});
}

// All four rows or none: a failure rolls back and reports the database's reason.
bool store_entry()
{
    EntryWindow& e = entry_window();
    QSqlQuery begin;
    if (!run_query(begin, QStringLiteral("BEGIN IMMEDIATE"))) {
        inform(report_title, save_failed + QLatin1Char('\n') + begin.lastError().text());
        return false;
    }
    try {
        const qint64 author = store_author(e.author);
        const qint64 co_author = co_author_present() ? store_author(e.co_author) : 0;
        const qint64 publisher = store_publisher(e.publisher);
        store_book(e, author, co_author, publisher);
        run_or_throw(QStringLiteral("COMMIT"), {});
        return true;
    } catch (const StoreFailed& failure) {
        QSqlQuery rollback;
        run_query(rollback, QStringLiteral("ROLLBACK"));
        inform(report_title, save_failed + QLatin1Char('\n') + failure.reason);
        return false;
    }
}

} // namespace

void validate_and_save_entry()
{
    EntryWindow& e = entry_window();
    Validation v;
    validate(v);
    ask_about_author(e.author, QStringLiteral(" Comme auteur vous avez choisit "));
    ask_about_author(e.co_author, QStringLiteral(" Comme co-auteur vous avez choisit "));
    ask_about_publisher(e.publisher);
    if (v.has_errors()) {
        inform(report_title, v.report);
        return;
    }
    if (!store_entry())
        return;
    reset_entry_form();
    main_window().window->show();
    e.window->hide();
    open_current_base(app_state().current_base_path);
    reload_all_lists();
    const RecordList& books = books_tab().book_list;
    if (row_count(books) > 0) {
        select_id(books, id_at(books, 0));
        show_book_card(id_at(books, 0));
        // A book is selected: its buttons follow, as after the user's own choice.
        apply_bottom_bar_rule();
    }
}
