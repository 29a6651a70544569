#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// Texts one after the other in UTF-8, with where each starts: some thirty bytes a title where a
// QString in a list costs over a hundred (100,000 titles: 3 MB, not 12). Copies share it until
// one of them changes.
class TextColumn {
public:
    qsizetype size() const { return starts.isEmpty() ? 0 : starts.size() - 1; }
    bool isEmpty() const { return size() == 0; }
    QByteArrayView utf8_at(qsizetype row) const { return QByteArrayView(bytes).sliced(starts[row], starts[row + 1] - starts[row]); }
    QString at(qsizetype row) const { return QString::fromUtf8(utf8_at(row)); }
    QString operator[](qsizetype row) const { return at(row); }
    QString last() const { return at(size() - 1); }
    void append(const QString& text) { append_utf8(text.toUtf8()); }
    void append_utf8(QByteArrayView text);
    void reserve(qsizetype rows) { starts.reserve(rows + 1); }
    QStringList to_list() const;

private:
    QByteArray bytes;
    QList<int> starts; // and the end of the last; empty when there is no row
};

// The rows of a list of records: ids and texts side by side, so 100,000 rows fill in one pass.
struct IdRows {
    std::vector<qint64> ids;
    TextColumn texts;
};
