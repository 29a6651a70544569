#include "app/startup.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // The web engine refuses to start as root unless its sandbox is off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    return run();
}
