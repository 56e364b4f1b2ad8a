#pragma once

#include "kit/basics/kit_enums.h"
#include "kit/basics/kit_icons.h"

#include <QMenu>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace zarv {

class TextController;

/// Builds a view for a slot of a control (an icon beside a field); the control owns it.
using ViewFactory = std::function<QWidget*(QWidget* parent)>;
/// A kit glyph of `size` in `colour` as a view for a slot.
ViewFactory iconView(KitIcon icon, QRgb colour, int size = 24);

/// Rewrites the text of an edit before it is taken: (text before, text after) → text kept.
using InputFormatter = std::function<QString(const QString& before, const QString& after)>;
/// Keeps only the digits 0 to 9 of what was typed or pasted.
InputFormatter digitsOnlyFormatter();

/// The on-screen keyboard a field asks for.
enum class KeyboardType { text, number, phone, email, url };

/// The entries of the create menu of a field with the add-menu flag.
enum class CreateEntry { createItem, addService, addCategory };

/// What the parent gives the standard text field.
struct QirInputFieldSettings {
    /// The edited text; none: the field keeps its own.
    TextController* controller = nullptr;
    /// Shown at the start, in a slot at least 40 × 40.
    ViewFactory prefixIcon{};
    /// 50 when none.
    std::optional<double> height{};
    /// The localised "search" text ("Хайлт") when none.
    std::optional<QString> hint{};
    BorderType borderType = BorderType::none;
    /// Corners of the full outline and of the error outline.
    double radius = 10;
    /// After every edit by the user.
    std::function<void(const QString&)> onChanged{};
    /// Shown at the end unless the add menu is on.
    ViewFactory suffixIcon{};
    std::vector<InputFormatter> inputFormatters{};
    /// Read by the default check: only false lets an empty or blank text pass.
    std::optional<bool> required{};
    bool enabled = true;
    /// Input limit, with a live "count/limit" counter at the end of the field.
    std::optional<int> maxLength{};
    /// Whether a text longer than maxLength is cut to it. Off: it is kept as given (the
    /// counter then reads past the limit) for the field's check to refuse with a reason.
    bool enforceMaxLength = true;
    KeyboardType keyboardType = KeyboardType::text;
    /// Bullets instead of the text.
    bool obscureText = false;
    /// Lines of the field; ignored with expand.
    int maxLines = 1;
    /// The field's check: an error text (possibly empty) or none; the default check when
    /// not given (see `required`).
    std::function<std::optional<QString>(const QString&)> validator{};
    /// Check after every edit instead of only when the enclosing form is validated.
    bool alwaysValidate = false;
    /// When the user presses Enter in a one-line field.
    std::function<void(const QString&)> onSubmitted{};
    /// A "+" button in place of the suffix that opens the create menu.
    bool addMenu = false;
    /// What the create menu's entries do (the sale screen's catalogue forms); the flag tells
    /// whether the screen class is mobile. Entries do nothing without it.
    std::function<void(CreateEntry, bool mobile)> onCreate{};
    /// Fill the height the parent gives and take any number of lines.
    std::optional<bool> expand{};
    /// Background; transparent when none.
    std::optional<QRgb> fillColor{};
    /// Write error messages under the field (red, 12).
    bool showErrorText = false;
    /// With showErrorText: keep the room of one error line so the layout never moves.
    bool reserveErrorLine = false;
    /// While the field holds text, its hint stays in sight as a small caption above the text
    /// (a form's field keeps its name once filled). One-line fields only.
    bool labelWhenFilled = false;
};

/// The shared text field of the kit: a one-line (or multi-line) input in a box of the given
/// height with the border its BorderType names, a hint, optional prefix and suffix views, a
/// live character counter when limited, and a check that outlines the field in red.
/// Focus goes to the editor; Enter in a one-line field submits.
class QirInputField : public QWidget {
    Q_OBJECT
public:
    explicit QirInputField(QirInputFieldSettings settings = {}, QWidget* parent = nullptr);
    ~QirInputField() override;

    const QirInputFieldSettings& settings() const { return m_settings; }
    TextController& controller() const;
    QString text() const;
    /// Sets the text as the program (no onChanged).
    void setText(const QString& text);

    /// Runs the check now (what a form validation does); true when the text passes. The
    /// outcome stays shown until the next check.
    bool validate();
    /// Validates every field inside `form`; true when all pass (all are checked).
    static bool validateForm(QWidget* form);
    /// The last check's error (the text may be empty: red outline without a message).
    const std::optional<QString>& error() const { return m_error; }

    /// The hint shown while empty.
    QString hintText() const;
    /// "3/10", or "" without a limit.
    QString counterText() const;
    /// The editor: a QLineEdit for one line, a QPlainTextEdit otherwise.
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_multi; }
    QWidget* box() const { return m_box; }
    QLabel* errorLabel() const { return m_errorLabel; }
    /// The caption of labelWhenFilled (null without it); shown while the field holds text.
    QLabel* caption() const { return m_caption; }
    /// The "+" button of the add menu, null without it.
    QToolButton* addButton() const { return m_addButton; }
    /// The create menu while it is open (tests).
    QMenu* openMenu() const { return m_menu; }

private:
    void buildEditor();
    void onUserEdit();
    void onControllerChanged(const QString& text);
    void showEditorText(const QString& text);
    QString editorText() const;
    /// The counter's text and the caption's visibility, after every change of the text.
    void refreshCounter();
    void refreshError();
    void openCreateMenu();

    QirInputFieldSettings m_settings;
    TextController* m_ownController = nullptr;
    QWidget* m_box = nullptr;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_caption = nullptr;
    QToolButton* m_addButton = nullptr;
    QPointer<QMenu> m_menu;
    std::optional<QString> m_error;
    bool m_writing = false;
};

} // namespace zarv
