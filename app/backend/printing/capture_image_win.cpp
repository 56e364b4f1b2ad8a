#include "backend/printing/capture_image.h"

namespace zarv {

// Large pages need a privilege a till's user does not hold: the ordinary allocation.
QImage newCaptureImage(QSize size)
{
    if (size.isEmpty())
        return QImage();
    return QImage(size, QImage::Format_RGB32);
}

} // namespace zarv
