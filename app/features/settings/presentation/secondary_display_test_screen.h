#pragma once

#include "backend/customer_display/display_state.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarv {

class DefaultCheckButton;
class StorageService;
class ZarvposSecondaryDisplay;

/// The customer-display test page: starts (or restarts) the customer display, shows its
/// state and the screens it reports, sends test content, shows and hides its window, and
/// holds the switch "EBARIMT_QR_ON_SECOND_DISPLAY" of the config box.
///
/// The page listens to the display's two streams only while it lives, once per stream
/// (a restart replaces its own listeners). Leaving the page leaves the customer display as
/// it is, so the sale screens keep using it.
class SecondaryDisplayTestScreen : public QWidget {
    Q_OBJECT
public:
    /// Over `display` (the process's customer display when not given).
    explicit SecondaryDisplayTestScreen(ZarvposSecondaryDisplay* display = nullptr, QWidget* parent = nullptr);
    ~SecondaryDisplayTestScreen() override;

    /// "🔄 Дахин эхлүүлэх" and the start of the page.
    QCoro::Task<> initialize();
    QCoro::Task<> refreshDisplays();
    QCoro::Task<> showSplash();
    QCoro::Task<> showPromotional();
    QCoro::Task<> showCart();
    QCoro::Task<> showDisplay();
    QCoro::Task<> hideDisplay();
    QCoro::Task<> setEbarimtQrOnSecondDisplay(bool value);
    bool ebarimtQrOnSecondDisplay() const;

    /// The sample cart of "🛒 Cart / Сагс".
    static CartData sampleCart();

    bool isInitialized() const { return m_initialized; }
    bool isAvailable() const { return m_available; }
    bool isConnected() const { return m_connected; }
    const std::optional<DisplayState>& currentState() const { return m_state; }
    const QList<DisplayInfo>& displays() const { return m_displays; }
    QString statusText() const { return m_status; }
    /// The five content and window buttons, then "🔄 Дахин эхлүүлэх".
    QList<QPushButton*> buttons() const { return m_buttons; }
    QPushButton* restartButton() const { return m_restart; }
    DefaultCheckButton* ebarimtSwitch() const { return m_ebarimt; }
    QFrame* statusCard() const { return m_statusCard; }
    /// The listeners the page holds on the display's streams.
    int listenerCount() const;

private:
    QCoro::Task<> run(QString what, std::function<QCoro::Task<>()> call, bool success, QString message);
    void listenToChanges();
    void rebuild();
    void setStatus(const QString& status);

    ZarvposSecondaryDisplay& m_display;
    std::shared_ptr<StorageService> m_storage;
    bool m_initialized = false;
    bool m_available = false;
    bool m_connected = false;
    std::optional<DisplayState> m_state;
    QList<DisplayInfo> m_displays;
    QString m_status = QStringLiteral("Эхлүүлж байна...");
    QMetaObject::Connection m_availabilityListener;
    QMetaObject::Connection m_stateListener;

    QVBoxLayout* m_settingsColumn = nullptr;
    QVBoxLayout* m_statusColumn = nullptr;
    QVBoxLayout* m_displayColumn = nullptr;
    QFrame* m_statusCard = nullptr;
    QLabel* m_displaysTitle = nullptr;
    DefaultCheckButton* m_ebarimt = nullptr;
    QList<QPushButton*> m_buttons;
    QPushButton* m_restart = nullptr;
};

} // namespace zarv
