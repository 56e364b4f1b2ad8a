/*
 * Shows the selected cart with its table and drives four actions on it: print the bill, pay, send
 * to the kitchen and cancel. Changes to the carts, the selection or the restaurant state all lead
 * to rebuild, which redraws header, customer and lines and then asks actions() which buttons may
 * be pressed. m_sending locks the actions against each other, except for paying, which makes its
 * own checks. Sending has two halves: sendOrder prints a ticket from a snapshot, and
 * continueAfterTicket marks those lines sent after the print succeeds, even if the panel is gone
 * by then. The last sent key and cart feed back into actions() and printBill.
 */
#include "features/restaurant/presentation/ordering/restaurant_checkout.h"

#include "backend/state/keybind_notifier.h"
#include "features/restaurant/data/restaurant_service.h"
#include "features/restaurant/domain/kitchen_order_channel.h"
#include "features/restaurant/domain/kitchen_ticket.h"
#include "features/restaurant/domain/restaurant_table.h"
#include "features/restaurant/domain/restaurant_ui_notifier.h"
#include "features/restaurant/domain/table_order_cancel.h"
#include "features/restaurant/presentation/floor_glyphs.h"
#include "features/restaurant/presentation/ordering/restaurant_bill_confirm.h"
#include "features/sale/sale_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/overlay/toast_service.h"
#include "utilities/qir_utils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zarv::restaurant {

namespace {

// Without a toast service the message is dropped. Kinds other than warning and error get the plain
// toast.
void toast(ToastService::Kind kind, const QString& message)
{
    const auto toasts = getIt.find<ToastService>();
    if (!toasts)
        return;
    switch (kind) {
    case ToastService::Kind::warning: toasts->showWarningToastMessage(message); break;
    case ToastService::Kind::error: toasts->showErrorToastMessage(message); break;
    default: toasts->showToastMessage(message); break;
    }
}

// Zero, negative amounts and NaN all give false, so 0.01 earns a row in the totals and NaN does
// not.
bool above0(double value)
{
    return !std::isnan(value) && value > 0;
}

/// A small round button drawing a floor glyph or a kit icon.
class GlyphButton : public QToolButton {
public:
    // The draw function must not be empty, since painting calls it untested. At 40 by 40 with 8
    // pixels kept free on each side, it gets a box of 24 by 24.
    GlyphButton(std::function<void(QPainter&, const QRectF&)> draw, QWidget* parent)
        : QToolButton(parent), m_draw(std::move(draw))
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
    }

protected:
    // The base class is not called, so the glyph is all that is painted, without Qt's own button
    // face.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_draw(painter, QRectF(8, 8, width() - 16, height() - 16));
    }

private:
    std::function<void(QPainter&, const QRectF&)> m_draw;
};

} // namespace

// ---- Totals ------------------------------------------------------------------------------

RestaurantDiscountView::RestaurantDiscountView(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    // Both notifiers are needed: one tells of changed cart contents, the other of a different cart
    // being selected.
    CartBH& carts = m_scope.read(cartBHProvider);
    m_subscriptions.push_back(carts.listen([this](const OpenCarts&) { rebuild(); }));
    m_subscriptions.push_back(m_scope.read(cartBhSelectedProvider).listen([this](const std::optional<QString>&) { rebuild(); }));
    rebuild();
}

// The first three rows appear just for amounts above zero; the total is appended regardless. A
// cart with a discount of 500, no taxes and a total of 4500 gives two rows, the discount with a
// minus sign and the total.
QList<QPair<QString, QString>> RestaurantDiscountView::rowsOf(const CartState& cart)
{
    QList<QPair<QString, QString>> rows;
    if (above0(cart.discountAmount))
        rows.append({QStringLiteral("Хямдрал"), QStringLiteral("-") + QirUtils::currency(cart.discountAmount)});
    if (above0(cart.vatAmount))
        rows.append({QStringLiteral("НӨАТ"), QirUtils::currency(cart.vatAmount)});
    if (above0(cart.cityTaxAmount))
        rows.append({QStringLiteral("НХАТ"), QirUtils::currency(cart.cityTaxAmount)});
    rows.append({QStringLiteral("Нийт"), QirUtils::currency(cart.totalAmount)});
    return rows;
}

void RestaurantDiscountView::rebuild()
{
    // Spacing items have no widget, and deleting null does nothing, so one loop clears rows and
    // spacers alike.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const CartRef cart = m_scope.read(cartBHProvider).selectedCart();
    if (!cart) {
        // Cleared as well, so that the stored rows do not keep the amounts of the cart shown
        // before.
        m_rows.clear();
        auto* none = new QLabel(QStringLiteral("selected cart is null"), this);
        none->setAlignment(Qt::AlignCenter);
        m_column->addWidget(none);
        return;
    }
    m_rows = rowsOf(*cart);
    auto* rule = new QWidget(this);
    rule->setFixedSize(28, 1);
    rule->setStyleSheet(QStringLiteral("background:#BDBDBD"));
    m_column->addSpacing(10);
    m_column->addWidget(rule, 0, Qt::AlignHCenter);
    m_column->addSpacing(10);
    for (const auto& [label, amount] : m_rows) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 0, 4, 0);
        auto* left = new QLabel(label, row);
        left->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#212121"));
        auto* right = new QLabel(amount, row);
        right->setStyleSheet(QStringLiteral("font-size:15px;color:black"));
        line->addWidget(left);
        line->addStretch();
        line->addWidget(right);
        m_column->addWidget(row);
    }
}

// ---- The panel ---------------------------------------------------------------------------

QString RestaurantCheckout::emptyCartText()
{
    return QStringLiteral("Сагс хоосон байна");
}

QString RestaurantCheckout::nothingToSendText()
{
    return QStringLiteral("Илгээх шинэ бараа алга байна.");
}

QString RestaurantCheckout::unsentWarningText()
{
    return QStringLiteral("Захиалга илгээгдээгүй байна.");
}

QString RestaurantCheckout::nothingToPayText()
{
    return QStringLiteral("Төлөх бараа алга байна.");
}

QString RestaurantCheckout::dialogOnTopText()
{
    return QStringLiteral("Нээлттэй цонхоо хаагаад дахин төлнө үү.");
}

// Actions and channel left empty get working defaults here, so the rest of the class can use them.
// All widgets are made before the first rebuild, which touches nearly every one of them, and the
// application-wide key filter is installed last.
RestaurantCheckout::RestaurantCheckout(ProviderScope& scope, Actions actions, std::shared_ptr<KitchenOrderChannel> channel,
                                       QWidget* parent)
    : QWidget(parent), m_scope(scope), m_actions(std::move(actions)), m_channel(std::move(channel))
{
    setObjectName(QStringLiteral("RestaurantCheckout"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#RestaurantCheckout{background:white;border-left:1px solid #E0E0E0}"));
    if (!m_actions.pay)
        m_actions.pay = [this](bool isMobile) {
            // The panel asks: on a mobile screen its own dialog host does not count as in front.
            if (const auto sale = getIt.find<SaleService>())
                sale->makePayment(isMobile, this);
            else
                logError(QStringLiteral("[RestaurantCheckout] no sale service: the payment dialog cannot open"));
        };
    // The default asks for a manager's approval in a dialog; cancelOrder awaits the result.
    if (!m_actions.approveCancel)
        m_actions.approveCancel = [] { return showManagerAuthDialog(); };
    if (!m_actions.chooseCustomer)
        m_actions.chooseCustomer = [this] {
            // The customer page of the sale screen, for the selected cart, in a dialog of its own.
            const auto dialogs = getIt.find<DialogService>();
            if (!dialogs)
                return;
            const CartRef cart = selectedCart();
            // The page's close callback has to exist before the page does, so both share this
            // holder, filled right after construction. It is weak inside, so closing after the
            // page is gone does nothing.
            auto shown = std::make_shared<QPointer<QWidget>>();
            auto* page = new QirCustomerPage(cart ? cart->customer : std::nullopt, [shown] {
                if (*shown)
                    closeDialog(*shown);
            });
            *shown = page;
            dialogs->showFullscreenDialogBox(page, QStringLiteral("Харилцагч сонгох"));
        };
    // The destructor closes the same channel object that is opened at the end of this constructor.
    if (!m_channel)
        m_channel = KitchenOrderChannel::shared();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the table (or the logo), its seats, the booking and the customer buttons.
    auto* header = new QWidget(this);
    header->setFixedHeight(70);
    header->setObjectName(QStringLiteral("checkoutHeader"));
    header->setStyleSheet(QStringLiteral("#checkoutHeader{border-bottom:1px solid #E0E0E0}"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 6, 10, 6);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_tableName = new QLabel(header);
    m_tableName->setObjectName(QStringLiteral("tableName"));
    // The name takes what the buttons leave; a long one is drawn smaller rather than cut.
    m_tableName->setMinimumWidth(0);
    // The Ignored policy keeps a long name from widening the panel; the label takes the width left
    // over and fitTableName adapts the text to it.
    m_tableName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The name has to be fitted again whenever the label's width changes, which is seen through
    // its resize events.
    m_tableName->installEventFilter(this);
    m_seats = new QLabel(header);
    m_seats->setStyleSheet(QStringLiteral("color:#9E9E9E"));
    names->addWidget(m_tableName);
    names->addWidget(m_seats);
    headerRow->addLayout(names, 1);
    m_booking = new GlyphButton(
        [](QPainter& p, const QRectF& box) { table_list::drawFloorGlyph(p, table_list::FloorGlyph::clock, box, QColor(0xFFFF9800)); },
        header);
    connect(static_cast<QToolButton*>(m_booking), &QToolButton::clicked, this, [this] {
        // The lambda captures nothing and takes the panel as a parameter. Parameters are copied
        // into the coroutine's frame, while captures would vanish with the temporary lambda at the
        // first suspension.
        startDetached(
            [](QPointer<RestaurantCheckout> self) -> QCoro::Task<> {
                const auto dialogs = getIt.find<DialogService>();
                if (!dialogs || !self)
                    co_return;
                ConfirmationDialogConfig config;
                config.title = QStringLiteral("Ширээ захиалга");
                config.message = QStringLiteral("Энэ ширээний цаг захиалгыг цуцлах уу?");
                config.confirmText = QStringLiteral("Тийм");
                config.cancelText = QStringLiteral("Үгүй");
                config.onConfirm = [] {};
                const std::optional<bool> yes = co_await dialogs->showConfirmationDialogBox(config);
                // A dialog dismissed without an answer counts as no. The panel may have been
                // destroyed during the wait, so it is tested before use.
                if (!yes.value_or(false) || !self)
                    co_return;
                // The table is read after the answer, so this acts on the one current at that
                // moment.
                if (const TableHiveModelPtr table = self->currentTable())
                    if (const auto restaurant = getIt.find<RestaurantService>())
                        co_await restaurant->cancelBooking(table);
                // The booking is cleared on the shared table record itself, which tells no
                // listener: the header drops its clock here.
                if (self)
                    self->rebuild();
            }(QPointer<RestaurantCheckout>(this)),
            QStringLiteral("[RestaurantCheckout] booking"));
    });
    headerRow->addWidget(m_booking);
    auto* customer = new GlyphButton([](QPainter& p, const QRectF& box) { p.drawPixmap(box.toRect(), kitPixmap(KitIcon::person, 0xFF424242, int(box.width()))); }, header);
    customer->setObjectName(QStringLiteral("customerButton"));
    connect(customer, &QToolButton::clicked, this, [this] {
        if (m_actions.chooseCustomer)
            m_actions.chooseCustomer();
    });
    headerRow->addWidget(customer);
    column->addWidget(header);

    // Filled by rebuild and hidden while the cart has no customer, so it takes no space then.
    m_customerSlot = new QWidget(this);
    m_customerColumn = new QVBoxLayout(m_customerSlot);
    m_customerColumn->setContentsMargins(8, 4, 8, 4);
    column->addWidget(m_customerSlot);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_lines = new QWidget(scroll);
    m_linesColumn = new QVBoxLayout(m_lines);
    m_linesColumn->setContentsMargins(8, 8, 8, 8);
    m_linesColumn->setSpacing(4);
    m_empty = new QLabel(emptyCartText(), m_lines);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color:#9E9E9E;font-size:16px"));
    // This label and the stretch after it remain the last two items of the column; rebuild relies
    // on that when it inserts the rows.
    m_linesColumn->addWidget(m_empty, 1);
    m_linesColumn->addStretch(1);
    scroll->setWidget(m_lines);
    column->addWidget(scroll, 1);

    auto* actionsArea = new QWidget(this);
    auto* actionColumn = new QVBoxLayout(actionsArea);
    actionColumn->setContentsMargins(12, 0, 12, 12);
    actionColumn->setSpacing(8);
    m_totals = new RestaurantDiscountView(m_scope, actionsArea);
    actionColumn->addWidget(m_totals);
    m_note = new QirInputField({.hint = QStringLiteral("Захиалгын баримтан дээр бичих тайлбар"),
                                .borderType = BorderType::full},
                               actionsArea);
    actionColumn->addWidget(m_note);
    // Takes the member pointers by reference and sets them. The buttons start with empty settings
    // and get captions and handlers in rebuildButtons.
    const auto buttonRow = [&](QirDynamicButton*& first, QirDynamicButton*& second) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        first = new QirDynamicButton({}, actionsArea);
        second = new QirDynamicButton({}, actionsArea);
        row->addWidget(first, 1);
        row->addWidget(second, 1);
        actionColumn->addLayout(row);
    };
    buttonRow(m_print, m_pay);
    buttonRow(m_send, m_cancel);
    column->addWidget(actionsArea);

    // The table comes from the restaurant state and the cart from the other two notifiers, so a
    // change in any of the three redraws the panel.
    m_subscriptions.push_back(m_scope.read(cartBHProvider).listen([this](const OpenCarts&) { rebuild(); }));
    m_subscriptions.push_back(m_scope.read(cartBhSelectedProvider).listen([this](const std::optional<QString>&) { rebuild(); }));
    m_subscriptions.push_back(m_scope.read(restaurantUiNotifierProvider).listen([this](const RestaurantUiState&) { rebuild(); }));
    rebuild();
    // Started without waiting, so the panel is usable while the channel opens.
    startDetached(m_channel->open(), QStringLiteral("[RestaurantCheckout] order channel"));
    // Installed on the application because a key press goes to the focused widget, which is often
    // outside this panel.
    qApp->installEventFilter(this);
}

// The filter is taken off before the members are destroyed, so no event is handled by a
// half-destroyed panel.
RestaurantCheckout::~RestaurantCheckout()
{
    qApp->removeEventFilter(this);
    startDetached(m_channel->close(), QStringLiteral("[RestaurantCheckout] order channel"));
}

bool RestaurantCheckout::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of the label can come through its own filter and the application's; fitting it
    // twice gives the same result.
    if (watched == m_tableName && event->type() == QEvent::Resize)
        fitTableName();
    // The charge key presses "Төлөх" wherever the focus is, as long as this panel is the one
    // on screen (the menu tab keeps a second one) and no dialog is in front of it.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !isVisible())
        return QWidget::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // A key that is not bound, or is pressed behind a dialog, goes on to its widget as usual.
    if (!m_scope.read(keybindNotifierProvider).isBoundKeyPress(KeybindAction::checkoutCharge, key) ||
        SaleService::dialogBlocksCharge(this))
        return QWidget::eventFilter(watched, event);
    // Payment waits for the event loop, so no dialog opens in the middle of key delivery. Presses
    // that arrive before then are swallowed and lead to a single payment.
    if (!m_payPending) {
        m_payPending = true;
        const QPointer<RestaurantCheckout> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            // Released before pay, so a press made while that runs can be queued again.
            self->m_payPending = false;
            self->pay();
        });
    }
    return true;
}

// Worked out anew at each call from the open carts and the selected id. Null when nothing is
// selected, so callers test it.
CartRef RestaurantCheckout::selectedCart() const
{
    return getSelectedCart(m_scope.read(cartBHProvider).carts(), m_scope.read(cartBhSelectedProvider).state());
}

TableHiveModelPtr RestaurantCheckout::currentTable() const
{
    return m_scope.read(restaurantUiNotifierProvider).state().currentTableModel;
}

QString RestaurantCheckout::tableName() const
{
    const TableHiveModelPtr table = currentTable();
    return table ? table->name : QString();
}

// Tries the table's pk, then its storage key, then the cart's table id, then the cart's own id; an
// empty pk or id is passed over. With no table and a cart whose tableId is "12" the result is
// "12"; with neither table nor cart it is empty. Tickets, the order channel and the last-sent
// comparison all use this key, so they must agree on its form.
QString RestaurantCheckout::tableKey() const
{
    if (const TableHiveModelPtr table = currentTable()) {
        if (table->pk && !table->pk->isEmpty())
            return *table->pk;
        if (const auto restaurant = getIt.find<RestaurantService>())
            if (const std::optional<BoxKey> key = restaurant->records().keyOf(table.get()))
                return keyText(*key);
    }
    if (const CartRef cart = selectedCart()) {
        if (cart->tableId && !cart->tableId->isEmpty())
            return *cart->tableId;
        if (!cart->id.isEmpty())
            return cart->id;
    }
    return QString();
}

// An empty key is never treated as the table last sent. Nothing is stored, so the buttons have to
// be rebuilt after any change to m_sending or the last-sent fields.
CheckoutActions RestaurantCheckout::actions() const
{
    const QString key = tableKey();
    const CartRef cart = selectedCart();
    return checkoutActions(key, cart.get(), m_sending, !key.isEmpty() && m_lastSentTableKey == key,
                           m_lastSentPrintCart != nullptr);
}

QString RestaurantCheckout::notes() const
{
    return m_note->text();
}

void RestaurantCheckout::setNotes(const QString& text)
{
    m_note->setText(text);
}

// One text per row, as "name | quantity | amount"; without rows the list holds the empty-cart text
// alone.
QStringList RestaurantCheckout::lineTexts() const
{
    QStringList texts;
    for (QWidget* row : m_rows)
        if (auto* item = qobject_cast<QirCheckoutItem*>(row))
            texts.append(item->nameText() + QStringLiteral(" | ") + item->quantityText() + QStringLiteral(" | ") +
                         item->amountText());
    if (texts.isEmpty())
        texts.append(emptyCartText());
    return texts;
}

QString RestaurantCheckout::headerText() const
{
    return m_tableName->text();
}

// Replaces the content as a whole instead of comparing it with what is shown. The title is stored
// first because fitTableName reads it, both here and on later resizes.
void RestaurantCheckout::rebuild()
{
    const TableHiveModelPtr table = currentTable();
    const bool named = table && !table->name.isEmpty();
    m_title = named ? table->name : QString();
    m_tableName->setToolTip(m_title);
    fitTableName();
    // The test is for a count being set, not for its value: a stored 0 still shows as "0 суудал".
    m_seats->setVisible(table && table->peopleCount);
    if (table && table->peopleCount)
        m_seats->setText(QString::number(*table->peopleCount) + QStringLiteral(" суудал"));
    // The booking button needs all of a named table, the "ordered" status and a booked date.
    m_booking->setVisible(named && table->status == QLatin1String("ordered") && table->bookedDate);

    const CartRef cart = selectedCart();
    // The old card is hidden at once and deleted from the event loop, so it neither shows beside
    // the new one nor disappears during its own handler.
    while (QLayoutItem* item = m_customerColumn->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_customerSlot->setVisible(cart && cart->customer);
    if (cart && cart->customer)
        m_customerColumn->addWidget(new QirLibraryCustomer(*cart->customer, [] {}, true, {}, m_customerSlot));

    // A row may be the sender of the change that rebuilds the list: it goes from the event loop.
    for (QWidget* row : m_rows) {
        m_linesColumn->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const bool hasLines = cart && !cart->items.isEmpty();
    m_empty->setVisible(!hasLines);
    if (hasLines) {
        int index = 0;
        for (const CartItemModel& line : cart->items) {
            auto* row = new QirCheckoutItem(line, m_scope, index, m_lines);
            // The index keeps two lines of the same item apart: pk "a" on the first two lines
            // gives "a_0" and "a_1".
            row->setObjectName((line.item ? line.item->pk.value_or(QString()) : QString()) + QStringLiteral("_") +
                               QString::number(index));
            // Two fixed items end the column, the empty label and the stretch. The first row sees
            // a count of 2 and goes to 0, the next sees 3 and goes to 1, so rows keep the cart's
            // order.
            m_linesColumn->insertWidget(m_linesColumn->count() - 2, row);
            m_rows.append(row);
            ++index;
        }
    }
    rebuildButtons();
}

void RestaurantCheckout::fitTableName()
{
    // No table, or one without a name, shows the logo text instead.
    if (m_title.isEmpty()) {
        m_tableName->setStyleSheet(QStringLiteral("font-size:24px;font-weight:900;color:#212121;letter-spacing:2px"));
        m_tableName->setText(QStringLiteral("ZARV"));
        return;
    }
    QFont face = m_tableName->font();
    face.setBold(true);
    const int room = m_tableName->contentsRect().width();
    // The size is fitted to the label's present width, which is why a resize has to repeat this.
    face.setPixelSize(fittedPixelSize(face, m_title, room, 20, 14));
    const QString look = QStringLiteral("font-size:%1px;font-weight:bold").arg(face.pixelSize());
    // Setting a style sheet restyles the label and can cause another resize, which would lead back
    // here; an unchanged look is therefore left alone.
    if (m_tableName->styleSheet() != look)
        m_tableName->setStyleSheet(look);
    // A name still too wide at the fitted size is cut with an ellipsis; its tooltip keeps the
    // whole name.
    m_tableName->setText(QFontMetrics(face).elidedText(m_title, Qt::ElideRight, room));
}

void RestaurantCheckout::rebuildButtons()
{
    // One snapshot serves all four buttons, so they cannot disagree about the state.
    const CheckoutActions can = actions();
    const auto settings = [](const QString& label, bool enabled, std::function<void()> tap, bool loading,
                             QirButtonStyle style = QirButtonStyle::main, std::optional<QRgb> colour = std::nullopt) {
        QirDynamicButtonSettings s;
        s.height = 50;
        s.label = label;
        s.fullWidth = true;
        s.borderRadius = 10;
        // Two buttons share a row of the narrow panel: a slim side padding leaves the caption
        // its full size as long as possible.
        s.padding = QMargins(8, 10, 8, 10);
        s.buttonStyle = style;
        s.color = colour;
        // A disabled button simply gets no handler.
        if (enabled)
            s.onTap = std::move(tap);
        s.buttonState = loading ? QirButtonState::load : QirButtonState::idle;
        return s;
    };
    // The light second look only while a bill can be printed: disabled, its dark caption on
    // the light face would read as a button to press; it greys out as the others do.
    m_print->setSettings(settings(QStringLiteral("Билл хэвлэх"), can.printBill, [this] { printBill(); }, false,
                                  can.printBill ? QirButtonStyle::second : QirButtonStyle::main));
    m_pay->setSettings(settings(QStringLiteral("Төлөх"), can.pay, [this] { pay(); }, false));
    // Send and cancel both show the loading state while m_sending is set, whichever action set it.
    m_send->setSettings(settings(QStringLiteral("Захиалга илгээх"), can.send, [this] { sendOrder(); }, m_sending));
    m_cancel->setSettings(settings(
        QStringLiteral("Захиалга цуцлах"), can.cancel,
        [this] { startDetached(cancelOrder(), QStringLiteral("[RestaurantCheckout] cancel")); }, m_sending,
        QirButtonStyle::main, 0xFFE53935));
}

void RestaurantCheckout::printBill()
{
    // Shares its flag with sending and cancelling, so a bill cannot be opened in the middle of
    // either.
    if (m_sending)
        return;
    m_sending = true;
    rebuildButtons();
    // Done before the cart is read, so that the bill carries the time charge as of now.
    m_scope.read(restaurantUiNotifierProvider).refreshTimeCharges();
    const CartRef cart = selectedCart();
    const QString key = tableKey();
    // Without a selected cart the bill falls back on the copy kept from the last sent order. If
    // that is null too, no dialog opens.
    const std::shared_ptr<TempCartModel> print = cart ? buildTempCartForPrint(*cart, false, notes(), key) : m_lastSentPrintCart;
    // A preview with no success callback: printing a bill marks no line as sent.
    if (print)
        showPrintDialog(print, true, tableName());
    // The dialog call returns without waiting for the print, so the lock covers just the
    // preparation.
    m_sending = false;
    rebuildButtons();
}

// Reached from the button and from the charge key. The key does not look at whether the button is
// enabled, so each condition is tested here and answered with its own message. Time charges are
// refreshed first so that the cart tested is up to date.
void RestaurantCheckout::pay()
{
    m_scope.read(restaurantUiNotifierProvider).refreshTimeCharges();
    const CartRef cart = selectedCart();
    if (!cart || cart->items.isEmpty()) {
        toast(ToastService::Kind::warning, nothingToPayText());
        return;
    }
    // One unsent line is enough to stop the payment: with two lines sent and a third just added,
    // the warning appears.
    if (std::any_of(cart->items.begin(), cart->items.end(), [](const CartItemModel& line) { return !isSentLine(line); })) {
        toast(ToastService::Kind::warning, unsentWarningText());
        return;
    }
    // The key filter made this test already, but a click has not passed through it, and a dialog
    // may have opened since the key was pressed.
    if (SaleService::dialogBlocksCharge(this)) {
        toast(ToastService::Kind::warning, dialogOnTopText());
        return;
    }
    // The layout is judged by the whole window, since the panel itself is narrow on a wide screen
    // too.
    const QWidget* top = window();
    m_actions.pay(ResponsiveInfo::fromWindow(QSizeF(top->size())).isMobile());
}

// Prints the kitchen ticket and leaves the rest to continueAfterTicket. Nothing is marked sent
// here, so a failed or abandoned print leaves the lines ready to be sent again.
void RestaurantCheckout::sendOrder()
{
    if (m_sending)
        return;
    m_sending = true;
    const CartRef cart = selectedCart();
    if (!cart) {
        m_sending = false;
        rebuildButtons();
        return;
    }
    // Fixes table, cart and ticket as they are at the press; the print ends later, when another
    // table may be current.
    SendPress press;
    press.tableKey = tableKey();
    press.cartId = cart->id;
    press.notes = notes();
    press.ticket = buildTempCartForPrint(*cart, true, press.notes, press.tableKey);
    // An empty ticket would open a dialog with nothing on it, so the press ends here with a
    // message and the lock is released.
    if (press.ticket->items.isEmpty()) {
        toast(ToastService::Kind::error, nothingToSendText());
        m_sending = false;
        rebuildButtons();
        return;
    }
    rebuildButtons();
    ProviderScope& scope = m_scope;
    const std::shared_ptr<KitchenOrderChannel> channel = m_channel;
    const QPointer<RestaurantCheckout> self(this);
    // Not a preview, not split, on the second printer: the ticket goes out as one part. The
    // callback owns copies of the press and the channel but refers to the scope, which must
    // outlive the dialog.
    showPrintDialog(press.ticket, false, tableName(), false, true,
                    [self, &scope, channel, press] { continueAfterTicket(self, scope, channel, press); });
    // The dialog is open by now and the print goes on by itself; continueAfterTicket takes the
    // lock again for its own work.
    m_sending = false;
    rebuildButtons();
}

// Static, with everything it needs passed in, because the panel may have been closed while the
// ticket printed. The order then still goes to the channel and its lines are still marked; what is
// skipped is the panel's own state.
void RestaurantCheckout::continueAfterTicket(QPointer<RestaurantCheckout> panel, ProviderScope& scope,
                                             std::shared_ptr<KitchenOrderChannel> channel, const SendPress& press)
{
    if (panel)
        panel->m_sending = true;
    try {
        // The placeholder table has no order channel or timer of its own; an empty key switches
        // both off, while the lines are still marked sent.
        const QString channelKey = press.tableKey == kDefaultTableKey ? QString() : press.tableKey;
        // A note edited during the print is taken as it reads now, or as it was at the press if
        // the panel is gone.
        const QString notesNow = panel ? panel->notes() : press.notes;
        if (!channelKey.isEmpty() && channel)
            channel->sendOrder(orderSendData(channelKey, notesNow, *press.ticket));
        CartBH& carts = scope.read(cartBHProvider);
        // Works from the ticket's lines rather than the cart's present ones, so a line added
        // during the print is not passed along as sent.
        const bool changed = markTicketSent(carts, press.cartId, ticketLinesOf(*press.ticket));
        // The table's timer is started just when the marking changed something.
        if (changed && !channelKey.isEmpty())
            scope.read(restaurantUiNotifierProvider).startPaidTableTimerOnOrderSent(channelKey);
        if (panel) {
            // The cart is looked up again by its id, because marking has changed it and the
            // selection may have moved on. If it is no longer open, the earlier copy stays.
            for (const CartRef& cart : carts.carts())
                if (cart && cart->id == press.cartId) {
                    panel->m_lastSentPrintCart = buildTempCartForPrint(*cart, false, notesNow, press.tableKey);
                    break;
                }
            panel->m_lastSentTableKey = press.tableKey;
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("[RestaurantCheckout] after the kitchen ticket: ") + QString::fromUtf8(e.what()));
    }
    // Outside the try block, so the buttons are released after an exception as well.
    if (panel) {
        panel->m_sending = false;
        panel->rebuildButtons();
    }
}

// Each wait can outlast the panel, so self is tested before a member is touched again. An
// exception is logged and leaves the page open, as the leave call is then skipped.
QCoro::Task<> RestaurantCheckout::cancelOrder()
{
    const QPointer<RestaurantCheckout> self(this);
    if (m_sending || !actions().cancel)
        co_return;
    // The manager's approval is asked here, where the cancel runs.
    auto approving = m_actions.approveCancel();
    const bool approved = co_await approving;
    if (!self || !approved)
        co_return;
    m_sending = true;
    rebuildButtons();
    // Read after the approval, so it names the table current when the cancel starts.
    const QString key = tableKey();
    ProviderScope& scope = m_scope;
    std::function<void()> cleared;
    // The last-sent copy is dropped just when it belongs to this table: after sending table "5",
    // cancelling table "8" passes an empty callback and keeps it.
    if (m_lastSentTableKey == key)
        cleared = [self] {
            if (self) {
                self->m_lastSentTableKey.reset();
                self->m_lastSentPrintCart.reset();
            }
        };
    try {
        // The panel's continued existence is passed as a function, so the cancel can ask for it at
        // any point of its own run.
        auto cancelling = restaurant::cancelOrder(scope, selectedCart(), key, [self] { return !self.isNull(); }, cleared);
        co_await cancelling;
        if (self && self->m_actions.leave)
            self->m_actions.leave();
    } catch (const std::exception& e) {
        logError(QStringLiteral("[RestaurantCheckout] cancel failed: ") + QString::fromUtf8(e.what()));
    }
    if (self) {
        self->m_sending = false;
        self->rebuildButtons();
    }
}

} // namespace zarv::restaurant
