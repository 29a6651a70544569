#include "documents/print_window.h"

#include "ui/busy.h"
#include "ui/proportional_layout.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "catalogue/base.h"
#include "catalogue/merge.h"
#include "documents/record_table.h"
#include "entry/entry_window.h"
#include "platform/dialogs.h"
#include "platform/web_engine.h"
#include "platform/file_saving.h"
#include "platform/program_folder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QDir>
#include <QSignalBlocker>
#include <QTableView>

namespace {

PrintWindow printing;
QWidget* view = nullptr;
bool view_loading = false;
const QString no_document = QStringLiteral("doc en cours: -");

QPushButton* toggle(QPushButton* push)
{
    push->setCheckable(true);
    return push;
}

void merge_current_document()
{
    if (!printing.current_document.isEmpty())
        merge_document(printing.current_document);
}

void set_all_checks(bool checked)
{
    {
        const QSignalBlocker quiet(printing.records);
        printing.records->set_all_checked(checked);
    }
    printing.record_list->viewport()->update();
    merge_current_document();
}

void forget_current_document()
{
    printing.current_document.clear();
    printing.document_label->setText(no_document);
}

bool first_line_is_xml(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && first_line_declares_xml(file);
}

void on_choose()
{
    const QString path = ask_open_file(QStringLiteral("Choisissez un doc"), QStringLiteral("testimp.html"), QString());
    printing.current_document = path;
    if (path.isEmpty())
        return;
    if (first_line_is_xml(path)) {
        merge_document(path);
        return;
    }
    forget_current_document();
    inform(QStringLiteral("Folian Tome: Info"),
           QStringLiteral("Le fichier que vous avez choisit n'est pas compatible avec Folian. Il doit être au format XML. Vous "
                          "pouvez créer ce type de fichier avec Openoffice par exemple"));
}

void on_print_chosen()
{
    if (printing.current_document.isEmpty()) {
        inform(QStringLiteral("Folian TOME:info"), QStringLiteral("Vous n'avez pas choisit de document de base, il n'y a rien à imprimer"));
        return;
    }
    print_document();
    QFile::remove(filled_document_path());
}

void on_print_default(bool card)
{
    static const DefaultTemplate cards[] = {DefaultTemplate::book_card, DefaultTemplate::author_card,
                                            DefaultTemplate::publisher_card, DefaultTemplate::book_card};
    static const DefaultTemplate lists[] = {DefaultTemplate::book_list, DefaultTemplate::author_list,
                                            DefaultTemplate::publisher_list, DefaultTemplate::category_list};
    const int family = static_cast<int>(printing.family);
    if (card && printing.family == Family::categories)
        inform(QStringLiteral("Folian tome:info"), QStringLiteral("Pas de fiche par défaut pour les catégories et sous-catégories!"));
    else
        print_default_document(card ? cards[family] : lists[family]);
    forget_current_document();
}

// Printing waits until the view has laid out the filled document.
// A document of thousands of records takes the engine a while to read: its progress is shown.
void wait_for_view(LongWork& work)
{
    const QMetaObject::Connection progress =
        web_engine()->on_load_progress(view, view, [&work](int percent) { work.advance(percent); });
    const QDeadlineTimer deadline(60000);
    while (view_loading && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QObject::disconnect(progress);
}

// Every card is a whole copy of its template, style sheet included: a thousand cards carry a
// thousand identical sheets, and matching every element against all of them makes the layout
// time grow with the square of the cards. While the document is read, each sheet that repeats
// an earlier one is dropped; the file keeps them all.
void drop_repeated_style_sheets(QWidget* target)
{
    web_engine()->run_at_document_creation(target, QStringLiteral("folian-one-style-sheet"), QStringLiteral(
        "(function(){var seen={};new MutationObserver(function(records){"
        "for(var i=0;i<records.length;i++){var added=records[i].addedNodes;"
        "for(var j=0;j<added.length;j++){var n=added[j];"
        "if(n.nodeName==='META'||n.nodeName==='TITLE'){if(n.parentNode!==document.head)n.remove();continue;}"
        "if(n.nodeName!=='STYLE')continue;"
        "var k=n.textContent;if(seen[k])n.remove();else seen[k]=1;}}})"
        ".observe(document,{childList:true,subtree:true});})();"));
}

// Before printing, the view lays the document out flat. Each card's page-break marker is an
// opening tag that the filled document never closes, so every card sits one level deeper than
// the one before, and the print layout time doubles with each card. The marker after the last
// card then opens a page with nothing on it; it must not print as a blank sheet.
// The filled document itself keeps every marker as written.
void lay_out_for_print(int records)
{
    // The cards are gathered, in order, into one new run of siblings: only the small nodes of
    // each card move, never the deep chain of markers, which goes in one piece at the end.
    static const QString script = QStringLiteral(
        "(function(){var s=\"div[style*='page-Break-before']\",m=document.querySelectorAll(s);"
        "if(m.length){var f=document.createDocumentFragment(),first=m[0],parent=first.parentNode;"
        "for(var i=0;i<m.length;i++){var d=m[i];if(f.contains(d))continue;f.appendChild(d.cloneNode(false));"
        "for(var c=d.firstChild;c;){var after=c.nextSibling;"
        "if(!(c.nodeType===1&&c.matches(s)&&c.firstChild))f.appendChild(c);c=after;}}"
        "parent.replaceChild(f,first);m=document.querySelectorAll(s);}"
        "var last=m[m.length-1];if(last&&!last.textContent.trim()&&!last.querySelector('img,table'))"
        "last.style.pageBreakBefore='auto';return true;})()");
    // Shared with the callback, which may come after the deadline, when this frame is gone.
    const auto done = std::make_shared<bool>(false);
    web_engine()->run_script(view, script, [done](const QVariant&) { *done = true; });
    const QDeadlineTimer deadline(10000 + 20 * records);
    while (!*done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

// A view whose print was cancelled or failed goes to the print service, which frees it once
// its print is over; the next print starts on a fresh view.
void retire_print_view()
{
    QWidget* old = view;
    view = nullptr;
    view_loading = false;
    web_engine()->set_aside_printing_view(old);
}

// Without the engine there is nothing to show: printing says so.
void show_in_print_view(const QUrl& url)
{
    if (!print_view())
        return;
    view_loading = !url.isEmpty() && url.scheme() == QLatin1String("file");
    web_engine()->set_url(view, url);
}

// Past these, reading and laying out a document takes the engine seconds, while it reports
// little or nothing: its progress shows from the start.
constexpr int long_document_records = 1000;
constexpr qint64 long_document_bytes = 512 * 1024;

bool is_long_document(const QList<QStringList>& rows)
{
    if (rows.size() >= long_document_records)
        return true;
    qint64 characters = 0;
    for (const QStringList& row : rows)
        for (const QString& field : row)
            characters += field.size();
    return characters >= long_document_bytes / 2;
}

QString print_label(int records, bool cards)
{
    if (cards)
        return records == 1 ? QStringLiteral("Impression d'une fiche…") : QStringLiteral("Impression de %1 fiches…").arg(records);
    return QStringLiteral("Impression d'une liste de %1 fiche%2…").arg(records).arg(records == 1 ? QString() : QStringLiteral("s"));
}

// While a document is laid out and printed, the print window takes no click.
struct PrintWindowBusy {
    PrintWindowBusy() { printing.window->setEnabled(false); }
    ~PrintWindowBusy() { printing.window->setEnabled(true); }
    PrintWindowBusy(const PrintWindowBusy&) = delete;
    PrintWindowBusy& operator=(const PrintWindowBusy&) = delete;
};

} // namespace

PrintWindow& print_window() { return printing; }

QWidget* print_view()
{
    const WebEngine* engine = web_engine();
    if (!view && engine) {
        view = engine->new_view(printing.window, true);
        drop_repeated_style_sheets(view);
        place_late_control(view, QRect(720, 330, 70, 50));
        engine->on_load_started(view, view, [] { view_loading = true; });
        engine->on_load_finished(view, view, [](bool) { view_loading = false; });
        view->show();
    }
    return view;
}

namespace {

// The buttons of the window's actions and its pictures: the logos, the family buttons, the
// buttons of the chosen document's copies.
void build_picture_buttons(QWidget* w)
{
    const Pictures& art = pictures();
    printing.leave = make_button(w, QStringLiteral("Annuler"), 620, 640, 170, 30);
    printing.choose = make_button(w, QStringLiteral("Choisir  un doc."), 620, 490, 170, 30);
    printing.print_chosen = make_button(w, QStringLiteral("imprimer un doc"), 620, 530, 170, 30);
    printing.large_logo = make_picture(w, 0, 0, 350, 140, art.large_logo);
    printing.large_logo->hide();
    printing.new_copy = make_image_button(w, 10, 625, 110, 45, art.new_icon);
    printing.modify_copy = make_image_button(w, 130, 625, 110, 45, art.modify_icon);
    printing.delete_copy = make_image_button(w, 370, 625, 110, 45, art.delete_icon);
    printing.print_copy = make_image_button(w, 490, 625, 110, 45, art.print_icon);
    printing.small_copy = make_image_button(w, 250, 625, 110, 45, art.small_icon);
    for (QPushButton* copy : {printing.new_copy, printing.modify_copy, printing.delete_copy, printing.print_copy, printing.small_copy})
        copy->setEnabled(false);
    printing.hidden_button = make_image_button(w, 45, 545, 140, 45, art.about_icon);
    printing.hidden_button->hide();
    printing.small_logo = make_picture(w, 0, 0, 199, 149, art.small_logo);
    const QPixmap family_pictures[4] = {art.default_cover, art.default_portrait, art.publisher_emblem, art.category_emblem};
    const char* const family_names[4] = {"Livres", "Auteurs", "Editeurs", "Catégories"};
    for (int f = 0; f < 4; ++f) {
        printing.family_buttons[f] = toggle(make_image_button(w, 250 + 140 * f, 10, 128, 128, family_pictures[f]));
        printing.family_buttons[f]->setAccessibleName(QString::fromUtf8(family_names[f]));
    }
}

// What is sent to the document, the kind of document and the records' table with its search.
void build_record_choice(QWidget* w)
{
    printing.print_card = make_button(w, QStringLiteral("imprimer fiche"), 620, 450, 170, 30);
    printing.print_list = make_button(w, QStringLiteral("imprimer liste"), 620, 410, 170, 30);
    printing.placeholder_list = new QListWidget(w);
    printing.placeholder_list->setGeometry(620, 180, 170, 220);
    printing.placeholder_list->setEnabled(false);
    printing.placeholder_caption = make_text(w, 600, 160, 190, 20, QStringLiteral("Liste des infos envoyées:"));
    // Its left end lies under the card-kind button: the text keeps to the right, in view.
    printing.placeholder_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    printing.record_list = new QTableView(w);
    printing.records = new RecordTableModel(printing.record_list);
    printing.record_list->setModel(printing.records);
    printing.record_list->setGeometry(10, 275, 600, 335);
    printing.records->set_columns({QStringLiteral("Column 1")});
    printing.record_list->setColumnWidth(0, 100);
    printing.record_list->setShowGrid(true);
    printing.record_list->verticalHeader()->setDefaultSectionSize(printing.record_list->fontMetrics().height() + 6);
    printing.record_list->verticalHeader()->hide();
    printing.record_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    printing.record_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Arrow keys move among the records; Tab goes on to the next control.
    printing.record_list->setTabKeyNavigation(false);
    printing.search_field = new QLineEdit(w);
    printing.search_field->setGeometry(430, 250, 180, 20);
    printing.search_caption = make_text(w, 190, 250, 70, 20, QStringLiteral("Recherche:"));
    printing.document_label = make_text(w, 180, 220, 430, 20, no_document);
    printing.column_chooser = new QComboBox(w);
    printing.column_chooser->setGeometry(260, 250, 160, 20);
    printing.list_kind = toggle(make_button(w, QStringLiteral("le doc est une Liste"), 180, 160, 210, 50));
    printing.card_kind = toggle(make_button(w, QStringLiteral("le doc est une fiche"), 400, 160, 210, 50));
    printing.check_all = make_button(w, QStringLiteral("cocher"), 10, 220, 70, 20);
    printing.uncheck_all = make_button(w, QStringLiteral("decocher"), 10, 250, 70, 20);
}

void connect_print_window()
{
    QObject::connect(printing.leave, &QPushButton::clicked, printing.leave, leave_print_window);
    QObject::connect(printing.choose, &QPushButton::clicked, printing.choose, on_choose);
    QObject::connect(printing.print_chosen, &QPushButton::clicked, printing.print_chosen, on_print_chosen);
    QObject::connect(printing.print_card, &QPushButton::clicked, printing.print_card, [] { on_print_default(true); });
    QObject::connect(printing.print_list, &QPushButton::clicked, printing.print_list, [] { on_print_default(false); });
    for (int f = 0; f < 4; ++f)
        QObject::connect(printing.family_buttons[f], &QPushButton::clicked, printing.family_buttons[f],
                         [f] { select_family(static_cast<Family>(f)); });
    QObject::connect(printing.search_field, &QLineEdit::textChanged, printing.search_field,
                     [](const QString& typed) { fill_record_list(typed + QLatin1Char('%')); });
    QObject::connect(printing.column_chooser, &QComboBox::activated, printing.column_chooser, [] {
        {
            const QSignalBlocker quiet(printing.search_field);
            printing.search_field->clear();
        }
        fill_record_list(QStringLiteral("%"));
    });
    for (QPushButton* kind : {printing.list_kind, printing.card_kind})
        QObject::connect(kind, &QPushButton::clicked, kind, [kind] {
            set_document_kind(kind);
            merge_current_document();
        });
    QObject::connect(printing.check_all, &QPushButton::clicked, printing.check_all, [] { set_all_checks(true); });
    QObject::connect(printing.uncheck_all, &QPushButton::clicked, printing.uncheck_all, [] { set_all_checks(false); });
    QObject::connect(printing.records, &RecordTableModel::dataChanged, printing.records, [] { merge_current_document(); });
    QObject::connect(printing.record_list, &QTableView::clicked, printing.record_list, [] { merge_current_document(); });
}

} // namespace

QWidget* build_print_window(int x, int y, int width, int height)
{
    printing = PrintWindow{};
    view = nullptr;
    view_loading = false;
    auto* w = new QWidget(nullptr, Qt::Window);
    printing.window = w;
    w->setWindowTitle(QStringLiteral("Folian TOME: imprimer"));
    w->move(x, y);
    // The user cannot resize it: it always takes the main window's size.
    w->setFixedSize(width, height);
    build_picture_buttons(w);
    build_record_choice(w);
    // The keyboard goes down the window as a user reads it: what to print, which records, then the actions.
    chain_tab_order({printing.family_buttons[0], printing.family_buttons[1], printing.family_buttons[2],
                     printing.family_buttons[3], printing.list_kind, printing.card_kind, printing.check_all,
                     printing.uncheck_all, printing.column_chooser, printing.search_field, printing.record_list,
                     printing.placeholder_list, printing.print_list, printing.print_card, printing.choose,
                     printing.print_chosen, printing.new_copy, printing.modify_copy, printing.small_copy,
                     printing.delete_copy, printing.print_copy, printing.leave});

    connect_print_window();
    set_document_kind(printing.card_kind);
    w->hide();
    return w;
}

void release_print_window()
{
    if (const WebEngine* engine = web_engine_if_loaded())
        engine->release_set_aside_views();
    delete printing.window;
    printing = PrintWindow{};
    view = nullptr;
}

QString filled_document_path() { return program_folder() + QStringLiteral("impprov.html"); }

void open_print_window()
{
    select_family(Family::books);
    show_in_place_of_main_window(printing.window);
}

void leave_print_window()
{
    main_window().window->show();
    entry_window().window->hide();
    printing.window->hide();
    if (view)
        web_engine()->set_url(view, QUrl());
    QFile::remove(filled_document_path());
    select_family(Family::books);
}

void select_family(Family family)
{
    printing.family = family;
    for (int f = 0; f < 4; ++f)
        printing.family_buttons[f]->setChecked(f == static_cast<int>(family));
    {
        const QSignalBlocker quiet(printing.search_field);
        printing.search_field->clear();
    }
    printing.placeholder_list->clear();
    printing.column_chooser->clear();
    const QList<FamilyField>& fields = family_definition(family).fields;
    QStringList titles;
    for (const FamilyField& field : fields) {
        titles << placeholder_of(field.name);
        printing.placeholder_list->addItem(titles.last());
        printing.column_chooser->addItem(field.name);
    }
    printing.records->set_columns(titles);
    for (int column = 0; column < fields.size(); ++column)
        printing.record_list->setColumnWidth(column, 150);
    printing.column_chooser->setCurrentIndex(0);
    fill_record_list(QStringLiteral("%"));
}

void fill_record_list(const QString& pattern)
{
    LongWork work(QStringLiteral("Lecture des fiches…"), 0, false);
    const BaseReading reading;
    if (say_if_base_held(reading, QStringLiteral("Les fiches affichées n'ont pas été relues.")))
        return;
    printing.records->set_rows(family_rows(printing.family, std::max(0, printing.column_chooser->currentIndex()), pattern));
}

bool merge_document(const QString& template_path)
{
    const QList<QStringList> rows = printing.records->checked_rows();
    std::optional<QByteArray> merged;
    QString write_failure;
    {
        // A cancelled merge leaves an empty document: nothing of the catalogue is touched.
        LongWork work(QStringLiteral("Préparation du document…"), static_cast<int>(rows.size()), true);
        if (is_long_document(rows))
            work.show_now();
        merged = merge_template(template_path, printing.records->titles(), rows, printing.document_kind == QStringLiteral("fiche"),
                                [&work](int done) { return work.advance(done); });
        if (merged)
            write_failure = save_whole_file(filled_document_path(), *merged);
    }
    if (!merged || !write_failure.isEmpty()) {
        const QString why = merged ? QStringLiteral("Le document n'a pas pu être préparé : %1 ne peut pas être écrit. %2")
                                         .arg(QDir::toNativeSeparators(filled_document_path()), write_failure)
                                   : QStringLiteral("Le document n'a pas pu être préparé : le modèle %1 ne peut pas être lu.")
                                         .arg(QDir::toNativeSeparators(template_path));
        // Nothing stale is left to print: the view and the filled document are emptied, the
        // template forgotten.
        show_in_print_view(QUrl(QStringLiteral("about:blank")));
        QFile::remove(filled_document_path());
        forget_current_document();
        inform(QStringLiteral("Folian Tome: Info"), why);
        return false;
    }
    show_in_print_view(QUrl::fromLocalFile(filled_document_path()));
    printing.document_label->setText(QStringLiteral("Doc en cours: ") + QFileInfo(template_path).fileName());
    return true;
}

void set_document_kind(QPushButton* kind)
{
    printing.list_kind->setChecked(kind == printing.list_kind);
    printing.card_kind->setChecked(kind == printing.card_kind);
    printing.document_kind = kind == printing.list_kind ? QStringLiteral("liste") : QStringLiteral("fiche");
}

void print_document()
{
    const PrintWindowBusy busy;
    // After a cancelled or failed print the view is new: it loads the document again.
    if (!view && !printing.current_document.isEmpty())
        merge_current_document();
    QWidget* v = print_view();
    if (!v) {
        inform(QStringLiteral("folian tome:info"), QStringLiteral("L'impression n'a pas pu se terminer : ") + web_engine_failure());
        return;
    }
    web_engine()->allow_scripts(v, true);
    const int records = printing.records->checked_count();
    {
        // Reading and laying out a long document is shown past two seconds, like any long work.
        LongWork work(QStringLiteral("Mise en page du document…"), 100, false);
        if (records >= long_document_records || QFileInfo(filled_document_path()).size() >= long_document_bytes)
            work.show_now();
        wait_for_view(work);
        lay_out_for_print(records);
    }
    const PrintOutcome outcome =
        web_engine()->print(v, {print_label(records, printing.document_kind == QStringLiteral("fiche")), records});
    if (outcome.kind == PrintOutcome::cancelled || outcome.kind == PrintOutcome::failed) {
        retire_print_view();
        inform(QStringLiteral("folian tome:info"), QStringLiteral("L'impression n'a pas pu se terminer : ") + outcome.reason);
    }
}

void print_default_document(DefaultTemplate which)
{
    const QString path = write_default_template(which);
    const bool card = which == DefaultTemplate::book_card || which == DefaultTemplate::author_card
        || which == DefaultTemplate::publisher_card;
    set_document_kind(card ? printing.card_kind : printing.list_kind);
    if (!merge_document(path)) {
        QFile::remove(path);
        return;
    }
    inform(QStringLiteral("folian tome:info"), QStringLiteral("Nous sommes prêt à imprimer"));
    print_document();
    QFile::remove(path);
}
