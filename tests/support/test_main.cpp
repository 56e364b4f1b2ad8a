// The main of every test executable: a QApplication on the offscreen platform, in the
// process environment that the program's entry prepares.
#include "shell/entry/app_entry.h"
#include "utilities/app_version.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does before the toolkit starts.
    zarv::prepareProcessEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvposv2-tests"));
    QApplication::setOrganizationName(QStringLiteral("ZARV"));
    // As the program does at start: the version of this build.
    zarv::installApplicationVersion();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
