#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;

namespace zarv {

/// Whether a settings page shows the back button of its frame.
enum class BackButton { hidden, shown };

/// The frame of a settings page: a header band (the title centred, bold 21, over a thin grey
/// line; with BackButton::shown a small grey back button at its left edge) above the body,
/// padded by 16 on every side, in a vertical scroll view that takes the remaining height.
/// The back button closes the page of the navigator that holds the frame. The frame owns
/// the body.
class SettingsSubScreenWrapper : public QWidget {
    Q_OBJECT
public:
    SettingsSubScreenWrapper(const QString& title, QWidget* body, BackButton back, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    /// Null without the back button.
    QToolButton* backButton() const { return m_back; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* body() const { return m_body; }

    /// Closes the top page of the navigator that holds `inside` (a nested navigator first,
    /// else the root navigator when that page holds it); false when no navigator does.
    static bool closeEnclosingPage(QWidget* inside);

private:
    QLabel* m_title;
    QToolButton* m_back = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_body;
};

} // namespace zarv
