#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace zarv {

class QirInputField;

/// The quantity stepper of the line edit dialog: a minus button, a numeric field with the
/// value centred and a plus button in one 60-high row (3 : 20 : 3 of the width). Piece units
/// take whole numbers only; other units two decimals. The control keeps its own value once
/// created and reports every new value to its owner.
class QirQuantitySelection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    QirQuantitySelection(bool allowDecimal, double initialValue, std::function<void(double)> onValueChanged,
                         QWidget* parent = nullptr);

    double value() const { return m_value; }
    bool allowDecimal() const { return m_allowDecimal; }
    QLineEdit* lineEdit() const;
    QToolButton* decrementButton() const { return m_minus; }
    QToolButton* incrementButton() const { return m_plus; }

    /// The value as the field shows it when not being typed in: "3.00" with decimals, "3"
    /// without.
    QString formatQuantity(double value) const;
    /// The value a typed text stands for: foreign characters dropped, only the first point
    /// kept, empty or unreadable text 0, then two decimals or a whole number (halves away
    /// from zero).
    double parseTyped(const QString& text) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// A button: the value as given (rounded to whole without decimals), written back.
    void setFromButton(double value);
    /// Typed or submitted text: the value it stands for; the field keeps the text as typed.
    void setFromText(const QString& text);
    void writeValue();

    bool m_allowDecimal;
    double m_value = 0.0;
    std::function<void(double)> m_onValueChanged;
    QToolButton* m_minus = nullptr;
    QToolButton* m_plus = nullptr;
    QirInputField* m_field = nullptr;
};

} // namespace zarv
