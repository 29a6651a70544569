// Every test program runs headless with a QApplication, as the real program does.
#include "lookup/isbn_lookup.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No test reaches the Internet: the online sources answer nowhere unless a test serves them.
    for (const QString& source : service_url_variables())
        qputenv(source.toLatin1().constData(), "http://127.0.0.1:9");
    QApplication application(argc, argv);
    // Settings, cache and data of the tests, never the developer's own.
    QStandardPaths::setTestModeEnabled(true);
    // One folder of per-user data and cache for each test program, so programs run side by side
    // never share a file (the program names only itself, "Folian Tome").
    QCoreApplication::setOrganizationName(QCoreApplication::applicationName());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
