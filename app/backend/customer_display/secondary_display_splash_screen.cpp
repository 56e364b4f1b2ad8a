/*
 * Builds a static splash page in the constructor and offers no way to change its texts afterwards.
 * One gradient background fills the widget, and its column holds a white tile with the shop
 * symbol, the title and an optional subtitle. Qt parents own all of these children, so there is no
 * destructor code.
 */
#include "backend/customer_display/secondary_display_splash_screen.h"

#include "backend/customer_display/display_symbols.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

SecondaryDisplaySplashScreen::SecondaryDisplaySplashScreen(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("secondary_display_splash_screen"));
    auto* outer = new QVBoxLayout(this);
    // Zero margins let the gradient reach the widget's edges; the style's default margins would
    // leave a frame around it.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new DisplayGradientBackground(this);
    outer->addWidget(background);
    auto* layout = new QVBoxLayout(background);
    layout->setSpacing(28);
    // This stretch and the equal one at the end share the spare height, which keeps the group
    // centred vertically.
    layout->addStretch(1);
    auto* tile = new QWidget(background);
    tile->setObjectName(QStringLiteral("splash_screen_tile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the white fill and the radius to the tile, so they do not cascade to
    // the symbol view inside it.
    tile->setStyleSheet(QStringLiteral("QWidget#splash_screen_tile { background: white; border-radius: 32px; }"));
    tile->setFixedSize(160, 160);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->addWidget(new DisplaySymbolView(DisplaySymbol::shop, 100, QColor(0xFF764BA2u), tile), 0, Qt::AlignCenter);
    layout->addWidget(tile, 0, Qt::AlignHCenter);
    auto* label = new QLabel(title, background);
    label->setObjectName(QStringLiteral("splash_screen_title"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 48px; font-weight: bold; background: transparent; }"));
    auto* shadow = new QGraphicsDropShadowEffect(label);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 110));
    label->setGraphicsEffect(shadow);
    layout->addWidget(label);
    // Without a subtitle no label is added, so no spacing is spent on an empty row.
    if (!subtitle.isEmpty()) {
        auto* under = new QLabel(subtitle, background);
        under->setObjectName(QStringLiteral("splash_screen_subtitle"));
        under->setAlignment(Qt::AlignCenter);
        under->setWordWrap(true);
        under->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 24px; background: transparent; }"));
        layout->addWidget(under);
    }
    layout->addStretch(1);
}

} // namespace zarv
