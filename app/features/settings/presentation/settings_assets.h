#pragma once

#include <QPixmap>
#include <QString>

namespace zarv {

/// A packaged picture named as the application names its assets ("assets/images/…"), read
/// from the installed asset folder; null when it is missing.
QPixmap packagedPicture(const QString& assetName);

} // namespace zarv
