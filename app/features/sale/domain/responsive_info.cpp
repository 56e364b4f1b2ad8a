/*
 * Classifies a window and renders the result as a text report. fromWindow() fills the record from
 * a size and a pixel ratio, leaving the screen class to screenStateFor(); toString() reads the
 * finished fields back and prints them one per line. Nothing is cached, so a resized window needs
 * a new fromWindow() call.
 */
#include "features/sale/domain/responsive_info.h"

#include "kit/layout/qir_responsive.h"

#include <QStringList>

#include <limits>

namespace zarv {

namespace {

QString screenStateName(ScreenState state)
{
    switch (state) {
    case ScreenState::mobile: return QStringLiteral("mobile");
    case ScreenState::tablet: return QStringLiteral("tablet");
    case ScreenState::desktop: return QStringLiteral("desktop");
    case ScreenState::watch: return QStringLiteral("watch");
    }
    // Reached only by a value outside the four enumerators; the report then shows an empty state.
    return QString();
}

QString reportLine(const char* label, const QString& value)
{
    // Pads the label to 17 characters so that the colons line up: "Platform" (8) gets 9 spaces. A
    // longer label would not be cut, only pushed out of line.
    return QString::fromLatin1(label).leftJustified(17, QLatin1Char(' ')) + QStringLiteral(": ") + value;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

ResponsiveInfo ResponsiveInfo::fromWindow(const QSizeF& size, double devicePixelRatio)
{
    ResponsiveInfo info;
    const double w = size.width();
    const double h = size.height();
    info.size = size;
    // The comparison is strict, so 800 x 800 counts as portrait.
    info.orientation = w > h ? ScreenOrientation::landscape : ScreenOrientation::portrait;
    info.screenRatio = devicePixelRatio;
    // Guards the division: 1920 x 1080 gives about 1.78, while a height of 0 takes its value from
    // the sign of the width.
    if (h != 0)
        info.aspectRatio = w / h;
    else if (w > 0)
        info.aspectRatio = std::numeric_limits<double>::infinity();
    else if (w < 0)
        info.aspectRatio = -std::numeric_limits<double>::infinity();
    else
        info.aspectRatio = 0;
    info.screenState = screenStateFor(size);
    return info;
}

QString ResponsiveInfo::toString() const
{
    QStringList lines;
    lines << QStringLiteral("==== Responsive Info ====");
    lines << reportLine("Screen State", screenStateName(screenState));
    lines << reportLine("Screen Size", QString::number(size.width()) + QStringLiteral(" x ") + QString::number(size.height()));
    lines << reportLine("Orientation", orientation == ScreenOrientation::landscape ? QStringLiteral("landscape")
                                                                                     : QStringLiteral("portrait"));
    lines << reportLine("Screen Ratio", QString::number(screenRatio));
    lines << reportLine("Aspect Ratio", QString::number(aspectRatio));
    lines << reportLine("Platform", platform);
    // 25 characters, the width of the title line.
    lines << QString(25, QLatin1Char('-'));
    lines << reportLine("isMobile", flag(isMobile()));
    lines << reportLine("isTablet", flag(isTablet()));
    lines << reportLine("isDesktop", flag(isDesktop()));
    lines << reportLine("isWatch", flag(isWatch()));
    // The platform flags are constants that agree with the default `platform`; nothing is detected
    // at run time.
    lines << reportLine("isWeb", flag(false));
    lines << reportLine("isAndroid", flag(false));
    lines << reportLine("isIOS", flag(false));
    lines << reportLine("isMacOS", flag(false));
    lines << reportLine("isWindows", flag(true));
    lines << reportLine("isLinux", flag(false));
    lines << QString(25, QLatin1Char('='));
    return lines.join(QLatin1Char('\n'));
}

} // namespace zarv
