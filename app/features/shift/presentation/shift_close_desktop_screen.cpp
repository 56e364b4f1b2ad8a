/*
 * Ends a shift in steps that hang together through the shift notifier. The screen loads the
 * report, lays out a bill in a holder of no height, and the bill's ready callback moves the
 * notifier to the print phase, which brings up the body with the cashier tiles and the close
 * button. The button starts closeShift, which checks for unsent sales, settles the card terminal,
 * closes the shift and then offers the print choice, whose three answers lead to signing out. The
 * coroutines keep a QPointer to the screen and test it after waiting, because the screen can be
 * deleted while they are suspended.
 */
#include "features/shift/presentation/shift_close_desktop_screen.h"

#include "features/authentication/authentication_feature.h"
#include "features/printing/printing_feature.h"
#include "features/shift/domain/shift_close_rules.h"
#include "features/shift/domain/shift_settlement.h"

#include "backend/printing/printer_service_wrapper.h"
#include "backend/state/app_providers.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/default_loading_widget.h"
#include "kit/controls/default_row_text.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/select_option_dialog.h"
#include "kit/l10n/app_localizations.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// Without a registered ToastService the message is dropped silently, so callers must not count on
// the cashier having seen it.
void showError(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

using ShiftCloseRules::storedPosInfo;

// Missing POS information and an unset flag both count as off, and with it off closeShift refuses
// a shift that has no report data.
bool isOdooEnabled()
{
    const std::optional<InfoModel> info = storedPosInfo();
    return info && info->isOdooEnabled.value_or(false);
}

QLabel* title(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextLook(label, 18, FontWeight::w700, 0xFF000000);
    return label;
}

} // namespace

ShiftCloseDesktopScreen::ShiftCloseDesktopScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(scope.read(shiftNotifierProvider))
{
    setObjectName(QStringLiteral("shiftCloseScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    m_loadingBlock = new QWidget(this);
    m_loadingBlock->setObjectName(QStringLiteral("shiftLoading"));
    auto* loadingColumn = new QVBoxLayout(m_loadingBlock);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new DefaultLoadingWidget(40, 40, 3, m_loadingBlock), 0, Qt::AlignHCenter);
    auto* wait = new QLabel(QStringLiteral("Түр хүлээнэ үү ..."), m_loadingBlock);
    wait->setObjectName(QStringLiteral("shiftLoadingText"));
    loadingColumn->addWidget(wait, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    column->addWidget(m_loadingBlock, 1);

    // The layout is laid out and painted so that it can be captured, in no visible room.
    m_holder = new QScrollArea(this);
    m_holder->setObjectName(QStringLiteral("shiftPrintHolder"));
    // The holder takes no room on the page, while widgetResizable stays off so that the bill keeps
    // the size adjustSize gave it instead of being fitted to a view of height 0.
    m_holder->setFixedHeight(0);
    m_holder->setFrameShape(QFrame::NoFrame);
    m_holder->setWidgetResizable(false);
    // A placeholder until the bill exists; the scroll area owns it and deletes it when buildLayout
    // sets another widget.
    m_holderLoading = new DefaultLoadingWidget(20, 20, 3);
    m_holder->setWidget(m_holderLoading);
    column->addWidget(m_holder);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("shiftBody"));
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);

    // Subscribed after the three blocks are created, because showPhase touches each of them. The
    // direct call that follows draws the phase the notifier is in now, without waiting for its
    // next change.
    m_watch = m_notifier.listen([this](const ShiftState& state) { showPhase(state); });
    showPhase(m_notifier.state());

    // The load starts from the event loop, once the constructor has returned. With the screen as
    // context object the timer is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { startDetached(schedulePrintPreparation(), QStringLiteral("[ShiftClose] load")); });
}

ShiftCloseDesktopScreen::~ShiftCloseDesktopScreen() = default;

// Fills the notifier with the shift and builds the bill from its state. A failure is logged and
// leaves m_dataLoaded false, so buildLayout keeps returning early and the body does not come up
// through the bill's callback.
QCoro::Task<> ShiftCloseDesktopScreen::schedulePrintPreparation()
{
    QPointer<ShiftCloseDesktopScreen> guard(this);
    try {
        auto loading = m_notifier.loadShiftData();
        co_await loading;
        if (!guard)
            co_return;
        m_dataLoaded = true;
        buildLayout();
    } catch (const std::exception& e) {
        logError(QStringLiteral("[ShiftClose] loading the shift failed: ") + QString::fromUtf8(e.what()));
        if (guard)
            m_dataLoaded = false;
    }
}

// Runs once after the load and again from handlePrint, when m_detailed holds the cashier's choice.
// Each run makes a new bill from the notifier's current data, and m_layout then points at the
// newest one.
void ShiftCloseDesktopScreen::buildLayout()
{
    if (!m_dataLoaded)
        return;
    QPointer<ShiftCloseDesktopScreen> guard(this);
    auto* layout = new PrintShiftBill(
        m_scope, m_notifier.state().shiftData,
        [guard](QPointer<QWidget>) {
            // The first bill to report itself ready moves the phase to print. The bill built later
            // for printing finds m_layoutReady already set and leaves the phase alone, so the page
            // does not jump back after a close.
            if (!guard || guard->m_layoutReady)
                return;
            guard->m_layoutReady = true;
            guard->m_notifier.changeState(ShiftStatus::print);
        },
        m_detailed);
    layout->setObjectName(QStringLiteral("shiftPrintLayout"));
    layout->adjustSize();
    m_holder->setWidget(layout); // deletes the one it held
    // The spinner was the first widget replaced by the line above, so its pointer would dangle.
    m_holderLoading = nullptr;
    m_layout = layout;
    layout->show();
}

// Turns a phase into the visibility of the three blocks. For example, init before the bill is
// ready shows neither spinner nor body, while init after a close still shows the body because
// m_layoutReady stays true.
void ShiftCloseDesktopScreen::showPhase(const ShiftState& state)
{
    // The body shows once the report is ready to print, and stays when the phase goes back
    // to init after a close (or a refused one): the page behind the print choice and behind
    // an error keeps showing the shift it closed.
    const bool body = state.status == ShiftStatus::print || (state.status == ShiftStatus::init && m_layoutReady);
    m_loadingBlock->setVisible(state.status == ShiftStatus::loading);
    m_holder->setVisible(state.status != ShiftStatus::loading);
    m_body->setVisible(body);
    if (body)
        rebuildBody(state);
}

// Throws away the body's content and makes it again from the given state; it runs on each
// notification that leaves the body visible, so nothing may keep pointers to its tiles or labels.
void ShiftCloseDesktopScreen::rebuildBody(const ShiftState& state)
{
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately;
    // spacings have no widget. deleteLater keeps a tile or button alive until control is back in
    // the event loop, in case its own tap handler led here.
    while (QLayoutItem* item = m_bodyColumn->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old button is now waiting for deletion, and refreshButton must not reach it before the
    // new one is assigned below.
    m_closeButton = nullptr;
    const AppLocalizations texts;
    m_bodyColumn->addWidget(title(texts.shiftInfo(), m_body));
    m_bodyColumn->addSpacing(8);
    m_bodyColumn->addWidget(defaultRowText(texts.shiftCloseDate(), state.shiftDate.value_or(QString()), RowBorder::bottom, m_body));
    m_bodyColumn->addWidget(defaultRowText(QStringLiteral("Ээлж"), ShiftCloseRules::stripLeadingZeros(state.index),
                                           RowBorder::bottom, m_body));
    m_bodyColumn->addWidget(defaultRowText(texts.shiftStart(), state.startShiftDate, RowBorder::none, m_body));
    m_bodyColumn->addSpacing(16);
    m_bodyColumn->addWidget(title(texts.seller(), m_body));
    m_bodyColumn->addSpacing(8);

    auto* tiles = new QWidget(m_body);
    tiles->setObjectName(QStringLiteral("shiftSellerTiles"));
    auto* tileColumn = new QVBoxLayout(tiles);
    tileColumn->setContentsMargins(0, 0, 0, 0);
    // The report is an object with one section per cashier, keyed by the text shown on the tile;
    // data of another shape gives no tiles at all.
    if (state.shiftData.is_object()) {
        for (const auto& entry : state.shiftData.items()) {
            const QString key = QString::fromStdString(entry.key());
            const Json& section = entry.value();
            // A section that is no object, or whose total_paid is missing or not a number, shows 0
            // instead of throwing. For example {"total_paid": 1500} gives 1500 and {"total_paid":
            // "1500"} gives 0.
            const auto paid = section.is_object() ? section.find("total_paid") : section.end();
            const double total = section.is_object() && paid != section.end() && paid->is_number() ? paid->get<double>() : 0.0;
            DefaultSelectOptionTileSettings tile;
            tile.label = key + QStringLiteral(" - ") + Format::formatCurrency(total);
            tile.borderType = SelectionOptionBorderType::underline;
            // Key and section are captured as copies, since the tap comes long after this loop and
            // the state it reads from may have been replaced by then.
            tile.onTap = [this, key, section] {
                m_notifier.setSelectedShiftData(key);
                logInfo(QStringLiteral("selected shift: ") + QString::fromStdString(section.dump()));
            };
            auto* row = new DefaultSelectOptionTile(tile, tiles);
            row->setObjectName(QStringLiteral("shiftSellerTile"));
            tileColumn->addWidget(row);
        }
    }
    m_bodyColumn->addWidget(tiles);
    m_bodyColumn->addStretch(1);

    // Created with blank settings; refreshButton below fills them in, so that label and state are
    // decided in one place for a new and an existing button alike.
    m_closeButton = new QirDynamicButton(QirDynamicButtonSettings{}, m_body);
    m_closeButton->setObjectName(QStringLiteral("shiftCloseButton"));
    m_bodyColumn->addWidget(m_closeButton);
    refreshButton();
}

// Brings the button in line with m_closing. It does nothing while no body has been built, which
// lets closeShift call it without checking.
void ShiftCloseDesktopScreen::refreshButton()
{
    if (!m_closeButton)
        return;
    QirDynamicButtonSettings settings;
    settings.height = 50;
    settings.fullWidth = true;
    settings.label = QStringLiteral("Ээлж хаах");
    settings.buttonStyle = QirButtonStyle::main;
    settings.buttonState = m_closing ? QirButtonState::load : QirButtonState::idle;
    // While a close runs the button gets no action, so a further tap starts nothing; closeShift
    // tests the same flag for callers that do not come through the button.
    if (!m_closing)
        settings.onTap = [this] { startDetached(closeShift(), QStringLiteral("[ShiftClose] close")); };
    m_closeButton->setSettings(settings);
}

// Runs the close from the checks to the print choice, stopping at the first refusal with a
// message. m_closing is set before the first wait, so a second call made meanwhile returns at
// once.
QCoro::Task<> ShiftCloseDesktopScreen::closeShift()
{
    if (m_closing)
        co_return;
    m_closing = true;
    refreshButton();
    QPointer<ShiftCloseDesktopScreen> guard(this);
    try {
        // Sales the back-office has not accepted are never thrown away by a close.
        const auto storage = getIt.find<StorageService>();
        if (storage && storage->hasUnsentSales()) {
            showError(ShiftNotifier::unsentSalesMessage());
        } else {
            // A copy taken before waiting: the settlement and the test for an empty shift then
            // judge the same data, even if the notifier's state changes in between.
            const Json shiftData = m_notifier.state().shiftData;
            auto settling = processSettlementIfNeeded(shiftData);
            const bool settled = co_await settling;
            // No message is needed when the settlement returned false, because
            // processSettlementIfNeeded has reported its reason already.
            if (settled && guard) {
                // A shift without data is refused unless Odoo is enabled: an empty object with
                // Odoo off shows the message, the same object with Odoo on goes on to the close.
                if ((!shiftData.is_object() || shiftData.empty()) && !isOdooEnabled()) {
                    showError(QStringLiteral("Гүйлгээ гараагүй байна."));
                } else {
                    auto closing = m_notifier.closeShift(m_scope);
                    const bool closed = co_await closing;
                    if (!guard)
                        co_return;
                    if (!closed) {
                        // The notifier's own error text comes first; the general sentence stands
                        // in when it is missing or empty.
                        const QString error = m_notifier.error().value_or(QString());
                        showError(error.isEmpty() ? QStringLiteral("Ээлж хаах үйлдэл амжилтгүй боллоо") : error);
                    } else {
                        openPrintChoice();
                    }
                }
            }
        }
    } catch (...) {
        // The failure ends here and does not leave the coroutine, so the lines below still give
        // the button back for another try.
        showError(shownFailure(QStringLiteral("[ShiftClose] closing the shift failed"), failedSentence()));
    }
    // Reached after a refusal, a failure and a success alike, so the button does not stay in its
    // loading look while the screen lives.
    if (guard) {
        m_closing = false;
        refreshButton();
    }
}

// Returns true when the close may go on: the terminal was settled, or there is nothing to settle
// because the bank is not connected or no card amount was taken. The data comes by value, so it
// lives in the coroutine's own frame across the wait.
QCoro::Task<bool> ShiftCloseDesktopScreen::processSettlementIfNeeded(Json shiftData)
{
    if (!ShiftCloseRules::isGoConnectionBankConnected(getIt.find<StorageService>())
        || !ShiftCloseRules::hasCardAmountForSettlement(shiftData))
        co_return true;
    const std::optional<InfoModel> info = storedPosInfo();
    if (!info) {
        logError(QStringLiteral("[ShiftClose] no POS information: the card terminal is not settled"));
        showError(QStringLiteral("Кассын мэдээлэл олдсонгүй тул терминалын өдрийн тооцоо хийх боломжгүй. Дахин нэвтэрч оролдоно уу."));
        co_return false;
    }
    // Stays empty when no settlement is installed. That case is logged and then treated like a
    // failed settlement, so card payments are not passed over and the close is refused.
    std::optional<ShiftSettlementResult> result;
    if (const ShiftSettlement settle = shiftSettlement()) {
        auto settling = settle(QPointer<QWidget>(this), *info);
        result = co_await settling;
    } else {
        logWarning(QStringLiteral("[ShiftClose] no card-terminal settlement is installed"));
    }
    if (result && result->success)
        co_return true;
    const QString status = result ? result->statusMessage.value_or(QString()) : QString();
    showError(shownFailure(QStringLiteral("[ShiftClose] the card terminal was not settled"), status,
                           QStringLiteral("Терминалын өдрийн тооцоо хийгдсэнгүй. Терминалаа шалгаад дахин оролдоно уу.")));
    co_return false;
}

// The shift is closed by now, so without a dialog service the cashier is signed out unprinted
// instead of being left on the page.
void ShiftCloseDesktopScreen::openPrintChoice()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        signOut();
        return;
    }
    QPointer<ShiftCloseDesktopScreen> guard(this);
    SelectOptionDialogConfig config;
    // m_detailed is set before handlePrint starts, because handlePrint builds the bill anew and
    // buildLayout passes the flag to it. The summary entry below does the same with false.
    config.items.append({QStringLiteral("Дэлгэрэнгүй хэвлэх"), QirButtonStyle::main, [guard] {
                             if (!guard)
                                 return;
                             guard->m_detailed = true;
                             startDetached(guard->handlePrint(), QStringLiteral("[ShiftClose] print"));
                         }});
    config.items.append({QStringLiteral("Хураангуй хэвлэх"), QirButtonStyle::second, [guard] {
                             if (!guard)
                                 return;
                             guard->m_detailed = false;
                             startDetached(guard->handlePrint(), QStringLiteral("[ShiftClose] print"));
                         }});
    config.items.append({QStringLiteral("Хэвлэхгүй"), QirButtonStyle::transparent, [guard] {
                             if (guard)
                                 guard->signOut();
                         }});
    dialogs->showSelectOptionDialogBox(std::move(config));
}

// Prints the closed shift's bill and signs out. A missing printer, an unready layout and a failed
// print lead to the sign-out too, since the shift cannot be left half open for the sake of paper.
QCoro::Task<> ShiftCloseDesktopScreen::handlePrint()
{
    QPointer<ShiftCloseDesktopScreen> guard(this);
    try {
        const auto printer = getIt.find<PrinterServiceWrapper>();
        bool connected = false;
        if (printer) {
            auto checking = printer->isPrinterConnected();
            connected = co_await checking;
        }
        if (!guard)
            co_return;
        if (!connected) {
            showError(QStringLiteral("Принтер холбогдоогүй байна"));
            signOut();
            co_return;
        }
        if (!m_layoutReady) {
            signOut();
            co_return;
        }
        // The layout of the closed shift's report, in the chosen form.
        buildLayout();
        // m_layout is read after the rebuild, so it is the bill in the chosen form and not the one
        // made at loading time.
        auto printing = printer->printImage(QPointer<QWidget>(m_layout.data()));
        const bool printed = co_await printing;
        if (!guard)
            co_return;
        if (printed) {
            // The drawer opens without being waited for, so a slow or failing drawer does not hold
            // up the sign-out; the pause of one second puts some time between the two.
            startDetached(printer->openCashbox(), QStringLiteral("[ShiftClose] cash drawer"));
            auto waiting = sleepFor(std::chrono::milliseconds(1000));
            co_await waiting;
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("[ShiftClose] printing the shift report failed: ") + QString::fromUtf8(e.what()));
    }
    if (guard)
        signOut();
}

void ShiftCloseDesktopScreen::signOut()
{
    logout(QPointer<QWidget>(this), m_scope);
}

} // namespace zarv
