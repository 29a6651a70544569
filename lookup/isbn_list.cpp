#include "lookup/isbn_list.h"
#include "platform/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// The record's texts, by the names the file keeps them under.
const std::pair<const char*, QString BookRecord::*> texts[] = {
    {"isbn", &BookRecord::isbn},           {"titre", &BookRecord::title},       {"sous_titre", &BookRecord::subtitle},
    {"editeur", &BookRecord::publisher},   {"annee", &BookRecord::year},        {"pages", &BookRecord::pages},
    {"serie", &BookRecord::series},        {"numero", &BookRecord::series_number},
    {"langue", &BookRecord::language},     {"resume", &BookRecord::summary},    {"vignette", &BookRecord::cover_url},
};
const std::pair<const char*, PersonName BookRecord::*> persons[] = {
    {"auteur", &BookRecord::author}, {"coauteur", &BookRecord::co_author}, {"traduction", &BookRecord::translator}};

QJsonObject object_of(const IsbnLine& line)
{
    QJsonObject book;
    for (const auto& [name, member] : texts)
        book.insert(QString::fromLatin1(name), line.book.*member);
    for (const auto& [name, member] : persons)
        book.insert(QString::fromLatin1(name), QJsonArray{(line.book.*member).nom, (line.book.*member).prenom});
    book.insert(QStringLiteral("sources"), QJsonArray::fromStringList(line.book.sources));
    return {{QStringLiteral("saisi"), line.typed},
            {QStringLiteral("isbn13"), line.isbn13},
            {QStringLiteral("etat"), int(line.state)},
            {QStringLiteral("detail"), line.detail},
            {QStringLiteral("coche"), line.checked},
            {QStringLiteral("livre"), book},
            {QStringLiteral("couverture"), QString::fromLatin1(line.cover.toBase64())}};
}

IsbnLine line_of(const QJsonObject& o)
{
    IsbnLine line;
    line.typed = o.value(QStringLiteral("saisi")).toString();
    line.isbn13 = o.value(QStringLiteral("isbn13")).toString();
    line.state = IsbnLine::State(std::clamp(o.value(QStringLiteral("etat")).toInt(), 0, int(IsbnLine::added)));
    line.detail = o.value(QStringLiteral("detail")).toString();
    line.checked = o.value(QStringLiteral("coche")).toBool(true);
    const QJsonObject book = o.value(QStringLiteral("livre")).toObject();
    for (const auto& [name, member] : texts)
        line.book.*member = book.value(QString::fromLatin1(name)).toString();
    for (const auto& [name, member] : persons) {
        const QJsonArray names = book.value(QString::fromLatin1(name)).toArray();
        line.book.*member = PersonName{names.at(0).toString(), names.at(1).toString()};
    }
    for (const QJsonValue& source : book.value(QStringLiteral("sources")).toArray())
        line.book.sources << source.toString();
    line.cover = QByteArray::fromBase64(o.value(QStringLiteral("couverture")).toString().toLatin1());
    return line;
}

} // namespace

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
    case IsbnLine::added: return QStringLiteral("Ajouté à la base : ") + line.detail;
    }
    return {};
}

QString isbn_list_path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("isbn a ajouter.json"));
}

bool save_isbn_list(const QString& path, const std::vector<IsbnLine>& lines)
{
    QJsonArray array;
    for (const IsbnLine& line : lines)
        array.append(object_of(line));
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return save_whole_file(path, bytes).isEmpty();
}

std::vector<IsbnLine> load_isbn_list(const QString& path)
{
    std::vector<IsbnLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array())
        lines.push_back(line_of(value.toObject()));
    return lines;
}
