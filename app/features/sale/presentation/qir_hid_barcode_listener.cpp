#include "features/sale/presentation/qir_hid_barcode_listener.h"

#include "backend/state/logical_keys.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QRegion>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

Q_LOGGING_CATEGORY(scannerTrace, "zarv.scanner", QtDebugMsg)

namespace {

/// Console trace for diagnosis (category "zarv.scanner"), in debug builds only. It never
/// carries a typed character or the collected text: a PIN typed into a dialog over the sale
/// screen passes here too.
template<typename... Parts>
void traceScanner([[maybe_unused]] const Parts&... parts)
{
#ifndef NDEBUG
    if (!scannerTrace().isDebugEnabled())
        return;
    QDebug line = QMessageLogger().debug(scannerTrace()).noquote().nospace();
    ((line << parts), ...);
#endif
}

bool isLockKey(int key)
{
    return key == Qt::Key_NumLock || key == Qt::Key_CapsLock || key == Qt::Key_ScrollLock;
}

bool isPrintableAscii(const QString& text)
{
    return text.size() == 1 && text.at(0).unicode() >= 32 && text.at(0).unicode() <= 126;
}

/// The character the key produces when it is one printable ASCII character, else the
/// label of its logical key when that is one; none otherwise.
std::optional<QChar> printableCharOf(const QKeyEvent& event, std::optional<quint64> logicalKey)
{
    const QString text = event.text();
    if (isPrintableAscii(text))
        return text.at(0);
    if (logicalKey) {
        const QString label = LogicalKeys::ownLabel(*logicalKey);
        if (isPrintableAscii(label))
            return label.at(0);
    }
    return std::nullopt;
}

bool isEditableText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

qint64 wholeMilliseconds(std::chrono::microseconds elapsed)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

} // namespace

const QString& QirHidBarcodeListener::scanRefusedMessage()
{
    static const QString message = QStringLiteral("Төлбөрийн цонхыг хаасны дараа бараагаа уншуулна уу");
    return message;
}

const QSet<quint64>& QirHidBarcodeListener::defaultEndKeys()
{
    static const QSet<quint64> keys{LogicalKeys::enter, LogicalKeys::numpadEnter, LogicalKeys::tab};
    return keys;
}

QirHidBarcodeListener::QirHidBarcodeListener(QWidget* child, Callback onBarcodeScanned,
                                             std::chrono::milliseconds timeout, int minLength, QSet<quint64> endKeys,
                                             QWidget* parent)
    : QWidget(parent),
      m_onBarcodeScanned(std::move(onBarcodeScanned)),
      m_timeout(timeout),
      m_minLength(minLength),
      m_endKeys(std::move(endKeys)),
      m_instanceKey(QString::number(Clock::instance().now().microsecondsSinceEpoch()))
{
    setObjectName(QStringLiteral("qir_barcode_listener_") + m_instanceKey);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setChild(child);

    m_scanTimer = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    // A time-out is acted on from the event queue, behind the keys that a busy loop had not
    // handled yet when it expired.
    connect(m_scanTimer, &ClockTimer::timeout, this, &QirHidBarcodeListener::scanTimedOut, Qt::QueuedConnection);
    m_holdTimer = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    connect(m_holdTimer, &ClockTimer::timeout, this, &QirHidBarcodeListener::holdTimedOut, Qt::QueuedConnection);
    m_recheck = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    connect(m_recheck, &ClockTimer::timeout, this, [this] {
        if (isVisible())
            reportVisibility();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &QirHidBarcodeListener::applicationStateChanged);

    traceScanner("🔧 HID Barcode Listener initialized - Key: ", m_instanceKey);
    attachHandler();
}

void QirHidBarcodeListener::setChild(QWidget* child)
{
    if (!child || m_child)
        return;
    m_child = child;
    layout()->addWidget(child);
}

QirHidBarcodeListener::~QirHidBarcodeListener()
{
    detachHandler();
    resetScanState();
}

bool QirHidBarcodeListener::isArmed() const
{
    return m_isVisible && cover() == Cover::none;
}

bool QirHidBarcodeListener::isGuarding() const
{
    return m_isVisible && cover() == Cover::scanRefusingDialog;
}

// ---- Keys --------------------------------------------------------------------------------

bool QirHidBarcodeListener::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (isFirstDelivery(watched))
            return handleKeyEvent(watched, *static_cast<QKeyEvent*>(event));
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::WindowStateChange:
        // The visibility watcher: the view or one of its parents changed.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isAncestorOf(this))
            reportVisibility();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool QirHidBarcodeListener::isFirstDelivery(const QObject* receiver) const
{
    // Qt offers an unaccepted key event to the parents of its receiver in turn, through
    // the same filter: only its first receiver (the focus widget, or the window when
    // nothing has the focus) counts.
    if (!receiver->isWidgetType())
        return false;
    const QWidget* widget = static_cast<const QWidget*>(receiver);
    if (const QWidget* focus = QApplication::focusWidget())
        return widget == focus;
    return widget->isWindow();
}

bool QirHidBarcodeListener::handleKeyEvent(QObject* receiver, QKeyEvent& event)
{
    if (m_replaying || event.isAutoRepeat() || !m_isVisible)
        return false;
    const std::optional<quint64> logicalKey = LogicalKeys::fromKeyEvent(event);
    const bool endKey = logicalKey && m_endKeys.contains(*logicalKey);
    if (m_suffixDue && !isLockKey(event.key())) {
        m_suffixDue = false;
        if (endKey) {
            // The late end key of the scan that timed out: the code was taken already.
            traceScanner("↩️ End key of a finished scan swallowed");
            return true;
        }
    }
    const Cover over = cover();
    if (over == Cover::dialog) {
        // A dialog over the sale screen gets its keys; a scan begun before it opened is
        // dropped so that nothing reaches the cart behind it.
        if (!m_buffer.isEmpty() || !m_pendingBuffer.isEmpty() || !m_held.empty())
            resetScanState();
        m_guarding = false;
        return false;
    }
    if (const bool guarding = over == Cover::scanRefusingDialog; guarding != m_guarding) {
        // What was collected for the other side is dropped.
        resetScanState();
        m_guarding = guarding;
    }
    if (isLockKey(event.key())) {
        traceScanner("⏭️ Ignoring lock key");
        return false;
    }

    const DateTime now = Clock::instance().now();
    const std::chrono::microseconds elapsed = elapsedSinceLastKey(event, now);
    // A dialog that refuses scans is read as a focused field whose keys are held back.
    const bool editable = m_guarding || hasEditableTextFocus();
    traceScanner("⌨️ HW Key (", wholeMilliseconds(elapsed), "ms since last, editableFocus: ", editable,
                 ", visible: ", m_isVisible, ")");
    const bool rapid = m_lastKeyTime && elapsed < kRapidGap;
    const bool scanning = !m_buffer.isEmpty();

    if (endKey) {
        if (scanning && m_guarding)
            return finishGuarded();
        if (scanning) {
            traceScanner("✅ End key with buffer via HW!");
            finish();
            return true;
        }
        if (m_guarding)
            releaseHeld();
        m_pendingBuffer.clear();
        m_lastKeyTime.reset();
        traceScanner("↪️ End key without buffer - passing through");
        return false;
    }

    const std::optional<QChar> ch = printableCharOf(event, logicalKey);
    if (!ch) {
        // Backspace, arrows and the like come after what was typed before them.
        if (m_guarding && !m_held.empty())
            releaseHeld();
        return false;
    }
    if (scanning) {
        startOrContinueScan(false, *ch, event, now);
        traceScanner("✏️ Scanner mode (HW): ", m_buffer.size(), " chars");
        if (m_guarding)
            hold(receiver, event);
        return !editable || m_guarding;
    }
    if (!editable) {
        startOrContinueScan(false, *ch, event, now);
        traceScanner("📡 Buffering (no editable focus): ", m_buffer.size(), " chars");
        return true;
    }
    if (rapid) {
        startOrContinueScan(true, *ch, event, now);
        traceScanner("🚀 Rapid input while TextField focused - Scanner detected");
        if (m_guarding) {
            m_holdTimer->stop();
            hold(receiver, event);
        }
        return m_guarding;
    }
    if (m_guarding) {
        // The key before, held for its 40 ms, was typed by hand.
        releaseHeld();
        hold(receiver, event);
        m_holdTimer->start(kRapidGap);
    }
    m_pendingBuffer = QString(*ch);
    noteKeyTime(event, now);
    traceScanner("↪️ Editable focused + slow typing - passing through");
    return m_guarding;
}

void QirHidBarcodeListener::hold(QObject* receiver, const QKeyEvent& event)
{
    m_held.push_back(HeldKey{QPointer<QObject>(receiver), std::unique_ptr<QKeyEvent>(event.clone())});
}

void QirHidBarcodeListener::releaseHeld()
{
    std::vector<HeldKey> held = std::move(m_held);
    resetScanState();
    const QScopedValueRollback<bool> replaying(m_replaying, true);
    for (HeldKey& key : held) {
        if (key.receiver)
            QCoreApplication::sendEvent(key.receiver, key.event.get());
    }
}

bool QirHidBarcodeListener::finishGuarded()
{
    const qsizetype length = m_buffer.trimmed().size();
    traceScanner("🏁 Finishing over a payment: ", length, " chars, min: ", m_minLength);
    if (length < m_minLength) {
        // A quick pair typed by hand: it goes on as it was typed.
        releaseHeld();
        return false;
    }
    resetScanState();
    // A burst of scans is told once, while its toast is still on screen.
    const DateTime now = Clock::instance().now();
    if (m_lastRefusal && now - *m_lastRefusal < ToastService::kDefaultDuration)
        return true;
    m_lastRefusal = now;
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showWarningToastMessage(scanRefusedMessage());
    return true;
}

QirHidBarcodeListener::Cover QirHidBarcodeListener::cover() const
{
    const QWidget* own = window();
    // The application's dialogs are routes laid over the main window, children of it.
    bool routeShown = false;
    for (const QObject* child : own->children()) {
        if (const auto* route = qobject_cast<const DialogRoute*>(child); route && route->isVisible()) {
            if (route->refusesScans())
                return Cover::scanRefusingDialog;
            routeShown = true;
        }
    }
    if (routeShown)
        return Cover::dialog;
    if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != window())
        return Cover::dialog;
    if (QApplication::activePopupWidget())
        return Cover::dialog;
    if (const QWidget* focus = QApplication::focusWidget()) {
        if (focus->window() != own || DialogRoute::of(focus))
            return Cover::dialog;
    }
    return Cover::none;
}

bool QirHidBarcodeListener::hasEditableTextFocus() const
{
    for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (isEditableText(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

std::chrono::microseconds QirHidBarcodeListener::elapsedSinceLastKey(const QKeyEvent& event, DateTime now) const
{
    if (!m_lastKeyTime)
        return std::chrono::microseconds(0);
    const quint64 stamp = event.timestamp();
    if (stamp != 0 && m_lastKeyStamp != 0 && stamp >= m_lastKeyStamp)
        return std::chrono::milliseconds(stamp - m_lastKeyStamp);
    return now - *m_lastKeyTime;
}

void QirHidBarcodeListener::noteKeyTime(const QKeyEvent& event, DateTime now)
{
    m_lastKeyTime = now;
    m_lastKeyStamp = event.timestamp();
}

void QirHidBarcodeListener::startOrContinueScan(bool promote, QChar ch, const QKeyEvent& event, DateTime now)
{
    if (promote && !m_pendingBuffer.isEmpty()) {
        m_buffer.append(m_pendingBuffer);
        m_pendingBuffer.clear();
    }
    m_buffer.append(ch);
    restartTimer();
    noteKeyTime(event, now);
}

void QirHidBarcodeListener::restartTimer()
{
    m_scanTimer->start(m_timeout);
}

void QirHidBarcodeListener::scanTimedOut()
{
    // A key handled since the timer expired continued or ended the scan.
    if (m_scanTimer->isActive() || m_buffer.isEmpty())
        return;
    bool taken = false;
    if (m_guarding) {
        taken = finishGuarded();
    } else {
        taken = m_buffer.trimmed().size() >= m_minLength && isArmed();
        finish();
    }
    // The scanner's end key may still come; it belongs to this scan.
    if (taken && m_isVisible)
        m_suffixDue = true;
}

void QirHidBarcodeListener::holdTimedOut()
{
    // No second key came quickly (a key handled since took over): the held one was typed
    // by hand.
    if (m_holdTimer->isActive() || !m_buffer.isEmpty() || m_held.empty())
        return;
    releaseHeld();
}

void QirHidBarcodeListener::finish()
{
    if (m_guarding) {
        finishGuarded();
        return;
    }
    m_scanTimer->stop();
    const QString code = m_buffer.trimmed();
    traceScanner("🏁 Finishing: ", code.size(), " chars, min: ", m_minLength);
    if (code.size() < m_minLength || !isArmed()) {
        traceScanner("❌ Barcode too short, ignored");
        resetScanState();
        return;
    }
    traceScanner("✅ Barcode valid, calling callback");
    resetScanState();
    if (m_onBarcodeScanned)
        m_onBarcodeScanned(code);
}

void QirHidBarcodeListener::resetScanState()
{
    if (m_scanTimer)
        m_scanTimer->stop();
    if (m_holdTimer)
        m_holdTimer->stop();
    m_buffer.clear();
    m_pendingBuffer.clear();
    m_held.clear();
    m_lastKeyTime.reset();
    m_lastKeyStamp = 0;
    m_suffixDue = false;
}

// ---- Visibility and the foreground -------------------------------------------------------

bool QirHidBarcodeListener::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::Move:
        reportVisibility();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

double QirHidBarcodeListener::visibleFraction() const
{
    if (!isVisible() || window()->isMinimized() || width() <= 0 || height() <= 0)
        return 0;
    qint64 shown = 0;
    for (const QRect& rect : visibleRegion())
        shown += qint64(rect.width()) * rect.height();
    return double(shown) / (double(width()) * height());
}

void QirHidBarcodeListener::reportVisibility()
{
    onVisibilityChanged(visibleFraction());
}

void QirHidBarcodeListener::onVisibilityChanged(double fraction)
{
    const bool visible = fraction > kVisibleThreshold;
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    traceScanner("👁️ Barcode listener visibility changed: ", visible, " (", QString::number(fraction * 100, 'f', 1),
                 "%)");
    if (!visible) {
        resetScanState();
        traceScanner("🧹 Cleared buffer - listener not visible");
    }
}

void QirHidBarcodeListener::applicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: {
        resetScanState();
        detachHandler();
        attachHandler();
        // Armed at once; the reports after the next frame and 200 ms later correct it when
        // the view is not actually on screen.
        m_isVisible = true;
        QTimer::singleShot(0, this, [this] { reportVisibility(); });
        m_recheck->start(std::chrono::milliseconds(200));
        break;
    }
    case Qt::ApplicationInactive:
    case Qt::ApplicationSuspended:
        m_isVisible = false;
        resetScanState();
        detachHandler();
        break;
    case Qt::ApplicationHidden:
        break;
    }
}

void QirHidBarcodeListener::attachHandler()
{
    if (m_handlerAttached)
        return;
    qApp->installEventFilter(this);
    m_handlerAttached = true;
}

void QirHidBarcodeListener::detachHandler()
{
    if (!m_handlerAttached)
        return;
    qApp->removeEventFilter(this);
    m_handlerAttached = false;
}

} // namespace zarv
