// Floor of the start-up probe: a bare Qt program that opens the same base, reads its titles in
// order and shows them in one list view, nothing else; linked with Qt Widgets and Qt SQL only.
// Prints "ms peakMB": the time from the application made until the list is shown, the peak memory.
// Usage: startup_floor_probe base.mir
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringListModel>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // From the same point as the program's probe: the application made, the base not yet opened.
    QElapsedTimer clock;
    clock.start();
    QStringList titles;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        if (!db.open())
            return 1;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT titre FROM livres ORDER BY titre"));
        while (query.next())
            titles.append(query.value(0).toString());
    }
    QStringListModel model(titles);
    QListView view;
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %.1f\n", static_cast<long long>(clock.elapsed()), usage.ru_maxrss / 1024.0);
    return 0;
}
