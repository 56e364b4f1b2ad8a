/*
 * Lets the cashier choose a customer, tick that customer's loans and close them with one payment.
 * The loans are handed in at construction and grouped by customer whenever needed; the chosen
 * customer id and the set of ticked pks are the selection, and the sums are worked out from them.
 * Each change of the selection ends in rebuild(), which redraws whatever depends on it.
 * closeSelected() copies the selection, awaits runLoanClose and reports the outcome, while the
 * busy flag holds off a second close and a change of customer.
 */
#include "features/loans/presentation/loan_close_customer_screen.h"

#include "backend/network/api_service.h"
#include "backend/state/app_providers.h"
#include "features/loans/presentation/loan_payment_options.h"
#include "features/loans/presentation/loan_ui.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/dialogs/dialog_service.h"
#include "utilities/qir_utils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

/// The customer picker's content: a search field over one button per customer.
class CustomerPicker : public QWidget {
public:
    // The id is what the dialog returns; the label and the secondary text are what the cashier
    // sees and searches.
    struct Option {
        QString id;
        QString label;
        QString secondary;
    };
    CustomerPicker(QList<Option> options, QWidget* parent = nullptr) : QWidget(parent), m_options(std::move(options))
    {
        setObjectName(QStringLiteral("loanCustomerPicker"));
        auto* column = new QVBoxLayout(this);
        column->addWidget(loan_ui::text(QStringLiteral("Зээл хаах харилцагчаа сонгоно уу"), 14, false, this));
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("loanCustomerSearch"));
        m_search->setPlaceholderText(QStringLiteral("Хайлт"));
        column->addWidget(m_search);
        auto* list = new QWidget(this);
        m_list = new QVBoxLayout(list);
        m_list->setContentsMargins(0, 0, 0, 0);
        for (const Option& option : m_options) {
            auto* button = new QPushButton(option.label + QStringLiteral("\n") + option.secondary, list);
            button->setObjectName(QStringLiteral("loanCustomer_") + option.id);
            button->setMinimumHeight(56);
            button->setStyleSheet(QStringLiteral("text-align:left;padding:6px 12px"));
            // Closes the dialog with the customer id as its result, which openCustomerPicker() is
            // waiting for.
            connect(button, &QPushButton::clicked, this, [this, id = option.id] { closeDialog(this, QVariant(id)); });
            m_list->addWidget(button);
            m_buttons.append(button);
        }
        m_list->addStretch(1);
        column->addWidget(list, 1);
        // Hides buttons instead of rebuilding the list, matching without regard to case. The
        // secondary text is searched too, so a loan count or a sum also finds a customer. An
        // emptied field matches everything and brings all buttons back.
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
            for (qsizetype i = 0; i < m_buttons.size(); ++i)
                m_buttons[i]->setVisible(m_options[i].label.contains(text, Qt::CaseInsensitive)
                                         || m_options[i].secondary.contains(text, Qt::CaseInsensitive));
        });
    }

private:
    QList<Option> m_options;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_list = nullptr;
    // Kept in the same order as m_options, since the search uses one index for both.
    QList<QPushButton*> m_buttons;
};

} // namespace

LoanCloseCustomerScreen::LoanCloseCustomerScreen(ProviderScope& scope, QList<LoanRef> loans, std::function<void()> onClosed,
                                                 QWidget* parent)
    : QWidget(parent), m_scope(scope), m_loans(std::move(loans)), m_onClosed(std::move(onClosed)), m_api(getIt.find<ApiService>())
{
    setObjectName(QStringLiteral("loanCloseCustomerScreen"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);

    m_customerTile = new QPushButton(this);
    m_customerTile->setObjectName(QStringLiteral("loanCustomerTile"));
    m_customerTile->setMinimumHeight(56);
    m_customerTile->setIcon(kitIcon(KitIcon::person, qRgb(0, 0, 0)));
    m_customerTile->setStyleSheet(QStringLiteral("text-align:left;padding:6px 12px;background:white;border:1px solid #e0e0e0;border-radius:8px"));
    // The busy flag is checked at the click because a change of customer would replace the
    // selection while its loans are being closed.
    connect(m_customerTile, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            startDetached(openCustomerPicker(), QStringLiteral("loan customer picker"));
    });
    column->addWidget(m_customerTile);

    QWidget* summary = loan_ui::card(this);
    // Relies on loan_ui::card giving its widget a QVBoxLayout; the static cast does not check it.
    auto* summaryColumn = static_cast<QVBoxLayout*>(summary->layout());
    summaryColumn->addWidget(loan_ui::text(QStringLiteral("Төлөх дүн"), 14, false, summary));
    auto* summaryRow = new QHBoxLayout;
    m_summary = loan_ui::text(QString(), 14, false, summary);
    m_summary->setObjectName(QStringLiteral("loanCustomerSummary"));
    m_amount = loan_ui::text(QString(), 18, true, summary);
    m_amount->setObjectName(QStringLiteral("loanCustomerAmount"));
    summaryRow->addWidget(m_summary, 1);
    summaryRow->addWidget(m_amount);
    summaryColumn->addLayout(summaryRow);
    column->addWidget(summary);

    m_section = new QWidget(this);
    m_sectionColumn = new QVBoxLayout(m_section);
    m_sectionColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_section);

    // The amount starts at 0 and gets its real value from rebuild() at the end of the constructor.
    m_options = new LoanPaymentOptions(
        0, [this](LoanPaymentMethod method) { startDetached(closeSelected(method), QStringLiteral("customer loan close")); },
        scope.read(usePassProvider).state(), this);
    column->addWidget(m_options);
    // The grid follows the Pass setting while the screen is open.
    m_passWatch = scope.read(usePassProvider).listen([this](bool on) { m_options->setUsePass(on); });
    column->addStretch(1);
    // Has to follow the creation of the tile, the summary, the section and the options, because it
    // writes to all of them.
    rebuild();
}

// Groups come in the order in which customers first appear in the loans, and loans keep their
// order inside a group. Ids are trimmed and loans without one are left out: the ids "7", " 7 ", ""
// and "9" give a group 7 with two loans and a group 9 with one.
QList<std::pair<QString, QList<LoanRef>>> LoanCloseCustomerScreen::loansByCustomer() const
{
    QList<std::pair<QString, QList<LoanRef>>> out;
    for (const LoanRef& loan : m_loans) {
        const QString id = loan->customerId.value_or(QString()).trimmed();
        if (id.isEmpty())
            continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& entry) { return entry.first == id; });
        if (it == out.end())
            out.append({id, {loan}});
        else
            it->second.append(loan);
    }
    return out;
}

QList<LoanRef> LoanCloseCustomerScreen::customerLoans() const
{
    if (!m_customerId)
        return {};
    for (const auto& [id, loans] : loansByCustomer())
        if (id == *m_customerId)
            return loans;
    return {};
}

// Walks the customer's loans and not the set, so the result has the order of the rows, and a pk
// that belongs to none of these loans is ignored.
QList<LoanRef> LoanCloseCustomerScreen::selectedLoans() const
{
    QList<LoanRef> out;
    for (const LoanRef& loan : customerLoans())
        if (loan->pk && m_selected.contains(*loan->pk))
            out.append(loan);
    return out;
}

// Adds up what is left to pay: ticked loans with 3000 and 4500 remaining give 7500, and no ticks
// give 0. A loan without a remaining amount adds 0.
double LoanCloseCustomerScreen::selectedAmount() const
{
    double sum = 0;
    for (const LoanRef& loan : selectedLoans())
        sum += loan->remaining();
    return sum;
}

// Compares sizes only, which relies on m_selected holding pks of the current customer alone;
// pickCustomer() clears the set for that reason. A customer without loans does not count as all
// selected.
bool LoanCloseCustomerScreen::allSelected() const
{
    const QList<LoanRef> loans = customerLoans();
    return !loans.isEmpty() && m_selected.size() == loans.size();
}

// Starts with every loan of the customer that has a pk ticked, so paying off everything takes no
// further clicks.
void LoanCloseCustomerScreen::pickCustomer(const QString& customerId)
{
    // Set first, because customerLoans() looks up the group by this id.
    m_customerId = customerId;
    const QList<LoanRef> loans = customerLoans();
    // The name is taken from the customer's first loan, and a blank one is shown as "-".
    const QString name = loans.isEmpty() ? QString() : loans.first()->customerName.value_or(QString()).trimmed();
    m_customerName = name.isEmpty() ? QStringLiteral("-") : name;
    m_selected.clear();
    for (const LoanRef& loan : loans)
        if (loan->pk && !loan->pk->isEmpty())
            m_selected.insert(*loan->pk);
    rebuild();
}

// A partial selection is completed, not cleared: with two of three loans ticked, the first click
// ticks the third and the next one clears them all.
void LoanCloseCustomerScreen::toggleSelectAll()
{
    if (allSelected()) {
        m_selected.clear();
    } else {
        for (const LoanRef& loan : customerLoans())
            if (loan->pk && !loan->pk->isEmpty())
                m_selected.insert(*loan->pk);
    }
    rebuild();
}

void LoanCloseCustomerScreen::toggleLoan(const QString& pk)
{
    if (pk.isEmpty())
        return;
    // QSet::remove tells whether the pk was there, so one call both unticks a ticked loan and
    // shows that an unticked one has to be added.
    if (!m_selected.remove(pk))
        m_selected.insert(pk);
    rebuild();
}

// Updates the tile, the summary and the amount in place but builds the loan section anew. Runs
// after every change of customer or ticks.
void LoanCloseCustomerScreen::rebuild()
{
    m_customerTile->setText(QStringLiteral("Харилцагч\n") + m_customerName.value_or(QString()));
    const QList<LoanRef> selected = selectedLoans();
    m_summary->setText(selected.isEmpty() ? QStringLiteral("Мөр сонгоогүй")
                                          : QString::number(selected.size()) + QStringLiteral(" зээл сонгосон"));
    m_amount->setText(QirUtils::currency(selectedAmount()));
    m_options->setAmount(selectedAmount());

    // The click that led here may come from a checkbox or the select-all button inside this
    // section, so widgets go through deleteLater() and outlive their own signal. The layout item
    // is no QObject and belongs to the caller after takeAt(), so it is deleted at once.
    while (QLayoutItem* item = m_sectionColumn->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old button goes with the section, and the placeholder branch makes no new one, so the
    // pointer must not keep the old address.
    m_selectAll = nullptr;
    const QList<LoanRef> loans = customerLoans();
    if (!m_customerId || loans.isEmpty()) {
        QLabel* placeholder = loan_ui::text(!m_customerId ? QStringLiteral("Харилцагчаа сонгоно уу") : QStringLiteral("Нээлттэй зээл байхгүй"),
                                            14, false, m_section);
        placeholder->setObjectName(QStringLiteral("loanCustomerPlaceholder"));
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setMinimumHeight(80);
        m_sectionColumn->addWidget(placeholder);
        return;
    }
    QWidget* box = loan_ui::card(m_section);
    auto* boxColumn = static_cast<QVBoxLayout*>(box->layout());
    auto* header = new QHBoxLayout;
    header->addWidget(loan_ui::text(QStringLiteral("Нэхэмжлэх (") + QString::number(loans.size()) + QStringLiteral(")"), 14, true, box), 1);
    m_selectAll = new QPushButton(allSelected() ? QStringLiteral("Болих") : QStringLiteral("Бүгдийг сонгох"), box);
    m_selectAll->setObjectName(QStringLiteral("loanSelectAll"));
    m_selectAll->setFlat(true);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { toggleSelectAll(); });
    header->addWidget(m_selectAll);
    boxColumn->addLayout(header);
    auto* scroll = new QScrollArea(box);
    scroll->setMaximumHeight(260);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(scroll);
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    for (const LoanRef& loan : loans) {
        const QString pk = loan->pk.value_or(QString());
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        auto* check = new QCheckBox(row);
        check->setObjectName(QStringLiteral("loanRowCheck_") + pk);
        check->setChecked(!pk.isEmpty() && m_selected.contains(pk));
        // A loan without a pk is listed but cannot be ticked, because the selection is kept by pk.
        check->setEnabled(!pk.isEmpty());
        connect(check, &QCheckBox::clicked, this, [this, pk] { toggleLoan(pk); });
        line->addWidget(check);
        auto* texts = new QVBoxLayout;
        texts->addWidget(loan_ui::text(QStringLiteral("#") + loan->invoiceNumber.value_or(QStringLiteral("-")), 14, true, row));
        // Shows the part before the first "T", which drops the time; a text without a "T" is shown
        // whole.
        texts->addWidget(loan_ui::text(loan->invoiceDate ? loan->invoiceDate->section(QLatin1Char('T'), 0, 0) : QStringLiteral("-"), 12,
                                       false, row));
        line->addLayout(texts, 1);
        line->addWidget(loan_ui::text(QirUtils::currency(loan->remaining()), 14, true, row));
        rowsColumn->addWidget(row);
    }
    rowsColumn->addStretch(1);
    scroll->setWidget(rows);
    boxColumn->addWidget(scroll);
    m_sectionColumn->addWidget(box);
}

QCoro::Task<> LoanCloseCustomerScreen::openCustomerPicker()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    QList<CustomerPicker::Option> options;
    for (const auto& [id, loans] : loansByCustomer()) {
        double sum = 0;
        for (const LoanRef& loan : loans)
            sum += loan->remaining();
        // first() is in range because loansByCustomer() makes a group only when it has a loan to
        // put in it.
        const QString name = loans.first()->customerName.value_or(QString()).trimmed();
        options.append({id, name.isEmpty() ? QStringLiteral("-") : name,
                        QString::number(loans.size()) + QStringLiteral(" зээл · ") + QirUtils::currency(sum)});
    }
    // The screen may be destroyed while the dialog is open, so it is reached only through this
    // guarded pointer after the wait.
    QPointer<LoanCloseCustomerScreen> self(this);
    DialogRoute* route = dialogs->showCustomDialogBox(new CustomerPicker(options), QStringLiteral("Харилцагч"));
    if (!route)
        co_return;
    const std::optional<QVariant> picked = co_await route->result();
    // No result means the dialog was left without a choice, and the old customer stays. Busy is
    // tested again because the state may have changed during the wait.
    if (self && picked && !m_busy)
        pickCustomer(picked->toString());
}

void LoanCloseCustomerScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_options->setEnabledOptions(!busy);
    m_customerTile->setEnabled(!busy);
}

// Checks for a running close, a customer, ticked loans and a positive amount in that order, before
// any payment is started. The screen then stays busy until an outcome or an exception arrives.
QCoro::Task<> LoanCloseCustomerScreen::closeSelected(LoanPaymentMethod method)
{
    if (m_busy)
        co_return;
    if (!m_customerId) {
        loan_ui::toastError(QStringLiteral("Харилцагчаа сонгоно уу"));
        co_return;
    }
    const QList<LoanRef> selected = selectedLoans();
    if (selected.isEmpty()) {
        loan_ui::toastError(QStringLiteral("Зээл хаах мөрөө сонгоно уу"));
        co_return;
    }
    const double amount = selectedAmount();
    // Stops a sum of zero or less, for example when the ticked loans have no remaining amount. NaN
    // is left out of this test on purpose of the second condition and goes on to runLoanClose.
    if (!(amount > 0) && !std::isnan(amount)) {
        loan_ui::toastError(LoanInstrumentTexts::amountNotPositive());
        co_return;
    }
    setBusy(true);
    // Both the pointer and the local copies are needed because the ticks can change, or the screen
    // can be destroyed, while the close is awaited.
    QPointer<LoanCloseCustomerScreen> self(this);
    const QString customerId = *m_customerId;
    QStringList ids;
    QStringList numbers;
    // The two lists run in parallel, one entry per loan. selectedLoans() returns only loans with a
    // pk, so the empty fallback for the id is not reached; a missing invoice number becomes "-".
    for (const LoanRef& loan : selected) {
        ids.append(loan->pk.value_or(QString()));
        numbers.append(loan->invoiceNumber.value_or(QStringLiteral("-")));
    }
    LoanCloseSteps steps;
    // The key names the customer and not the loans, so customer 7 gets "customer_7" whichever
    // loans are ticked.
    steps.key = QStringLiteral("customer_") + customerId;
    steps.invoiceIds = ids;
    steps.invoiceNumbers = numbers;
    steps.customerName = m_customerName.value_or(QString());
    steps.method = method;
    steps.amount = amount;
    steps.bankList = m_scope.read(bankListProvider).state();
    steps.passValue = m_scope.read(passValueProvider).state();
    steps.context = this;
    // Captures the customer id and the pks by value, so the body does not depend on the screen or
    // on later ticks. The method, the amount and the card details come in as arguments.
    steps.buildBody = [customerId, ids](LoanPaymentMethod m, double a, const std::optional<Json>& cardInfo) {
        return customerCloseBody(customerId, ids, loanCloseDate(), a, m, cardInfo);
    };
    steps.api = m_api;
    steps.onKept = [](const PendingLoanPayments::Entry& kept) { loan_ui::toastWarning(keptPaymentResentText(kept)); };
    try {
        QCoro::Task<LoanCloseOutcome> closing = runLoanClose(m_instrument, m_pending, std::move(steps));
        const LoanCloseOutcome outcome = co_await closing;
        // When the screen is gone, no message is shown and no member is touched.
        if (!self)
            co_return;
        // A cancelled close stays silent. Every case but closed leaves the switch for the end of
        // the method, which makes the screen usable for another try.
        switch (outcome.kind) {
        case LoanCloseOutcome::Kind::cancelled: break;
        case LoanCloseOutcome::Kind::notCollected:
        case LoanCloseOutcome::Kind::notKept: loan_ui::toastError(outcome.message); break;
        case LoanCloseOutcome::Kind::refused:
            loan_ui::toastError(outcome.message.isEmpty() ? QStringLiteral("Зээл хаахад алдаа гарлаа") : outcome.message);
            break;
        case LoanCloseOutcome::Kind::closed:
            loan_ui::toastSuccess(outcome.reply.messageOr(QStringLiteral("Зээл амжилттай хаагдлаа")));
            if (m_onClosed)
                m_onClosed();
            // Tested again because the onClosed callback may have destroyed the screen. Busy is
            // lifted before the dialog closes, since the co_return skips the end of the method.
            if (self) {
                setBusy(false);
                closeDialog(self.data(), QVariant(true));
            }
            co_return;
        }
    } catch (...) {
        // Called before the screen is checked, so the failure goes through shownFailure even when
        // there is no screen left to show a toast for.
        const QString shown = shownFailure(QStringLiteral("[LoanCloseCustomer] closing the loans failed"), failedSentence());
        if (self)
            loan_ui::toastError(shown);
    }
    if (self)
        setBusy(false);
}

} // namespace zarv
