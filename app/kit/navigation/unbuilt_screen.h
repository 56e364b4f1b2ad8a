#pragma once

#include <QWidget>

class QLabel;

namespace zarv {

/// The stand-in for a screen that a later part of the work delivers: a plain centred text
/// naming the screen and saying it is not part of this build. It offers no actions.
class UnbuiltScreen : public QWidget {
    Q_OBJECT
public:
    explicit UnbuiltScreen(const QString& screenName, QWidget* parent = nullptr);

    /// "<name> is not part of this build."
    static QString textFor(const QString& screenName);
    QString screenName() const { return m_screenName; }
    QLabel* label() const { return m_label; }

private:
    QString m_screenName;
    QLabel* m_label;
};

/// A plain screen that shows `text` centred (the deprecated multi-platform test route).
QWidget* centredTextScreen(const QString& text, QWidget* parent = nullptr);

} // namespace zarv
