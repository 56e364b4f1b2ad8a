#pragma once

#include "kit/basics/kit_icons.h"
#include "kit/controls/qir_input_field.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace zarv {

class TextController;

/// What a form gives one input row of the sign-up wizard.
struct SignUpInputFieldSettings {
    /// The edited text; owned by the caller (the sign-up service).
    TextController* controller = nullptr;
    QString label{};
    /// Shows a red "*" after the label.
    bool required = false;
    /// Bullets instead of the text.
    bool obscure = false;
    /// Longer input is refused.
    std::optional<int> maxLength{};
    KeyboardType keyboardType = KeyboardType::text;
    /// Applied in order to every edit: (text before, text after) → text kept.
    std::vector<InputFormatter> inputFormatters{};
    /// True for a valid text. Run on every edit once live validation is on, never before;
    /// an invalid row shows no message (the step's forward button stays off instead).
    std::function<bool(const QString&)> validator{};
    bool liveValidation = false;
    /// After every edit by the user that changed the text.
    std::function<void(const QString&)> onChanged{};
    /// An icon button after the input (the eye of a password row), when given.
    std::optional<KitIcon> trailingIcon{};
    std::function<void()> onTrailingTap{};
};

/// One input row of the sign-up wizard: a white box 60 high with a thin grey border, the
/// label (with "*" when required) on the left, the text right-aligned after it (hint
/// "Оруулах"), and an optional icon button at the end.
class SignUpInputField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    explicit SignUpInputField(SignUpInputFieldSettings settings, QWidget* parent = nullptr);

    const SignUpInputFieldSettings& settings() const { return m_settings; }
    TextController& controller() const { return *m_settings.controller; }
    void setLiveValidation(bool on) { m_settings.liveValidation = on; }
    void setObscure(bool obscure);
    void setTrailingIcon(KitIcon icon);
    /// The outcome of the last live check (true before any).
    bool isValid() const { return m_valid; }

    QLineEdit* lineEdit() const { return m_edit; }
    QLabel* labelWidget() const { return m_label; }
    QLabel* requiredMark() const { return m_mark; }
    QToolButton* trailingButton() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onUserEdit(const QString& edited);
    void onControllerChanged(const QString& text);

    SignUpInputFieldSettings m_settings;
    QLabel* m_label = nullptr;
    QLabel* m_mark = nullptr;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_trailing = nullptr;
    bool m_valid = true;
    bool m_writing = false;
};

/// Only ASCII digits pass.
InputFormatter digitsOnly();
/// The dealer code: letters and digits only; beyond the first two characters (kept as
/// typed) only digits.
InputFormatter dealerCodeFormat();

/// What a form gives one chooser row.
struct SignUpDropdownTileSettings {
    QString label{};
    std::optional<QString> value{};
    bool showRequiredMark = false;
    std::function<void()> onTap{};
    bool enabled = true;
};

/// One chooser row of the sign-up wizard: the same 60-high box (very light grey when
/// disabled), the label, the chosen value right-aligned in blue (or "Сонгох" in grey) and a
/// chevron. A tap runs the callback only while the row is enabled.
class SignUpDropdownTile : public QWidget {
    Q_OBJECT
public:
    explicit SignUpDropdownTile(SignUpDropdownTileSettings settings, QWidget* parent = nullptr);

    const SignUpDropdownTileSettings& settings() const { return m_settings; }
    void setValue(const std::optional<QString>& value);
    void setTileEnabled(bool enabled);
    bool isTileEnabled() const { return m_settings.enabled; }
    /// The text shown in the value place.
    QString shownValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    SignUpDropdownTileSettings m_settings;
    QLabel* m_label;
    QLabel* m_mark;
    QLabel* m_value;
    QLabel* m_chevron;
};

/// The wizard's progress: three numbered circles with their titles, joined by connectors;
/// the steps up to the current one in the theme's primary colour.
class SignUpStepIndicator : public QWidget {
    Q_OBJECT
public:
    explicit SignUpStepIndicator(QStringList titles, QWidget* parent = nullptr);

    void setCurrentStep(int step);
    int currentStep() const { return m_current; }
    const QStringList& titles() const { return m_titles; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_titles;
    int m_current = 0;
};

/// The automation id of a control of the sign-up wizard ("signup" screen word).
QString signUpId(const QString& element, const QString& kind);

} // namespace zarv
