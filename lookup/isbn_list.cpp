/*
 * Keeps the list of ISBNs to add in a JSON file, with each line's cover in a separate file named
 * by line_key. Lines go out through object_of and come back through line_of. save_isbn_list_soon
 * hands ready bytes to one background writer, where newer bytes replace those not yet written; the
 * ListWriter and its mutex are shared by those who save this way or wait. Functions that read,
 * change and rewrite the file wait for that writer first, or its bytes could overwrite their
 * change. load_isbn_list alone drops the lines already added to the base.
 */
#include "lookup/isbn_list.h"
#include "catalogue/isbn.h"
#include "platform/background.h"
#include "platform/file_saving.h"

#include <QCryptographicHash>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QWaitCondition>

namespace {

// The record's texts, by the names the file keeps them under.
const std::pair<const char*, QString BookRecord::*> texts[] = {
    {"isbn", &BookRecord::isbn},           {"titre", &BookRecord::title},       {"sous_titre", &BookRecord::subtitle},
    {"editeur", &BookRecord::publisher},   {"annee", &BookRecord::year},        {"pages", &BookRecord::pages},         {"format", &BookRecord::format},
    {"serie", &BookRecord::series},        {"numero", &BookRecord::series_number},
    {"langue", &BookRecord::language},     {"resume", &BookRecord::summary},    {"vignette", &BookRecord::cover_url},
};
// Each person is stored as an array of surname, then first name. The keys in these tables are the
// file's format: with one renamed, values saved under the old key would read as empty.
const std::pair<const char*, PersonName BookRecord::*> persons[] = {
    {"auteur", &BookRecord::author}, {"coauteur", &BookRecord::co_author}, {"traduction", &BookRecord::translator}};
const std::pair<const char*, QString IsbnLine::*> filing[] = {
    {"categorie", &IsbnLine::categorie}, {"sous_categorie", &IsbnLine::souscategorie}, {"rangement", &IsbnLine::rangement}};

// Must stay the mirror of line_of. State and origin are written as numbers, so changing the order
// of the enumerators would alter the meaning of lists already saved.
QJsonObject object_of(const IsbnLine& line)
{
    QJsonObject book;
    for (const auto& [name, member] : texts)
        book.insert(QString::fromLatin1(name), line.book.*member);
    for (const auto& [name, member] : persons)
        book.insert(QString::fromLatin1(name), QJsonArray{(line.book.*member).nom, (line.book.*member).prenom});
    book.insert(QStringLiteral("sources"), QJsonArray::fromStringList(line.book.sources));
    QJsonObject o{{QStringLiteral("saisi"), line.typed},
                  {QStringLiteral("isbn13"), line.isbn13},
                  {QStringLiteral("etat"), int(line.state)},
                  {QStringLiteral("detail"), line.detail},
                  {QStringLiteral("coche"), line.chosen},
                  {QStringLiteral("origine"), int(line.origin)},
                  {QStringLiteral("a_couverture"), line.has_cover},
                  {QStringLiteral("livre"), book}};
    for (const auto& [name, member] : filing)
        if (!(line.*member).isEmpty())
            o.insert(QString::fromLatin1(name), line.*member);
    return o;
}

IsbnLine line_of(const QJsonObject& o)
{
    IsbnLine line;
    line.typed = o.value(QStringLiteral("saisi")).toString();
    line.isbn13 = o.value(QStringLiteral("isbn13")).toString();
    // Clamping keeps the cast inside the enum, with added as the upper bound: an enumerator placed
    // after it would be read back as added.
    line.state = IsbnLine::State(std::clamp(o.value(QStringLiteral("etat")).toInt(), 0, int(IsbnLine::added)));
    line.detail = o.value(QStringLiteral("detail")).toString();
    line.chosen = o.value(QStringLiteral("coche")).toBool(true);
    line.origin = IsbnLine::Origin(std::clamp(o.value(QStringLiteral("origine")).toInt(), 0, int(IsbnLine::phone)));
    line.has_cover = o.value(QStringLiteral("a_couverture")).toBool();
    for (const auto& [name, member] : filing)
        line.*member = o.value(QString::fromLatin1(name)).toString();
    const QJsonObject book = o.value(QStringLiteral("livre")).toObject();
    for (const auto& [name, member] : texts)
        line.book.*member = book.value(QString::fromLatin1(name)).toString();
    for (const auto& [name, member] : persons) {
        const QJsonArray names = book.value(QString::fromLatin1(name)).toArray();
        line.book.*member = PersonName{names.at(0).toString(), names.at(1).toString()};
    }
    for (const QJsonValue& source : book.value(QStringLiteral("sources")).toArray())
        line.book.sources << source.toString();
    // A list of an older run kept its covers inside.
    if (const QJsonValue inside = o.value(QStringLiteral("couverture")); inside.isString() && !line.isbn13.isEmpty()) {
        const QByteArray cover = QByteArray::fromBase64(inside.toString().toLatin1());
        // The cover moves to its own file, and since object_of writes no such key, the next save
        // leaves it out of the list.
        line.has_cover = !cover.isEmpty() && keep_line_cover(line_key(line), cover);
    }
    return line;
}

std::vector<IsbnLine> read_lines(const QString& path)
{
    std::vector<IsbnLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    lines.reserve(size_t(array.size()));
    for (const QJsonValue& value : array)
        lines.push_back(line_of(value.toObject()));
    return lines;
}

// The one writer of the list's file: the newest bytes win.
struct ListWriter {
    // Guards all the fields below. running goes true before the worker starts, and false only once
    // nothing is pending.
    QMutex mutex;
    QWaitCondition idle;
    QString path;
    QByteArray pending;
    bool has_pending = false;
    bool running = false;
    QDateTime written_at;
};
ListWriter& list_writer()
{
    static ListWriter writer;
    return writer;
}

void write_pending()
{
    ListWriter& w = list_writer();
    QMutexLocker lock(&w.mutex);
    // The lock is released during the write, so new bytes can arrive meanwhile and the loop looks
    // again once it is retaken. running is cleared without letting go of the lock after that last
    // look, so a caller's bytes are either taken up by this worker or start a new one.
    while (w.has_pending) {
        const QString path = w.path;
        const QByteArray bytes = std::exchange(w.pending, {});
        w.has_pending = false;
        lock.unlock();
        const bool written = QDir().mkpath(QFileInfo(path).absolutePath()) && save_whole_file(path, bytes).isEmpty();
        if (!written)
            qWarning("La liste des ISBN n'a pas pu être enregistrée dans %s", qPrintable(path));
        const QDateTime modified = QFileInfo(path).lastModified();
        lock.relock();
        w.written_at = modified;
    }
    w.running = false;
    w.idle.wakeAll();
}

} // namespace

// The identity of a line, used to find duplicates and to name its cover file. A line without ISBN
// that was refused or has no title gets an empty key, and append_to_isbn_list skips it.
QString line_key(const IsbnLine& line)
{
    if (!line.isbn13.isEmpty())
        return line.isbn13;
    if (line.state == IsbnLine::refused || line.book.title.isEmpty())
        return {};
    // The separator keeps the fields apart: title "ab" with subtitle "c" must not hash like "a"
    // with "bc". A change to any field joined here gives the line a new key, under which a cover
    // kept earlier is not found.
    const QString record = QStringList{line.book.sources.join(u','), line.book.title, line.book.subtitle, line.book.author.nom,
                                       line.book.publisher, line.book.year, line.book.pages, line.book.format}
                               .join(u'\x1f');
    return QStringLiteral("notice-") + QString::fromLatin1(QCryptographicHash::hash(record.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

IsbnLine candidate_line(const BookRecord& candidate, IsbnLine::Origin origin)
{
    IsbnLine line;
    line.book = candidate;
    line.isbn13 = isbn13_form(candidate.isbn);
    line.typed = line.isbn13.isEmpty() ? QStringLiteral("sans ISBN") : line.isbn13;
    line.state = IsbnLine::found;
    line.origin = origin;
    return line;
}

QString line_state_text(const IsbnLine& line)
{
    switch (line.state) {
    case IsbnLine::searching: return QStringLiteral("Recherche…");
    case IsbnLine::found: return QStringLiteral("Trouvé (%1)").arg(line.book.sources.join(QStringLiteral(", ")));
    case IsbnLine::not_found: return QStringLiteral("Introuvable");
    case IsbnLine::offline: return QStringLiteral("Hors ligne : gardé pour plus tard");
    case IsbnLine::failed: return QStringLiteral("Erreur : ") + line.detail;
    case IsbnLine::refused: return line.detail;
    case IsbnLine::in_base: return QStringLiteral("Déjà dans la base : ") + line.detail;
    case IsbnLine::added: return line.detail.isEmpty() ? QStringLiteral("Ajouté à la base") : QStringLiteral("Ajouté à la base : ") + line.detail;
    }
    return {};
}

QString line_origin_text(IsbnLine::Origin origin)
{
    switch (origin) {
    case IsbnLine::typed_in: return QStringLiteral("saisi");
    case IsbnLine::picture: return QStringLiteral("image");
    case IsbnLine::camera: return QStringLiteral("caméra");
    case IsbnLine::file: return QStringLiteral("fichier");
    case IsbnLine::phone: return QStringLiteral("téléphone");
    }
    return {};
}

QString isbn_list_path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("isbn a ajouter.json"));
}

QByteArray isbn_list_bytes(const std::vector<IsbnLine>& lines)
{
    QJsonArray array;
    for (const IsbnLine& line : lines)
        array.append(object_of(line));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

bool save_isbn_list(const QString& path, const std::vector<IsbnLine>& lines)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return save_whole_file(path, isbn_list_bytes(lines)).isEmpty();
}

// Takes finished bytes, so the worker never touches the caller's lines. Of three quick saves to
// one path, the second may be replaced by the third before it is written; the newest bytes are
// still the last to go out.
void save_isbn_list_soon(const QString& path, QByteArray bytes)
{
    ListWriter& w = list_writer();
    QMutexLocker lock(&w.mutex);
    while (w.running && w.path != path) // another file's bytes are written first
        w.idle.wait(&w.mutex);
    w.path = path;
    w.pending = std::move(bytes);
    w.has_pending = true;
    if (!w.running) {
        // Set before the worker starts, so that a second call does not start another. The mutex is
        // still held here, so run_in_worker must not run the job on this thread before returning:
        // it would block on that mutex.
        w.running = true;
        run_in_worker([](const WorkProgress&) { write_pending(); });
    }
}

// Must not be called from the writing job itself, which would then wait for its own end.
void wait_for_isbn_list_writes()
{
    ListWriter& w = list_writer();
    QMutexLocker lock(&w.mutex);
    while (w.running)
        w.idle.wait(&w.mutex);
}

QDateTime isbn_list_written_at()
{
    ListWriter& w = list_writer();
    QMutexLocker lock(&w.mutex);
    return w.written_at;
}

std::vector<IsbnLine> isbn_list_lines(const QString& path)
{
    wait_for_isbn_list_writes();
    return read_lines(path);
}

std::vector<IsbnLine> load_isbn_list(const QString& path)
{
    std::vector<IsbnLine> lines = read_lines(path);
    std::erase_if(lines, [](const IsbnLine& line) {
        if (line.state != IsbnLine::added)
            return false;
        // The cover goes with its line, whose key is lost once it is erased. The list's file is
        // not rewritten here, so the added lines stay in it until the next save.
        remove_line_cover(line_key(line));
        return true;
    });
    return lines;
}

// Covers sit in the cache folder, which the system or the user may empty: has_cover can be true
// while line_cover returns nothing.
QString line_cover_path(const QString& key)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("couvertures de la liste/%1").arg(key));
}

QByteArray line_cover(const QString& key)
{
    QFile file(line_cover_path(key));
    return !key.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool keep_line_cover(const QString& key, const QByteArray& bytes)
{
    const QString path = line_cover_path(key);
    // An empty key would name the covers' folder itself, hence the test.
    return !key.isEmpty() && QDir().mkpath(QFileInfo(path).absolutePath()) && save_whole_file(path, bytes).isEmpty();
}

void remove_line_cover(const QString& key)
{
    if (!key.isEmpty())
        QFile::remove(line_cover_path(key));
}

// Returns how many lines were new, 0 leaving the file untouched, or -1 if the save failed.
int append_to_isbn_list(const QString& path, const std::vector<IsbnLine>& added)
{
    wait_for_isbn_list_writes();
    std::vector<IsbnLine> lines = read_lines(path);
    QSet<QString> listed;
    for (const IsbnLine& line : lines)
        listed.insert(line_key(line));
    int appended = 0;
    for (const IsbnLine& line : added)
        if (const QString key = line_key(line); !key.isEmpty() && !listed.contains(key)) {
            // Noting the key at once also catches duplicates within added: with A listed and A, B,
            // B given, one line is appended.
            listed.insert(key);
            lines.push_back(line);
            ++appended;
        }
    if (appended > 0 && !save_isbn_list(path, lines))
        return -1;
    return appended;
}

// When no listed line has this key, the list is saved as it was read, and the result still tells
// only whether the save succeeded.
bool replace_in_isbn_list(const QString& path, const IsbnLine& line)
{
    wait_for_isbn_list_writes();
    std::vector<IsbnLine> lines = read_lines(path);
    const QString key = line_key(line);
    for (IsbnLine& listed : lines)
        if (line_key(listed) == key)
            listed = line;
    return save_isbn_list(path, lines);
}
