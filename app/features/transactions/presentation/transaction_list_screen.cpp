/*
 * Shows the synced or the failed sales beside the detail of the selected one, or, on a mobile
 * width, the list alone with the detail opened over it. New lists arrive in setRecords from
 * TransactionService or from the TxnNotifier subscription; it fills the model and replaces the
 * detail when the selected sale changed. The selection, the tile delegate and the details work
 * with positions in the full list, so a search does not move the selection. Resend, reprint and
 * return run as detached tasks, which reach their detail through a QPointer because a new list may
 * replace it meanwhile.
 */
#include "features/transactions/presentation/transaction_list_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/transaction_service.h"
#include "backend/domain/user_service.h"
#include "backend/upload/txn_notifier.h"
#include "features/transactions/domain/failed_txn_resend.h"
#include "features/transactions/domain/transaction_return_flow.h"
#include "features/transactions/domain/transaction_screen_hooks.h"
#include "features/transactions/presentation/transaction_list_model.h"
#include "features/transactions/presentation/transaction_receipts.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/tezo_header_bar.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/layout/qir_responsive.h"
#include "kit/layout/split_screen_wrapper.h"
#include "kit/navigation/root_navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcorotask.h>

namespace zarv {

namespace {

/// Paints the day headers and the sale tiles. On the split layout the tile of the selected
/// position is highlighted with semi-bold texts; on the mobile list every tile ends with a
/// forward arrow.
class TransactionTileDelegate final : public QStyledItemDelegate {
public:
    // Reads the screen's selection and layout flag through pointers, so a change of either needs
    // just a repaint of the viewport. Both pointers have to stay valid while the view paints.
    TransactionTileDelegate(const qsizetype* selected, const bool* mobile, QListView* view)
        : QStyledItemDelegate(view), m_selected(selected), m_mobile(mobile), m_view(view)
    {
    }

    /// Rows as wide as the view shows them, whatever width they were last laid out at.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const bool header = index.data(TransactionListModel::isHeaderRole).toBool();
        return QSize(m_view->viewport()->width(), header ? 36 : 64);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QRect r = option.rect;
        QFont font = option.font;
        if (index.data(TransactionListModel::isHeaderRole).toBool()) {
            painter->fillRect(r, QColor(0xEE, 0xEE, 0xEE));
            font.setPixelSize(14);
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(Qt::black);
            painter->drawText(r, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        // The mobile list has no highlight, since no detail stands beside it.
        const bool selected = !*m_mobile && index.data(TransactionListModel::positionRole).toLongLong() == *m_selected;
        painter->fillRect(r, selected ? QColor(0xE3, 0xF2, 0xFD) : QColor(Qt::white));
        QRect inner = r.adjusted(12, 8, -12, -8);
        if (*m_mobile) {
            constexpr int arrow = 20;
            // QRect::right() is the last column inside the rectangle, hence the + 1: with a right
            // edge of 99 the 20 pixel box starts at 80 and ends at 99 again.
            const QRect arrowBox(inner.right() - arrow + 1, inner.center().y() - arrow / 2, arrow, arrow);
            painter->drawPixmap(arrowBox, kitPixmap(KitIcon::chevronRight, 0xFF757575, arrow, painter->device()->devicePixelRatioF()));
            // The texts end 8 pixels before the arrow.
            inner.setRight(arrowBox.left() - 8);
        }
        font.setPixelSize(16);
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        painter->setFont(font);
        painter->setPen(Qt::black);
        const QString time = index.data(TransactionListModel::timeRole).toString();
        // The width of the time plus a gap of 8 pixels is kept free by both the total and the
        // names, because the time is centred over the full height of the tile and would otherwise
        // meet them.
        const int timeWidth = QFontMetrics(font).horizontalAdvance(time) + 8;
        painter->drawText(QRect(inner.left(), inner.top(), inner.width() - timeWidth, inner.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(TransactionListModel::totalRole).toString());
        painter->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, time);
        font.setPixelSize(13);
        painter->setFont(font);
        painter->setPen(QColor(0x61, 0x61, 0x61));
        const QRect names(inner.left(), inner.top() + inner.height() / 2, inner.width() - timeWidth, inner.height() / 2);
        // The names are cut with "…" at the space left of the time; the font set just before is
        // the one measured.
        painter->drawText(names, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(index.data(TransactionListModel::namesRole).toString(), Qt::ElideRight, names.width()));
        painter->setPen(QColor(0xE0, 0xE0, 0xE0));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }

private:
    const qsizetype* m_selected;
    const bool* m_mobile;
    QListView* m_view;
};

QLabel* title(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(24);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

TransactionListScreen::TransactionListScreen(Mode mode, ProviderScope& scope, std::function<void()> back, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_scope(scope)
{
    // The kind has to match how the mode's records store their date: epoch seconds for failed
    // sales, formatted text for synced ones.
    m_model = new TransactionListModel(mode == Mode::failed ? TxnDateKind::epochSeconds : TxnDateKind::stored, this);

    auto* left = new QWidget;
    m_left = left;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto* header = new QWidget;
    m_header = header;
    header->setFixedHeight(98);
    auto* headerLayout = new QHBoxLayout(header);
    if (mode == Mode::failed) {
        auto* backButton = new QToolButton;
        backButton->setObjectName(QStringLiteral("transaction_button_back_button"));
        backButton->setToolTip(QStringLiteral("Буцах"));
        backButton->setIcon(kitIcon(KitIcon::arrowBack, 0xFF000000));
        backButton->setAutoRaise(true);
        // The callback may be empty, in which case a click does nothing.
        connect(backButton, &QToolButton::clicked, this, [back] {
            if (back)
                back();
        });
        headerLayout->addWidget(backButton);
    }
    auto* heading = title(mode == Mode::failed ? QStringLiteral("Амжилтгүй гүйлгээ") : QStringLiteral("Гүйлгээ"));
    heading->setObjectName(QStringLiteral("transaction_text_title_desktop"));
    // Whole in the list pane at the till's widths: smaller where the pane is narrow.
    keepTextFitted(heading, 24, 16);
    m_heading = heading;
    headerLayout->addWidget(heading, 1);
    leftLayout->addWidget(header);
    auto* rule = new QWidget;
    m_rule = rule;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background:#E0E0E0"));
    leftLayout->addWidget(rule);

    QirInputFieldSettings search;
    search.hint = QStringLiteral("Хайлт");
    search.prefixIcon = iconView(KitIcon::search, 0xFF757575);
    search.onChanged = [this](const QString& text) {
        m_model->setQuery(text);
    };
    m_search = new QirInputField(search);
    m_search->setObjectName(QStringLiteral("transaction_input_search"));
    auto* searchBox = new QWidget;
    m_searchBox = searchBox;
    auto* searchLayout = new QVBoxLayout(searchBox);
    searchLayout->setContentsMargins(8, 8, 8, 8);
    searchLayout->addWidget(m_search);
    leftLayout->addWidget(searchBox);

    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("transactionList"));
    m_list->setModel(m_model);
    // The delegate gets the addresses of the two members and not their values, so it follows later
    // changes.
    m_list->setItemDelegate(new TransactionTileDelegate(&m_selected, &m_mobile, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Headers are 36 pixels high and tiles 64, so the view must ask for the size of each row.
    m_list->setUniformItemSizes(false);
    // Lays the rows out again when the view is resized; their size hint takes the width of the
    // viewport.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view's own selection is switched off: m_selected is the selection, and the delegate
    // paints it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.data(TransactionListModel::isHeaderRole).toBool())
            return;
        const qsizetype position = index.data(TransactionListModel::positionRole).toLongLong();
        // On mobile the selection moves too, so the split layout shows the same sale if the window
        // is widened later.
        selectPosition(position);
        if (m_mobile)
            openMobileDetail(position);
    });
    leftLayout->addWidget(m_list, 1);

    // The empty detail and the split must exist before the records are fetched below, because
    // setRecords reads m_detail and showDetail hands the new page to m_split.
    m_detail = makeDetail(std::nullopt, false);
    m_split = new SplitScreenWrapper(left, m_detail, 1, 3, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    if (mode == Mode::synced) {
        if (auto service = getIt.find<TransactionService>()) {
            connect(service.get(), &TransactionService::txnListStream, this,
                    [this](const QList<TransactionSyncHiveModel>& list) { setRecords(list); });
            // The signal brings later changes; the list that is already there has to be read once
            // by hand.
            setRecords(service->txnLists());
        }
    } else {
        TxnNotifier& holder = scope.read(txnNotifierProvider);
        m_failedSubscription = holder.listen([this](const TxnState& state) { setRecords(state.failedtxnList); }, Fire::nowAndOnChange);
    }
    // Stays false until here, so the first records build their detail at once. From now on
    // showDetailSoon puts the change off to the event loop.
    m_detailsFollow = true;
}

TransactionListScreen::~TransactionListScreen() = default;

// Without a user service or a signed-in user isManager stays false, and the detail then offers
// neither resend nor return. makeDetail reads this anew, so a page keeps the rights that held when
// it was built.
TransactionViewer TransactionListScreen::viewer(bool mobile) const
{
    TransactionViewer out;
    out.isMobile = mobile;
    if (auto users = getIt.find<UserService>())
        if (const std::optional<UserModel> user = users->currentUser())
            out.isManager = ManagerAuthDialog::isManager(*user);
    if (auto pos = getIt.find<PosService>())
        if (const std::optional<InfoModel> info = pos->posInfo())
            out.posActivity = info->posActivity;
    return out;
}

void TransactionListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The screen class is known only once the screen sits in its window.
    followScreenClass();
    // Payments that may have been taken while nobody saw their end are settled as the list
    // opens (a window shown again from its minimised state opens nothing).
    if (m_mode == Mode::synced && !event->spontaneous())
        if (const auto& check = transactionScreenHooks().checkOpenPayments)
            check();
}

void TransactionListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followScreenClass();
}

// Moves the same list pane between the split and the screen's own layout, so the model and the
// selection carry over. It is called on showing and on every resize, and returns at once while the
// screen class stays the same.
void TransactionListScreen::followScreenClass()
{
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    if (mobile == m_mobile)
        return;
    m_mobile = mobile;
    const bool synced = m_mode == Mode::synced;
    if (mobile) {
        // The list alone; the synced list has a lower header and no search field.
        layout()->addWidget(m_left);
        m_split->hide();
        if (synced) {
            m_header->setFixedHeight(70);
            m_heading->setObjectName(QStringLiteral("transaction_text_title"));
            m_rule->hide();
            m_searchBox->hide();
            // No field is left to show or clear a search typed before.
            m_search->lineEdit()->clear();
            // Clearing the field may already have reset the query through onChanged; setQuery then
            // finds nothing changed and returns.
            m_model->setQuery(QString());
        }
    } else {
        // The split shows the detail beside the list again, so the one opened over it is closed.
        closeMobileDetail();
        m_split->leftPane()->layout()->addWidget(m_left);
        m_split->show();
        m_header->setFixedHeight(98);
        m_heading->setObjectName(QStringLiteral("transaction_text_title_desktop"));
        m_rule->show();
        m_searchBox->show();
    }
    // Qt hides a widget when its parent changes, so the pane has to be shown again after either
    // move.
    m_left->show();
    // The tiles look different on mobile, and the delegate does not learn of the change without a
    // repaint.
    m_list->viewport()->update();
}

// Replaces the list and keeps the present detail page if the selected position still holds an
// equal record, so that a page with a running action is not rebuilt for nothing. The selection is
// a position and not a sale: when another sale moves into it, the detail shows that one.
void TransactionListScreen::setRecords(QList<TransactionSyncHiveModel> records)
{
    // Copied before the model changes, to compare it with the new list afterwards.
    const std::optional<TransactionSyncHiveModel> shown = m_detail ? m_detail->record() : std::nullopt;
    m_model->setRecords(std::move(records));
    // Falls back to the first sale. With an empty list 0 is out of range as well, which is why
    // later reads test it against the size.
    if (m_selected < 0 || m_selected >= m_model->records().size())
        m_selected = 0;
    // The stored record behind the detail: the failed-mode detail shows a copy with its date formatted.
    const auto storedAt = [this](qsizetype position) {
        // Formats a failed sale the way makeDetail did; the raw epoch seconds would never equal
        // the shown text, and each new list would rebuild the page.
        const TransactionSyncHiveModel& stored = m_model->records().at(position);
        return m_mode == Mode::failed ? withFormattedFailedDate(stored) : stored;
    };
    const bool same = shown && m_selected < m_model->records().size() && storedAt(m_selected) == *shown;
    if (!same || m_model->records().isEmpty())
        showDetailSoon();
    // The whole record is compared, so a sale that was changed closes the mobile detail just like
    // one that was removed.
    if (m_mobileRecord && !m_model->records().contains(*m_mobileRecord))
        closeMobileDetail();
}

void TransactionListScreen::selectPosition(qsizetype position)
{
    if (position < 0 || position >= m_model->records().size())
        return;
    m_selected = position;
    m_list->viewport()->update();
    showDetail();
}

// Builds a detail page for one stored sale, or the empty page without one. The page displays a
// copy with a readable date, while resend and return are bound to the stored record.
TransactionDesktopDetailScreen* TransactionListScreen::makeDetail(const std::optional<TransactionSyncHiveModel>& stored, bool mobile)
{
    std::optional<TransactionSyncHiveModel> shown = stored;
    if (shown && m_mode == Mode::failed)
        shown = withFormattedFailedDate(*shown);
    // The actions read the stored record, not the copy with its date formatted, and keep the
    // busy state on the detail they were started from.
    auto self = std::make_shared<QPointer<TransactionDesktopDetailScreen>>();
    TransactionDetailActions actions;
    // Without a record the actions stay unset.
    if (stored) {
        const TransactionSyncHiveModel record = *stored;
        actions.refund = [this, record, self](const TransactionSyncHiveModel&, bool failedCard) { refund(record, failedCard, *self); };
        actions.reprint = [this, self](const TransactionSyncHiveModel& sale) { reprint(sale, *self); };
        if (m_mode == Mode::failed)
            actions.resend = [this, record, self](const TransactionSyncHiveModel&) { resend(record, *self); };
    }
    // The handlers were made before the page exists, so they share a pointer that is filled in
    // right after its construction. As a QPointer it becomes null when the page is deleted, and
    // the tasks test that before they touch it.
    auto* detail = new TransactionDesktopDetailScreen(shown, m_mode == Mode::failed, viewer(mobile), std::move(actions));
    *self = detail;
    return detail;
}

// Replaces the detail on the next turn of the event loop instead of inside the notification that
// brought the new list. Several lists arriving before that lead to one new page.
void TransactionListScreen::showDetailSoon()
{
    if (!m_detailsFollow) {
        showDetail();
        return;
    }
    // Until the replacement the old page takes no clicks, so no action starts on a sale that may
    // have left the list.
    if (m_detail)
        m_detail->setEnabled(false);
    if (m_detailDue)
        return;
    m_detailDue = true;
    // Using this as the context object drops the queued call if the screen is deleted first. A
    // tile clicked in the meantime runs showDetail, which clears m_detailDue, and the queued call
    // then does nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_detailDue)
                showDetail();
        },
        Qt::QueuedConnection);
}

void TransactionListScreen::showDetail()
{
    m_detailDue = false;
    std::optional<TransactionSyncHiveModel> record;
    // The position is out of range just for an empty list; the record then stays unset and the
    // empty page appears.
    if (m_selected < m_model->records().size())
        record = m_model->records().at(m_selected);
    m_detail = makeDetail(record, false);
    m_split->setRight(m_detail);
}

void TransactionListScreen::openMobileDetail(qsizetype position)
{
    if (position < 0 || position >= m_model->records().size())
        return;
    // Closes an open detail first, so that there is one at a time.
    closeMobileDetail();
    // A copy, because the model's list may be replaced while the detail is open.
    const TransactionSyncHiveModel stored = m_model->records().at(position);
    TransactionDesktopDetailScreen* detail = makeDetail(stored, true);
    if (m_mode == Mode::synced) {
        auto dialogs = getIt.find<DialogService>();
        if (!dialogs) {
            // The detail has no parent yet, so nobody else would delete it.
            delete detail;
            return;
        }
        DialogOptions options;
        options.screenState = ScreenState::mobile;
        DialogRoute* route = dialogs->showFullscreenDialogBox(detail, QStringLiteral("Дэлгэрэнгүй"), options);
        if (!route)
            return;
        m_mobileHolder = route;
    } else {
        // A page of its own over the whole window; its back arrow returns to the list.
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("transactionFailedDetailPage"));
        page->setAttribute(Qt::WA_StyledBackground);
        page->setStyleSheet(QStringLiteral("#transactionFailedDetailPage { background: white; }"));
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QPointer<QWidget> self(page);
        // Pops just while this page is on top, because pop removes the top page and would
        // otherwise take away another one. The QPointer covers a page that is already gone.
        column->addWidget(new MobileAppBar(QStringLiteral("Амжилтгүй гүйлгээ"), true, [self] {
            RootNavigator* root = navigatorKey();
            if (root && self && root->top() == self)
                root->pop();
        }));
        column->addWidget(detail, 1);
        // Set before the push, since the test after it reads the holder to learn whether the page
        // is still there.
        m_mobileHolder = page;
        startDetached(ZarvRouter::push(page), QStringLiteral("failed sale detail"));
        if (!m_mobileHolder)
            return; // no navigator to push on
    }
    // Noted last, so a detail that could not be opened leaves no record behind for setRecords to
    // watch.
    m_mobileDetail = detail;
    m_mobileRecord = stored;
}

// Closes the mobile detail, whether it is a dialog route or a pushed page, and does nothing when
// none is open.
void TransactionListScreen::closeMobileDetail()
{
    m_mobileRecord.reset();
    m_mobileDetail = nullptr;
    QPointer<QWidget> holder = m_mobileHolder;
    // The members are cleared before anything is closed, so a call that comes in during the
    // closing finds no holder and returns.
    m_mobileHolder = nullptr;
    if (!holder)
        return;
    if (auto* route = qobject_cast<DialogRoute*>(holder.data())) {
        // The user may have closed the dialog already.
        if (route->isOpen())
            route->close();
        return;
    }
    RootNavigator* root = navigatorKey();
    // A page with another one above it is left alone, because pop would remove the upper one.
    if (root && root->top() == holder)
        root->pop();
}

// Starts the resend without a question first. The busy block goes on at once and comes off when
// the task ends.
void TransactionListScreen::resend(const TransactionSyncHiveModel& record, QPointer<TransactionDesktopDetailScreen> detail)
{
    if (detail)
        detail->setBusy(true);
    ResendContext context;
    context.notifier = &m_scope.read(txnNotifierProvider);
    // The coroutine gets its values as parameters and not as captures: captures live in the lambda
    // object, which is gone after this statement, while parameters are kept in the coroutine's own
    // frame until it ends.
    startDetached(
        [](ResendContext context, TransactionSyncHiveModel record, QPointer<TransactionDesktopDetailScreen> detail) -> QCoro::Task<> {
            co_await resendFailedTransaction(std::move(context), std::move(record));
            // The page may have been replaced while the resend ran.
            if (detail)
                detail->setBusy(false);
        }(std::move(context), record, detail),
        QStringLiteral("resend of a failed sale"));
}

void TransactionListScreen::reprint(const TransactionSyncHiveModel& record, QPointer<TransactionDesktopDetailScreen> detail)
{
    auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    ConfirmationDialogConfig config;
    config.title = QStringLiteral("Баримт хэвлэх");
    config.message = record.billNo.value_or(QString()) + QStringLiteral(" дугаартай гүйлгээг дахин хэвлэх үү?");
    config.confirmText = QStringLiteral("Хэвлэх");
    config.cancelText = QStringLiteral("Цуцлах");
    // Runs after this method has returned, so it holds copies of the sale and the page pointer.
    // Nothing is printed or marked busy before the user confirms.
    config.onConfirm = [record, detail] {
        startDetached(
            [](TransactionSyncHiveModel sale, QPointer<TransactionDesktopDetailScreen> shown) -> QCoro::Task<> {
                const QString paper = co_await loadMainPaperSize();
                // The reprint switches the busy block itself through this callback, which ignores
                // a page that is gone.
                co_await rePrintTransaction(sale, false, paper, [shown](bool busy) {
                    if (shown)
                        shown->setBusy(busy);
                });
            }(record, detail),
            QStringLiteral("reprint of a sale"));
    };
    startDetached(dialogs->showConfirmationDialogBox(std::move(config)), QStringLiteral("reprint confirmation"));
}

// Asks for confirmation and then hands the sale to validateTransactionReturn. The return code, the
// manager's right and the other checks are that flow's work, so a confirmed question does not yet
// mean a return.
void TransactionListScreen::refund(const TransactionSyncHiveModel& record, bool failedCard, QPointer<TransactionDesktopDetailScreen> detail)
{
    auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    TransactionReturnContext context;
    // A plain pointer to a holder read from the scope, so the scope has to outlive the dialog and
    // the return started from it.
    context.notifier = &m_scope.read(txnNotifierProvider);
    // Copies the ports as they are when the question is asked; a port filled in later does not
    // reach this return.
    context.ports = transactionReturnPorts();
    // Lets the flow switch the busy block of the page it was started from, as long as that page
    // exists.
    context.setBusy = [detail](bool busy) {
        if (detail)
            detail->setBusy(busy);
    };
    ConfirmationDialogConfig config;
    config.title = QStringLiteral("Буцаалт хийх");
    config.message = record.billNo.value_or(QString())
        + (failedCard ? QStringLiteral(" дугаартай гүйлгээг буцаах уу?") : QStringLiteral(" дугаартай гүйлгээг буцаалт хийх үү?"));
    config.confirmText = QStringLiteral("Буцаалт хийх");
    config.cancelText = QStringLiteral("Цуцлах");
    config.onConfirm = [context, record, failedCard] {
        // An absent return code is passed on as empty text. The lambda keeps its own context, so
        // the one given to the task is a copy.
        startDetached(validateTransactionReturn(context, record.returnCode.value_or(QString()), record, failedCard),
                      QStringLiteral("return of a sale"));
    };
    startDetached(dialogs->showConfirmationDialogBox(std::move(config)), QStringLiteral("return confirmation"));
}

// The synced mode builds no back button, so the callback passed on is empty.
TransactionDesktopScreen::TransactionDesktopScreen(ProviderScope& scope, QWidget* parent)
    : TransactionListScreen(Mode::synced, scope, {}, parent)
{
    setObjectName(QStringLiteral("TransactionDesktopScreen"));
}

// The failed mode has a back button, and the given callback decides where it leads.
TransactionFailDesktopScreen::TransactionFailDesktopScreen(ProviderScope& scope, std::function<void()> back, QWidget* parent)
    : TransactionListScreen(Mode::failed, scope, std::move(back), parent)
{
    setObjectName(QStringLiteral("TransactionFailDesktopScreen"));
}

} // namespace zarv
