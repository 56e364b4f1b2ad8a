/*
 * Shows the loan list and its detail from the state of a LoanListNotifier: user actions change
 * that state or start a load, and the subscription made in the constructor redraws the count,
 * chips, list and, on the wide layout, the detail pane. Kept payments are not part of that state;
 * they are read from m_pending and need their own redraw after a load or a retry. Loading and
 * sending run as detached coroutines that can outlive the widget, so they hold a QPointer to it
 * and check it before touching members again.
 */
#include "features/loans/presentation/loan_transaction_list.h"

#include "backend/network/api_service.h"
#include "features/loans/presentation/loan_close_customer_screen.h"
#include "features/loans/presentation/loan_payment_detail_screen.h"
#include "features/loans/presentation/loan_ui.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/dialogs/dialog_service.h"
#include "utilities/qir_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

// There is no default branch, so a compiler that checks enum switches can point here when a filter
// is added; the final return only serves values outside the enum.
QString filterLabel(LoanFilter filter)
{
    switch (filter) {
    case LoanFilter::open: return QStringLiteral("Нээлттэй");
    case LoanFilter::paid: return QStringLiteral("Төлөгдсөн");
    case LoanFilter::returned: return QStringLiteral("Буцаасан");
    }
    return QString();
}

// A search text wins over the filter: an empty result under the paid filter with "abc" typed
// reports that nothing matched the search, not that there are no paid loans.
QString emptyText(const LoanListState& state)
{
    if (!state.search.isEmpty())
        return QStringLiteral("Хайлтад тохирох зээл олдсонгүй");
    switch (state.filter) {
    case LoanFilter::open: return QStringLiteral("Нээлттэй зээл байхгүй");
    case LoanFilter::paid: return QStringLiteral("Төлөгдсөн зээл байхгүй");
    case LoanFilter::returned: return QStringLiteral("Буцаасан зээл байхгүй");
    }
    return QString();
}

// This order is also the order of the buttons in m_chips, which chip() indexes by the enum's
// numeric value. The filters must therefore stand here in numeric order, starting at 0.
constexpr LoanFilter kFilters[] = {LoanFilter::open, LoanFilter::paid, LoanFilter::returned};

QToolButton* headerAction(KitIcon icon, const QString& tooltip, const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(kitIcon(icon, qRgb(0, 0, 0)));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    return button;
}

// Empties a layout for a rebuild. Widgets go through deleteLater because a rebuild can be set off
// by a click on one of them, for example a loan tile, whose signal is then still being delivered.
// The layout item is deleted at once, since takeAt hands over its ownership. Widgets inside a
// nested layout are not reached, so the columns cleared this way directly hold only widgets and
// stretches.
void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

// Builds the fixed frame once; the parts that depend on data are filled in by the render methods.
// A passed notifier is taken over, and without one the list makes its own.
LoanTransactionList::LoanTransactionList(ProviderScope& scope, std::function<void()> back, bool mobile, QWidget* parent,
                                         std::unique_ptr<LoanListNotifier> notifier)
    : QWidget(parent), m_scope(scope), m_back(std::move(back)), m_mobile(mobile),
      m_notifier(notifier ? std::move(notifier) : std::make_unique<LoanListNotifier>())
{
    setObjectName(QStringLiteral("loanTransactionList"));
    setAutoFillBackground(true);
    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(m_mobile ? 8 : 16, m_mobile ? 8 : 16, m_mobile ? 8 : 16, m_mobile ? 8 : 16);
    split->setSpacing(16);

    auto* left = new QWidget(this);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    // Only the wide layout with a callback gets a back button; the mobile layout has none even
    // when `back` is set.
    if (!m_mobile && m_back) {
        QToolButton* backButton = headerAction(KitIcon::arrowBack, QStringLiteral("Буцах"), QStringLiteral("loanListBack"), left);
        connect(backButton, &QToolButton::clicked, this, [this] {
            if (m_back)
                m_back();
        });
        header->addWidget(backButton);
    }
    auto* titles = new QVBoxLayout;
    titles->addWidget(loan_ui::text(QStringLiteral("Зээлийн жагсаалт"), 18, true, left));
    m_count = loan_ui::text(QString(), 12, false, left);
    m_count->setObjectName(QStringLiteral("loanListCount"));
    titles->addWidget(m_count);
    header->addLayout(titles, 1);
    QToolButton* byCustomer = headerAction(KitIcon::person, QStringLiteral("Харилцагчаар хаах"), QStringLiteral("loanListByCustomer"), left);
    connect(byCustomer, &QToolButton::clicked, this, [this] { openCustomerClose(); });
    header->addWidget(byCustomer);
    QToolButton* refresh = headerAction(KitIcon::sync, QStringLiteral("Сэргээх"), QStringLiteral("loanListRefresh"), left);
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(fetchLoanList(), QStringLiteral("loan list")); });
    header->addWidget(refresh);
    column->addLayout(header);

    m_keptPanel = new QWidget(left);
    m_keptPanel->setObjectName(QStringLiteral("loanKeptPayments"));
    m_keptColumn = new QVBoxLayout(m_keptPanel);
    m_keptColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_keptPanel);

    m_search = new QLineEdit(left);
    m_search->setObjectName(QStringLiteral("loanListSearch"));
    m_search->setPlaceholderText(QStringLiteral("Хайлт"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(40);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_notifier->setSearch(text); });
    column->addWidget(m_search);

    auto* chips = new QHBoxLayout;
    for (LoanFilter filter : kFilters) {
        auto* chip = new QPushButton(left);
        chip->setObjectName(QStringLiteral("loanChip_") + QString::number(static_cast<int>(filter)));
        chip->setCheckable(true);
        chip->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #cfd8dc;border-radius:14px;padding:4px 12px;background:white}"
                                           "QPushButton:checked{background:#263238;color:white}"));
        // Qt toggles a checkable button before it emits clicked, so a click on the chip already
        // chosen would uncheck it. The mark is set from the notifier's state here, without
        // counting on a redraw when the filter did not change.
        connect(chip, &QPushButton::clicked, this, [this, filter, chip] {
            m_notifier->setFilter(filter);
            chip->setChecked(m_notifier->state().filter == filter); // the current chip stays highlighted
        });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    auto* rule = new QFrame(left);
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);

    auto* scroll = new QScrollArea(left);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHolder = new QWidget(scroll);
    m_listColumn = new QVBoxLayout(m_listHolder);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    // Keeps the holder at least as tall as its tiles need, so a long list scrolls instead of being
    // squeezed into the viewport.
    m_listColumn->setSizeConstraint(QLayout::SetMinimumSize);
    scroll->setWidget(m_listHolder);
    column->addWidget(scroll, 1);
    split->addWidget(left, 1);

    // On mobile m_detailPane and m_detailColumn stay null, so renderDetail may run on the wide
    // layout only. There the list and the detail share the width 1 to 3.
    if (!m_mobile) {
        m_detailPane = new QWidget(this);
        m_detailPane->setObjectName(QStringLiteral("loanDetailPane"));
        m_detailColumn = new QVBoxLayout(m_detailPane);
        m_detailColumn->setContentsMargins(0, 0, 0, 0);
        split->addWidget(m_detailPane, 3);
    }
    // Subscribed last, because render uses the count label, the chips, the list column and the
    // detail column, which must all exist before its first call.
    m_watch = m_notifier->listen([this](const LoanListState& state) { render(state); }, Fire::nowAndOnChange);
    renderKept();
}

// Members are destroyed in reverse order of declaration, so m_watch goes before the m_notifier it
// listens to. Keep that order in the class.
LoanTransactionList::~LoanTransactionList() = default;

// Qt sends a show event each time the widget becomes visible again; the flag limits the automatic
// load to the first one.
void LoanTransactionList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        startDetached(fetchLoanList(), QStringLiteral("loan list"));
    }
}

QCoro::Task<> LoanTransactionList::fetchLoanList()
{
    // Set here as well, so that a load asked for before the widget is first shown is not repeated
    // by showEvent.
    m_loadedOnce = true;
    // The widget may be destroyed while the load is suspended, and `this` must not be used then.
    // The list itself is redrawn through the subscription, so only the kept payments are left to
    // do here.
    QPointer<LoanTransactionList> self(this);
    co_await m_notifier->fetchLoanList();
    if (self)
        renderKept();
}

// Rebuilds every box from the store's current entries and hides the whole panel when there are
// none. Since the boxes are thrown away each time, they hold no state of their own.
void LoanTransactionList::renderKept()
{
    clearLayout(m_keptColumn);
    const QList<PendingLoanPayments::Kept> kept = m_pending.all();
    m_keptPanel->setVisible(!kept.isEmpty());
    for (const PendingLoanPayments::Kept& payment : kept) {
        QWidget* box = loan_ui::card(m_keptPanel);
        box->setObjectName(QStringLiteral("loanKeptPayment"));
        // card() styles its box through the object name "loanCard". Renaming the box drops that
        // rule, so the name and this sheet have to change together.
        box->setStyleSheet(QStringLiteral("QWidget#loanKeptPayment{background:#fff3e0;border:1px solid #ffb74d;border-radius:8px}"));
        // The cast relies on card() always installing a QVBoxLayout.
        auto* boxColumn = static_cast<QVBoxLayout*>(box->layout());
        boxColumn->addWidget(loan_ui::text(QStringLiteral("Төлбөр авсан, бүртгэгдээгүй"), 13, true, box));
        auto* row = new QHBoxLayout;
        QLabel* described = loan_ui::text(payment.entry.describe(), 13, false, box);
        described->setObjectName(QStringLiteral("loanKeptText"));
        described->setWordWrap(true);
        row->addWidget(described, 1);
        auto* retry = new QPushButton(QStringLiteral("Дахин илгээх"), box);
        retry->setObjectName(QStringLiteral("loanKeptRetry"));
        // One running retry disables the buttons of all kept payments, not just the one that was
        // clicked. The flag is read only while the boxes are built, so each change of m_retrying
        // needs a renderKept to show.
        retry->setEnabled(!m_retrying);
        connect(retry, &QPushButton::clicked, this,
                [this, key = payment.key] { startDetached(retryKeptPayment(key), QStringLiteral("kept loan payment")); });
        row->addWidget(retry);
        boxColumn->addLayout(row);
        m_keptColumn->addWidget(box);
    }
}

// Sends one kept payment at a time; a call during a running retry returns at once. The key is
// taken by value because the coroutine goes on after the caller's button and its box have been
// replaced. A closed loan leads to a full reload, which also redraws the kept payments, while any
// other outcome shows an error and redraws them directly.
QCoro::Task<> LoanTransactionList::retryKeptPayment(QString key)
{
    if (m_retrying)
        co_return;
    m_retrying = true;
    renderKept();
    QPointer<LoanTransactionList> self(this);
    LoanCloseOutcome outcome;
    try {
        QCoro::Task<LoanCloseOutcome> sending = resendKeptLoanPayment(m_pending, getIt.find<ApiService>(), key);
        // An exception from the sending is turned into a refused outcome, so it takes the same
        // path below as a refusal and the retry flag is still released.
        outcome = co_await sending;
    } catch (...) {
        outcome.kind = LoanCloseOutcome::Kind::refused;
        outcome.message = shownFailure(QStringLiteral("[LoanTransactionList] the kept payment was not sent again"), failedSentence());
    }
    if (!self)
        co_return;
    // Must come before both paths below, because the boxes they rebuild would otherwise keep their
    // buttons disabled.
    m_retrying = false;
    if (outcome.kind == LoanCloseOutcome::Kind::closed) {
        loan_ui::toastSuccess(outcome.reply.messageOr(QStringLiteral("Зээл амжилттай хаагдлаа")));
        co_await fetchLoanList();
        co_return;
    }
    loan_ui::toastError(outcome.message.isEmpty() ? QStringLiteral("Зээл хаахад алдаа гарлаа") : outcome.message);
    renderKept();
}

// Walks the layout instead of the panel's children: boxes cleared with deleteLater remain children
// until the event loop deletes them, but they have already left the layout.
QStringList LoanTransactionList::keptTexts() const
{
    QStringList out;
    for (int i = 0; i < m_keptColumn->count(); ++i)
        if (QWidget* box = m_keptColumn->itemAt(i)->widget())
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("loanKeptText")))
                out.append(label->text());
    return out;
}

QList<QPushButton*> LoanTransactionList::keptRetryButtons() const
{
    QList<QPushButton*> out;
    for (int i = 0; i < m_keptColumn->count(); ++i)
        if (QWidget* box = m_keptColumn->itemAt(i)->widget())
            if (auto* button = box->findChild<QPushButton*>(QStringLiteral("loanKeptRetry")))
                out.append(button);
    return out;
}

LoanPaymentDetailScreen* LoanTransactionList::detailScreen() const
{
    return m_detail.data();
}

// value() gives null instead of failing when the index lies outside the list.
QPushButton* LoanTransactionList::chip(LoanFilter filter) const
{
    return m_chips.value(static_cast<int>(filter));
}

// The header counts the loans in state.visible(), while each chip asks the book for its filter's
// count without passing the search text.
void LoanTransactionList::render(const LoanListState& state)
{
    const QList<LoanRef> visible = state.visible();
    m_count->setText(QString::number(visible.size()) + QStringLiteral(" зээл"));
    for (LoanFilter filter : kFilters) {
        QPushButton* c = chip(filter);
        c->setText(filterLabel(filter) + QStringLiteral(" ") + QString::number(state.book.countFor(filter)));
        c->setChecked(filter == state.filter);
    }
    renderList(state);
    if (!m_mobile)
        renderDetail(state);
}

// Rebuilds the list area completely. Loading comes before an error, and an error before the empty
// text, so a reload after a failure shows "…" and not the old message. Each of these cases leaves
// a single centred label and returns before any group is built.
void LoanTransactionList::renderList(const LoanListState& state)
{
    clearLayout(m_listColumn);
    const auto centred = [this](const QString& content, const QString& name) {
        QLabel* label = loan_ui::text(content, 14, false, m_listHolder);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setMinimumHeight(120);
        m_listColumn->addWidget(label);
        m_listColumn->addStretch(1);
    };
    if (state.listLoading) {
        centred(QStringLiteral("…"), QStringLiteral("loanListLoading"));
        return;
    }
    if (state.listError) {
        centred(*state.listError, QStringLiteral("loanListError"));
        return;
    }
    const QList<LoanGroup> groups = state.book.groups(state.filter, state.search);
    if (groups.isEmpty()) {
        centred(emptyText(state), QStringLiteral("loanListEmpty"));
        return;
    }
    const bool open = state.filter == LoanFilter::open;
    for (const LoanGroup& group : groups) {
        auto* head = new QWidget(m_listHolder);
        head->setObjectName(QStringLiteral("loanGroupHeader"));
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(4, 8, 4, 2);
        headRow->addWidget(loan_ui::text(group.dateKey, 12, true, head));
        auto* line = new QFrame(head);
        line->setFrameShape(QFrame::HLine);
        headRow->addWidget(line, 1);
        headRow->addWidget(loan_ui::text(QirUtils::currency(group.sum), 12, true, head));
        m_listColumn->addWidget(head);
        for (const LoanRef& loan : group.loans) {
            const bool returned = state.book.isReturned(*loan);
            const QString name = loan->customerName.value_or(QString()).trimmed();
            auto* tile = new QPushButton(m_listHolder);
            tile->setObjectName(QStringLiteral("loanTile"));
            tile->setFixedHeight(68);
            // Selection is marked only beside a detail pane; on mobile a tap opens a dialog and no
            // tile stays highlighted.
            const bool selected = !m_mobile && state.selected == loan;
            tile->setStyleSheet(QStringLiteral("QPushButton#loanTile{text-align:left;border:1px solid %1;border-left:%2 solid %1;"
                                               "border-radius:8px;background:%3;padding:6px;min-height:68px;max-height:68px}")
                                    .arg(selected ? QStringLiteral("#263238") : QStringLiteral("#e0e0e0"),
                                         selected ? QStringLiteral("4px") : QStringLiteral("1px"),
                                         selected ? QStringLiteral("#eceff1") : QStringLiteral("white")));
            auto* row = new QHBoxLayout(tile);
            QLabel* avatar = loan_ui::text(name.isEmpty() ? QStringLiteral("#") : name.left(1).toUpper(), 16, true, tile);
            avatar->setFixedSize(36, 36);
            avatar->setAlignment(Qt::AlignCenter);
            avatar->setStyleSheet(QStringLiteral("background:#cfd8dc;border-radius:18px"));
            row->addWidget(avatar);
            auto* texts = new QVBoxLayout;
            QLabel* nameLabel = loan_ui::text(name.isEmpty() ? QStringLiteral("-") : name, 14, true, tile);
            nameLabel->setObjectName(QStringLiteral("loanTileName"));
            QFont font = nameLabel->font();
            font.setStrikeOut(returned);
            nameLabel->setFont(font);
            texts->addWidget(nameLabel);
            texts->addWidget(loan_ui::text(QStringLiteral("#") + loan->invoiceNumber.value_or(QStringLiteral("-")), 12, false, tile));
            row->addLayout(texts, 1);
            auto* amounts = new QVBoxLayout;
            // An open loan shows what is still owed, with the total below it: 40000 left of 100000
            // puts 40000 on top. Under the other filters the total is on top and a date below, the
            // due date if present and otherwise the invoice date.
            QLabel* amount = loan_ui::text(QirUtils::currency(open ? loan->remaining() : loan->totalAmount.value_or(0.0)), 14, true, tile);
            amount->setAlignment(Qt::AlignRight);
            amounts->addWidget(amount);
            QString below;
            if (open)
                below = QStringLiteral("Нийт ") + QirUtils::currency(loan->totalAmount.value_or(0.0));
            else
                below = loan_ui::dateText(loan->invoiceDuedate ? loan->invoiceDuedate : loan->invoiceDate);
            QLabel* second = loan_ui::text(below, 11, false, tile);
            second->setAlignment(Qt::AlignRight);
            amounts->addWidget(second);
            row->addLayout(amounts);
            if (m_mobile)
                row->addWidget(loan_ui::text(QStringLiteral("›"), 18, true, tile));
            // The labels cover most of the button, so they let mouse events through and a click on
            // a text lands on the tile itself.
            for (QLabel* child : tile->findChildren<QLabel*>())
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The loan is captured by value, because `groups` is gone once this method returns
            // while the tile lives on.
            connect(tile, &QPushButton::clicked, this, [this, loan] {
                if (m_mobile)
                    startDetached(openMobileDetail(loan), QStringLiteral("loan detail"));
                else
                    startDetached(m_notifier->selectLoan(loan), QStringLiteral("loan detail"));
            });
            m_listColumn->addWidget(tile);
        }
    }
    m_listColumn->addStretch(1);
}

void LoanTransactionList::renderDetail(const LoanListState& state)
{
    // The shown detail screen stays while its record, loading flag and error are the same, so
    // typing in the search never rebuilds it.
    if (m_detail && state.detail == m_shownDetail && !state.detailLoading && !state.detailError)
        return;
    // Covers a placeholder or error that is already on display. The count check matters on the
    // first call: the remembered fields then still equal an empty state, but the column holds
    // nothing and the placeholder has to be built.
    if (!m_detail && state.detail == m_shownDetail && state.detailLoading == m_detailShownLoading
        && state.detailError == m_shownDetailError && m_detailColumn->count() > 0)
        return;
    m_shownDetail = state.detail;
    m_detailShownLoading = state.detailLoading;
    m_shownDetailError = state.detailError;
    clearLayout(m_detailColumn);
    // clearLayout only schedules the deletion, so the QPointer would still point at the old
    // screen. Without this reset the first check above could keep a screen that has already left
    // the layout.
    m_detail = nullptr;
    if (state.detailLoading || state.detailError || !state.detail) {
        QLabel* label = loan_ui::text(state.detailLoading  ? QStringLiteral("…")
                                      : state.detailError ? *state.detailError
                                                          : QStringLiteral("Гүйлгээний мэдээлэл\nхоосон"),
                                      14, false, m_detailPane);
        label->setObjectName(state.detailError ? QStringLiteral("loanDetailError") : QStringLiteral("loanDetailPlaceholder"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        m_detailColumn->addWidget(label, 1);
        return;
    }
    QPointer<LoanTransactionList> self(this);
    // Both callbacks of the detail screen lead to the same reload. They hold the QPointer and not
    // `this`, so a call after the list is gone does nothing.
    const auto reload = [self] {
        if (self)
            startDetached(self->fetchLoanList(), QStringLiteral("loan list"));
    };
    m_detail = new LoanPaymentDetailScreen(m_scope, state.detail, state.returnCode, state.billNo, reload, reload, false, m_detailPane);
    m_detailColumn->addWidget(m_detail, 1);
}

// Gathers the open loans from the whole book, whatever filter or search is active, so the action
// also works while the paid chip is chosen. With no open loan it only shows a toast.
void LoanTransactionList::openCustomerClose()
{
    QList<LoanRef> open;
    const LoanListState& state = m_notifier->state();
    for (const LoanRef& loan : state.book.loans)
        if (state.book.matches(*loan, LoanFilter::open))
            open.append(loan);
    if (open.isEmpty()) {
        loan_ui::toastError(QStringLiteral("Нээлттэй зээл байхгүй байна"));
        return;
    }
    // Looked up before the screen is created, so without a dialog service no parentless widget is
    // left behind.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    QPointer<LoanTransactionList> self(this);
    dialogs->showCustomDialogBox(new LoanCloseCustomerScreen(m_scope, open,
                                                             [self] {
                                                                 if (self)
                                                                     startDetached(self->fetchLoanList(), QStringLiteral("loan list"));
                                                             }),
                                 QStringLiteral("Харилцагчаар зээл хаах"));
}

// Selects the loan through the notifier as the wide layout does, then reads the result from the
// state after the load. An error becomes a toast, since there is no pane to show it in. If the
// state holds no detail, the tapped list entry is shown in its place.
QCoro::Task<> LoanTransactionList::openMobileDetail(LoanRef loan)
{
    QPointer<LoanTransactionList> self(this);
    co_await m_notifier->selectLoan(loan);
    if (!self)
        co_return;
    const LoanListState& state = m_notifier->state();
    if (state.detailError) {
        loan_ui::toastError(*state.detailError);
        co_return;
    }
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    const auto reload = [self] {
        if (self)
            startDetached(self->fetchLoanList(), QStringLiteral("loan list"));
    };
    dialogs->showFullscreenDialogBox(
        new LoanPaymentDetailScreen(m_scope, state.detail ? state.detail : loan, state.returnCode, state.billNo, reload, reload, true),
        QStringLiteral("Дэлгэрэнгүй"));
}

// A message label gives its text as it is; a header or tile gives its labels joined by "|" in the
// order they were created, so a header for 2025-03-01 reads "2025-03-01|" followed by its sum.
// Stretch items hold no widget and are skipped.
QStringList LoanTransactionList::listTexts() const
{
    QStringList out;
    for (int i = 0; i < m_listColumn->count(); ++i) {
        QWidget* widget = m_listColumn->itemAt(i)->widget();
        if (!widget)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            out.append(label->text());
            continue;
        }
        QStringList parts;
        for (QLabel* label : widget->findChildren<QLabel*>())
            parts.append(label->text());
        out.append(parts.join(QLatin1Char('|')));
    }
    return out;
}

} // namespace zarv
