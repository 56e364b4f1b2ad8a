/*
 * Drives a customer display from a settings page and mirrors what it reports. The constructor lays
 * out fixed cards and buttons, then starts initialize(), which stores the outcome, subscribes to
 * the display's changes and asks for the screen list. Results land in plain members first, and
 * rebuild() then redraws the cards from them, so a change to a member shows only after rebuild()
 * runs. The content and window buttons go through run(), which reports by toast. Coroutines may
 * outlive the page, so they check a guard after a suspension before touching members again.
 */
#include "features/settings/presentation/secondary_display_test_screen.h"

#include "backend/customer_display/zarvpos_secondary_display.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/storage/storage_service.h"
#include "features/settings/presentation/settings_sub_screen_wrapper.h"
#include "foundation/log/shown_failure.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "kit/controls/default_check_button.h"
#include "kit/layout/kit_layout.h"
#include "kit/overlay/toast_service.h"
#include "utilities/background_worker.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

enum class DisplayToast { success, error, info };

// Looks the toast service up on each call; when none is registered the message is dropped
// silently. It uses no page state, so it can still be called after the page is gone.
void displayToast(DisplayToast kind, const QString& message)
{
    const auto toasts = getIt.find<ToastService>();
    if (!toasts)
        return;
    switch (kind) {
    case DisplayToast::success: toasts->showSuccessToastMessage(message); break;
    case DisplayToast::error: toasts->showErrorToastMessage(message); break;
    case DisplayToast::info: toasts->showToastMessage(message); break;
    }
}

// Returns the frame and hands its layout back through `column`, so the caller can fill the card
// later. The `#name` selector keeps the border and white background on the card itself instead of
// spreading to the labels inside it.
QFrame* displayCard(QVBoxLayout*& column, QWidget* parent, const QString& name)
{
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    card->setStyleSheet(QStringLiteral("#%1 { border: 1px solid #E0E0E0; border-radius: 12px; background: white; }").arg(name));
    column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    return card;
}

QLabel* displayHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: bold; border: none; background: transparent; }"));
    return label;
}

QLabel* displayLine(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { border: none; background: transparent; }"));
    return label;
}

QString mark(bool flag)
{
    return flag ? QStringLiteral("✅") : QStringLiteral("❌");
}

// The disabled colours matter here: rebuild() disables these buttons while no display is
// available.
QPushButton* colouredButton(const QString& text, const QString& colour, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; font-size: 15px; min-height: 44px; }"
                                         "QPushButton:disabled { background: #E0E0E0; color: #9E9E9E; }")
                              .arg(colour));
    return button;
}

} // namespace

// The display is held by reference, so one passed in must outlive the page. The storage may be
// absent; the code that uses it checks for null first.
SecondaryDisplayTestScreen::SecondaryDisplayTestScreen(ZarvposSecondaryDisplay* display, QWidget* parent)
    : QWidget(parent), m_display(display ? *display : ZarvposSecondaryDisplay::instance()), m_storage(getIt.find<StorageService>())
{
    setObjectName(QStringLiteral("secondaryDisplayTestScreen"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(displayCard(m_settingsColumn, body, QStringLiteral("displaySettingsCard")));
    m_statusCard = displayCard(m_statusColumn, body, QStringLiteral("displayStatusCard"));
    column->addWidget(m_statusCard);
    QVBoxLayout* displaysOuter = nullptr;
    column->addWidget(displayCard(displaysOuter, body, QStringLiteral("displayListCard")));
    auto* displaysHeader = new QHBoxLayout;
    // Starts empty because rebuild() writes the heading together with the number of displays.
    m_displaysTitle = displayHeading(QString(), body);
    displaysHeader->addWidget(m_displaysTitle, 1);
    auto* refresh = new QToolButton(body);
    refresh->setObjectName(QStringLiteral("displayRefresh"));
    refresh->setText(QStringLiteral("🔄"));
    refresh->setCursor(Qt::PointingHandCursor);
    // Handlers and coroutines hold this guarded pointer, which turns null once the page is
    // destroyed.
    QPointer<SecondaryDisplayTestScreen> self(this);
    connect(refresh, &QToolButton::clicked, this, [self] {
        if (self)
            startDetached(self->refreshDisplays(), QStringLiteral("[DisplayTest] refresh"));
    });
    displaysHeader->addWidget(refresh);
    displaysOuter->addLayout(displaysHeader);
    m_displayColumn = new QVBoxLayout;
    displaysOuter->addLayout(m_displayColumn);

    column->addWidget(displayHeading(QStringLiteral("Контент харуулах"), body));
    // Pairs a button's look with the page coroutine it starts, so the content and window buttons
    // share one wiring.
    struct Action {
        QString text;
        QString colour;
        QCoro::Task<> (SecondaryDisplayTestScreen::*run)();
    };
    const QList<Action> content{{QStringLiteral("🎬 Splash Screen"), QStringLiteral("#1E88E5"), &SecondaryDisplayTestScreen::showSplash},
                                {QStringLiteral("📢 Promotional"), QStringLiteral("#8E24AA"), &SecondaryDisplayTestScreen::showPromotional},
                                {QStringLiteral("🛒 Cart / Сагс"), QStringLiteral("#43A047"), &SecondaryDisplayTestScreen::showCart}};
    // The click handler copies only `run` and `self`. `action` is a reference to a constructor
    // local or a temporary, which no longer exists when a click arrives.
    auto addAction = [&](const Action& action, QBoxLayout* into) {
        QPushButton* button = colouredButton(action.text, action.colour, body);
        const auto run = action.run;
        connect(button, &QPushButton::clicked, this, [self, run] {
            if (self)
                startDetached(((*self).*run)(), QStringLiteral("[DisplayTest] action"));
        });
        m_buttons.append(button);
        into->addWidget(button, 1);
    };
    for (const Action& action : content)
        addAction(action, column);
    column->addWidget(displayHeading(QStringLiteral("Удирдлага"), body));
    auto* controls = new QHBoxLayout;
    addAction({QStringLiteral("👁️ Харуулах"), QStringLiteral("#43A047"), &SecondaryDisplayTestScreen::showDisplay}, controls);
    addAction({QStringLiteral("🙈 Нуух"), QStringLiteral("#FB8C00"), &SecondaryDisplayTestScreen::hideDisplay}, controls);
    column->addLayout(controls);
    // Kept in its own member as well as in the button list, so that rebuild() can leave it
    // enabled: with no display available it is the button that tries again.
    m_restart = colouredButton(QStringLiteral("🔄 Дахин эхлүүлэх"), QStringLiteral("#546E7A"), body);
    connect(m_restart, &QPushButton::clicked, this, [self] {
        if (self)
            startDetached(self->initialize(), QStringLiteral("[DisplayTest] restart"));
    });
    m_buttons.append(m_restart);
    column->addWidget(m_restart);
    column->addStretch(1);

    auto* frame = new SettingsSubScreenWrapper(QStringLiteral("Secondary Display Test"), body, BackButton::shown, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    rebuild();
    // Comes last because the coroutine runs at once up to its first suspension, and its first
    // status text already triggers rebuild(), which needs the cards, the title and the buttons in
    // place.
    startDetached(initialize(), QStringLiteral("[DisplayTest] start"));
}

SecondaryDisplayTestScreen::~SecondaryDisplayTestScreen()
{
    // Only the page's own listeners end; the customer display stays as it is.
    QObject::disconnect(m_availabilityListener);
    QObject::disconnect(m_stateListener);
}

// A connection handle tests false when it was never made or has been disconnected, so the result
// is 0 before a successful start and at most 2 after it.
int SecondaryDisplayTestScreen::listenerCount() const
{
    return (m_availabilityListener ? 1 : 0) + (m_stateListener ? 1 : 0);
}

// The line totals add up to the cart total: 2 x 15000 + 1 x 8000 + 3 x 5000 = 30000 + 8000 + 15000
// = 53000. The discount and the tax are carried as separate figures and are not worked into that
// total.
CartData SecondaryDisplayTestScreen::sampleCart()
{
    CartData cart;
    cart.total = 53000;
    cart.currency = QStringLiteral("₮");
    cart.discount = 2000;
    cart.tax = 5300;
    cart.items = {{QStringLiteral("Барааны нэр 1"), 2, 15000, 30000},
                  {QStringLiteral("Барааны нэр 2"), 1, 8000, 8000},
                  {QStringLiteral("Барааны нэр 3"), 3, 5000, 15000}};
    return cart;
}

// Redraws the whole page, so other members that changed should be set before this call, as the
// connection listener does with m_connected.
void SecondaryDisplayTestScreen::setStatus(const QString& status)
{
    m_status = status;
    rebuild();
}

// Missing storage, a failed read and a flag that was never stored all count as off.
bool SecondaryDisplayTestScreen::ebarimtQrOnSecondDisplay() const
{
    if (!m_storage)
        return false;
    const auto read = readStoredFlag(m_storage->configBox(), SettingsKey::ebarimtQrOnSecondDisplay);
    return read && read.value().value_or(false);
}

// Empties and refills the three changing columns from the members. It must run after the
// constructor has created the columns, the status card and the title. Widgets inside those columns
// are replaced on each call, so pointers to them should not be kept across it.
void SecondaryDisplayTestScreen::rebuild()
{
    clearLayout(m_settingsColumn);
    m_settingsColumn->addWidget(displayHeading(QStringLiteral("Тохиргоо"), this));
    QPointer<SecondaryDisplayTestScreen> self(this);
    // A new switch is made each time with the value read from storage, so m_ebarimt always has to
    // be repointed here.
    m_ebarimt = new DefaultCheckButton(QStringLiteral("И-Баримтын QR хоёрдогч дэлгэцэд харуулах"), ebarimtQrOnSecondDisplay(), [self](bool value) {
        if (self)
            startDetached(self->setEbarimtQrOnSecondDisplay(value), QStringLiteral("[DisplayTest] e-receipt QR"));
    });
    m_settingsColumn->addWidget(m_ebarimt);
    auto* note = displayLine(QStringLiteral("Төлбөр болон и-Баримт хоёулаа амжилттай болсны дараа QR хоёрдогч дэлгэцэд харагдана. "
                                            "Үндсэн дэлгэц дээрх \"QR хаах\" товчоор нуана."),
                             this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("QLabel { color: #757575; font-size: 12px; border: none; }"));
    m_settingsColumn->addWidget(note);

    clearLayout(m_statusColumn);
    // Initialization is tested first: red when it has not succeeded, whatever the availability;
    // then green with a display available and orange without one. The border and the "tone"
    // property below follow the same order and must change together with this.
    const QString colour = m_initialized ? (m_available ? QStringLiteral("#E8F5E9") : QStringLiteral("#FFF3E0")) : QStringLiteral("#FFEBEE");
    const QString border = m_initialized ? (m_available ? QStringLiteral("#43A047") : QStringLiteral("#FB8C00")) : QStringLiteral("#E53935");
    m_statusCard->setStyleSheet(QStringLiteral("#displayStatusCard { border: 1px solid %1; border-radius: 12px; background: %2; }").arg(border, colour));
    m_statusCard->setProperty("tone", m_initialized ? (m_available ? QStringLiteral("green") : QStringLiteral("orange")) : QStringLiteral("red"));
    m_statusColumn->addWidget(displayHeading(QStringLiteral("Статус"), this));
    m_statusColumn->addWidget(displayLine(m_status, this));
    m_statusColumn->addWidget(displayLine(QStringLiteral("Initialized: ") + mark(m_initialized), this));
    m_statusColumn->addWidget(displayLine(QStringLiteral("Available: ") + mark(m_available), this));
    m_statusColumn->addWidget(displayLine(QStringLiteral("Connected: ") + mark(m_connected), this));
    // There is no mode to show until the display has reported its first state.
    if (m_state)
        m_statusColumn->addWidget(displayLine(QStringLiteral("Current Mode: ") + displayModeName(m_state->mode), this));

    m_displaysTitle->setText(QStringLiteral("Дэлгэцүүд (%1)").arg(m_displays.size()));
    clearLayout(m_displayColumn);
    if (m_displays.isEmpty())
        m_displayColumn->addWidget(displayLine(QStringLiteral("Дэлгэц олдсонгүй"), this));
    for (const DisplayInfo& info : m_displays) {
        const QString icon = info.isPrimary ? QStringLiteral("🖥️") : QStringLiteral("📺");
        // The icon and name fill the first two places together, then width, height and suffix
        // follow. A primary 1920 by 1080 screen named "A" reads "🖥️ A  1920x1080 (Үндсэн)".
        m_displayColumn->addWidget(displayLine(QStringLiteral("%1 %2  %3x%4%5")
                                                   .arg(icon, info.name)
                                                   .arg(info.width)
                                                   .arg(info.height)
                                                   .arg(info.isPrimary ? QStringLiteral(" (Үндсэн)") : QString()),
                                               this));
    }
    // Content and window buttons need an available display; restart is skipped so that it stays
    // usable.
    for (QPushButton* button : m_buttons)
        if (button != m_restart)
            button->setEnabled(m_available);
}

// Serves both the first start and a restart. Failures end here as a status text and a toast, so
// the caller gets no exception from the display's start.
QCoro::Task<> SecondaryDisplayTestScreen::initialize()
{
    QPointer<SecondaryDisplayTestScreen> self(this);
    setStatus(QStringLiteral("Системийг эхлүүлж байна..."));
    try {
        auto starting = m_display.initialize();
        const bool initialized = co_await starting;
        // The page may have been closed while the display was starting; from here on members are
        // touched only if it still exists.
        if (!self)
            co_return;
        m_initialized = initialized;
        m_available = m_display.isAvailable();
        // Starting and finding a display are separate results. With initialized true and available
        // false the status is the warning text, the card is orange and the buttons are disabled,
        // yet the success toast still appears and the listeners are attached. m_status is set
        // directly so that the page is redrawn once, below.
        if (m_initialized && m_available)
            m_status = QStringLiteral("✅ Бэлэн (Дэлгэц олдсон)");
        else if (m_initialized)
            m_status = QStringLiteral("⚠️ Хоёрдогч дэлгэц олдсонгүй");
        else
            m_status = QStringLiteral("❌ Эхлүүлэх амжилтгүй");
        rebuild();
        if (m_initialized) {
            displayToast(DisplayToast::success, QStringLiteral("Хоёрдогч дэлгэц эхэллээ"));
            // Subscribing before asking for the list means that a display plugged in during the
            // request still triggers its own refresh.
            listenToChanges();
            auto refreshing = refreshDisplays();
            co_await refreshing;
        } else {
            displayToast(DisplayToast::error, QStringLiteral("Хоёрдогч дэлгэц эхлүүлэхэд алдаа гарлаа"));
        }
    } catch (...) {
        const QString error = shownFailure(QStringLiteral("[SecondaryDisplayTest] the display did not start"), failedSentence());
        if (!self)
            co_return;
        setStatus(QStringLiteral("❌ ") + error);
        displayToast(DisplayToast::error, error);
    }
}

void SecondaryDisplayTestScreen::listenToChanges()
{
    // One listener per stream: a restart replaces the page's own.
    QObject::disconnect(m_availabilityListener);
    QObject::disconnect(m_stateListener);
    QPointer<SecondaryDisplayTestScreen> self(this);
    // The status change redraws at once with the old list; the refresh started at the end redraws
    // again when the new list arrives.
    m_availabilityListener = m_display.onDisplayChanged(this, [self](bool connected) {
        if (!self)
            return;
        self->m_connected = connected;
        self->setStatus(connected ? QStringLiteral("🔌 Дэлгэц холбогдлоо") : QStringLiteral("⚠️ Дэлгэц салсан"));
        displayToast(DisplayToast::info, connected ? QStringLiteral("Дэлгэц холбогдлоо") : QStringLiteral("Дэлгэц салсан"));
        startDetached(self->refreshDisplays(), QStringLiteral("[DisplayTest] refresh"));
    });
    // Keeps a copy of the latest state, from which rebuild() takes the mode line.
    m_stateListener = m_display.onStateChanged(this, [self](const DisplayState& state) {
        if (!self)
            return;
        self->m_state = state;
        self->rebuild();
    });
}

// Replaces the list only on success. A failure is logged without a toast, and the previous list
// stays on the page.
QCoro::Task<> SecondaryDisplayTestScreen::refreshDisplays()
{
    QPointer<SecondaryDisplayTestScreen> self(this);
    try {
        auto asking = m_display.getDisplays();
        const QList<DisplayInfo> displays = co_await asking;
        if (!self)
            co_return;
        m_displays = displays;
        rebuild();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Display refresh error: ") + detail::exceptionText(std::current_exception());
    }
}

// Common path of the content and window buttons. `call` starts the display operation, `what`
// appears only in the failure text passed to shownFailure(), and `success` picks the tone of the
// toast, not the outcome. The arguments are taken by value so that they live in the coroutine
// while it is suspended.
QCoro::Task<> SecondaryDisplayTestScreen::run(QString what, std::function<QCoro::Task<>()> call, bool success, QString message)
{
    const Alive alive(this);
    try {
        auto calling = call();
        co_await calling;
        if (!alive)
            co_return;
        displayToast(success ? DisplayToast::success : DisplayToast::info, message);
    } catch (...) {
        // Needs no check that the page is alive, since it reads only the coroutine's own
        // arguments.
        displayToast(DisplayToast::error, shownFailure(QStringLiteral("[SecondaryDisplayTest] ") + what + QStringLiteral(" failed"), failedSentence()));
    }
}

// Not a coroutine itself: it returns the task of run(). The lambda captures the display rather
// than the page, so the call does not depend on the page's lifetime; the other content and window
// methods do the same.
QCoro::Task<> SecondaryDisplayTestScreen::showSplash()
{
    ZarvposSecondaryDisplay* display = &m_display;
    return run(QStringLiteral("splash"), [display] { return display->showSplash(QStringLiteral("Хэрэглэгчийн дэлгэц")); }, true,
               QStringLiteral("Splash дэлгэц харуулж байна"));
}

QCoro::Task<> SecondaryDisplayTestScreen::showPromotional()
{
    ZarvposSecondaryDisplay* display = &m_display;
    return run(QStringLiteral("promotional"),
               [display] {
                   return display->showPromotional({QStringLiteral("assets/images/logo.png"), QStringLiteral("assets/images/rareradu.png")},
                                                   std::chrono::seconds(3));
               },
               true, QStringLiteral("Promotional контент харуулж байна"));
}

QCoro::Task<> SecondaryDisplayTestScreen::showCart()
{
    ZarvposSecondaryDisplay* display = &m_display;
    return run(QStringLiteral("cart"), [display] { return display->updateCart(sampleCart()); }, true, QStringLiteral("Сагс харуулж байна"));
}

// The `false` here and in hideDisplay() asks for the neutral info toast; it does not mark a
// failure.
QCoro::Task<> SecondaryDisplayTestScreen::showDisplay()
{
    ZarvposSecondaryDisplay* display = &m_display;
    return run(QStringLiteral("show"), [display] { return display->show(); }, false, QStringLiteral("Дэлгэц харуулж байна"));
}

QCoro::Task<> SecondaryDisplayTestScreen::hideDisplay()
{
    ZarvposSecondaryDisplay* display = &m_display;
    return run(QStringLiteral("hide"), [display] { return display->hide(); }, false, QStringLiteral("Дэлгэц нуусан"));
}

QCoro::Task<> SecondaryDisplayTestScreen::setEbarimtQrOnSecondDisplay(bool value)
{
    QPointer<SecondaryDisplayTestScreen> self(this);
    if (m_storage) {
        auto writing = HiveManager::setKeyValue(m_storage->configBox(), BoxKey(SettingsKey::ebarimtQrOnSecondDisplay), Value(value));
        co_await writing;
    }
    // Redrawing reads the flag back, so the switch shows what is stored rather than what was
    // clicked. Without storage nothing is written and it returns to off.
    if (self)
        self->rebuild();
}

} // namespace zarv
