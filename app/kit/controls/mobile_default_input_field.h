#pragma once

#include "kit/controls/qir_input_field.h"

#include <QMargins>
#include <QRgb>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace zarv {

class TextController;

/// The decoration of the mobile sign-in fields: no visible border, a red one on error.
struct InputDecoration {
    ViewFactory prefixIcon{};
    ViewFactory suffixIcon{};
    bool dense = true;
    QMargins contentPadding{0, 0, 0, 0};
    QRgb fillColor = 0x00000000;
    QRgb focusColor = 0xFFFFFFFF;
    double borderRadius = 6;
    /// Enabled, focused and disabled borders: a line in this colour (transparent: none shows).
    QRgb borderColour = 0x00000000;
    QRgb errorBorderColour = 0xFFED1A3D;
    double errorBorderWidth = 1;
    QRgb hintColour = 0xFFE0E0E0;
    double hintSize = 16;
    QRgb errorTextColour = 0xFFED1A3D;
    double errorTextSize = 12;
    QRgb prefixTextColour = 0x80FFFFFF;
    double prefixTextSize = 16;
    QRgb counterTextColour = 0x80FFFFFF;
    double counterTextSize = 12;
};

/// The decoration that MobileDefaultInputField draws.
InputDecoration defaultInputDecoration(ViewFactory prefixIcon, ViewFactory suffixIcon);

/// What the keyboard's action key does in a mobile field.
enum class TextInputAction { next, done };

struct MobileDefaultInputFieldSettings {
    /// The field's text (the caller's; required).
    TextController* controller = nullptr;
    bool obscureText = false;
    ViewFactory prefixIcon{};
    /// The control at the right (the password field's show/hide toggle).
    ViewFactory suffixIcon{};
    TextInputAction textInputAction = TextInputAction::done;
    std::function<void(const QString&)> onFieldSubmitted{};
};

/// The text field of the mobile sign-in form, drawn for a dark background: white text of
/// 14, a white cursor, one line, a numeric keyboard, always enabled. A press outside the
/// field takes the focus away from it. The check refuses a missing, empty or single-blank
/// value with "Энэ талбарыг бөглөнө үү !".
class MobileDefaultInputField : public QWidget {
    Q_OBJECT
public:
    explicit MobileDefaultInputField(MobileDefaultInputFieldSettings settings, QWidget* parent = nullptr);
    ~MobileDefaultInputField() override;

    /// The field's check on `value`: the message, or none when valid.
    static std::optional<QString> check(const std::optional<QString>& value);
    static QString requiredMessage();
    /// Runs the check on the current text and shows its outcome; true when valid.
    bool validate();
    const std::optional<QString>& error() const { return m_error; }

    QLineEdit* lineEdit() const { return m_edit; }
    QLabel* errorLabel() const { return m_errorLabel; }
    const InputDecoration& decoration() const { return m_decoration; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MobileDefaultInputFieldSettings m_settings;
    InputDecoration m_decoration;
    QWidget* m_box;
    QLineEdit* m_edit;
    QLabel* m_errorLabel;
    std::optional<QString> m_error;
};

} // namespace zarv
