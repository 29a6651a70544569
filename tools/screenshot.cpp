// Starts the program on a small sample base and saves a picture of its main window.
// Usage (under a display, e.g. xvfb-run): folian_screenshot output.png
#include "app/main_window.h"
#include "app/startup.h"
#include "platform/screen.h"
#include "storage/catalogue_db.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: folian_screenshot output.png\n");
        return 2;
    }
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    const QString base = work.filePath(QStringLiteral("Ma bibliothèque.mir"));
    create_base_file(base);
    QFile config(QStringLiteral("config.txt"));
    config.open(QIODevice::WriteOnly);
    config.write((base + QLatin1Char('\n') + work.path() + QStringLiteral("/\n")).toUtf8());
    config.close();

    // Keep the base size 810 x 675 whatever the display.
    set_screen_size_for_tests(QSize(1024, 768));
    if (start_application() != StartOutcome::running)
        return 1;
    QWidget* window = main_window().window;
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const bool saved = window->grab().save(output);
    shutdown_application();
    return saved ? 0 : 1;
}
