#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace zarv {

class TextController;

/// A Mongolian citizen's register number: two letter boxes, each filled from a pop-up grid
/// of the 35 capital letters, and a digit box of at most eight digits with its "N/8"
/// counter. The whole value lives in the dialog's controller, written after every change of
/// the control and read back whenever someone else writes it (the caret of the digit box is
/// never disturbed by the control's own writes).
class RegisterNoInputField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString&)>;

    /// Where a letter grid opens beside its box.
    struct GridPlacement {
        int left = 0;
        int width = 0;
        /// Above the box (its bottom 6 px over the box) or below it (its top 6 px under).
        bool above = false;
        /// The top edge when below, the bottom edge when above.
        int edge = 0;
        /// The available space minus 8, within 120 … 600.
        int maxHeight = 0;
    };

    RegisterNoInputField(TextController* controller, bool alwaysValidate, bool enabled, Validator validator,
                         QWidget* parent = nullptr);
    ~RegisterNoInputField() override;

    /// Checks the value now; the error line and red borders follow. True when valid.
    bool validate();
    const std::optional<QString>& error() const { return m_error; }

    QToolButton* letterBox(int slot) const { return slot == 1 ? m_first : m_second; }
    QLineEdit* digitBox() const { return m_digits; }
    QLabel* counter() const { return m_counter; }
    QLabel* errorLabel() const { return m_errorLabel; }
    /// The open grid, or null.
    QWidget* openGrid() const { return m_grid; }
    /// Picks `letter` in the open grid (what a tap on its cell does).
    void chooseFromGrid(const QString& letter);
    /// Closes the open grid without a letter (a tap outside it).
    void dismissGrid();
    /// Opens the grid of slot 1 or 2 (what a tap on the box does).
    void openDropdown(int slot);

    /// The grid's place for a box at `box` (window coordinates) in a window of `window`.
    static GridPlacement gridPlacement(const QRect& box, const QSize& window);

private:
    void parseExternalValue(const QString& text);
    void onExternalChange();
    void pushToController(const QString& value);
    QString combined() const;
    void refresh();
    void closeGrid(std::optional<QString> letter);

    TextController* m_controller;
    bool m_alwaysValidate;
    bool m_enabled;
    Validator m_validator;
    QString m_firstLetter;
    QString m_secondLetter;
    int m_openSlot = 0;
    QToolButton* m_first;
    QToolButton* m_second;
    QWidget* m_digitFrame;
    QLineEdit* m_digits;
    QLabel* m_counter;
    QLabel* m_errorLabel;
    QPointer<QWidget> m_grid;
    std::optional<QString> m_error;
    bool m_writing = false;
};

} // namespace zarv
