#pragma once

#include <QWidget>

#include <functional>

class QPushButton;
class QLabel;

namespace zarv {

class MainWindow;

/// The one-button screen shown when start-up fails or times out: on white, centred, a
/// crossed-out wireless sign (48, bright red), the connection message (16, centred) and
/// "Хаах", which ends the process with exit code 1. It uses no theme preset.
class StartupErrorScreen : public QWidget {
    Q_OBJECT
public:
    /// `close` ends the process; by default it quits the application with exit code 1.
    explicit StartupErrorScreen(QWidget* parent = nullptr, std::function<void()> close = {});

    static QString message();
    static QString closeLabel();

    QLabel* messageLabel() const { return m_message; }
    QPushButton* closeButton() const { return m_close; }

private:
    QLabel* m_message;
    QPushButton* m_close;
};

/// Replaces whatever `window` shows with the start-up error screen; closing the window
/// then also ends the process with exit code 1.
void runStartupErrorApp(MainWindow* window);

} // namespace zarv
