#include "backend/printing/capture_image.h"

#include <cstdlib>
#include <sys/mman.h>

namespace zarv {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

void releaseCaptureMemory(void* memory)
{
    std::free(memory);
}

} // namespace

QImage newCaptureImage(QSize size)
{
    if (size.isEmpty())
        return QImage();
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(size.height());
    // Below a huge page the ordinary allocation is as good.
    if (bytes < kHugePage)
        return QImage(size, QImage::Format_RGB32);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = nullptr;
    if (posix_memalign(&memory, kHugePage, rounded) != 0)
        return QImage(size, QImage::Format_RGB32);
    madvise(memory, rounded, MADV_HUGEPAGE); // advice only: without it the pages are small
    return QImage(static_cast<uchar*>(memory), size.width(), size.height(), bytesPerLine, QImage::Format_RGB32,
                  releaseCaptureMemory, memory);
}

} // namespace zarv
