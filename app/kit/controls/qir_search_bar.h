#pragma once

#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

namespace zarv {

class TextController;

/// What the parent gives the search box at every rebuild.
struct QirSearchBarSettings {
    /// The parent's text; none: the box's own.
    TextController* controller = nullptr;
    QString hintText{};
    /// After every edit by the user (never for the clear button or the program).
    std::function<void(const QString&)> onChanged{};
    /// After the clear button emptied the text.
    std::function<void()> onClear{};
    double borderRadius = 10;
    QRgb fillColor = 0xFFFFFFFF;
    /// Grey shade 500 when none.
    std::optional<QRgb> hintColor{};
};

/// The one-line search box of list screens: a search icon, the hint, and a clear button
/// shown only while the text, trimmed, is not empty. Works on the parent's controller or on
/// one of its own, and follows a rebuild that switches between them. Enter ends the edit.
class QirSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit QirSearchBar(QirSearchBarSettings settings = {}, QWidget* parent = nullptr);
    ~QirSearchBar() override;

    /// The parent's rebuild: a different controller is followed from now on.
    void setSettings(QirSearchBarSettings settings);

    /// The controller in use: the parent's, else the box's own.
    TextController& effectiveController() const;
    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* clearButton() const { return m_clear; }
    /// Whether the clear button is shown now.
    bool showsClearButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listenTo(TextController& controller);
    void follow(const QString& text);
    void applyLook();

    QirSearchBarSettings m_settings;
    TextController* m_internalController;
    QPointer<TextController> m_listened;
    QMetaObject::Connection m_listening;
    QLineEdit* m_edit;
    QToolButton* m_clear;
};

} // namespace zarv
