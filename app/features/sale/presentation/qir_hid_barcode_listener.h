#pragma once

#include "utilities/date_time.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
/// (the line edit, a manager authorisation) are left to the dialog and never reach the cart.
///
/// A dialog that refuses scans (the payment dialog, and the keypads over it) is guarded by
/// the same timing rule as a focused text field, with the keys held back instead of let
/// through: a first key waits up to 40 ms for a second; a scan that ends (end key or
/// `timeout`) with at least `minLength` characters is dropped whole, its end key too, and a
/// toast asks to scan once the payment is closed. A key typed by hand reaches the dialog
/// 40 ms late, and a short quick pair as it was typed, in order.
///
/// One scan is one code whatever the timing. The gap between two keys is measured between
/// the window system's time stamps of the presses when both carry one, so a busy event loop
/// that handles a burst late does not tell it apart from typing. A time-out (of the scan, or
/// of a held key) is acted on only after the input already queued behind it was handled, so
/// a key that was pressed in time still belongs to the scan. A scan that ended on its
/// time-out owns the next end key when no other key comes first: the scanner's suffix may
/// come late, and it is swallowed wherever the focus is, so neither the search field's
/// submit nor a dialog's default action takes the finished code again.
///
/// Nothing of what is typed is written to any log: debug builds trace lengths and timings
/// only. Time comes from the process clock.
class QirHidBarcodeListener : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(const QString& code)>;

    /// The logical key ids (LogicalKeys) that end a scan by default: Enter, numeric-pad
    /// Enter, Tab.
    static const QSet<quint64>& defaultEndKeys();
    /// The gap under which two keys into a focused text field count as a scanner.
    static constexpr std::chrono::milliseconds kRapidGap{40};
    /// The toast of a scan dropped while a payment covers the sale screen.
    static const QString& scanRefusedMessage();
    /// The visible share of the view above which the listener is armed.
    static constexpr double kVisibleThreshold = 0.1;

    QirHidBarcodeListener(QWidget* child, Callback onBarcodeScanned,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(150), int minLength = 5,
                          QSet<quint64> endKeys = defaultEndKeys(), QWidget* parent = nullptr);
    ~QirHidBarcodeListener() override;

    QWidget* child() const { return m_child; }
    /// Takes `child` as the view it watches and shows, when it has none yet. A child made
    /// inside the listener stays where it was built (the library builds its column so).
    void setChild(QWidget* child);
    std::chrono::milliseconds timeout() const { return m_timeout; }
    int minLength() const { return m_minLength; }

    /// The view is visible enough and the application in the foreground (the last reports).
    bool isVisibleEnough() const { return m_isVisible; }
    /// Keys are handled now: visible enough and no dialog covers the view.
    bool isArmed() const;
    /// Keys are guarded now: visible enough and a dialog that refuses scans covers the view.
    bool isGuarding() const;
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
    /// What lies over the wrapped view.
    enum class Cover { none, dialog, scanRefusingDialog };
    /// A key held back from a dialog that refuses scans, with where it was going.
    struct HeldKey {
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
    };

    /// True when the event was handled (goes no further).
    bool handleKeyEvent(QObject* receiver, QKeyEvent& event);
    bool isFirstDelivery(const QObject* receiver) const;
    Cover cover() const;
    void hold(QObject* receiver, const QKeyEvent& event);
    /// Sends the held keys on to where they were going, in order, and ends the scan state.
    void releaseHeld();
    /// The end of a scan in a dialog that refuses scans: true when it was dropped as a scan.
    bool finishGuarded();
    bool hasEditableTextFocus() const;
    /// The time since the last key, from the presses' time stamps when both carry one.
    std::chrono::microseconds elapsedSinceLastKey(const QKeyEvent& event, DateTime now) const;
    void noteKeyTime(const QKeyEvent& event, DateTime now);
    void startOrContinueScan(bool promote, QChar ch, const QKeyEvent& event, DateTime now);
    void restartTimer();
    /// The scan's time-out, acted on once the input queued behind it was handled.
    void scanTimedOut();
    /// The held key's 40 ms passed, acted on once the input queued behind it was handled.
    void holdTimedOut();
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
    ClockTimer* m_holdTimer = nullptr;
    std::vector<HeldKey> m_held;
    bool m_guarding = false;
    bool m_replaying = false;
    std::optional<DateTime> m_lastKeyTime;
    quint64 m_lastKeyStamp = 0; // the window system's stamp of that key, 0 when none
    bool m_suffixDue = false;   // a scan ended on its time-out; its end key may follow
    std::optional<DateTime> m_lastRefusal; // when the toast of a refused scan last showed
    bool m_isVisible = false;
    bool m_handlerAttached = false;
    QString m_instanceKey;
};

} // namespace zarv
