/*
 * Shows the open carts as a row of tabs above the lines of one of them. Changes go one way: the
 * buttons and tabs only tell the cart notifiers, whose two subscriptions call rebuild(), and
 * rebuild() draws the count, tabs and lines anew from the notifiers' state. No copy of the
 * selection is kept here, so each redraw reads it afresh. The logo lies outside the layout and is
 * placed by resizeEvent().
 */
#include "features/sale/presentation/qir_temp_carts.h"

#include "features/sale/domain/checkout_lines.h"
#include "features/sale/presentation/qir_checkout_view.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/app_paths.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kTempCartsRemoveRed = 0xFFF44336;
constexpr double kTempCartsLogoOpacity = 0.08;

} // namespace

QirTempCarts::QirTempCarts(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("qirTempCarts"));
    auto* logo = new SvgPicture(AppPaths::assetDir() + QStringLiteral("/images/zarv_shop_logo.svg"), this);
    logo->setObjectName(QStringLiteral("shopLogo"));
    auto* faint = new QGraphicsOpacityEffect(logo);
    faint->setOpacity(kTempCartsLogoOpacity);
    logo->setGraphicsEffect(faint);
    // Not added to the column, so it takes no room from the bar and the lines.
    m_logo = logo;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("openCartBar"));
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(6);
    m_count = new QLabel(m_bar);
    m_count->setObjectName(QStringLiteral("lineCount"));
    setTextLook(m_count, 14, FontWeight::w600, currentTheme().colorScheme.onSurface);
    bar->addWidget(m_count);

    auto* tabScroll = new QScrollArea(m_bar);
    m_tabScroll = tabScroll;
    tabScroll->setFrameShape(QFrame::NoFrame);
    // The holder keeps its own width instead of being squeezed into the viewport, so a long row of
    // tabs can be scrolled. In return rebuild() has to size the holder itself.
    tabScroll->setWidgetResizable(false);
    tabScroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setFixedHeight(40);
    tabScroll->viewport()->setAutoFillBackground(false);
    auto* tabHolder = new QWidget(tabScroll);
    tabHolder->setAutoFillBackground(false);
    m_tabRow = new QHBoxLayout(tabHolder);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabRow->setSpacing(4);
    // This stretch stays the last item of the row; rebuild() inserts the tabs in front of it.
    m_tabRow->addStretch(1);
    tabScroll->setWidget(tabHolder);
    bar->addWidget(tabScroll, 1);

    const QRgb primary = currentTheme().colorScheme.primary;
    m_add = new QToolButton(m_bar);
    m_add->setObjectName(QStringLiteral("addCart"));
    m_add->setIcon(kitIcon(KitIcon::add, primary));
    m_add->setIconSize(QSize(22, 22));
    m_add->setAutoRaise(true);
    m_remove = new QToolButton(m_bar);
    m_remove->setObjectName(QStringLiteral("removeCart"));
    m_remove->setIcon(kitIcon(KitIcon::remove, kTempCartsRemoveRed));
    m_remove->setIconSize(QSize(22, 22));
    m_remove->setAutoRaise(true);
    bar->addWidget(m_add);
    bar->addWidget(m_remove);
    column->addWidget(m_bar);

    m_view = new QirCheckoutView(scope, this);
    column->addWidget(m_view, 1);

    connect(m_add, &QToolButton::clicked, this, [this] { m_scope.read(cartBHProvider).addCart(); });
    connect(m_remove, &QToolButton::clicked, this, [this] { closeSelectedCart(); });

    m_cartsSubscription = scope.read(cartBHProvider).listen([this](const OpenCarts&) { rebuild(); });
    m_selectionSubscription = scope.read(cartBhSelectedProvider).listen([this](const std::optional<QString>&) { rebuild(); });
    // The first fill. It comes last because it uses the bar, the tab row and the checkout view
    // created above.
    rebuild();
}

bool QirTempCarts::showsBar() const
{
    // Asks for the bar's own hidden flag. isVisible() would also be false while a parent isn't
    // shown yet, even with carts open.
    return !m_bar->isHidden();
}

QString QirTempCarts::lineCountText() const
{
    return m_count->text();
}

void QirTempCarts::closeSelectedCart()
{
    CartBH& carts = m_scope.read(cartBHProvider);
    const CartRef selected = carts.selectedCart();
    if (!selected)
        return;
    auto dialogs = getIt.find<DialogService>();
    // With no dialog service nobody can be asked, so a cart with lines is closed at once too.
    if (selected->isEmpty() || !dialogs) {
        carts.removeCart(selected);
        return;
    }
    ConfirmationDialogConfig config;
    config.title = CheckoutLines::cartTabText(*selected);
    config.message = QStringLiteral("Сагсанд бараа байна. Сагсыг устгах уу?");
    // The answer captures the scope and the id but not this widget, so it still works if the
    // sidebar is gone by then. The scope itself must outlive the dialog.
    ProviderScope* scope = &m_scope;
    // The cart is looked up again on the answer: meanwhile it may have been replaced by a
    // changed copy, or closed (paid, removed) and gone.
    const QString cartId = selected->id;
    config.onConfirm = [scope, cartId] {
        CartBH& carts = scope->read(cartBHProvider);
        for (const CartRef& listed : carts.carts()) {
            if (listed->id == cartId) {
                // The loop is left right after the removal, as the list it walks may have changed.
                carts.removeCart(listed);
                return;
            }
        }
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showWarningToastMessage(QStringLiteral("Энэ сагс аль хэдийн хаагдсан байна."));
    };
    // The service and the question are passed as parameters because a coroutine copies those into
    // its frame. Captures would live in the temporary lambda, which is gone once the coroutine
    // first suspends and this statement ends.
    startDetached(
        [](std::shared_ptr<DialogService> service, ConfirmationDialogConfig question) -> QCoro::Task<> {
            co_await service->showConfirmationDialogBox(std::move(question));
        }(dialogs, std::move(config)),
        QStringLiteral("close cart"));
}

void QirTempCarts::rebuild()
{
    CartBH& cartBH = m_scope.read(cartBHProvider);
    const QList<CartRef>& carts = cartBH.carts();
    const std::optional<QString> selectedId = m_scope.read(cartBhSelectedProvider).state();
    const bool any = !carts.isEmpty();
    m_bar->setVisible(any);
    m_view->setVisible(any);

    // A rebuild can be started by a click on one of these tabs, so deleting them at once would
    // destroy a button still emitting its signal. Hiding takes them out of sight and out of the
    // layout's reckoning until they are deleted.
    for (QPushButton* tab : std::as_const(m_tabs)) {
        tab->hide();
        tab->deleteLater();
    }
    m_tabs.clear();
    if (!any) {
        // The view lets go of the last cart here, since the code below needs at least one.
        m_view->setCart(nullptr);
        return;
    }

    // When the selection matches no open cart, the first cart's count and lines are shown. Its tab
    // isn't marked then, because marking goes by the selected id alone.
    CartRef shown = CheckoutLines::findSelected(carts, selectedId);
    if (!shown)
        shown = carts.first();
    m_count->setText(CheckoutLines::selectedLineCount(AppLocalizations().selectedItem(), int(shown->items.size())));

    const QRgb primary = currentTheme().colorScheme.primary;
    int at = 0;
    QPushButton* selectedTab = nullptr;
    for (const CartRef& cart : carts) {
        const bool isSelected = selectedId && cart->id == *selectedId;
        auto* tab = new QPushButton(CheckoutLines::cartTabText(*cart), m_tabRow->parentWidget());
        tab->setObjectName(QStringLiteral("cartTab"));
        tab->setProperty("selected", isSelected);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QFont tabFont = tab->font();
        tabFont.setPixelSize(13);
        tabFont.setWeight(QFont::DemiBold);
        // The width is measured with the same pixel size and weight the style sheet sets. The 26
        // covers 10 of padding and 1 of border on each side, 22 in all, and leaves 4 spare: a text
        // 80 wide gives a tab 106 wide.
        tab->setFixedSize(QFontMetrics(tabFont).horizontalAdvance(tab->text()) + 26, 30);
        tab->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                          " padding: 4px 10px; font-size: 13px; font-weight: 600; }")
                               .arg(isSelected ? cssColour(primary) : QStringLiteral("transparent"),
                                    isSelected ? QStringLiteral("white") : QStringLiteral("black"), cssColour(primary)));
        // Held weakly so that a tab doesn't keep a closed cart alive; a click on such a tab
        // selects nothing.
        const std::weak_ptr<CartState> target = cart;
        connect(tab, &QPushButton::clicked, this, [this, target] {
            if (const CartRef chosen = target.lock())
                m_scope.read(cartBhSelectedProvider).select(chosen);
        });
        m_tabRow->insertWidget(at++, tab);
        m_tabs.append(tab);
        if (isSelected)
            selectedTab = tab;
    }
    // The scroll area doesn't resize the holder, so without this new tabs would be cut off at its
    // former width.
    m_tabRow->parentWidget()->adjustSize();
    if (selectedTab) {
        QPointer<QPushButton> target(selectedTab);
        // Scrolling waits for the next turn of the event loop, when pending layout work has had a
        // chance to place the tabs. Another rebuild may delete the tab before that, hence the
        // guarded pointer.
        QTimer::singleShot(0, this, [this, target] {
            if (target)
                m_tabScroll->ensureWidgetVisible(target, 4, 0);
        });
    }
    m_view->setCart(shown);
}

void QirTempCarts::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A square of half the shorter side, centred: in 400 by 900 the side is 200 and the corner is
    // at 100, 350. Lowering keeps it beneath the bar and the lines.
    const int side = std::min(width(), height()) / 2;
    m_logo->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    m_logo->lower();
}

} // namespace zarv
