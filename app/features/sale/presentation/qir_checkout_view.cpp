/*
 * Lists a cart's lines as rows above a block of totals. setCart discards the rows, builds new ones
 * and then rebuilds the totals, which are also rebuilt alone when the discount calculation starts
 * or ends. A row settles its look and its rights in its constructor from a copy of the line, and
 * its buttons change the cart rather than the row's own labels, so a new quantity appears when the
 * cart is set again. A click on a row leads to the edit dialog, and a drag to the left uncovers
 * the delete button.
 */
#include "features/sale/presentation/qir_checkout_view.h"

#include "backend/state/user_notifier.h"
#include "features/sale/domain/checkout_lines.h"
#include "features/sale/domain/item_display_text.h"
#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/elided_label.h"
#include "features/sale/presentation/product_cart_item_edit_view.h"
#include "features/sale/presentation/sale_palette.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/busy_spinner.h"
#include "kit/theme/theme_data.h"
#include "utilities/qir_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zarv {

namespace {

constexpr QRgb kCheckoutSentGreen = 0xFF4CAF50;
constexpr QRgb kCheckoutDraftBlue = 0xFF2196F3;
constexpr QRgb kCheckoutSentBackground = 0xFFF5F5F5;
constexpr QRgb kCheckoutDraftBackground = 0xFFE3F2FD;
constexpr QRgb kCheckoutDeleteRed = 0xFFF44336;
constexpr int kCheckoutSwipeDistance = 40;

QLabel* checkoutLabel(const QString& text, double size, FontWeight weight, QRgb colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    setTextLook(label, size, weight, colour);
    return label;
}

QString checkoutPosActivity()
{
    const std::optional<InfoModel>& info = ControllerCore::instance().posInfo();
    return info ? info->posActivity : QString();
}

QRgb checkoutInk()
{
    return currentTheme().colorScheme.onSurface;
}

} // namespace

// ---- QirCheckoutItem -----------------------------------------------------------------------

QirCheckoutItem::QirCheckoutItem(CartItemModel item, ProviderScope& scope, std::optional<int> index, QWidget* parent)
    : QWidget(parent), m_item(std::move(item)), m_scope(scope), m_index(index)
{
    setObjectName(QStringLiteral("qirCheckoutItem"));
    // A QWidget subclass does not paint a style sheet background by itself; without this the
    // coloured card and its left bar would not appear.
    setAttribute(Qt::WA_StyledBackground);
    CartBH& carts = scope.read(cartBHProvider);
    // Held in a local so that the raw pointer passed on below stays valid through the constructor.
    const CartRef selected = carts.selectedCart();

    m_tableServed = CheckoutLines::isTableServed(checkoutPosActivity());
    // The lock depends on table service and the right to delete depends on the lock, so these are
    // worked out in this order. A locked line cannot be deleted, whatever the user's rights.
    m_locked = CheckoutLines::isLocked(m_item, m_tableServed);
    m_promotion = CheckoutLines::isPromotion(m_item);
    m_deletable = !m_locked && mayDeleteLine(scope.read(currentUserProvider).state());
    const bool done = CheckoutLines::isDone(m_item);
    const std::optional<QString> promotionName = CheckoutLines::firstPromotionName(m_item, selected.get());
    const QRgb primary = currentTheme().colorScheme.primary;
    const QRgb ink = checkoutInk();

    // Only table-served lines get a card: grey with a green bar once done, light blue with a blue
    // bar before. Selecting by object name keeps the border off the child widgets.
    if (m_tableServed) {
        setStyleSheet(QStringLiteral("#qirCheckoutItem { background: %1; border-radius: 8px; border-left: 4px solid %2; }")
                          .arg(cssColour(done ? kCheckoutSentBackground : kCheckoutDraftBackground), cssColour(done ? kCheckoutSentGreen : kCheckoutDraftBlue)));
    }

    auto* row = new QHBoxLayout(this);
    // The left margin is 12 instead of 8 when the 4 pixel bar is drawn there.
    row->setContentsMargins(m_tableServed ? 12 : 8, 6, 8, 6);
    row->setSpacing(8);

    auto* title = new QVBoxLayout;
    title->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    auto* name = new ElidedLabel(m_item.item && m_item.item->name ? *m_item.item->name : QString(), this);
    name->setObjectName(QStringLiteral("lineName"));
    setTextLook(name, 14, FontWeight::w500, m_promotion ? mainGreyTextColor : ink);
    m_name = name;
    nameRow->addWidget(name, 1);

    // Decides three things together: whether the step buttons are enabled, their colour, and
    // whether their clicks are connected at all.
    const bool stepperOn = !m_promotion && !m_locked;
    const auto stepButton = [&](KitIcon icon) {
        auto* button = new QToolButton(this);
        button->setIcon(kitIcon(icon, stepperOn ? primary : mainGreyTextColor));
        button->setIconSize(QSize(18, 18));
        button->setAutoRaise(true);
        button->setEnabled(stepperOn);
        return button;
    };
    m_minus = stepButton(KitIcon::remove);
    // Always two decimals, so 1.5 reads 1.50 and a whole 3 reads 3.00.
    m_quantity = checkoutLabel(QString::number(m_item.quantity, 'f', 2), 14, FontWeight::w500, ink, this);
    m_quantity->setObjectName(QStringLiteral("lineQuantity"));
    m_plus = stepButton(KitIcon::add);
    nameRow->addWidget(m_minus);
    nameRow->addWidget(m_quantity);
    nameRow->addWidget(m_plus);
    title->addLayout(nameRow);

    if (m_item.item && m_item.item->wholeSaleQty.value_or(0) > 0) {
        m_wholesale = new QWidget(this);
        auto* hint = new QHBoxLayout(m_wholesale);
        hint->setContentsMargins(0, 0, 0, 0);
        hint->setSpacing(4);
        // The fraction is cut, not rounded: 12.7 gives 12ш+.
        const QString chipText = QString::number(std::trunc(*m_item.item->wholeSaleQty), 'f', 0) + QStringLiteral("ш+");
        auto* chip = checkoutLabel(chipText, 11, FontWeight::w600, primary, m_wholesale);
        chip->setStyleSheet(chip->styleSheet() + QStringLiteral(" QLabel { background: %1; border-radius: 4px; padding: 1px 4px; }")
                                                     .arg(cssColour(withOpacity(primary, 0.12))));
        hint->addWidget(chip);
        // Collects the same words as the labels in one string, so wholesaleText can answer without
        // searching the row. It holds the chip alone when there is no wholesale price above 0.
        m_wholesaleText = chipText;
        if (m_item.item->wholeSalePrice.value_or(0) > 0) {
            const QString normal = QirUtils::currency(m_item.price);
            auto* struck = checkoutLabel(normal, 11, FontWeight::w400, mainGreyTextColor, m_wholesale);
            // Where a style sheet sets the font it wins over setFont, so the strike-out is asked
            // for both in the font and in the sheet.
            QFont font = struck->font();
            font.setStrikeOut(true);
            struck->setFont(font);
            struck->setStyleSheet(struck->styleSheet() + QStringLiteral(" QLabel { text-decoration: line-through; }"));
            const QString wholesale = QirUtils::currency(*m_item.item->wholeSalePrice);
            hint->addWidget(struck);
            hint->addWidget(checkoutLabel(QStringLiteral("→"), 11, FontWeight::w400, mainGreyTextColor, m_wholesale));
            hint->addWidget(checkoutLabel(wholesale, 11, FontWeight::w600, kCheckoutSentGreen, m_wholesale));
            m_wholesaleText += QLatin1Char(' ') + normal + QStringLiteral(" → ") + wholesale;
        }
        hint->addStretch(1);
        title->addWidget(m_wholesale);
    }

    // The extra row exists only when it has something to hold; m_sentMark and m_promotionName stay
    // null otherwise, and their text methods then return an empty string.
    if (m_tableServed || promotionName) {
        auto* marks = new QHBoxLayout;
        marks->setSpacing(6);
        if (m_tableServed) {
            m_sentMark = checkoutLabel(done ? QStringLiteral("Илгээгдсэн") : QStringLiteral("Илгээгээгүй"), 11, FontWeight::w600,
                                   done ? kCheckoutSentGreen : kCheckoutDraftBlue, this);
            m_sentMark->setObjectName(QStringLiteral("sentMark"));
            marks->addWidget(m_sentMark);
        }
        if (promotionName) {
            m_promotionName = checkoutLabel(*promotionName, 11, FontWeight::w400, mainGreyTextColor, this);
            m_promotionName->setObjectName(QStringLiteral("promotionName"));
            marks->addWidget(m_promotionName);
        }
        marks->addStretch(1);
        title->addLayout(marks);
    }
    row->addLayout(title, 1);

    auto* trailing = new QWidget(this);
    // A fixed width keeps the amounts of all rows in one column, however long the names are.
    trailing->setFixedWidth(100);
    auto* amountRow = new QHBoxLayout(trailing);
    amountRow->setContentsMargins(0, 0, 0, 0);
    amountRow->setSpacing(2);
    amountRow->addStretch(1);
    if (m_item.discountAmount.value_or(0) > 0 || m_promotion) {
        m_priceTag = kitIconLabel(KitIcon::badge, kCheckoutDeleteRed, 16, trailing);
        amountRow->addWidget(m_priceTag);
    }
    m_amount = checkoutLabel(QirUtils::currency(m_item.amount()), 14, FontWeight::w600, m_locked ? mainGreyTextColor : ink, trailing);
    m_amount->setObjectName(QStringLiteral("lineAmount"));
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amountRow->addWidget(m_amount);
    row->addWidget(trailing);

    if (stepperOn) {
        // The click only tells the cart. The quantity label keeps the old number until the list is
        // built again from the changed cart.
        connect(m_plus, &QToolButton::clicked, this, [this] {
            if (m_item.item)
                m_scope.read(cartBHProvider).addItem(m_item.item);
        });
        connect(m_minus, &QToolButton::clicked, this, [this] {
            if (m_item.item)
                m_scope.read(cartBHProvider).removeItem(*m_item.item);
        });
    }
    setCursor(isTapEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString QirCheckoutItem::nameText() const
{
    // The cast holds because the constructor stores nothing but an ElidedLabel in m_name. fullText
    // gives the whole name, even where the row shows it cut.
    return static_cast<ElidedLabel*>(m_name)->fullText();
}

QString QirCheckoutItem::quantityText() const
{
    return m_quantity->text();
}

QString QirCheckoutItem::amountText() const
{
    return m_amount->text();
}

QString QirCheckoutItem::sentMarkText() const
{
    return m_sentMark ? m_sentMark->text() : QString();
}

QString QirCheckoutItem::promotionText() const
{
    return m_promotionName ? m_promotionName->text() : QString();
}

QString QirCheckoutItem::wholesaleText() const
{
    return m_wholesaleText;
}

void QirCheckoutItem::tap()
{
    // Tested here because the release handler posts this call without asking whether the row may
    // be edited.
    if (!isTapEnabled())
        return;
    const QString title = m_item.item && m_item.item->name ? *m_item.item->name : QString();
    ProductCartItemEditView::open(m_item, title, m_scope);
}

QPushButton* QirCheckoutItem::revealDeleteAction()
{
    // A null result tells the caller that the line may not be deleted; no button is made in that
    // case.
    if (!m_deletable)
        return nullptr;
    // Made on the first swipe and then reused, so the click is connected once.
    if (!m_deleteButton) {
        m_deleteButton = new QPushButton(QStringLiteral("Устгах"), this);
        m_deleteButton->setObjectName(QStringLiteral("deleteAction"));
        m_deleteButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; font-weight: 600; }")
                                          .arg(cssColour(kCheckoutDeleteRed)));
        connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteLine(); });
    }
    // The button lies over the row outside its layout, on the right half. Subtracting the halved
    // width keeps odd widths free of a gap: at 301 it starts at 150 and is 151 wide.
    m_deleteButton->setGeometry(width() / 2, 0, width() - width() / 2, height());
    m_deleteButton->show();
    m_deleteButton->raise();
    return m_deleteButton;
}

void QirCheckoutItem::deleteLine()
{
    if (m_deleteButton)
        m_deleteButton->hide();
    if (!m_item.item)
        return;
    // All that the second removal needs is copied out first, so nothing after clearItem reads a
    // member of the row.
    const ItemModel item = *m_item.item;
    const std::optional<int> index = m_index;
    const bool tableServed = m_tableServed;
    // The removal republishes the list, which rebuilds (and deletes) this row.
    m_scope.read(cartBHProvider).clearItem(item);
    if (tableServed && index)
        ControllerRestaurant::instance().removeItem(item.pk.value_or(QString()), *index);
}

void QirCheckoutItem::mousePressEvent(QMouseEvent* event)
{
    // Only a left press records a position; moves and releases that follow another button find
    // m_pressAt empty and do nothing here.
    if (event->button() == Qt::LeftButton) {
        m_pressAt = event->position().toPoint();
        m_swiped = false;
    }
    QWidget::mousePressEvent(event);
}

void QirCheckoutItem::mouseMoveEvent(QMouseEvent* event)
{
    // The drag must be longer than 40 pixels: pressed at x 200, the button appears at 159 but not
    // yet at 160. m_swiped limits this to once for each press.
    if (m_pressAt && !m_swiped && m_pressAt->x() - event->position().toPoint().x() > kCheckoutSwipeDistance) {
        // Set even if the line turns out not to be deletable, so that letting go after a drag does
        // not open the edit dialog.
        m_swiped = true;
        revealDeleteAction();
    }
    QWidget::mouseMoveEvent(event);
}

void QirCheckoutItem::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressAt.has_value();
    m_pressAt.reset();
    if (wasPressed && !m_swiped && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // With the delete button uncovered, a click on the rest of the row only covers it again;
        // the next click edits.
        if (m_deleteButton && m_deleteButton->isVisible()) {
            m_deleteButton->hide();
        } else {
            QPointer<QirCheckoutItem> self(this);
            // Posted so that the dialog opens after this mouse event has been fully handled, not
            // from inside it. The row may be replaced in the meantime, in which case nothing
            // opens.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->tap();
            });
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void QirCheckoutItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout moves the button, so it has to follow the row by hand. A hidden one can wait, as
    // revealDeleteAction places it anew.
    if (m_deleteButton && m_deleteButton->isVisible())
        m_deleteButton->setGeometry(width() / 2, 0, width() - width() / 2, height());
}

// ---- QirCheckoutView -----------------------------------------------------------------------

QirCheckoutView::QirCheckoutView(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("qirCheckoutView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    // The content takes the width of the viewport, so long names are cut to fit instead of making
    // the list scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget(scroll);
    m_content->setAutoFillBackground(false);
    m_lines = new QVBoxLayout(m_content);
    m_lines->setContentsMargins(8, 4, 8, 4);
    m_lines->setSpacing(4);
    // Stays behind the rows, which are inserted ahead of it, and so pushes a short list to the
    // top.
    m_lines->addStretch(1);
    scroll->setWidget(m_content);
    column->addWidget(scroll, 1);

    m_totals = new QWidget(this);
    m_totals->setObjectName(QStringLiteral("checkoutTotals"));
    column->addWidget(m_totals);
    auto* totals = new QVBoxLayout(m_totals);
    totals->setContentsMargins(12, 6, 12, 6);
    totals->setSpacing(2);

    // The callback ignores the value it is given, because rebuildTotals reads the flag itself.
    m_calculating = scope.read(isCalculatingDiscountProvider).listen([this](const bool&) { rebuildTotals(); });
    // Has to come last, since it uses m_lines and the layout of m_totals. Starting without a cart
    // hides the totals.
    setCart(nullptr);
}

void QirCheckoutView::setCart(const CartRef& cart)
{
    m_cart = cart;
    // Deletion is put off because a rebuild can be set off by a click inside one of these rows,
    // whose handler must return before the row goes.
    for (QirCheckoutItem* row : std::as_const(m_rows))
        row->deleteLater();
    // The old rows live on until the event loop deletes them; unless hidden they would show, and
    // take up space, beside the new ones.
    for (QirCheckoutItem* row : std::as_const(m_rows))
        row->hide();
    m_rows.clear();
    const bool any = cart && cart->isNotEmpty();
    if (any) {
        int at = 0;
        for (const CartItemModel& line : CheckoutLines::displayOrder(cart->items)) {
            auto* row = new QirCheckoutItem(line, m_scope, std::nullopt, m_content);
            // Counting from 0 puts the new rows ahead of the hidden old ones, which may still be
            // in the layout, and of the closing stretch.
            m_lines->insertWidget(at++, row);
            m_rows.append(row);
        }
    }
    rebuildTotals();
}

void QirCheckoutView::rebuildTotals()
{
    QLayout* layout = m_totals->layout();
    // takeAt hands over the layout item but does not delete its widget, so the two are disposed of
    // separately: the item at once, the widget through the event loop.
    while (QLayoutItem* child = layout->takeAt(0)) {
        if (child->widget()) {
            child->widget()->hide();
            child->widget()->deleteLater();
        }
        delete child;
    }
    m_totalTexts.clear();
    // The ring was a child of a line just discarded, so the pointer must not outlive this point;
    // showsProgressRing also answers from it.
    m_ring = nullptr;
    const bool any = m_cart && m_cart->isNotEmpty();
    m_totals->setVisible(any);
    if (!any)
        return;
    // The amounts are the selected cart's, which is the cart listed.
    const CartRef selected = m_scope.read(cartBHProvider).selectedCart();
    // The reference points into one of the two carts, so selected has to live as long as it is
    // used. With no cart selected, m_cart serves, and the test above has shown that it is not
    // null.
    const CartState& cart = selected ? *selected : *m_cart;
    const bool calculating = m_scope.read(isCalculatingDiscountProvider).state();
    const QRgb ink = checkoutInk();
    for (const CheckoutLines::TotalRow& total : CheckoutLines::totalRows(cart, ControllerCore::instance().posInfo())) {
        auto* line = new QWidget(m_totals);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        const double size = total.isTotal ? 20 : 14;
        const FontWeight weight = total.isTotal ? FontWeight::w700 : FontWeight::w500;
        row->addWidget(checkoutLabel(total.label, size, weight, ink, line));
        row->addStretch(1);
        // The ring stands beside the amount instead of replacing it, so a figure remains readable
        // during the calculation.
        if (total.isTotal && calculating) {
            m_ring = new BusySpinner(SpinnerKind::circular, currentTheme().colorScheme.primary, 16, line);
            m_ring->setFixedSize(16, 16);
            row->addWidget(m_ring);
        }
        const QString amount = QirUtils::currency(total.amount);
        row->addWidget(checkoutLabel(amount, size, weight, ink, line));
        m_totals->layout()->addWidget(line);
        // Keeps label and amount exactly as displayed, in order from top to bottom, for totalTexts
        // to return.
        m_totalTexts.append({total.label, amount});
    }
}

QList<QPair<QString, QString>> QirCheckoutView::totalTexts() const
{
    return m_totalTexts;
}

bool QirCheckoutView::showsProgressRing() const
{
    // True only if the last rebuild had lines to total and found the discount calculation running.
    return m_ring != nullptr;
}

} // namespace zarv
