#pragma once

#include <QImage>
#include <QSize>

namespace zarv {

/// A new image of `size` device pixels in Format_RGB32, its pixels not yet set, for a
/// capture to paint over. A receipt captured at the printing pixel ratio is tens of
/// megabytes; where the system offers it, its memory comes in huge pages, so that its first
/// touch is a few page faults instead of thousands. Null when the memory is not there.
QImage newCaptureImage(QSize size);

} // namespace zarv
