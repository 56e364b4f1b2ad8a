/*
 * Lays out a settings row as a button whose pictures and label are child widgets, while the button
 * paints only the pressed shade and the bottom line. The constructor adds the pictures that are
 * given, from left to right, then the label, which takes the rest of the width. Children let the
 * mouse through, so a press on them counts as a press on the button. The icon is recoloured once,
 * during construction.
 */
#include "kit/controls/default_settings_button.h"

#include "foundation/runtime/service_locator.h"
#include "kit/controls/one_line_label.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_plugin.h"
#include "utilities/automation_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include "kit/basics/kit_icons.h"

namespace zarv {

namespace {

constexpr int kPictureWidth = 30;

/// The light preset the service locator holds, or the running theme's preset.
ThemeSettings lightPreset()
{
    // The registered presets come first; the running theme's settings serve when none are
    // registered.
    if (auto presets = getIt.find<ThemePresets>())
        return presets->lightTheme;
    return currentTheme().settings;
}

/// A one-colour picture of `icon` in `colour`.
QPixmap tinted(const QIcon& icon, QRgb colour, int size, qreal ratio)
{
    QPixmap pm = icon.pixmap(QSize(size, size), ratio);
    QPainter p(&pm);
    // SourceIn keeps the icon's transparency and replaces its colour, so the shape and its soft
    // edges survive the fill.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The rectangle is in device pixels but the painter works in logical ones, so on a denser
    // screen it is larger than needed and still covers the picture.
    p.fillRect(pm.rect(), QColor::fromRgba(colour));
    return pm;
}

} // namespace

QString DefaultSettingsButton::automationIdFor(const QString& label)
{
    // "Dark Mode" becomes "dark_mode". Only spaces are replaced; other punctuation stays in the
    // id.
    QString name = label.toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return AutomationHelper::generateAutomationId(name, QStringLiteral("button"), QStringLiteral("settings"));
}

DefaultSettingsButton::DefaultSettingsButton(std::function<void()> onTap, const QString& label, SettingsButtonPictures pictures,
                                             QWidget* parent)
    : QAbstractButton(parent)
{
    // paintEvent() does not draw this text; what the user sees is the label child added at the
    // end.
    setText(label);
    AutomationHelper::withAutomationId(this, automationIdFor(label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty function is not connected, because calling it would throw. The button can still be
    // pressed and emits clicked.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });

    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the line that paintEvent() draws there.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);
    // Each call appends to the row, so the order of the blocks below is the order on screen.
    const auto addPicture = [row](QWidget* picture, const char* name) {
        picture->setObjectName(QLatin1String(name));
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setFixedWidth(kPictureWidth);
        row->addWidget(picture, 0, Qt::AlignVCenter);
    };
    if (!pictures.icon.isNull()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(tinted(pictures.icon, lightPreset().headerTextColor, kPictureWidth, devicePixelRatioF()));
        addPicture(icon, "settingsIcon");
    }
    if (!pictures.svgPicture.isEmpty()) {
        auto* svg = new SvgPicture(pictures.svgPicture, this);
        svg->setFixedHeight(pictures.svgPictureSize.isEmpty() ? kPictureWidth : pictures.svgPictureSize.height());
        addPicture(svg, "settingsPicture");
    }
    if (!pictures.image.isNull()) {
        auto* image = new QLabel(this);
        const qreal ratio = devicePixelRatioF();
        // Scaling is done in device pixels: at ratio 2 an image without a size becomes 60 pixels
        // wide. Setting the ratio on the result makes it show 30 wide and sharp; without that it
        // would appear twice as large.
        QPixmap shown = pictures.imageSize.isEmpty()
            ? pictures.image.scaledToWidth(int(kPictureWidth * ratio), Qt::SmoothTransformation)
            : pictures.image.scaled(pictures.imageSize * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        shown.setDevicePixelRatio(ratio);
        image->setPixmap(shown);
        image->setAlignment(Qt::AlignCenter);
        addPicture(image, "settingsImage");
    }
    row->addSpacing(10);
    // A label longer than the row ends in "…".
    auto* text = new OneLineLabel(label, this);
    text->setObjectName(QStringLiteral("settingsLabel"));
    text->setProperty("qirTextRole", QStringLiteral("bodyLarge"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
}

QSize DefaultSettingsButton::sizeHint() const
{
    // The base class takes its width from the row layout; the height repeats the fixed 60 set in
    // the constructor.
    return QSize(QAbstractButton::sizeHint().width(), 60);
}

void DefaultSettingsButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (isDown())
        p.fillRect(rect(), QColor(0, 0, 0, 12));
    // Swaps the alpha byte of the grey for 0x80, 128 of 255, which is about half opaque.
    p.setPen(QColor::fromRgba((MaterialColors::grey & 0x00FFFFFFu) | 0x80000000u));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace zarv
