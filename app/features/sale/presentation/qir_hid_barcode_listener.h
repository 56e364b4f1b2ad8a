#pragma once

#include "utilities/date_time.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QKeyEvent;

namespace zarv {

class ClockTimer;

/// Turns the bursts of a keyboard-wedge barcode scanner into codes, wherever the keyboard
/// focus is. It wraps a view (the product library) and sees every key press of the
/// application before any control does, as one application-level event filter.
///
/// With no text field focused, every printable key is collected and swallowed; the scan
/// ends at an end key (Enter, numeric-pad Enter, Tab; swallowed too) or when `timeout`
/// passes without another printable key. With a text field focused, keys still reach the
/// field: the first one is only held, and a second one less than 40 ms after it starts the
/// scan with both; only the end key of a scan is swallowed then. Codes shorter than
/// `minLength` after trimming are dropped. Lock keys and auto-repeats are ignored.
///
/// Armed only while the wrapped view is more than 10 % visible, the application is in the
/// foreground and no dialog covers the view: keys typed into a dialog over the sale screen
/// (the payment dialog, the line edit, a manager authorisation) are left to the dialog and
/// never reach the cart. Nothing of what is typed is written to any log: debug builds trace
/// lengths and timings only. Time comes from the process clock.
class QirHidBarcodeListener : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(const QString& code)>;

    /// The logical key ids (LogicalKeys) that end a scan by default: Enter, numeric-pad
    /// Enter, Tab.
    static const QSet<quint64>& defaultEndKeys();
    /// The gap under which two keys into a focused text field count as a scanner.
    static constexpr std::chrono::milliseconds kRapidGap{40};
    /// The visible share of the view above which the listener is armed.
    static constexpr double kVisibleThreshold = 0.1;

    QirHidBarcodeListener(QWidget* child, Callback onBarcodeScanned,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(150), int minLength = 5,
                          QSet<quint64> endKeys = defaultEndKeys(), QWidget* parent = nullptr);
    ~QirHidBarcodeListener() override;

    QWidget* child() const { return m_child; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    int minLength() const { return m_minLength; }

    /// The view is visible enough and the application in the foreground (the last reports).
    bool isVisibleEnough() const { return m_isVisible; }
    /// Keys are handled now: visible enough and no dialog covers the view.
    bool isArmed() const;
    /// A scan is being collected.
    bool isScanning() const { return !m_buffer.isEmpty(); }

    /// The share of the view on screen now, 0 … 1.
    double visibleFraction() const;
    /// Tells the listener the visible share now (what the visibility watcher reports).
    void reportVisibility();
    /// The application's foreground state changed (resumed, inactive, suspended, hidden).
    void applicationStateChanged(Qt::ApplicationState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    /// True when the event was handled (goes no further).
    bool handleKeyEvent(QKeyEvent& event);
    bool isFirstDelivery(const QObject* receiver) const;
    bool isCovered() const;
    bool hasEditableTextFocus() const;
    void startOrContinueScan(bool promote, QChar ch, DateTime now);
    void restartTimer();
    void finish();
    void resetScanState();
    void onVisibilityChanged(double fraction);
    void attachHandler();
    void detachHandler();

    QPointer<QWidget> m_child;
    Callback m_onBarcodeScanned;
    std::chrono::milliseconds m_timeout;
    int m_minLength;
    QSet<quint64> m_endKeys;

    QString m_buffer;
    QString m_pendingBuffer;
    ClockTimer* m_scanTimer = nullptr;
    ClockTimer* m_recheck = nullptr;
    std::optional<DateTime> m_lastKeyTime;
    bool m_isVisible = false;
    bool m_handlerAttached = false;
    QString m_instanceKey;
};

} // namespace zarv
