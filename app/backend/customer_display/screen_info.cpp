/*
 * Lists the attached screens with their physical size and pixel ratio, the primary one first, from
 * what Qt reports.
 */
#include "backend/customer_display/screen_info.h"

#include <QGuiApplication>
#include <QScreen>

#include <stdexcept>

namespace zarv {

QList<ScreenDetails> GuiScreenInfo::screens() const
{
    // Without a QGuiApplication there are no screens to ask for.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("no window system");
    QList<ScreenDetails> details;
    QList<QScreen*> screens = QGuiApplication::screens();
    // The primary screen first, the others in the window system's order.
    if (QScreen* primary = QGuiApplication::primaryScreen(); primary && screens.removeOne(primary))
        screens.prepend(primary);
    for (const QScreen* screen : screens) {
        const double ratio = screen->devicePixelRatio();
        // Qt's geometry is in logical pixels: 1280 × 720 at ratio 1.5 becomes 1920 × 1080.
        details.append({(QSizeF(screen->geometry().size()) * ratio).toSize(), ratio});
    }
    return details;
}

} // namespace zarv
