#include "app/command_line.h"
#include "app/startup.h"

#include <QCoreApplication>

#include <QApplication>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // Import, export, backup and check run without a display (over ssh, from cron).
    if (wants_command_line(argc, argv)) {
        QCoreApplication application(argc, argv);
        return run_command_line(QCoreApplication::arguments());
    }
    // The web engine refuses to start as root unless its sandbox is off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    return run();
}
