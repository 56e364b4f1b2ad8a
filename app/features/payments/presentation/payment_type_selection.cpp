/*
 * Lets the cashier choose how to pay the selected cart or an invoice: cash, card or loan, with a
 * personal or a company receipt. The page keeps little state of its own, and its rows are rebuilt
 * by `refresh` from the payment model, the cart and the bank list whenever one of them changes. A
 * pay button starts a flow through `startFlow`, which runs one at a time; the flow checks the
 * printer and the receipt details before it hands over to the notifier or opens another dialog.
 * Flows wait in between, so they check that the page still exists before they go on.
 */
#include "features/payments/presentation/payment_type_selection.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/state/settings_notifier.h"
#include "features/cart/cart_feature.h"
#include "features/payments/domain/card_payment.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "features/payments/presentation/invoice_keypads.h"
#include "features/payments/presentation/loan_payment_screen.h"
#include "features/payments/presentation/payment_split.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/default_custom_keyboard.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/layout/kit_layout.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_settings.h"
#include "utilities/money.h"
#include "utilities/qir_utils.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zarv {

namespace {

const QString kNoPrinter = QStringLiteral("Принтерийн холболт шалгана уу");
const QString kNoRegisterNo = QStringLiteral("Регистрийн дугаар оруулна уу");
// One width for the pay buttons lets the tiles beside them line up from row to row.
constexpr int kButtonWidth = 260;
constexpr int kRowHeight = 60;

// Without a toast service the message is dropped and the calling flow still ends normally.
void errorToast(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

QString segmentStyle()
{
    return QStringLiteral(
        "QPushButton { border: 1px solid #2196F3; padding: 8px 20px; background: white; color: #2196F3; font-size: 15px; }"
        "QPushButton:checked { background: #2196F3; color: white; }");
}

} // namespace

// Builds the parts that stay for the life of the page; amounts, visibility and payment rows are
// left to `refresh`. The API service is looked up once here, and if it is absent a company lookup
// ends without a request.
PaymentGenericSelection::PaymentGenericSelection(const PaymentPageContext& context, QWidget* parent)
    : QWidget(parent),
      m_scope(context.scope),
      m_dialog(context.dialog),
      m_onClose(context.closeGuard),
      m_api(getIt.find<ApiService>()),
      m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("paymentGenericSelection"));
    const bool mobile = m_scope.read(settingsNotifierProvider).state().mobile;
    const int side = mobile ? 16 : 112;
    m_column->setContentsMargins(side, 12, side, 16);
    m_column->setSpacing(12);

    // 1. Header: close at the top left corner of the dialog (outside the page's wide side
    // margins), the split at the right in the hotel and service activities.
    auto* header = new QHBoxLayout;
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("typeClose"));
    close->setAutoRaise(true);
    close->setIcon(kitIcon(KitIcon::close, MaterialColors::grey));
    close->setIconSize(QSize(30, 30));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, [this] { closePayment(); });
    // Placed by hand and not by the layout, because the column's side margin (112 when not mobile)
    // would push it away from the corner.
    close->move(8, 8);
    m_close = close;
    // The close button takes no room in the layout, so the strut keeps the header row at least as
    // tall as the button and the caption below stays clear of it.
    header->addStrut(close->sizeHint().height());
    header->addStretch(1);
    const QString activity = posActivity();
    // An unknown activity is an empty string and matches neither name, so the split button is left
    // out.
    if (activity == QStringLiteral("HOTEL") || activity == QStringLiteral("SERVICE")) {
        QirDynamicButtonSettings split;
        split.label = QStringLiteral("Хувааж төлөх");
        split.borderRadius = 10;
        split.height = 44;
        split.onTap = [] {
            const auto dialogs = getIt.find<DialogService>();
            if (!dialogs)
                return;
            DialogOptions options;
            options.handler = std::make_shared<DialogHandler>();
            startDetached(dialogs->showDialogBox(new PaymentSplit(), QStringLiteral("Хувааж төлөх"), options),
                          QStringLiteral("[PaymentGenericSelection] split"));
        };
        auto* button = new QirDynamicButton(split, this);
        button->setObjectName(QStringLiteral("typeSplit"));
        header->addWidget(button);
    }
    m_column->addLayout(header);

    // 2. The amount to pay.
    auto* caption = new QLabel(QStringLiteral("Төлөх дүн"), this);
    caption->setAlignment(Qt::AlignCenter);
    setTextLook(caption, mobile ? 14 : 18, FontWeight::w500, MaterialColors::grey);
    m_column->addWidget(caption);
    m_amount = new QLabel(this);
    m_amount->setObjectName(QStringLiteral("typeAmount"));
    m_amount->setAlignment(Qt::AlignCenter);
    setTextLook(m_amount, mobile ? 30 : 40, FontWeight::w700, MaterialColors::black);
    m_column->addWidget(m_amount);

    // 4. The receipt kind.
    m_toggle = new QWidget(this);
    auto* toggleRow = new QHBoxLayout(m_toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(0);
    toggleRow->addStretch(1);
    // The exclusive group unchecks one segment when the other is checked, so exactly one receipt
    // kind is marked.
    auto* group = new QButtonGroup(m_toggle);
    group->setExclusive(true);
    m_personButton = new QPushButton(QStringLiteral("Хувь хүн"), m_toggle);
    m_companyButton = new QPushButton(QStringLiteral("Байгууллага/ТТ иргэн"), m_toggle);
    m_personButton->setObjectName(QStringLiteral("typePerson"));
    m_companyButton->setObjectName(QStringLiteral("typeCompany"));
    for (QPushButton* segment : {m_personButton, m_companyButton}) {
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setStyleSheet(segmentStyle());
        group->addButton(segment);
        toggleRow->addWidget(segment);
    }
    toggleRow->addStretch(1);
    m_personButton->setChecked(true);
    // `clicked` comes from a click and not from `setChecked`, so the `setChecked` calls inside
    // `selectReceiptKind` do not call it again.
    connect(m_personButton, &QPushButton::clicked, this, [this] { selectReceiptKind(0); });
    connect(m_companyButton, &QPushButton::clicked, this, [this] { selectReceiptKind(1); });
    m_column->addWidget(m_toggle);

    // 5.1 The register number and its lookup.
    m_regRow = new QWidget(this);
    auto* regLayout = new QHBoxLayout(m_regRow);
    regLayout->setContentsMargins(0, 0, 0, 0);
    m_regText = new TextController(QString(), this);
    QirInputFieldSettings field;
    field.controller = m_regText;
    field.hint = QStringLiteral("Регистрийн дугаар");
    field.borderType = BorderType::full;
    // Whether the search button has a tap handler depends on this text being empty, so an edit
    // needs a refresh.
    field.onChanged = [this](const QString&) { scheduleRefresh(); };
    m_regField = new QirInputField(field, m_regRow);
    m_regField->setObjectName(QStringLiteral("typeRegisterNo"));
    regLayout->addWidget(m_regField, 1);
    QirDynamicButtonSettings search;
    search.label = QStringLiteral("Хайх");
    search.leadingIcon = KitIcon::search;
    search.borderRadius = 10;
    search.width = 140;
    // Created without a tap handler; `refresh` gives it one once a register number has been typed.
    m_search = new QirDynamicButton(search, m_regRow);
    m_search->setObjectName(QStringLiteral("typeSearch"));
    regLayout->addWidget(m_search);
    m_regRow->setVisible(false);
    m_column->addWidget(m_regRow);

    // A container of its own for the rows, so that they can be thrown away and rebuilt without
    // touching the header, the toggle or the register field with its cursor.
    m_entries = new QWidget(this);
    m_entriesColumn = new QVBoxLayout(m_entries);
    m_entriesColumn->setContentsMargins(0, 0, 0, 0);
    m_entriesColumn->setSpacing(12);
    m_column->addWidget(m_entries);

    // 5.5 The other payment types.
    if (const auto& panel = saleCompletionHooks().otherTypesPanel) {
        // The hook may return no widget, and then nothing is added to the column.
        m_otherTypes = panel(m_dialog, this);
        if (m_otherTypes)
            m_column->addWidget(m_otherTypes);
    }
    m_column->addStretch(1);

    // Four sources feed the page: payment model, open carts, cart selection and bank list. They
    // share one queued refresh, so several changes in a row cost a single rebuild.
    m_subscriptions.push_back(m_scope.read(paymentNotifierProvider).listen([this](const PaymentStateModel&) { scheduleRefresh(); }));
    m_subscriptions.push_back(m_scope.read(cartBHProvider).listen([this](const OpenCarts&) { scheduleRefresh(); }));
    m_subscriptions.push_back(
        m_scope.read(cartBhSelectedProvider).listen([this](const std::optional<QString>&) { scheduleRefresh(); }));
    m_subscriptions.push_back(m_scope.read(bankListProvider).listen([this](const QList<BankListModel>&) { scheduleRefresh(); }));
    // The first fill runs directly and not through the queue, so the page is complete when the
    // constructor returns.
    refresh();
    // Later siblings are stacked above earlier ones, and the close button lies outside the layout,
    // so it is lifted to stay visible and clickable.
    m_close->raise();
}

PaymentGenericSelection::~PaymentGenericSelection()
{
    // Dropped in the destructor body, while the other members still exist, so no listener is left
    // that could reach a half-destroyed page.
    m_subscriptions.clear();
}

// Empty when there is no service or no info; the callers compare it with fixed names, so empty
// means no special activity.
QString PaymentGenericSelection::posActivity() const
{
    const auto pos = getIt.find<PosService>();
    const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
    return info ? info->posActivity : QString();
}

// True only while the dialog this page belongs to is open. The flows ask it after a wait, since
// the cashier may have closed the dialog meanwhile.
bool PaymentGenericSelection::isShown() const
{
    if (!m_dialog)
        return false;
    const DialogRoute* route = DialogRoute::of(m_dialog);
    return route && route->isOpen();
}

// ---- Rules ----------------------------------------------------------------------------

bool PaymentGenericSelection::bankEnablesCardPaymentUi(const BankListModel& bank)
{
    return bankOffersCardEntry(bank);
}

// Needs both a card operation in the notifier and at least one bank in the list that offers card
// entry; with an empty list `any_of` is false.
bool PaymentGenericSelection::cardEntryAvailable() const
{
    if (!m_scope.read(paymentNotifierProvider).hasCardOperation())
        return false;
    const QList<BankListModel> banks = m_scope.read(bankListProvider).state();
    return std::any_of(banks.cbegin(), banks.cend(), [](const BankListModel& bank) { return bankEnablesCardPaymentUi(bank); });
}

// An invoice is judged by its residual amount and a sale by what the cart still lacks; a missing
// invoice or cart means nothing remains.
bool PaymentGenericSelection::hasRemainingAmount() const
{
    const PaymentStateModel& model = m_scope.read(paymentNotifierProvider).state();
    if (model.isInvoicePayment)
        return model.targetInvoice && model.targetInvoice->amountResidual > 0;
    const CartRef cart = registeredSelectedCart();
    return cart && cart->remainingAmount() > 0;
}

QString PaymentGenericSelection::remainingAmountText() const
{
    const CartRef cart = registeredSelectedCart();
    // Nothing left to pay gives an empty text and not a zero amount, so the row's label stays
    // blank.
    if (!cart || cart->remainingAmount() == 0.0)
        return {};
    return QirUtils::currency(cart->remainingAmount());
}

// A sale may go on in cash once the entered amounts cover it to within 0.01. An invoice passes
// here regardless, as `cashFlow` checks its amount later.
bool PaymentGenericSelection::canProceedWithCashPayment() const
{
    if (m_scope.read(paymentNotifierProvider).state().isInvoicePayment)
        return true;
    const CartRef cart = registeredSelectedCart();
    return cart && almostZero(cart->remainingAmount(), 0.01);
}

// True when no cash has been entered and something is still due: cash 0 with 10000 remaining
// qualifies, and the flow then fills in the 10000. With cash 4000 and 6000 remaining both this and
// `canProceedWithCashPayment` are false, so the cash button gets no handler.
bool PaymentGenericSelection::shouldAutoFillCashAmount() const
{
    const CartRef cart = registeredSelectedCart();
    if (!cart)
        return false;
    return almostZero(cart->cashPaymentAmount, 0.01) && !almostZero(cart->remainingAmount(), 0.01);
}

// Any one of three is enough: a personal receipt, customer details already in the model, or a
// typed register number with a finished lookup. A company found without a name counts too, because
// its name is then an empty string and not a missing value.
bool PaymentGenericSelection::canProceedWithPayment() const
{
    const PaymentStateModel& model = m_scope.read(paymentNotifierProvider).state();
    if (model.person)
        return true;
    if (model.customerInfo)
        return true;
    return !m_regText->text().isEmpty() && m_companyName.has_value();
}

// ---- The view -------------------------------------------------------------------------

void PaymentGenericSelection::scheduleRefresh()
{
    // A change may arrive from inside a tap on a row about to be rebuilt: rebuild after it.
    if (m_refreshQueued)
        return;
    // Stays set until the queued call runs, so further requests in the meantime are absorbed by
    // it.
    m_refreshQueued = true;
    QPointer<PaymentGenericSelection> self(this);
    // A zero timer fires after the current event has been handled. With the page as its context
    // object it is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_refreshQueued = false;
        self->refresh();
    });
}

// Brings the page in line with the model: amount, visibility, search button, then the rows. It
// rebuilds rows at once, so callbacks that may come from a row go through `scheduleRefresh`.
void PaymentGenericSelection::refresh()
{
    const PaymentStateModel& model = m_scope.read(paymentNotifierProvider).state();
    const CartRef cart = registeredSelectedCart();
    // The headline shows the whole cart total even when part has been entered already; the card
    // and loan rows show what remains.
    const double toPay = model.isInvoicePayment ? (model.targetInvoice ? model.targetInvoice->amountResidual : 0.0)
                                                : (cart ? cart->totalAmount : 0.0);
    m_amount->setText(QirUtils::currency(toPay));
    m_toggle->setVisible(!model.isInvoicePayment);
    m_regRow->setVisible(!model.isInvoicePayment && !m_person);

    // Starts from the button's present settings, so only the handler and the busy state change
    // while label, icon and width stay.
    QirDynamicButtonSettings search = m_search->settings();
    search.onTap = m_regText->text().isEmpty() ? std::function<void()>() : std::function<void()>([this] { lookupCompany(); });
    search.busy = m_lookup;
    search.buttonState = m_lookup ? QirButtonState::load : QirButtonState::idle;
    m_search->setSettings(search);
    buildEntries();
}

// Makes one row with two separate tap targets, the tile for the amount and the button for paying.
// `name` also names the parts: "typeCash" gives "typeCashTile" and "typeCashButton". An empty
// function leaves that target without an action.
QWidget* PaymentGenericSelection::paymentRow(const QString& label, const std::optional<QString>& value,
                                             std::function<void()> onTileTap, const QString& buttonLabel, const char* name,
                                             std::function<void()> onPay, bool highlight)
{
    auto* row = new QWidget(m_entries);
    row->setObjectName(QLatin1String(name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    DefaultSelectOptionTileSettings tile;
    tile.minHeight = kRowHeight;
    tile.label = label;
    tile.value = value;
    tile.highlight = highlight;
    tile.borderType = SelectionOptionBorderType::full;
    tile.radius = 10;
    tile.onTap = std::move(onTileTap);
    tile.backgroundColor = 0xFFFFFFFF;
    auto* tileView = new DefaultSelectOptionTile(tile, row);
    tileView->setObjectName(QLatin1String(name) + QStringLiteral("Tile"));
    layout->addWidget(tileView, 1);
    QirDynamicButtonSettings button;
    button.label = buttonLabel;
    button.height = kRowHeight;
    button.width = kButtonWidth;
    button.borderRadius = 10;
    button.trailingIcon = KitIcon::chevronRight;
    button.onTap = std::move(onPay);
    // Rows are rebuilt when a flow starts and when it ends, which is how the pay buttons of all
    // rows become busy together.
    button.busy = m_flowRunning;
    auto* pay = new QirDynamicButton(button, row);
    pay->setObjectName(QLatin1String(name) + QStringLiteral("Button"));
    layout->addWidget(pay);
    return row;
}

void PaymentGenericSelection::buildEntries()
{
    // The list is taken before the layout is cleared, so the widgets can still be reached when
    // they no longer belong to it. It also holds the layout object, which the cast below skips.
    const QList<QObject*> old = m_entries->children();
    clearLayout(m_entriesColumn);
    for (QObject* child : old) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            // `deleteLater` acts only when control is back in the event loop, so the old rows are
            // hidden now to keep them from showing beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
    }
    const PaymentStateModel& model = m_scope.read(paymentNotifierProvider).state();
    const CartRef cart = registeredSelectedCart();

    if (QWidget* reference = invoiceReferenceBox(model, m_entries))
        m_entriesColumn->addWidget(reference);

    // Shown only for a company receipt after a successful lookup; an empty name still gets its
    // tile.
    if (!m_person && m_companyName) {
        DefaultSelectOptionTileSettings company;
        company.label = QStringLiteral("Байгууллагын нэр");
        company.value = *m_companyName;
        company.minHeight = 50;
        company.backgroundColor = 0xFFFFFFFF;
        auto* tile = new DefaultSelectOptionTile(company, m_entries);
        tile->setObjectName(QStringLiteral("typeCompanyName"));
        if (tile->valueView()) {
            QFont bold = tile->valueView()->font();
            bold.setBold(true);
            tile->valueView()->setFont(bold);
        }
        m_entriesColumn->addWidget(tile);
    }

    const double cashAmount = model.isInvoicePayment ? model.invoiceEnteredAmount.value_or(0.0)
                                                     : (cart ? cart->cashPaymentAmount : 0.0);
    // The handler is left out when tapping could lead nowhere, and `cashFlow` tests the same
    // conditions again because the cart may have changed since the row was built.
    const bool cashEnabled = model.isInvoicePayment || canProceedWithCashPayment() || shouldAutoFillCashAmount();
    m_entriesColumn->addWidget(paymentRow(QStringLiteral("  ") + QirUtils::currency(cashAmount), QStringLiteral("Дүн оруулах"),
                                          [this] { openCashAmountDialog(); }, QStringLiteral("Бэлнээр төлөх"), "typeCash",
                                          cashEnabled ? std::function<void()>([this] { runCashPaymentFlow(); })
                                                      : std::function<void()>(),
                                          true));

    if (cardEntryAvailable() && model.isInvoicePayment) {
        const double due = model.targetInvoice ? model.targetInvoice->amountResidual : 0.0;
        // The tile's handler holds the scope and the amount due instead of the page. The amount is
        // the one from this build, and a model change rebuilds the row with a new one.
        ProviderScope* scope = &m_scope;
        m_entriesColumn->addWidget(paymentRow(QStringLiteral("  ") + QirUtils::currency(due), QStringLiteral("Дүн оруулах"),
                                              due > 0 ? std::function<void()>([scope, due] { openInvoiceCardAmountDialog(*scope, due); })
                                                      : std::function<void()>(),
                                              QStringLiteral("Картаар төлөх"), "typeCard",
                                              hasRemainingAmount() ? std::function<void()>([this] { runCardPaymentFlow(); })
                                                                   : std::function<void()>(),
                                              true));
    }
    // For a sale the card always takes the full remainder, so this tile offers no amount entry and
    // has no tap handler.
    if (cardEntryAvailable() && !model.isInvoicePayment) {
        m_entriesColumn->addWidget(paymentRow(QStringLiteral("  ") + remainingAmountText(), std::nullopt, {},
                                              QStringLiteral("Картаар төлөх"), "typeCard",
                                              hasRemainingAmount() ? std::function<void()>([this] { runCardPaymentFlow(); })
                                                                   : std::function<void()>(),
                                              false));
    }

    const auto pos = getIt.find<PosService>();
    const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
    // Loans need the POS info to allow them and are not offered for invoices.
    if (info && info->isLoanEnabled && !model.isInvoicePayment) {
        m_entriesColumn->addWidget(paymentRow(QStringLiteral("  ") + remainingAmountText(), std::nullopt, {},
                                              QStringLiteral("Зээлээр төлөх"), "typeLoan",
                                              hasRemainingAmount() ? std::function<void()>([this] { runLoanPaymentFlow(); })
                                                                   : std::function<void()>(),
                                              false));
    }
}

// ---- What the cashier does ------------------------------------------------------------

void PaymentGenericSelection::selectReceiptKind(int index)
{
    // Index 0 is the personal receipt and 1 the company one, as wired to the two segment buttons.
    const bool person = index == 0;
    m_scope.read(paymentNotifierProvider).setPerson(person);
    m_person = person;
    m_personButton->setChecked(person);
    m_companyButton->setChecked(!person);
    if (person) {
        // Going back to a personal receipt forgets the company, so its name and number cannot
        // appear again when the cashier returns to the company side.
        m_companyName.reset();
        m_regText->clear();
    }
    refresh();
}

void PaymentGenericSelection::lookupCompany()
{
    const QString text = m_regText->text();
    // Repeats the empty check of the button and refuses a second request while one is running.
    if (text.isEmpty() || m_lookup)
        return;
    startDetached(lookup(text), QStringLiteral("[PaymentGenericSelection] company lookup"));
}

// Takes the text by value so that it survives the wait in the coroutine frame, and later edits of
// the field do not change which number the answer belongs to.
QCoro::Task<> PaymentGenericSelection::lookup(QString text)
{
    QPointer<PaymentGenericSelection> self(this);
    // A local shared pointer keeps the service alive until the reply has arrived, even if the page
    // and its member are gone by then.
    std::shared_ptr<ApiService> api = m_api;
    if (!api)
        co_return;
    m_lookup = true;
    // Shows the loading state of the search button before the request goes out.
    refresh();
    // Only the query is put in upper case; the customer info below receives the number as it was
    // typed.
    const GenericResponse reply = co_await api->checkCompanyByRegNo(text.toUpper());
    // From here on members may be touched only if the page has survived the request.
    if (!self)
        co_return;
    m_lookup = false;
    const nlohmann::ordered_json& ret = reply.ret;
    // `value` throws on anything but an object, so the type is tested first. A missing "found"
    // becomes a JSON null, which does not equal true, and neither does the string "true".
    if (reply.success && ret.is_object() && ret.value("found", nlohmann::ordered_json()) == true) {
        // A company found without a name has none.
        const nlohmann::ordered_json name = ret.value("name", nlohmann::ordered_json());
        m_companyName = name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString();
        m_scope.read(paymentNotifierProvider).setCustomerInfo(text, *m_companyName);
    } else {
        errorToast(reply.messageOr(QStringLiteral("И-баримтад бүртгэлгүй байна")));
    }
    refresh();
}

void PaymentGenericSelection::openCashAmountDialog()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    const PaymentStateModel& model = m_scope.read(paymentNotifierProvider).state();
    const CartRef cart = registeredSelectedCart();
    // For a sale the keypad starts from the full cart total, not from cash entered earlier; for an
    // invoice it starts from the last entered amount, or 0.
    const double start = model.isInvoicePayment ? model.invoiceEnteredAmount.value_or(0.0) : (cart ? cart->totalAmount : 0.0);
    // The keypad lives in a dialog of its own, so its callback holds the scope and a flag and
    // never the page. The flag is fixed on opening and decides whether the amount goes to the
    // payment model or to the cart.
    ProviderScope* scope = &m_scope;
    const bool invoice = model.isInvoicePayment;
    auto* keypad = new DefaultCustomKeyboard(start, [scope, invoice](double amount) {
        if (invoice)
            scope->read(paymentNotifierProvider).setInvoiceEnteredAmount(amount);
        else if (const auto carts = getIt.find<CartBHService>())
            carts->cartBH().setCashPaymentAmount(amount);
    });
    DialogOptions options;
    options.contentPadding = QMargins(0, 0, 0, 0);
    options.handler = std::make_shared<DialogHandler>();
    startDetached(dialogs->showDialogBox(keypad, QStringLiteral("Дүн оруулах"), options),
                  QStringLiteral("[PaymentGenericSelection] cash keypad"));
}

QCoro::Task<bool> PaymentGenericSelection::checkPrinterConnected()
{
    // The local copy keeps the printer object alive for the length of the wait.
    const std::shared_ptr<PaymentPrinter> printer = paymentPrinter();
    co_return co_await printer->isPrinterConnected();
}

QCoro::Task<> PaymentGenericSelection::applySendToGateFromPrintConfirm()
{
    // In this activity the question is skipped here and `sendToGate` keeps whatever value it
    // already has.
    if (posActivity() == QStringLiteral("APPOINTMENT"))
        co_return;
    auto asked = askPrintAndSetSendToGate(m_scope);
    co_await asked;
}

// Leaves `sendToGate` untouched when the print setting is off or no dialog service exists. The
// scope is held by reference across the wait, so it must outlive the dialog.
QCoro::Task<> askPrintAndSetSendToGate(ProviderScope& scope)
{
    if (!scope.read(shouldPrintDocumentProvider).state())
        co_return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    ConfirmationDialogConfig config;
    config.title = QStringLiteral("Баримт хэвлэх үү?");
    config.message = QStringLiteral("Та баримт хэвлэх үү?");
    config.confirmText = QStringLiteral("Тийм");
    config.cancelText = QStringLiteral("Үгүй");
    // The choice is taken from the awaited result, so confirming needs no action of its own.
    config.onConfirm = [] {};
    const std::optional<bool> answer = co_await dialogs->showConfirmationDialogBox(std::move(config));
    // A dialog closed without a choice returns no value and counts as "no".
    scope.read(paymentNotifierProvider).setSendToGate(answer.value_or(false));
}

// Wraps a flow so that the busy flag is set before it starts and taken back however it ends:
// normally, by an early return or by an exception.
void PaymentGenericSelection::startFlow(QCoro::Task<> (PaymentGenericSelection::*flow)(), const QString& what)
{
    // One flow at a time: a second tap while one runs starts nothing.
    if (m_flowRunning)
        return;
    m_flowRunning = true;
    scheduleRefresh();
    // The lambda captures nothing and gets its values as parameters. Parameters are copied into
    // the coroutine frame, while captures would vanish with the lambda object when this method
    // returns.
    auto run = [](QPointer<PaymentGenericSelection> self, QCoro::Task<> (PaymentGenericSelection::*flow)(),
                  QString what) -> QCoro::Task<> {
        // Standard exceptions are logged and swallowed here so that the code below still runs;
        // otherwise the buttons would stay busy for the rest of the page's life.
        try {
            co_await (self.data()->*flow)();
        } catch (const std::exception& error) {
            logError(QStringLiteral("[PaymentGenericSelection] %1: %2").arg(what, QString::fromUtf8(error.what())));
        }
        if (self) {
            self->m_flowRunning = false;
            self->scheduleRefresh();
        }
    };
    startDetached(run(QPointer<PaymentGenericSelection>(this), flow, what), QStringLiteral("[PaymentGenericSelection] ") + what);
}

void PaymentGenericSelection::runCashPaymentFlow()
{
    startFlow(&PaymentGenericSelection::cashFlow, QStringLiteral("cash"));
}

// Order matters: settle the cash amount, check printer and receipt details, write the receipt kind
// to the model, ask about printing, and only then take the payment. A failed step returns before
// `cash` is called.
QCoro::Task<> PaymentGenericSelection::cashFlow()
{
    QPointer<PaymentGenericSelection> self(this);
    ProviderScope& scope = m_scope;
    PaymentNotifier& payment = scope.read(paymentNotifierProvider);
    const bool invoice = payment.state().isInvoicePayment;
    const auto carts = getIt.find<CartBHService>();
    CartRef cart = registeredSelectedCart();
    if (!invoice && !cart)
        co_return;
    if (!invoice) {
        if (!canProceedWithCashPayment() && !shouldAutoFillCashAmount())
            co_return;
        // A cashier who typed no amount pays everything in cash: with 10000 remaining, 10000 is
        // entered for them.
        if (shouldAutoFillCashAmount())
            carts->cartBH().setCashPaymentAmount(cart->remainingAmount());
    }
    const bool printer = co_await checkPrinterConnected();
    if (!self)
        co_return;
    if (!printer) {
        errorToast(kNoPrinter);
        co_return;
    }
    if (!canProceedWithPayment()) {
        errorToast(kNoRegisterNo);
        co_return;
    }
    // Read again because the selection or the cart may have changed while the printer was being
    // checked.
    cart = registeredSelectedCart();
    if (cart) {
        // The sale is settled in cash alone, so an earlier bank amount must not stay in the cart.
        // The cart is fetched once more afterwards to see the result of the change.
        carts->cartBH().setBankPaymentAmount(0);
        cart = registeredSelectedCart();
        const double shown = invoice ? payment.state().invoiceEnteredAmount.value_or(0.0)
                                     : (cart->cashPaymentAmount > 0 ? cart->cashPaymentAmount : cart->totalAmount);
        logInfo(QStringLiteral("[PaymentGenericSelection] cash payment of %1").arg(QirUtils::currency(shown)));
    }
    // The page's choice is written again just before paying, so the model matches the buttons on
    // screen whatever changed it before.
    payment.setPerson(m_person);
    if (!m_person && m_companyName)
        payment.setCustomerInfo(m_regText->text(), *m_companyName);
    // Asking about the receipt makes no sense over a payment dialog that was closed during the
    // printer check.
    if (!isShown())
        co_return;
    co_await applySendToGateFromPrintConfirm();
    if (!self)
        co_return;
    const QPointer<QWidget> dialog = m_dialog;
    if (invoice) {
        // A copy and not a reference, so the checks below work on one fixed set of values.
        const PaymentStateModel model = payment.state();
        const double due = model.targetInvoice ? model.targetInvoice->amountResidual : 0.0;
        // A missing invoice gives 0 and is reported here. Written as a negation, the test also
        // rejects NaN.
        if (!(due > 0)) {
            errorToast(QStringLiteral("Нэхэмжлэхийн дүн олдсонгүй"));
            co_return;
        }
        const std::optional<double> entered = model.invoiceEnteredAmount;
        // The entered amount is used directly if it is above 0.01 and exceeds the residual by no
        // more than 0.01; 1e-6 absorbs rounding. For 5000 due, 5000.01 is taken, while 5000.02 or
        // 0.01 opens the keypad instead.
        if (entered && *entered > 0.01 + 1e-6 && *entered <= due + 0.01 + 1e-6) {
            co_await payment.cash(dialog, *entered);
            co_return;
        }
        openInvoiceCashAmountDialog(scope, dialog, due);
        co_return;
    }
    co_await payment.cash(dialog);
}

void PaymentGenericSelection::runCardPaymentFlow()
{
    startFlow(&PaymentGenericSelection::cardFlow, QStringLiteral("card"));
}

QCoro::Task<> PaymentGenericSelection::cardFlow()
{
    QPointer<PaymentGenericSelection> self(this);
    PaymentNotifier& payment = m_scope.read(paymentNotifierProvider);
    const bool invoice = payment.state().isInvoicePayment;
    // Tests again what the button was built with, since a bank list or cart change may still be
    // waiting for its refresh.
    if ((!invoice && !registeredSelectedCart()) || !cardEntryAvailable() || !hasRemainingAmount())
        co_return;
    const bool printer = co_await checkPrinterConnected();
    if (!self)
        co_return;
    if (!printer) {
        errorToast(kNoPrinter);
        co_return;
    }
    if (!canProceedWithPayment()) {
        errorToast(kNoRegisterNo);
        co_return;
    }
    if (!isShown())
        co_return;
    co_await applySendToGateFromPrintConfirm();
    if (!self)
        co_return;
    if (invoice) {
        const PaymentStateModel& model = payment.state();
        // An invoice is never charged directly from here; the keypad opens with the residual
        // amount and takes over from there.
        openInvoiceCardAmountDialog(m_scope, model.targetInvoice ? model.targetInvoice->amountResidual : 0.0);
        co_return;
    }
    const CartRef cart = registeredSelectedCart();
    // The card covers what other entries leave open: with 6000 still remaining, 6000 is charged.
    // It is read after the waits so that it is current.
    const double amount = cart ? cart->remainingAmount() : 0.0;
    logInfo(QStringLiteral("[PaymentGenericSelection] card payment of %1").arg(QirUtils::currency(amount)));
    payment.card(amount);
}

void PaymentGenericSelection::runLoanPaymentFlow()
{
    startFlow(&PaymentGenericSelection::loanFlow, QStringLiteral("loan"));
}

// Follows the card flow up to the receipt check but does not ask about printing and has no invoice
// branch, as the loan row exists only for sales.
QCoro::Task<> PaymentGenericSelection::loanFlow()
{
    QPointer<PaymentGenericSelection> self(this);
    if (!registeredSelectedCart() || !hasRemainingAmount())
        co_return;
    const bool printer = co_await checkPrinterConnected();
    if (!self)
        co_return;
    if (!printer) {
        errorToast(kNoPrinter);
        co_return;
    }
    if (!isShown())
        co_return;
    if (!canProceedWithPayment()) {
        errorToast(kNoRegisterNo);
        co_return;
    }
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    // One handler is shared by the dialog options and the loan screen, so the screen holds the
    // same handler as the dialog it is shown in.
    auto handler = std::make_shared<DialogHandler>();
    DialogOptions options;
    options.handler = handler;
    auto* loan = new LoanPaymentScreen(m_scope, m_dialog, handler);
    // The page waits only for the dialog to open: the loan screen finishes the sale itself.
    startDetached(dialogs->showDialogBox(loan, QStringLiteral("Зээл"), options), QStringLiteral("[PaymentGenericSelection] loan dialog"));
}

void PaymentGenericSelection::closePayment()
{
    startDetached(closeFlow(), QStringLiteral("[PaymentGenericSelection] close"));
}

QCoro::Task<> PaymentGenericSelection::closeFlow()
{
    QPointer<PaymentGenericSelection> self(this);
    if (m_onClose) {
        // Copied into the coroutine because the page, and the member with it, may be destroyed
        // while the guard is still running.
        const DialogHandler::CloseGuard guard = m_onClose;
        const bool allowed = co_await guard();
        if (!allowed || !self)
            co_return;
    }
    // Entered amounts are cleared only after the guard has agreed; a refused close leaves the
    // cart's payments as they were.
    if (const auto carts = getIt.find<CartBHService>())
        carts->cartBH().resetPayments();
    if (m_dialog)
        closeDialog(m_dialog);
}

// Has the signature of `PaymentPageFactory`, so it can be given to
// `PaymentPages::registerTypePage`; the page belongs to `parent`.
QWidget* createPaymentTypePage(const PaymentPageContext& context, QWidget* parent)
{
    return new PaymentGenericSelection(context, parent);
}

} // namespace zarv
