/*
 * Collects a buyer, an amount and a due date for a loan and writes them into the selected cart.
 * The constructor builds the fields; after the first show the amount is filled in from the cart
 * and the customer list starts to load. Each change of a field leads to initHandler(), which gives
 * the surrounding dialog a new Save action and close guard that match the current input. onSave()
 * checks the amount against the cart, writes the loan, closes the dialog and, when nothing is left
 * to pay, finishes the sale through the cash payment. onClose() is the guard and takes back a loan
 * that was not saved.
 */
#include "features/payments/presentation/loan_payment_screen.h"

#include "backend/network/api_service.h"
#include "features/cart/cart_feature.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_date_field.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_settings.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/money.h"
#include "utilities/qir_utils.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Null when no cart service is registered, so callers check before they write. The pointer refers
// to an object inside the service and gives no ownership.
CartBH* cartNotifier()
{
    const auto carts = getIt.find<CartBHService>();
    return carts ? &carts->cartBH() : nullptr;
}

/// The back-office's customers (customers only), as the loan picker lists them.
QCoro::Task<QList<PosCustomerModel>> backOfficeCustomers()
{
    QList<PosCustomerModel> customers;
    const auto api = getIt.find<ApiService>();
    if (!api)
        co_return customers;
    const GenericResponse reply = co_await api->customerList(CustomerFilter::customersOnly);
    if (!reply.success) {
        logWarning(QStringLiteral("[LoanPaymentScreen] the customer list did not load: ") + reply.messageOr(QString()));
        co_return customers;
    }
    // value() throws on JSON that is not an object, so the type is tested first. A missing "list"
    // becomes an empty array.
    const nlohmann::ordered_json list = reply.ret.is_object() ? reply.ret.value("list", nlohmann::ordered_json::array())
                                                              : nlohmann::ordered_json::array();
    if (!list.is_array())
        co_return customers;
    for (const nlohmann::ordered_json& entry : list) {
        // An entry that cannot be read is skipped, and the rest of the list still loads.
        if (auto customer = PosCustomerModel::fromJson(entry))
            customers.append(std::move(customer).value());
    }
    co_return customers;
}

} // namespace

LoanPaymentScreen::LoanPaymentScreen(ProviderScope& scope, QPointer<QWidget> paymentContext,
                                     std::shared_ptr<DialogHandler> handler, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_paymentContext(std::move(paymentContext)), m_handler(std::move(handler))
{
    setObjectName(QStringLiteral("loanPaymentScreen"));
    afterFirstShow(this, [this] { afterFirstFrame(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(14);

    // The remainder is read once for this label and is not refreshed while the screen is open.
    // onSave() reads the cart again for its limit.
    const CartRef cart = registeredSelectedCart();
    m_remainder = new QLabel(QirUtils::currency(cart ? cart->remainingAmount() : 0.0), this);
    m_remainder->setObjectName(QStringLiteral("loanRemainder"));
    m_remainder->setAlignment(Qt::AlignCenter);
    setTextLook(m_remainder, 32, FontWeight::w700, MaterialColors::black);
    column->addWidget(m_remainder);

    // The tile is replaced on each change of customer. This slot holds its place in the column, so
    // the new one does not land at the bottom.
    m_customerSlot = new QWidget(this);
    auto* slot = new QVBoxLayout(m_customerSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_customerSlot);

    m_amountText = new TextController(QString(), this);
    QirInputFieldSettings amount;
    amount.controller = m_amountText;
    amount.prefixIcon = iconView(KitIcon::note, MaterialColors::grey);
    amount.hint = QStringLiteral("Зээлийн дүн оруулах");
    amount.keyboardType = KeyboardType::number;
    amount.borderType = BorderType::full;
    amount.validator = [](const QString& text) { return validateAmount(text); };
    amount.showErrorText = true;
    amount.reserveErrorLine = true;
    // Each edit renews the dialog's actions, because Save is enabled or disabled by the text of
    // the moment.
    amount.onChanged = [this](const QString&) { initHandler(); };
    m_amount = new QirInputField(amount, this);
    m_amount->setObjectName(QStringLiteral("loanAmount"));
    column->addWidget(m_amount);

    auto* dateLabel = new QLabel(QStringLiteral("Төлөх огноо"), this);
    setTextLook(dateLabel, 15, FontWeight::w500, MaterialColors::black87);
    column->addWidget(dateLabel);
    QirDateFieldSettings date;
    date.hintText = QStringLiteral("Төлөх огноо");
    date.fieldType = QirDateFieldType::single;
    date.disablePastDates = true;
    date.fullWidth = true;
    date.boxed = true;
    // A cleared date does not reach pickDueDate(), so the day chosen before stays in force.
    date.onChanged = [this](const DateList& dates) {
        if (!dates.isEmpty() && dates.first())
            pickDueDate(*dates.first());
    };
    m_date = new QirDateField(date, this);
    m_date->setObjectName(QStringLiteral("loanDueDate"));
    column->addWidget(m_date);
    column->addStretch(1);
    refreshCustomerTile();
}

LoanPaymentScreen::~LoanPaymentScreen() = default;

std::optional<QString> LoanPaymentScreen::validateAmount(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !(value > 0))
        return QStringLiteral("Зээлийн дүн буруу байна");
    return std::nullopt;
}

void LoanPaymentScreen::afterFirstFrame()
{
    if (const CartRef cart = registeredSelectedCart()) {
        const double remainder = cart->remainingAmount();
        // An earlier loan is offered again only if it still fits. With a remainder of 50000, an
        // earlier loan of 20000 is shown as 20000, while one of 60000, or none, gives 50000.
        const double loan = cart->loanPaymentAmount > 0 && cart->loanPaymentAmount <= remainder + kMoneyTolerance
                                ? cart->loanPaymentAmount
                                : remainder;
        m_amountText->setText(decimalText(loan, 2));
        if (cart->customer)
            m_customer = cart->customer;
        refreshCustomerTile();
    }
    // Loading runs in the background, so the form can be used at once. Until it ends the picker
    // has no customers to offer.
    startDetached(loadCustomers(), QStringLiteral("[LoanPaymentScreen] customers"));
    initHandler();
}

// The registered hook takes precedence over the back office. Both sources go through the same
// filter, so an entry without the customer flag is dropped whichever one supplied it.
QCoro::Task<> LoanPaymentScreen::loadCustomers()
{
    QPointer<LoanPaymentScreen> self(this);
    const auto& hook = saleCompletionHooks().loadCustomers;
    QList<PosCustomerModel> all;
    if (hook)
        all = co_await hook();
    else
        all = co_await backOfficeCustomers();
    // The screen may be destroyed while the list loads, and the members must not be touched then.
    if (!self)
        co_return;
    m_customers.clear();
    for (const PosCustomerModel& customer : all) {
        if (customer.isCustomer.value_or(false))
            m_customers.append(customer);
    }
}

// Replaces the tile instead of updating it. The old one is hidden at once, so that two are not
// seen together, and deleted later, because it may still have events to handle.
void LoanPaymentScreen::refreshCustomerTile()
{
    if (m_customerTile) {
        m_customerTile->hide();
        m_customerTile->deleteLater();
    }
    DefaultSelectOptionTileSettings tile;
    tile.label = m_customer ? QStringLiteral("Харилцагч") : QStringLiteral("Харилцагч сонгох");
    tile.value = m_customer ? m_customer->name.value_or(QString()) : QString();
    tile.leading = iconView(KitIcon::person, MaterialColors::grey);
    tile.chevron = true;
    tile.borderType = SelectionOptionBorderType::full;
    tile.radius = 10;
    tile.onTap = [this] { openCustomerPicker(); };
    m_customerTile = new DefaultSelectOptionTile(tile, m_customerSlot);
    m_customerTile->setObjectName(QStringLiteral("loanCustomer"));
    m_customerSlot->layout()->addWidget(m_customerTile);
    m_customerTile->show();
}

void LoanPaymentScreen::openCustomerPicker()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    // The picker gets a handler of its own. Sharing m_handler would let the picker replace this
    // screen's Save action and close guard.
    auto handler = std::make_shared<DialogHandler>();
    DefaultCheckSelectionSettings picker;
    picker.title = QStringLiteral(" Харилцагч сонгох");
    picker.subtitle = QString();
    picker.searchable = false;
    picker.handler = handler;
    for (const PosCustomerModel& customer : m_customers) {
        auto option = std::make_shared<DefaultCheckSelectionOption>();
        // The key is all that comes back from the picker, so it must identify the customer. onSave
        // looks it up in m_customers again, and the first entry with that key wins.
        option->key = customer.pk.value_or(QString());
        option->label = customer.name.value_or(QString());
        if (m_customer && m_customer->pk == customer.pk) {
            option->selected = true;
            picker.preselected = option;
        }
        picker.options.append(option);
    }
    QPointer<LoanPaymentScreen> self(this);
    picker.onSave = [self](const CheckSelectionOption& chosen) {
        // The picker can outlive the screen, and it can also report no choice; the customer stays
        // as it was in both cases.
        if (!self || !chosen)
            return;
        for (const PosCustomerModel& customer : self->m_customers) {
            if (customer.pk.value_or(QString()) == chosen->key) {
                self->chooseCustomer(customer);
                return;
            }
        }
    };
    DialogOptions options;
    options.handler = handler;
    startDetached(dialogs->showDialogBox(new DefaultCheckSelection(std::move(picker)), QString(), options),
                  QStringLiteral("[LoanPaymentScreen] customer picker"));
}

void LoanPaymentScreen::chooseCustomer(const PosCustomerModel& customer)
{
    m_customer = customer;
    refreshCustomerTile();
    initHandler();
}

void LoanPaymentScreen::pickDueDate(const DateTime& day)
{
    // The day and its text are set together, because canSave() tests the text and onSave() writes
    // the day.
    m_dueDay = day;
    m_dueDate = Format::formats(day);
    const DateList& shown = m_date->value();
    // Tells the two passes apart. A day set from code is not yet shown, so the field is updated
    // first and its callback calls again; the second pass finds the same day in the field and goes
    // on to initHandler(). Without this comparison the two would call each other endlessly.
    if (shown.isEmpty() || !shown.first() || *shown.first() != day) {
        m_date->setDates(DateList{day}); // comes back here through the field's onChanged
        return;
    }
    initHandler();
}

void LoanPaymentScreen::setAmountText(const QString& text)
{
    m_amountText->setText(text);
    initHandler();
}

QString LoanPaymentScreen::amountText() const
{
    return m_amountText->text();
}

// Checks that the three inputs are present and well formed, not that the loan fits the cart. That
// limit is tested in onSave(), where the cart is read afresh.
bool LoanPaymentScreen::canSave() const
{
    return !validateAmount(m_amountText->text()) && m_customer.has_value() && m_dueDate.has_value();
}

void LoanPaymentScreen::initHandler()
{
    if (!m_handler)
        return;
    // Run for its visible effect, the error line under the amount; the result is not needed, since
    // canSave() checks the text itself.
    m_amount->validate();
    DialogAction save;
    save.label = AppLocalizations().save();
    // Without onTap the Save action is shown but disabled, so it is set only when all inputs are
    // complete.
    if (canSave())
        save.onTap = [self = QPointer<LoanPaymentScreen>(this)] {
            if (self)
                self->onSave();
        };
    // The dialog's handler is shared and may outlive this screen, so both callbacks hold a guarded
    // pointer. If the screen is gone the guard answers true, and the dialog can still close.
    m_handler->change(QList<DialogAction>{save}, [self = QPointer<LoanPaymentScreen>(this)]() -> QCoro::Task<bool> {
        if (!self)
            co_return true;
        co_return co_await self->onClose();
    });
}

void LoanPaymentScreen::onSave()
{
    if (!m_amount->validate()) {
        m_validating = true;
        return;
    }
    CartBH* carts = cartNotifier();
    const CartRef cart = registeredSelectedCart();
    // The limit is rounded to two decimals like the typed amount, so that the two can be compared.
    // With 33333.333 remaining the limit is 33333.33; typing 33333.33 gives a difference of 0, and
    // the loan booked is the exact 33333.333, not the typed figure.
    const double limit = cart ? roundHalfAwayFromZero(cart->remainingAmount(), 2) : 0.0;
    bool ok = false;
    double entered = m_amountText->text().trimmed().toDouble(&ok);
    entered = ok ? roundHalfAwayFromZero(entered, 2) : 0.0;
    // A missing cart or cart service ends in the same toast as an amount that is too high, and
    // nothing has been written at that point.
    if (entered > limit + kMoneyTolerance || !cart || !carts) {
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(QStringLiteral("Зээлийн дүн худалдан авалтын дүнгээс их байна"));
        return;
    }
    // A loan of the whole remainder leaves exactly nothing unpaid.
    const double amount = almostZero(entered - limit) ? cart->remainingAmount() : entered;
    carts->setLoanPaymentAmount(amount);
    // Must be set before closeDialog(), because onClose() sets the loan back to 0 as long as this
    // flag is false.
    m_saved = true;
    m_savedAmount = amount;
    carts->setCustomer(m_customer);
    if (m_dueDay)
        carts->setDueDate(*m_dueDay);

    // The cart is read again because the loan has just been booked. With 50000 open, a loan of
    // 50000 covers the cart and the sale is finished; a loan of 20000 leaves 30000, and the method
    // stops after closing the dialog so that the rest can be paid another way.
    const CartRef after = registeredSelectedCart();
    const bool covered = after && almostZero(after->remainingAmount(), 0.01);
    closeDialog(this);
    if (!covered)
        return;
    ProviderScope* scope = &m_scope;
    const QPointer<QWidget> context = m_paymentContext;
    // The sale is finished after a delay, when this screen may no longer exist. The coroutine
    // therefore takes the scope and the payment dialog as parameters and does not use this.
    auto finish = [](ProviderScope* scope, QPointer<QWidget> context) -> QCoro::Task<> {
        co_await sleepFor(kFinishDelay);
        co_await scope->read(paymentNotifierProvider).cash(context);
    };
    startDetached(finish(scope, context), QStringLiteral("[LoanPaymentScreen] finish the sale"));
}

// Never refuses to close: the answer is true in both cases, and the guard serves only to undo an
// unsaved loan.
QCoro::Task<bool> LoanPaymentScreen::onClose()
{
    if (!m_saved) {
        if (CartBH* carts = cartNotifier())
            carts->setLoanPaymentAmount(0);
        m_savedAmount.reset();
    }
    co_return true;
}

} // namespace zarv
