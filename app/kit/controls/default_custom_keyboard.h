#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace zarv {

/// The on-screen keypad for a payment amount, shown as the content of a dialog. It starts
/// with the amount due, takes its big keys and the hardware keyboard (digits, numeric pad,
/// "." once, Backspace/Delete, Enter), and on submit hands the number to onSubmit and closes
/// its dialog. The entry starts at the exact amount due (at most two decimals) so that a
/// confirmation without change charges exactly that; it holds at most 12 integer digits
/// and 2 decimals, and a key that would go beyond is ignored.
class DefaultCustomKeyboard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxIntegerDigits = 12;
    static constexpr int kMaxDecimals = 2;

    DefaultCustomKeyboard(double amount, std::function<void(double)> onSubmit, QWidget* parent = nullptr);

    /// The entry as typed.
    const QString& typedText() const { return m_typed; }
    /// The entry read as a number (0 when it does not read as one).
    double enteredAmount() const;
    /// The starting entry for an amount due: the amount with at most two decimals, halves
    /// away from zero, without trailing zeros (15000 → "15000", 1234.56 → "1234.56").
    static QString initialText(double amount);
    /// A text read as the keypad reads it: 0 for a text that is not a number ("." alone).
    static double readAmount(const QString& text);

    /// The keys' actions.
    void onKeyTap(const QString& key);
    void onBackspace();
    void onSubmitTap();

    QLabel* dueLabel() const { return m_due; }
    QLabel* entryLabel() const { return m_entry; }
    /// The key showing `caption` ("0" … "9", "00"; "backspace", "submit"), or null.
    QAbstractButton* key(const QString& caption) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool accepts(const QString& next) const;
    void render();
    void layoutKeys();

    double m_amount;
    std::function<void(double)> m_onSubmit;
    QString m_typed;
    QLabel* m_due;
    QLabel* m_entry;
    QWidget* m_keyBlock;
    QList<QAbstractButton*> m_keys;
    bool m_focusAsked = false;
};

} // namespace zarv
