#pragma once

#include "kit/basics/kit_enums.h"
#include "kit/basics/kit_icons.h"

#include <QMargins>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

namespace zarv {

class BusySpinner;
class ClockTimer;

/// What the parent gives the standard button at every rebuild.
struct QirDynamicButtonSettings {
    /// Fixed height (50 is the common value; dialog title bars use 67 and 70).
    double height = 50;
    /// Fixed width; ignored with fullWidth; none: as wide as the content.
    std::optional<double> width{};
    std::optional<QString> label{};
    ButtonType buttonType = ButtonType::normal;
    /// Takes all the width offered and stretches the content row.
    bool fullWidth = false;
    /// Caption and icons in white whatever the style.
    bool lightText = false;
    /// The tap action; none disables the button (drawn in the disabled colour).
    std::function<void()> onTap{};
    /// Taps and long presses are ignored while set; the content stays as it is.
    bool busy = false;
    /// Runs on a long press, only in the confirm state.
    std::function<void()> onLongPress{};
    std::optional<KitIcon> leadingIcon{};
    std::optional<KitIcon> trailingIcon{};
    QirButtonStyle buttonStyle = QirButtonStyle::main;
    QirButtonState buttonState = QirButtonState::idle;
    /// Inner padding; 16 left and right, 10 top and bottom when none.
    std::optional<QMargins> padding{};
    /// Corner radius of the background and border; none: square corners.
    std::optional<double> borderRadius{};
    /// Background replacing the style's while the button has a tap action.
    std::optional<QRgb> color{};
};

/// The standard push button of the application: icon and text, text only, or a "select"
/// row; main, second or transparent look; idle, loading (a white spinner, taps ignored) or
/// confirm (a long press runs onLongPress). It holds no logic: it shows its settings and
/// calls the parent's callbacks. Usable by mouse, touch and keyboard (Space, Enter and
/// Return tap; the Menu key is the long press).
///
/// The parent never calls into it but to rebuild it (setSettings); a rebuild with another
/// buttonState moves it into that state. `clicked` is emitted exactly when a tap is taken,
/// so code that wires the signal (the dialog kit) sees the same taps as onTap.
class QirDynamicButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr QRgb kSecondColour = 0xFFEEEEEE;
    static constexpr int kLongPressMs = 500;

    explicit QirDynamicButton(QirDynamicButtonSettings settings, QWidget* parent = nullptr);
    ~QirDynamicButton() override;

    /// The parent's rebuild.
    void setSettings(QirDynamicButtonSettings settings);
    const QirDynamicButtonSettings& settings() const { return m_settings; }

    /// The state the button shows.
    QirButtonState currentState() const { return m_state; }
    /// Loading or busy: no tap, no long press.
    bool isBlocked() const;
    bool acceptsTap() const;
    bool acceptsLongPress() const;

    /// The failure of the last build, when its settings cannot be drawn (a select button
    /// without both icons); the button then draws nothing and takes no input.
    const std::optional<QString>& buildError() const { return m_buildError; }

    /// The background drawn now (transparent for the transparent style).
    QColor backgroundColour() const;
    QColor captionColour() const;
    /// 12 on the mobile screen class, 16 on every other.
    int captionPixelSize() const;
    /// The caption as it is drawn at the button's size: whole, in a smaller size where it
    /// needs one, or elided where even the smallest is too wide.
    QString shownCaption() const;
    /// The spinner of the load state; null in the other states.
    BusySpinner* spinner() const { return m_spinner; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply();
    void placeSpinner();
    void runLongPress();
    QMargins padding() const;
    QFont captionFont() const;
    /// The width the caption is drawn in, beside the button's icons.
    int captionRoom() const;
    QFont fittedCaptionFont() const;
    bool disabledLook() const;

    QirDynamicButtonSettings m_settings;
    QirButtonState m_state;
    std::optional<QString> m_buildError;
    BusySpinner* m_spinner = nullptr;
    ClockTimer* m_longPress = nullptr;
    bool m_longPressFired = false;
    bool m_keyboardFocus = false;
};

} // namespace zarv
