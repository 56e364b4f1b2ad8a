/*
 * Lets the cashier choose the receiver of an e-receipt and hands the choice back to the coroutine
 * waiting in ask(). A tab click goes through selectTab(), which clears fields of other tabs and
 * may start a company lookup; fetch() stores the name it finds and calls render(). The continue
 * button is enabled exactly when selection() has a value, so the rules for a complete answer live
 * there. m_tab, the two Lookup records and the person's amount field are the state behind it all,
 * and code that changes them has to end in render().
 */
#include "features/appointments/presentation/vatps_customer_dialog.h"

#include "backend/network/api_service.h"
#include "features/appointments/domain/vatps_payload.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/dialogs/dialog_service.h"
#include "utilities/money.h"
#include "utilities/qir_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

/// A register number the lookup may send: letters (Cyrillic included) and digits only.
bool isSendableRegisterNo(const QString& number)
{
    // The empty check is needed because all_of is true for an empty range. "АБ12345678" passes,
    // while "12/34" or a number with a space inside does not.
    return !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A bordered, wrapped label, used for fixed facts and also, created with empty text, for values
// that render() fills in later.
QLabel* infoBox(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("background: white; border: 1px solid #E5E7EB; border-radius: 8px; padding: 10px;"));
    return label;
}

} // namespace

// m_receiptTotal is computed from the member m_order, as the parameter has been moved from by
// then. This relies on the header declaring m_order before m_receiptTotal.
VatpsCustomerDialog::VatpsCustomerDialog(AppointmentRecord order, std::shared_ptr<ApiService> api, QWidget* parent)
    : QWidget(parent), m_order(std::move(order)), m_receiptTotal(vatpsReceiptTotal(m_order, VatpsTerminal::current())), m_api(std::move(api))
{
    setObjectName(QStringLiteral("vatpsCustomerDialog"));
    setMinimumWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("vatpsCustomerClose"));
    close->setIcon(kitIcon(KitIcon::close, 0xFF424242));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    column->addWidget(close, 0, Qt::AlignRight);

    auto* caption = new QLabel(QStringLiteral("Баримтын дүн"), this);
    caption->setProperty("qirTextRole", "bodyMedium");
    column->addWidget(caption);
    // The heading shows the order's own total, while the split below works with m_receiptTotal.
    auto* amount = new QLabel(m_order.orderNo + QStringLiteral(" - ") + QirUtils::currency(m_order.totalAmountValue), this);
    amount->setObjectName(QStringLiteral("vatpsCustomerAmount"));
    amount->setProperty("qirTextRole", "headlineSmall");
    QFont bold = amount->font();
    bold.setBold(true);
    amount->setFont(bold);
    column->addWidget(amount);
    column->addWidget(infoBox(QStringLiteral("Төлбөрийн дугаар: ") + m_order.orderNo, QStringLiteral("vatpsCustomerPaymentNo"), this));

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    const QString titles[3] = {QStringLiteral("Хувь хүн"), QStringLiteral("Байгууллага/ТТ иргэн"), QStringLiteral("Хувааж хэвлэх")};
    // The index doubles as the Tab value, so the titles must keep the order of the enum. A click
    // on a checkable button toggles it by itself; render() sets the check marks again, which keeps
    // the current tab checked when it is clicked twice.
    for (int i = 0; i < 3; ++i) {
        m_tabs[i] = new QPushButton(titles[i], this);
        m_tabs[i]->setObjectName(QStringLiteral("vatpsCustomerTab%1").arg(i));
        m_tabs[i]->setCheckable(true);
        connect(m_tabs[i], &QPushButton::clicked, this, [this, i] { selectTab(Tab(i)); });
        tabs->addWidget(m_tabs[i], 1);
    }
    column->addLayout(tabs);

    m_organisationPage = new QWidget(this);
    auto* organisation = new QVBoxLayout(m_organisationPage);
    organisation->setContentsMargins(0, 0, 0, 0);
    // lookupRow() also creates m_organisation.name, so it has to run before the next line adds
    // that label. The split page relies on the same order.
    organisation->addWidget(lookupRow(m_organisation, QStringLiteral("Регистрийн дугаар"), QStringLiteral("vatpsOrg")));
    organisation->addWidget(m_organisation.name);
    column->addWidget(m_organisationPage);

    m_splitPage = new QWidget(this);
    auto* split = new QVBoxLayout(m_splitPage);
    split->setContentsMargins(0, 0, 0, 0);
    split->addWidget(infoBox(QStringLiteral("Нийт дүн: ") + QirUtils::currency(m_receiptTotal), QStringLiteral("vatpsSplitTotal"),
                         m_splitPage));
    auto* personLabel = new QLabel(QStringLiteral("Хувь хүний дүн"), m_splitPage);
    split->addWidget(personLabel);
    m_personAmount = new QLineEdit(m_splitPage);
    m_personAmount->setObjectName(QStringLiteral("vatpsSplitPersonAmount"));
    m_personAmount->setPlaceholderText(QStringLiteral("0"));
    m_personAmount->setProperty("qirBorder", "full");
    m_personAmount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textChanged also fires when code changes the text, so the clear() in selectTab() gets here
    // too and renders in the middle of a tab change.
    connect(m_personAmount, &QLineEdit::textChanged, this, [this] { render(); });
    split->addWidget(m_personAmount);
    m_orgAmount = infoBox(QString(), QStringLiteral("vatpsSplitOrgAmount"), m_splitPage);
    split->addWidget(m_orgAmount);
    split->addWidget(lookupRow(m_split, QStringLiteral("Байгууллагын ТТД"), QStringLiteral("vatpsSplit")));
    split->addWidget(m_split.name);
    column->addWidget(m_splitPage);

    m_continue = new QPushButton(QStringLiteral("Үргэлжлүүлэх"), this);
    m_continue->setObjectName(QStringLiteral("vatpsCustomerContinue"));
    m_continue->setProperty("qirButtonStyle", "main");
    m_continue->setMinimumHeight(44);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        // Asks selection() again at the click and closes only with a complete answer, so the
        // result is built from the fields as they are now.
        if (const std::optional<VatpsCustomerSelection> chosen = selection())
            closeDialog(this, QVariant::fromValue(*chosen));
    });
    column->addWidget(m_continue);
    // Hides the pages of the other tabs and sets the first state of the buttons. It touches nearly
    // all the widgets, so it has to come after they exist.
    render();
}

VatpsCustomerDialog::~VatpsCustomerDialog()
{
    // Runs before the members and child widgets are destroyed, so a fetch() that resumes later
    // finds `alive` false and leaves them alone.
    m_lifetime.end();
}

QCoro::Task<std::optional<VatpsCustomerSelection>> VatpsCustomerDialog::ask(DialogService& dialogs, AppointmentRecord order,
                                                                           std::shared_ptr<ApiService> api)
{
    auto* dialog = new VatpsCustomerDialog(std::move(order), std::move(api));
    const std::optional<QVariant> answer = co_await dialogs.showDialogBox(dialog, QString(), {.dismissible = true, .withTitle = false});
    // The close icon gives no value, and that ends as nullopt here, the same as an answer of
    // another type. Callers therefore need to handle only "a selection" or "none".
    if (!answer || !answer->canConvert<VatpsCustomerSelection>())
        co_return std::nullopt;
    co_return answer->value<VatpsCustomerSelection>();
}

// Fills the widget pointers of `lookup` and returns the row with field and button; the name label
// is left for the caller to place. The connections keep a reference to `lookup`, so it must live
// as long as the dialog, as the two members do.
QWidget* VatpsCustomerDialog::lookupRow(Lookup& lookup, const QString& hint, const QString& objectPrefix)
{
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    lookup.field = new QLineEdit(row);
    lookup.field->setObjectName(objectPrefix + QStringLiteral("RegNo"));
    lookup.field->setPlaceholderText(hint);
    lookup.field->setProperty("qirBorder", "full");
    lookup.field->setMinimumHeight(42);
    // A name shown always belongs to the number in its field.
    connect(lookup.field, &QLineEdit::textEdited, this, [this, &lookup] {
        // textEdited fires for typing but not for setText() or clear(), so code that changes the
        // field itself has to reset the name too, as selectTab() does.
        lookup.companyName.reset();
        render();
    });
    line->addWidget(lookup.field, 1);
    lookup.search = new QPushButton(kitIcon(KitIcon::search, 0xFFFFFFFF), QStringLiteral("Хайх"), row);
    lookup.search->setObjectName(objectPrefix + QStringLiteral("Search"));
    lookup.search->setProperty("qirButtonStyle", "main");
    lookup.search->setMinimumHeight(42);
    connect(lookup.search, &QPushButton::clicked, this, [this, &lookup] { startLookup(lookup); });
    line->addWidget(lookup.search);
    lookup.spinner = new BusySpinner(SpinnerKind::circular, 0xFFFFFFFF, 18, lookup.search);
    lookup.spinner->hide();
    lookup.name = infoBox(QString(), objectPrefix + QStringLiteral("CompanyName"), this);
    return row;
}

void VatpsCustomerDialog::startLookup(Lookup& lookup)
{
    if (lookup.running)
        return;
    // The lookup sends the number trimmed and in upper case, " ab123 " as "AB123", while the field
    // keeps what was typed and selection() returns that text trimmed.
    const QString number = lookup.field->text().trimmed().toUpper();
    if (number.isEmpty())
        return;
    if (!isSendableRegisterNo(number)) {
        // Nothing but letters and digits ever reaches the back-office.
        lookup.companyName.reset();
        render();
        return;
    }
    startDetached(fetch(&lookup, number), QStringLiteral("[VatpsCustomerDialog] company lookup"));
}

// Asks the back-office for the company behind `number` and keeps its name in the lookup. A company
// that is not found, or has a blank name, stores none, which hides the label and keeps the
// continue button off. A failure leaves companyName as it was and passes the exception on.
QCoro::Task<> VatpsCustomerDialog::fetch(Lookup* lookup, QString number)
{
    const Alive alive(m_lifetime);
    // A copy of its own keeps the service alive through the wait even if the dialog, with its
    // m_api, is destroyed.
    const std::shared_ptr<ApiService> api = m_api;
    lookup->running = true;
    render();
    std::optional<QString> found;
    try {
        // Thrown inside the try so that a missing service takes the same way out as a failed call
        // and the search button comes back.
        if (!api)
            throw std::runtime_error("no backend service");
        auto asking = api->checkCompanyByRegNo(number);
        const GenericResponse reply = co_await std::move(asking);
        // After the wait `lookup` may point into a destroyed dialog, so this check comes before
        // any use of it.
        if (!alive)
            co_return;
        const Json& ret = reply.ret;
        // value() throws on anything but an object, hence is_object() first. A missing "found"
        // becomes null, which is not equal to true, and neither is a number or a string.
        if (reply.success && ret.is_object() && ret.value("found", Json()) == true) {
            const auto name = ret.find("name");
            const QString text = name == ret.end() ? QString() : Msg::asString(&*name).value_or(QString()).trimmed();
            if (!text.isEmpty())
                found = text;
        }
    } catch (...) {
        if (alive) {
            lookup->running = false;
            render();
        }
        throw;
    }
    lookup->running = false;
    lookup->companyName = found;
    render();
}

// A number already in the field is kept, and one whose name is known is not looked up again, so a
// second click on the same tab sends no new request.
void VatpsCustomerDialog::prepare(Lookup& lookup)
{
    if (lookup.field->text().isEmpty() && !partnerInvoiceRegNo().isEmpty())
        lookup.field->setText(partnerInvoiceRegNo());
    if (!lookup.companyName && !lookup.field->text().isEmpty())
        startLookup(lookup);
}

void VatpsCustomerDialog::selectTab(Tab tab)
{
    // Set before the fields are cleared, because clearing the amount triggers render(), which
    // reads m_tab.
    m_tab = tab;
    switch (tab) {
    // Only the organisation page is reset here; number, name and amount on the split page stay for
    // a cashier who goes from here back to it.
    case Tab::person:
        m_organisation.field->clear();
        m_organisation.companyName.reset();
        break;
    case Tab::organisation:
        m_split.field->clear();
        m_split.companyName.reset();
        m_personAmount->clear();
        prepare(m_organisation);
        break;
    case Tab::split:
        m_organisation.field->clear();
        m_organisation.companyName.reset();
        prepare(m_split);
        break;
    }
    render();
}

QString VatpsCustomerDialog::partnerInvoiceRegNo() const
{
    return m_order.paymentCustomerRegistry.value_or(QString()).trimmed();
}

double VatpsCustomerDialog::personAmount() const
{
    // Accepts "1500", "1500.", ".5" and "-3"; "1,500", "1e3" and empty text count as 0. A negative
    // amount is read as such and then refused by selection().
    static const QRegularExpression plainDecimal(QStringLiteral("^-?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    const QString text = m_personAmount->text().trimmed();
    // To the tögrög's two decimals, so that the organisation's part is exactly the rest.
    return plainDecimal.match(text).hasMatch() ? roundFixedDecimals(text.toDouble(), 2) : 0.0;
}

// The one place that decides whether the answer is complete: both organisation tabs need a number
// and a non-empty name found for it.
std::optional<VatpsCustomerSelection> VatpsCustomerDialog::selection() const
{
    switch (m_tab) {
    case Tab::person:
        return VatpsCustomerSelection{};
    case Tab::organisation: {
        const QString number = m_organisation.field->text().trimmed();
        if (number.isEmpty() || m_organisation.companyName.value_or(QString()).isEmpty())
            return std::nullopt;
        return VatpsCustomerSelection{.isPerson = false, .customerNo = number, .companyName = m_organisation.companyName};
    }
    case Tab::split: {
        const double person = personAmount();
        const double total = m_receiptTotal;
        const QString number = m_split.field->text().trimmed();
        // Both receipts must be above zero, so the bounds are strict. Of 10000, a person's 2500.50
        // leaves 7499.50 for the organisation, while 9999.999 has already been rounded to 10000
        // and is refused.
        if (!(person > 0 && person < total) || number.isEmpty() || m_split.companyName.value_or(QString()).isEmpty())
            return std::nullopt;
        return VatpsCustomerSelection{.isPerson = false,
                                      .customerNo = number,
                                      .companyName = m_split.companyName,
                                      .isSplit = true,
                                      .personAmount = person,
                                      .orgAmount = roundFixedDecimals(total - person, 2)};
    }
    }
    return std::nullopt;
}

void VatpsCustomerDialog::render()
{
    for (int i = 0; i < 3; ++i) {
        m_tabs[i]->setChecked(int(m_tab) == i);
        // A style sheet does not react by itself to a changed property, so the button is
        // unpolished and polished again to pick up its new look.
        m_tabs[i]->setProperty("qirButtonStyle", int(m_tab) == i ? "main" : "second");
        m_tabs[i]->style()->unpolish(m_tabs[i]);
        m_tabs[i]->style()->polish(m_tabs[i]);
    }
    m_organisationPage->setVisible(m_tab == Tab::organisation);
    m_splitPage->setVisible(m_tab == Tab::split);
    // Both lookups are refreshed whatever the tab, since one may still be running on a page that
    // is hidden.
    for (Lookup* lookup : {&m_organisation, &m_split}) {
        lookup->search->setEnabled(!lookup->running);
        lookup->search->setText(lookup->running ? QString() : QStringLiteral("Хайх"));
        lookup->search->setIcon(lookup->running ? QIcon() : kitIcon(KitIcon::search, 0xFFFFFFFF));
        lookup->spinner->setVisible(lookup->running);
        // The 18 is the spinner size passed in lookupRow(); change the two together.
        lookup->spinner->move((lookup->search->width() - 18) / 2, (lookup->search->height() - 18) / 2);
        const QString name = lookup->companyName.value_or(QString());
        lookup->name->setText(QStringLiteral("Байгууллагын нэр: ") + name);
        lookup->name->setVisible(lookup->companyName.has_value());
    }
    // Held at zero when the person's part exceeds the total: 10000 less 12000 shows 0, not -2000.
    m_orgAmount->setText(QStringLiteral("Байгууллагын дүн: ") + QirUtils::currency(std::max(0.0, roundFixedDecimals(m_receiptTotal - personAmount(), 2))));
    m_continue->setEnabled(selection().has_value());
}

} // namespace zarv
