#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <functional>

namespace zarv {

/// The pictures a settings row shows before its label, each in a slot 30 wide, in this order.
struct SettingsButtonPictures {
    QIcon icon{};         ///< tinted with the light preset's header text colour
    QString svgPicture{}; ///< path of a vector picture
    QPixmap image{};
    /// The vector picture's and the image's own sizes, centred in their slots; an empty
    /// size fills the slot's width.
    QSize svgPictureSize{};
    QSize imageSize{};
};

/// The row of a settings menu: 60 high with a thin grey line along its bottom; the icon
/// (30 wide, in the light preset's header text colour), the vector picture and the image
/// when given, in that order, a small gap and the label, which ends in "…" on a row too
/// narrow for it. A tap or Space anywhere on the row runs the tap action. Its automation id
/// is "settings_button_" and the label lower-cased with spaces as "_".
class DefaultSettingsButton : public QAbstractButton {
    Q_OBJECT
public:
    DefaultSettingsButton(std::function<void()> onTap, const QString& label, SettingsButtonPictures pictures = {},
                          QWidget* parent = nullptr);

    static QString automationIdFor(const QString& label);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zarv
