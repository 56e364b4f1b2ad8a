#pragma once

#include <QString>

class QWidget;

namespace zarv::test {

/// Saves a picture of `widget` as <build>/test-output/screenshots/<name>.png for a human
/// look, and returns the file's path ("" when it could not be written).
QString saveScreenshot(QWidget& widget, const QString& name);

} // namespace zarv::test
