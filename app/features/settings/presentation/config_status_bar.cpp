/*
 * Builds a settings status row and fills its badge from an asynchronous connection check. The
 * constructor lays out the icon, the texts, the optional action and a busy box, then queues
 * runCheck on the event loop. runCheck awaits the result, picks one of three badges through
 * showBadge and then emits checked(). The badge layout is shared: the constructor puts the busy
 * box in it, and showBadge replaces that content.
 */
#include "features/settings/presentation/config_status_bar.h"

#include "foundation/log/log_service.h"
#include "kit/layout/kit_layout.h"
#include "kit/overlay/loading_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace zarv {

ConfigStatusBar::ConfigStatusBar(const QString& title, const QString& subtitle, SettingsGlyph icon,
                                 ConnectionCheck connectionCheck, QWidget* action, QWidget* parent)
    : QWidget(parent), m_action(action)
{
    setObjectName(QStringLiteral("configStatusBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 20, 0, 20);
    row->setSpacing(12);

    auto* left = new QWidget(this);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(12);
    leftRow->addWidget(settingsIconLabel(icon, 0xFF424242, 28, left), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, left);
    m_title->setObjectName(QStringLiteral("configStatusTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    m_title->setFont(bold);
    m_subtitle = new QLabel(subtitle, left);
    m_subtitle->setObjectName(QStringLiteral("configStatusSubtitle"));
    QFont small = m_subtitle->font();
    small.setPixelSize(12);
    m_subtitle->setFont(small);
    m_subtitle->setStyleSheet(QStringLiteral("color: #616161;"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    leftRow->addLayout(texts, 1);
    row->addWidget(left, 3);

    // Reparenting ties the action's lifetime to the row. Its stretch of 0 leaves it at its own
    // width, and the texts and the badge share the rest 3 to 1.
    if (m_action) {
        m_action->setParent(this);
        row->addWidget(m_action, 0, Qt::AlignVCenter);
    }

    m_badgeBox = new QWidget(this);
    m_badgeBox->setObjectName(QStringLiteral("configStatusBadgeBox"));
    m_badgeRow = new QHBoxLayout(m_badgeBox);
    m_badgeRow->setContentsMargins(0, 0, 0, 0);
    m_badgeRow->addStretch(1);
    auto* busy = new LoadingOverlay(m_badgeBox);
    busy->setObjectName(QStringLiteral("configStatusBusy"));
    busy->setFixedSize(56, 56);
    m_badgeRow->addWidget(busy);
    row->addWidget(m_badgeBox, 1);

    // Started from the event loop: making the row never runs the check inline.
    QMetaObject::invokeMethod(
        this, [this, connectionCheck = std::move(connectionCheck)] { QCoro::Task<> running = runCheck(connectionCheck); },
        Qt::QueuedConnection);
}

QString ConfigStatusBar::title() const
{
    return m_title->text();
}

QString ConfigStatusBar::subtitle() const
{
    return m_subtitle->text();
}

// The check is taken by value because the coroutine can outlive the queued lambda that calls it; a
// reference would dangle after the first suspension. Dropping the Task handle there does not stop
// a QCoro coroutine.
QCoro::Task<> ConfigStatusBar::runCheck(ConnectionCheck check)
{
    QPointer<ConfigStatusBar> self(this);
    bool failed = false;
    bool connected = false;
    try {
        // An empty check is not an error: `connected` stays false and the row shows the "not
        // connected" badge.
        if (check) {
            auto checking = check();
            connected = co_await checking;
        }
    } catch (const std::exception& error) {
        failed = true;
        logWarning(QStringLiteral("[ConfigStatusBar] the connection check failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        failed = true;
    }
    // The page can be closed while the check is pending, so the guard is tested after the await
    // and before any member is touched.
    if (!self)
        co_return;
    // The flag and the badge are updated before the signal, so a slot that reads isChecking() or
    // badgeText() sees the final state.
    m_checking = false;
    if (failed)
        showBadge(QStringLiteral("Error"), 0xFFF44336, 0);
    else if (connected)
        showBadge(connectedText(), 0xFF2E7D32, 0xFFE8F5E9);
    else
        showBadge(notConnectedText(), 0xFFC62828, 0xFFFFEBEE);
    Q_EMIT checked();
}

// A `background` of 0 means no pill: the text is then plain and not bold, as for "Error".
// QColor::name() drops the alpha, so 0xFFE8F5E9 becomes "#e8f5e9".
void ConfigStatusBar::showBadge(const QString& text, QRgb textColour, QRgb background)
{
    clearLayout(m_badgeRow);
    m_badgeText = text;
    auto* badge = new QLabel(text, m_badgeBox);
    badge->setObjectName(QStringLiteral("configStatusBadge"));
    badge->setAlignment(Qt::AlignCenter);
    QFont font = badge->font();
    font.setPixelSize(12);
    font.setBold(background != 0);
    badge->setFont(font);
    const QString colour = QColor::fromRgba(textColour).name();
    if (background != 0)
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 12px; padding: 4px 12px; }")
                                 .arg(colour, QColor::fromRgba(background).name()));
    else
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colour));
    m_badgeRow->addStretch(1);
    m_badgeRow->addWidget(badge);
}

} // namespace zarv
