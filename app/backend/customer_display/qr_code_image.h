#pragma once

#include <QImage>
#include <QString>

namespace zarv {

/// `text` (UTF-8, byte mode, error correction level M) as a QR code: black modules on white
/// with a quiet zone of four modules on every side, one pixel per module. A null image when
/// the text is empty or too long for a QR code.
QImage qrCodeImage(const QString& text);

} // namespace zarv
