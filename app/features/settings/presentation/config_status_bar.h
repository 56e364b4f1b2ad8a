#pragma once

#include "features/settings/presentation/settings_icons.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace zarv {

/// The status row of the settings pages: at the left, in three quarters of the width the
/// action leaves, the icon and the title (bold) over the subtitle (12); then the optional
/// action; at the right, in the remaining quarter, the badge of the connection check: a busy
/// box while it runs, "Error" in red when it fails, a green "Холбогдсон" pill for true, a red
/// "Холбогдоогүй" pill for false. The check starts when the row is made; a redraw of the
/// page makes a new row and so a new check.
class ConfigStatusBar : public QWidget {
    Q_OBJECT
public:
    using ConnectionCheck = std::function<QCoro::Task<bool>()>;

    static QString connectedText() { return QStringLiteral("Холбогдсон"); }
    static QString notConnectedText() { return QStringLiteral("Холбогдоогүй"); }

    /// `action` (may be null) is owned by the row.
    ConfigStatusBar(const QString& title, const QString& subtitle, SettingsGlyph icon, ConnectionCheck connectionCheck,
                    QWidget* action = nullptr, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    /// "" while the check runs, else "Error", connectedText() or notConnectedText().
    QString badgeText() const { return m_badgeText; }
    bool isChecking() const { return m_checking; }
    QWidget* action() const { return m_action; }

Q_SIGNALS:
    /// The check has ended and the badge shows its result.
    void checked();

private:
    QCoro::Task<> runCheck(ConnectionCheck check);
    void showBadge(const QString& text, QRgb textColour, QRgb background);

    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_action;
    QWidget* m_badgeBox;
    QHBoxLayout* m_badgeRow;
    QString m_badgeText;
    bool m_checking = true;
};

} // namespace zarv
