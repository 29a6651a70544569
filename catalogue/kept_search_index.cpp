#include "catalogue/kept_search_index.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Raised whenever what goes into a book's text, or the file's layout, changes: an index kept by
// another version of the program is then read again from the base.
constexpr char magic[8] = {'F', 'T', 'S', 'I', 'D', 'X', '0', '5'};
constexpr quint32 byte_order = 0x01020304;
// Kept files of bases not opened for this long are removed when another is kept.
constexpr int days_kept = 90;

// A quick sum of everything written, to find a file damaged or cut short (not a defence against
// anyone: the file is the user's own). Four lanes, so that each word's sum does not wait for the
// one before.
struct Checksum {
    std::array<quint64, 4> lanes{0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL};
    void add(const char* data, qint64 size)
    {
        qint64 at = 0;
        for (; at + 32 <= size; at += 32)
            for (size_t lane = 0; lane < 4; ++lane) {
                quint64 word;
                std::memcpy(&word, data + at + qint64(lane) * 8, 8);
                mix(lanes[lane], word);
            }
        for (; at + 8 <= size; at += 8) {
            quint64 word;
            std::memcpy(&word, data + at, 8);
            mix(lanes[0], word);
        }
        quint64 tail = quint64(size);
        for (; at < size; ++at)
            tail = (tail << 8) | quint8(data[at]);
        mix(lanes[0], tail);
    }
    static void mix(quint64& lane, quint64 word)
    {
        lane = (lane ^ word) * 0x9E3779B97F4A7C15ULL;
        lane ^= lane >> 29;
    }
    quint64 value() const { return lanes[0] ^ (lanes[1] << 1) ^ (lanes[2] << 2) ^ (lanes[3] << 3); }
};

struct Writer {
    QFile& file;
    Checksum sum;
    bool ok = true;
    void bytes(const char* data, qint64 size)
    {
        sum.add(data, size);
        ok = ok && file.write(data, size) == size;
    }
    template <typename T> void value(T v) { bytes(reinterpret_cast<const char*>(&v), sizeof v); }
    template <typename T> void array(const std::vector<T>& items) { bytes(reinterpret_cast<const char*>(items.data()), qint64(items.size() * sizeof(T))); }
    void blob(const QByteArray& data)
    {
        value(quint64(data.size()));
        bytes(data.constData(), data.size());
    }
};

// Every size read is checked against what is left of the file before anything is made that big.
struct Reader {
    QFile& file;
    Checksum sum;
    qint64 left;
    bool ok = true;
    bool bytes(char* data, qint64 size)
    {
        ok = ok && size >= 0 && size <= left && file.read(data, size) == size;
        if (ok) {
            sum.add(data, size);
            left -= size;
        }
        return ok;
    }
    template <typename T> bool value(T& v) { return bytes(reinterpret_cast<char*>(&v), sizeof v); }
    template <typename T> bool array(std::vector<T>& items, quint64 count)
    {
        if (!ok || count > quint64(left) / sizeof(T))
            return ok = false;
        items.resize(size_t(count));
        return bytes(reinterpret_cast<char*>(items.data()), qint64(count * sizeof(T)));
    }
    bool blob(QByteArray& data)
    {
        quint64 size = 0;
        if (!value(size) || size > quint64(left))
            return ok = false;
        data.resize(qsizetype(size));
        return bytes(data.data(), qint64(size));
    }
};

// Offsets that start at 0, never go back and end at the end of their text.
bool sound_starts(const std::vector<int>& starts, qsizetype text_size)
{
    if (starts.empty() || starts.front() != 0 || starts.back() != text_size)
        return false;
    for (size_t i = 1; i < starts.size(); ++i)
        if (starts[i] < starts[i - 1])
            return false;
    return true;
}

// Each row's text appears once.
bool is_permutation(const std::vector<int>& rows)
{
    std::vector<bool> seen(rows.size());
    for (const int row : rows) {
        if (row < 0 || size_t(row) >= rows.size() || seen[size_t(row)])
            return false;
        seen[size_t(row)] = true;
    }
    return true;
}

QString folder_for_tests;

QString cache_folder()
{
    if (!folder_for_tests.isEmpty())
        return folder_for_tests;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/index-recherche");
}

void remove_long_unused(const QString& folder)
{
    const QDateTime limit = QDateTime::currentDateTimeUtc().addDays(-days_kept);
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.idx")}, QDir::Files))
        if (file.lastModified() < limit)
            QFile::remove(file.filePath());
}

} // namespace

void set_kept_search_index_folder_for_tests(const QString& folder) { folder_for_tests = folder; }

QString kept_search_index_path(const QString& path)
{
    const QByteArray name = QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex();
    return cache_folder() + u'/' + QString::fromLatin1(name) + QStringLiteral(".idx");
}

QByteArray base_file_key(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(100);
    // Bytes 18 and 19 are 2 in WAL mode, where the header does not change at each write.
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16)) || header[18] != 1 || header[19] != 1)
        return {};
    // The change counter and page count, the schema cookie, the "valid for" counter and SQLite's
    // version; the size and the time of the last write, which a program that wrote in WAL mode
    // and came back changes even when the counter stayed.
    return QFileInfo(path).absoluteFilePath().toUtf8() + '|' + header.mid(24, 8).toHex() + header.mid(40, 4).toHex()
        + header.mid(92, 8).toHex() + '|' + QByteArray::number(file.size()) + '|'
        + QByteArray::number(file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch());
}

bool keep_search_index(const SearchIndex& index, const QString& path, const QByteArray& key)
{
    const QString folder = cache_folder();
    // The catalogue's texts: for the user's eyes alone.
    if (key.isEmpty() || !QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    remove_long_unused(folder);
    // A cache whose checksum is checked whenever it is read: written without waiting for the disk
    // (a file torn by a crash is read again from the base, never believed), then put in its place
    // in one rename. One left half written is named like the others and goes with the old ones.
    const QString kept = kept_search_index_path(path);
    QTemporaryFile file(kept.chopped(4) + QStringLiteral(".XXXXXX.idx"));
    if (!file.open())
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Writer out{file, {}};
    out.bytes(magic, sizeof magic);
    out.value(byte_order);
    out.blob(key);
    out.value(quint64(index.ids.size()));
    out.value(quint64(index.author_starts.size() - 1));
    out.value(quint64(index.shared_starts.size() - 1));
    out.array(index.ids);
    out.array(index.references);
    out.array(index.row_of_text);
    out.array(index.starts);
    out.array(index.title_starts);
    out.array(index.author_of_row);
    out.array(index.author_starts);
    out.array(index.shared_starts);
    out.array(index.shared_of_text);
    out.blob(index.texts);
    out.blob(index.title_texts);
    out.blob(index.author_texts);
    out.blob(index.shared_texts);
    const quint64 sum = out.sum.value();
    out.value(sum);
    if (!out.ok || !file.flush()
        || std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(kept).constData()) != 0)
        return false; // the temporary file goes with its object
    file.setAutoRemove(false);
    return true;
}

std::optional<SearchIndex> kept_search_index(const QString& path, const QByteArray& key)
{
    QFile file(kept_search_index_path(path));
    if (key.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Reader in{file, {}, file.size()};
    char read_magic[sizeof magic];
    quint32 read_order = 0;
    QByteArray read_key;
    if (!in.bytes(read_magic, sizeof magic) || std::memcmp(read_magic, magic, sizeof magic) != 0 || !in.value(read_order)
        || read_order != byte_order || !in.blob(read_key) || read_key != key)
        return std::nullopt;
    quint64 books = 0, authors = 0, shared = 0;
    SearchIndex index;
    if (!in.value(books) || !in.value(authors) || !in.value(shared) || books >= quint64(std::numeric_limits<int>::max())
        || authors >= quint64(std::numeric_limits<int>::max()) || shared >= quint64(std::numeric_limits<int>::max())
        || !in.array(index.ids, books) || !in.array(index.references, books) || !in.array(index.row_of_text, books)
        || !in.array(index.starts, books + 1) || !in.array(index.title_starts, books + 1) || !in.array(index.author_of_row, books)
        || !in.array(index.author_starts, authors + 1) || !in.array(index.shared_starts, shared + 1)
        || !in.array(index.shared_of_text, books) || !in.blob(index.texts) || !in.blob(index.title_texts)
        || !in.blob(index.author_texts) || !in.blob(index.shared_texts))
        return std::nullopt;
    const quint64 expected = in.sum.value();
    quint64 sum = 0;
    if (!in.value(sum) || sum != expected || in.left != 0)
        return std::nullopt;
    if (!sound_starts(index.starts, index.texts.size()) || !sound_starts(index.title_starts, index.title_texts.size())
        || !sound_starts(index.author_starts, index.author_texts.size()) || !sound_starts(index.shared_starts, index.shared_texts.size())
        || !is_permutation(index.row_of_text))
        return std::nullopt;
    for (const auto& values : index.shared_of_text)
        for (const int value : values)
            if (value < 0 || quint64(value) >= shared)
                return std::nullopt;
    for (const int author : index.author_of_row)
        if (author < 0 || quint64(author) >= authors)
            return std::nullopt;
    return index;
}
