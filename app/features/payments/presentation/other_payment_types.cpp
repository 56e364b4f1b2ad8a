/*
 * Shows a grid of payment tiles for banks, QPay and the Pass services, and starts the payment
 * behind the tile that is tapped. currentInput() gathers the settings, buildEntries() turns them
 * into an ordered list, and rebuild() makes one tile for each entry, again whenever the bank list
 * or a Pass setting changes. A tap goes through tap(), which admits one at a time, to sale(),
 * which books the amount on the cart and picks the flow by the entry's bank number. In invoice
 * mode the cart is left untouched and the amount comes from the invoice. The flows are handed in
 * by the creator, and one that is null makes its tile do nothing.
 */
#include "features/payments/presentation/other_payment_types.h"

#include "backend/domain/pos_service.h"
#include "backend/state/settings_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/payments/domain/bank_transfer_payment.h"
#include "features/payments/domain/mpm_payment.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/kept_qr_orders.h"
#include "features/payments/domain/qpay_payment.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "features/payments/presentation/payment_type_selection.h"
#include "features/payments/presentation/qr_payment_view.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/dialogs/dialog_service.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

namespace {

// These numbers are compared as text with mbBankNo, so "05" has to keep its leading zero. The last
// one is only looked for among the banks; the others are also given to entries added here.
const QString kQpayNo = QStringLiteral("70");
const QString kPassNo = QStringLiteral("90");
const QString kDigiPayNo = QStringLiteral("80");
const QString kOtherCardNo = QStringLiteral("OC");
const QString kTerminalBankNo = QStringLiteral("05");

BankListModel addedEntry(const QString& name, const QString& number)
{
    BankListModel entry;
    entry.name = name;
    entry.mbBankNo = number;
    // Marked as selected so that an added entry looks like a bank the user has switched on, for
    // instance when its picture is chosen.
    entry.isSelected = true;
    entry.IsDeviceConnected = false;
    return entry;
}

// An entry without a number yields an empty text, which matches none of the constants above, so
// its tile is handled as a bank transfer.
QString numberOf(const BankListModel& entry)
{
    return entry.mbBankNo.value_or(QString());
}

bool hasNumber(const QList<BankListModel>& entries, const QString& number)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&](const BankListModel& entry) { return numberOf(entry) == number; });
}

/// The tile's 35 × 35 picture; a bank-building stand-in when the asset is missing.
QPixmap tileIcon(const BankListModel& entry)
{
    const QString number = numberOf(entry);
    QString asset;
    if (number == kDigiPayNo)
        asset = QStringLiteral("assets/images/digipay_logo.png");
    else if (number == kPassNo)
        asset = QStringLiteral("assets/images/pass.png");
    else if (number == kQpayNo)
        asset = QStringLiteral("assets/images/qpay.jpg");
    else
        asset = SettingsNotifier::getBankImage(entry.name.value_or(QString()), entry.isSelected);
    const QPixmap picture = paymentAssetPicture(asset);
    if (!picture.isNull())
        return picture.scaled(35, 35, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return kitPixmap(KitIcon::briefcase, 0xFF757575, 35);
}

// The pointer carries no ownership. Callers use it straight away and do not keep it across a
// co_await.
CartBHService* cartService()
{
    const auto carts = getIt.find<CartBHService>();
    return carts.get();
}

/// The amount the MPM and QPay entries charge: the bank amount, else what remains, else the
/// total; 0 without a cart.
double entryAmount()
{
    // For a total of 50000 with no bank amount, 30000 still open gives 30000, while a cart with
    // nothing open gives the full 50000.
    CartBHService* carts = cartService();
    const CartRef cart = carts ? carts->selectedCart() : nullptr;
    if (!cart)
        return 0.0;
    if (cart->bankPaymentAmount > 0)
        return cart->bankPaymentAmount;
    const double remaining = cart->remainingAmount();
    return remaining > 0 ? remaining : cart->totalAmount;
}

/// A tile whose label shrinks to fit its width on one line, cut with an ellipsis below 10 px.
class TileName : public QLabel {
public:
    TileName(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setAlignment(Qt::AlignCenter);
        // With an Ignored width the text has no say in the column width. Otherwise each setText()
        // in resizeEvent() could change the layout and cause another resize.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        QFont shown = font();
        // The size and the cut are worked out from m_full, not from text(), which may already be
        // shortened. A tile that grows wider thus gets its full name back.
        shown.setPixelSize(fittedPixelSize(shown, m_full, width(), 14, 10));
        setFont(shown);
        setText(QFontMetrics(shown).elidedText(m_full, Qt::ElideRight, std::max(0, width())));
    }

private:
    QString m_full;
};

/// A tile keeps its 70 px height after the application's style sheet polished it (the
/// sheet's button rules set minimum sizes of their own).
class TileButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    bool event(QEvent* event) override
    {
        // The base class goes first, because the style sheet's sizes are applied during its
        // polish; sizes set before that would be overwritten.
        const bool handled = QPushButton::event(event);
        if (event->type() == QEvent::Polish) {
            setMinimumSize(0, PaymentTypeOther::kTileHeight);
            setMaximumHeight(PaymentTypeOther::kTileHeight);
        }
        return handled;
    }
};

} // namespace

// Builds the tiles at once, then subscribes to the three providers they depend on. A change of the
// invoice mode is not among them, so it shows only at the next rebuild.
PaymentTypeOther::PaymentTypeOther(ProviderScope& scope, QWidget* paymentDialog, OtherPaymentFlows flows, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_dialog(paymentDialog), m_flows(std::move(flows)), m_grid(new QGridLayout(this))
{
    setObjectName(QStringLiteral("otherPaymentTypes"));
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(2);
    m_grid->setVerticalSpacing(2);
    for (int column = 0; column < kColumns; ++column)
        m_grid->setColumnStretch(column, 1);
    rebuild();
    QPointer<PaymentTypeOther> self(this);
    // The rebuild is queued, so the tiles are not replaced while the provider is still notifying
    // its listeners. The page is tested twice because it may be gone when the change arrives or
    // when the queued call runs.
    const auto later = [self] {
        if (self)
            QMetaObject::invokeMethod(self, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
    };
    m_subscriptions.push_back(m_scope.read(bankListProvider).listen([later](const QList<BankListModel>&) { later(); }));
    m_subscriptions.push_back(m_scope.read(usePassProvider).listen([later](const bool&) { later(); }));
    m_subscriptions.push_back(m_scope.read(passValueProvider).listen([later](const QString&) { later(); }));

    // A QR payment of this cart whose outcome nobody saw is checked again as the payment
    // opens: paid, the sale completes.
    if (m_flows.keptOrders && !m_scope.read(paymentNotifierProvider).state().isInvoicePayment) {
        if (const CartRef cart = registeredSelectedCart(); cart && !cart->billNo.isEmpty()) {
            // The check runs detached and may outlast this page, so it receives the shared pointer
            // and the bill number as parameters and holds no reference to the page.
            auto settle = [](std::shared_ptr<KeptQrOrderCheck> orders, QString billNo) -> QCoro::Task<> {
                co_await orders->run(std::move(billNo));
            };
            startDetached(settle(m_flows.keptOrders, cart->billNo), QStringLiteral("[PaymentTypeOther] kept QR orders"));
        }
    }
}

PaymentTypeOther::~PaymentTypeOther() = default;

// Works on its input alone, so the same input gives the same tiles. The order is the selected
// banks as listed, QPay if it was not among them, the other card, and last the Pass entries.
QList<BankListModel> PaymentTypeOther::buildEntries(const OtherPaymentTypesInput& input)
{
    QList<BankListModel> list;
    for (const BankListModel& bank : input.banks)
        if (bank.isSelected)
            list.append(bank);
    if (!hasNumber(list, kQpayNo))
        list.append(addedEntry(QStringLiteral("Qpay"), kQpayNo));
    if (input.otherCardEnabled && input.invoiceMode && !hasNumber(list, kOtherCardNo))
        list.append(addedEntry(QStringLiteral("Бусад карт"), kOtherCardNo));

    // QPay is hidden in one case only: connectToOdoo is known to be false and qpayConfigured is
    // known to be false. If either is missing, or connectToOdoo is true, the tile is shown. The
    // filter below also applies to a QPay entry that came from the bank list.
    bool qpayVisible = input.qpayConfigured.value_or(true);
    if (!input.connectToOdoo || *input.connectToOdoo)
        qpayVisible = true;

    QList<BankListModel> shown;
    for (const BankListModel& entry : list)
        if (numberOf(entry) != kQpayNo || qpayVisible)
            shown.append(entry);
    // Both Pass tiles need a selected bank with the terminal number and the Pass setting. With
    // "MPM_1" as the mode, Pass and DiGi-Pay appear; with "CPM", Pass alone.
    if (hasNumber(list, kTerminalBankNo) && input.usePass) {
        shown.append(addedEntry(QStringLiteral("Pass"), kPassNo));
        if (input.passValue != QLatin1String("CPM"))
            shown.append(addedEntry(QStringLiteral("DiGi-Pay"), kDigiPayNo));
    }
    return shown;
}

// Takes a fresh snapshot for buildEntries(). Where a service or the company data is missing, the
// fields keep their default values and the page still builds.
OtherPaymentTypesInput PaymentTypeOther::currentInput() const
{
    OtherPaymentTypesInput input;
    input.banks = m_scope.read(bankListProvider).state();
    if (const auto pos = getIt.find<PosService>()) {
        if (const std::optional<InfoModel> info = pos->posInfo()) {
            input.qpayConfigured = info->qpayConfigured;
            input.connectToOdoo = info->connectToOdoo;
        }
    }
    input.invoiceMode = m_scope.read(paymentNotifierProvider).state().isInvoicePayment;
    // The stored setting is read in invoice mode only, since buildEntries() ignores it otherwise.
    // A value that is not a boolean counts as off.
    if (input.invoiceMode) {
        if (const auto storage = getIt.find<StorageService>()) {
            const std::optional<Value> value = HiveManager::getKeyValue(storage->configBox(), BoxKey(QStringLiteral("OTHER_CARD_ENABLED")));
            input.otherCardEnabled = value && value->kind() == ValueKind::boolean && value->toBool();
        }
    }
    input.usePass = m_scope.read(usePassProvider).state();
    input.passValue = m_scope.read(passValueProvider).state();
    return input;
}

// The index is the same as in m_entries, because rebuild() fills both lists together. An index out
// of range gives null.
QWidget* PaymentTypeOther::tile(int index) const
{
    return index >= 0 && index < m_tiles.size() ? m_tiles.at(index) : nullptr;
}

void PaymentTypeOther::rebuild()
{
    // Old tiles are deleted by the event loop, not here, because one of them may still be handling
    // an event. m_tiles is cleared right away, so tile() finds the new ones only.
    for (QWidget* old : m_tiles)
        old->deleteLater();
    m_tiles.clear();
    m_entries = buildEntries(currentInput());
    for (int i = 0; i < m_entries.size(); ++i) {
        QWidget* made = buildTile(m_entries.at(i));
        m_tiles.append(made);
        // Fills the grid row by row. With three columns, index 4 would land in row 1, column 1.
        m_grid->addWidget(made, i / kColumns, i % kColumns);
    }
}

QWidget* PaymentTypeOther::buildTile(const BankListModel& entry)
{
    auto* button = new TileButton(this);
    button->setObjectName(QStringLiteral("otherPaymentTile"));
    button->setProperty("mbBankNo", numberOf(entry));
    button->setFixedHeight(kTileHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton#otherPaymentTile { background: transparent; border: 1.5px solid #9E9E9E; "
                                         "border-radius: 8px; } QPushButton#otherPaymentTile:pressed { background: #EEEEEE; }"));
    auto* row = new QVBoxLayout(button);
    row->setContentsMargins(15, 6, 15, 6);
    row->setSpacing(5);
    auto* icon = new QLabel(button);
    icon->setObjectName(QStringLiteral("otherPaymentIcon"));
    icon->setFixedSize(35, 35);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(tileIcon(entry));
    // The icon and the name let mouse events through, so a click on them reaches the button below.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = new TileName(entry.name.value_or(QStringLiteral("Unknown Bank")), button);
    name->setObjectName(QStringLiteral("otherPaymentName"));
    name->setStyleSheet(QStringLiteral("QLabel { border: none; background: transparent; }"));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name);
    // The entry is captured by value, so a tap acts on what the tile shows even if m_entries has
    // been replaced since.
    connect(button, &QPushButton::clicked, this, [this, entry] { tap(entry); });
    return button;
}

void PaymentTypeOther::tap(const BankListModel& entry)
{
    // Taps are dropped, not queued, while one is being handled. Otherwise a double tap could book
    // the amount and start the payment twice.
    if (m_running)
        return;
    m_running = true;
    QPointer<PaymentTypeOther> self(this);
    // Everything the coroutine needs is passed as a parameter, because this local lambda is
    // destroyed when tap() returns while the coroutine may still be waiting.
    auto run = [](QPointer<PaymentTypeOther> self, BankListModel entry) -> QCoro::Task<> {
        // The printer is asked, and the payment goes on whatever it answers.
        try {
            co_await paymentPrinter()->isPrinterConnected();
        } catch (const std::exception& error) {
            logWarning(QStringLiteral("[PaymentTypeOther] printer query: ") + QString::fromUtf8(error.what()));
        }
        if (!self)
            co_return;
        // Errors of the sale are caught here so that the line which clears m_running is still
        // reached; without this one failure would leave all tiles dead.
        try {
            co_await self->sale(std::move(entry));
        } catch (const std::exception& error) {
            logError(QStringLiteral("[PaymentTypeOther] ") + QString::fromUtf8(error.what()));
        }
        if (self)
            self->m_running = false;
    };
    startDetached(run(self, entry), QStringLiteral("[PaymentTypeOther] tap"));
}

// The cart's bank amount and bank data are written before the print question and the payment,
// since the flows take their amount from the cart. In invoice mode the method picks the flow and
// returns before any of this.
QCoro::Task<> PaymentTypeOther::sale(BankListModel entry)
{
    QPointer<PaymentTypeOther> self(this);
    const QString number = numberOf(entry);
    if (m_scope.read(paymentNotifierProvider).state().isInvoicePayment) {
        if (number == kQpayNo)
            co_await handleThirdPartyPayment();
        else if (number == kPassNo || number == kDigiPayNo)
            co_await handleMpmPayment();
        else
            handleBankTransferPayment(entry);
        co_return;
    }
    CartBHService* carts = cartService();
    const CartRef cart = carts ? carts->selectedCart() : nullptr;
    if (!cart)
        co_return;
    // Read before the bank amount is changed. For a total of 50000 with 20000 booked in cash, the
    // tile takes 30000. With 50000 booked in cash nothing remains, so the bookings are reset and
    // the tile takes all 50000.
    const double remaining = cart->remainingAmount();
    if (remaining <= 0) {
        // A covered cart is paid wholly by this tile: the cash or card booked before would
        // otherwise record the sale twice.
        carts->cartBH().resetPayments();
        carts->cartBH().setBankPaymentAmount(cart->totalAmount);
    } else {
        carts->cartBH().setBankPaymentAmount(remaining);
    }
    carts->cartBH().setBankData(entry);
    auto asked = askPrintAndSetSendToGate(m_scope);
    co_await asked;
    // The page may be closed while the question is open. The payment then does not start, but the
    // amount and bank already written stay in the cart.
    if (!self)
        co_return;
    if (number == kPassNo || number == kDigiPayNo)
        co_await handleMpmPayment();
    else if (number == kQpayNo)
        co_await handleThirdPartyPayment();
    else
        handleBankTransferPayment(entry);
}

void PaymentTypeOther::handleBankTransferPayment(const BankListModel& entry)
{
    if (!m_flows.transfer)
        return;
    if (!m_scope.read(paymentNotifierProvider).state().isInvoicePayment) {
        if (CartBHService* carts = cartService()) {
            const CartRef cart = carts->selectedCart();
            carts->cartBH().setBankPaymentAmount(cart ? cart->remainingAmount() : 0.0);
            carts->cartBH().setBankData(entry);
        }
    }
    // The other card shares the transfer flow and differs only in the method name passed on.
    const QString method = numberOf(entry) == kOtherCardNo ? QString::fromLatin1(BankTransferPayment::kOtherCard)
                                                            : QString::fromLatin1(BankTransferPayment::kBankTransfer);
    // Started detached, unlike the MPM and QPay flows, which are awaited; this method returns
    // without knowing the outcome.
    startDetached(m_flows.transfer->bankTransfer(method), QStringLiteral("[PaymentTypeOther] bank transfer"));
}

QCoro::Task<> PaymentTypeOther::handleMpmPayment()
{
    if (!m_flows.mpm)
        co_return;
    // An invoice pays what was entered on it, else what it has due; a cart its bank amount.
    const PaymentStateModel& payment = m_scope.read(paymentNotifierProvider).state();
    const double amount = payment.isInvoicePayment
                              ? payment.invoiceEnteredAmount.value_or(payment.targetInvoice ? payment.targetInvoice->amountResidual : 0.0)
                              : entryAmount();
    QString mode = m_scope.read(passValueProvider).state();
    // In this mode no payment is started from here, and the method ends before the amount is
    // looked at.
    if (mode == QLatin1String("CPM"))
        co_return;
    // An unknown or empty mode is logged and treated as MPM_2, so the tile still works. Only
    // "MPM_1" leads to mpm(); the rest use mpmOrder().
    if (mode != QLatin1String("MPM_1") && mode != QLatin1String("MPM_2")) {
        logWarning(QStringLiteral("⚠️ [PaymentTypeOther] Pass mode \"%1\" is not known; MPM_2 is used").arg(mode));
        mode = QStringLiteral("MPM_2");
    }
    // Catches zero, negative amounts and NaN, for instance when there is neither a cart nor an
    // amount due.
    if (!(amount > 0)) {
        logError(QStringLiteral("❌ [PaymentTypeOther] MPM amount is not above 0: %1").arg(amount));
        paymentErrorToast(QStringLiteral("Төлбөрийн дүн буруу байна"));
        co_return;
    }
    // The local copy keeps the payment object alive during the wait, even if this page and its
    // m_flows are destroyed meanwhile.
    const std::shared_ptr<MpmPayment> mpm = m_flows.mpm;
    if (mode == QLatin1String("MPM_1"))
        co_await mpm->mpm(amount);
    else
        co_await mpm->mpmOrder(amount);
}

// The QPay flow must be present in both modes, because it is tested before the invoice branch. For
// an invoice the amount is left to the invoiceQpay callback; for a cart it comes from
// entryAmount().
QCoro::Task<> PaymentTypeOther::handleThirdPartyPayment()
{
    if (!m_flows.qpay)
        co_return;
    if (m_scope.read(paymentNotifierProvider).state().isInvoicePayment) {
        // Copied for the same reason as the shared pointers: the callable must survive the wait if
        // the page goes away.
        const auto entry = m_flows.invoiceQpay;
        if (!entry) {
            logError(QStringLiteral("❌ [PaymentTypeOther] QPay for invoices is not part of this build"));
            co_return;
        }
        co_await entry(m_dialog);
        co_return;
    }
    const double amount = entryAmount();
    // Ends with a log entry and no toast, in contrast to handleMpmPayment().
    if (!(amount > 0)) {
        logError(QStringLiteral("❌ [PaymentTypeOther] QPay amount is not above 0: %1").arg(amount));
        co_return;
    }
    const std::shared_ptr<QpayPayment> qpay = m_flows.qpay;
    co_await qpay->qpay(amount);
}

} // namespace zarv
