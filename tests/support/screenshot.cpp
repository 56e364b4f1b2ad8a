/*
 * Renders a widget to a PNG under the folder in ZARV_TEST_OUTPUT, or under test-output beside the
 * executable; a folder or file that cannot be written gives an empty string, not a test failure.
 */
#include "support/screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace zarv::test {

QString saveScreenshot(QWidget& widget, const QString& name)
{
    QString root = qEnvironmentVariable("ZARV_TEST_OUTPUT");
    if (root.isEmpty())
        root = QCoreApplication::applicationDirPath() + QStringLiteral("/test-output");
    const QString dir = root + QStringLiteral("/screenshots");
    if (!QDir().mkpath(dir))
        return QString();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget.grab().save(path) ? path : QString();
}

} // namespace zarv::test
