// Catalogue tests need no display: a QCoreApplication is all they start.
#include <QCoreApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // Settings, cache and data of the tests, never the developer's own.
    QStandardPaths::setTestModeEnabled(true);
    // One folder of per-user data and cache for each test program, so programs run side by side
    // never share a file (the program names only itself, "Folian Tome").
    QCoreApplication::setOrganizationName(QCoreApplication::applicationName());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
