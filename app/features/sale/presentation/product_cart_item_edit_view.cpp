/*
 * Edits a private copy of one cart line and leaves the cart alone until Save. The constructor
 * settles the starting quantity, asks once whether the user may change prices, and shows a price
 * field or a notice. The quantity widget writes into m_quantity as it changes, while the price
 * stays text until onSave parses it. The view and the dialog options share one handler, which
 * receives the Save action on a later turn of the event loop.
 */
#include "features/sale/presentation/product_cart_item_edit_view.h"

#include "backend/state/user_notifier.h"
#include "features/cart/cart_feature.h"
#include "features/sale/presentation/qir_quantity_selection.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/value.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/money.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kEditNoticeBackground = 0xFFE3F2FD;
constexpr QRgb kEditNoticeBlue = 0xFF1976D2;

QLabel* editHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    setTextLook(label, 16, FontWeight::w600, currentTheme().colorScheme.onSurface);
    return label;
}

} // namespace

ProductCartItemEditView::ProductCartItemEditView(CartItemModel item, std::shared_ptr<DialogHandler> handler,
                                                 ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_item(std::move(item)), m_handler(std::move(handler)), m_cart(scope.read(cartBHProvider))
{
    setObjectName(QStringLiteral("productCartItemEditView"));
    const AppLocalizations texts;
    const bool piece = isPieceUom(m_item);
    // A piece line is rounded to a whole number on entry, so 2.5 starts as 3; onSave compares with
    // the unrounded m_item.quantity and so passes the 3 on even when nothing was touched.
    m_quantity = piece ? roundHalfAwayFromZero(m_item.quantity, 0) : m_item.quantity;
    m_isCashier = !mayChangeLinePrice(scope.read(currentUserProvider).state());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(editHeading(QStringLiteral("Тоо/ширхэг"), this));
    m_quantitySelection = new QirQuantitySelection(!piece, m_quantity, [this](double value) { m_quantity = value; }, this);
    column->addWidget(m_quantitySelection);

    if (!m_isCashier) {
        column->addWidget(editHeading(texts.unitPrice(), this));
        QirInputFieldSettings settings;
        settings.hint = texts.totalAmount();
        settings.keyboardType = KeyboardType::number;
        settings.borderType = BorderType::full;
        // Each part is optional, so the pattern always matches at the start and the formatter
        // keeps just that match: 12.345 becomes 12.34, 1a2 becomes 1, and abc becomes empty.
        const QRegularExpression price(QStringLiteral("^\\d*\\.?\\d{0,2}"));
        settings.inputFormatters = {[price](const QString&, const QString& after) { return price.match(after).captured(0); }};
        m_priceField = new QirInputField(settings, this);
        m_priceField->setObjectName(QStringLiteral("priceField"));
        m_priceField->setText(initialPriceText(m_item.price));
        column->addWidget(m_priceField);
    } else {
        auto* notice = new QWidget(this);
        notice->setObjectName(QStringLiteral("cashierNotice"));
        notice->setAttribute(Qt::WA_StyledBackground);
        notice->setStyleSheet(QStringLiteral("#cashierNotice { background: %1; border-radius: 8px; }").arg(cssColour(kEditNoticeBackground)));
        auto* row = new QHBoxLayout(notice);
        row->setContentsMargins(12, 10, 12, 10);
        row->addWidget(kitIconLabel(KitIcon::badge, kEditNoticeBlue, 20, notice));
        auto* text = new QLabel(QString::fromUtf8(kCashierNotice), notice);
        text->setObjectName(QStringLiteral("cashierNoticeText"));
        setTextLook(text, 14, FontWeight::w400, kEditNoticeBlue);
        row->addWidget(text, 1);
        column->addWidget(notice);
    }
    column->addStretch(1);

    QPointer<ProductCartItemEditView> self(this);
    // Runs once control is back in the event loop, after the constructor's caller has the finished
    // view. With this view as its context, the timer is dropped if the view goes first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->initHandler();
    });
}

bool ProductCartItemEditView::isPieceUom(const CartItemModel& item)
{
    const QString unit = item.item && item.item->uomName ? item.item->uomName->trimmed() : QString();
    return unit == QStringLiteral("Ширхэг");
}

QString ProductCartItemEditView::initialPriceText(double price)
{
    return realToText(price);
}

void ProductCartItemEditView::initHandler()
{
    if (!m_handler)
        return;
    const AppLocalizations texts;
    QPointer<ProductCartItemEditView> self(this);
    DialogAction save;
    save.label = texts.buttonSave();
    // The handler is shared and can outlive the view, so the action goes through a guarded pointer
    // and does nothing once the view is gone.
    save.onTap = [self] {
        if (self)
            self->onSave();
    };
    m_handler->change(QList<DialogAction>{save}, []() -> QCoro::Task<bool> { co_return true; });
}

void ProductCartItemEditView::onSave()
{
    // Without a price field the line's own price goes through text and back, 1500 to 1500.0 to
    // 1500, so the comparison further down finds it unchanged.
    const QString priceText = m_priceField ? m_priceField->text().trimmed() : initialPriceText(m_item.price).trimmed();
    bool ok = false;
    const double price = priceText.toDouble(&ok);
    // Written as !(price > 0) so that NaN is refused along with 0 and negative numbers; the cart
    // is still untouched here.
    if (priceText.isEmpty() || !ok || !(price > 0)) {
        if (auto toasts = getIt.find<ToastService>())
            toasts->showWarningToastMessage(QString::fromUtf8(kPriceWarning));
        return;
    }
    if (m_item.item) {
        const ItemModel& item = *m_item.item;
        if (m_quantity == 0) {
            m_cart.clearItem(item);
        } else {
            if (m_quantity != m_item.quantity)
                m_cart.changeItem(item, m_quantity);
            if (price != m_item.price) {
                m_cart.changeItemPrice(item, price);
                m_cart.setPriceByItem(item.pk.value_or(QString()), price);
            }
            // Called once, after both possible changes, so that it works on the final quantity and
            // price.
            m_cart.checkDiscount();
        }
    }
    closeDialog(this, QVariant(true));
}

void ProductCartItemEditView::open(const CartItemModel& line, const QString& title, ProviderScope& scope, bool customCard)
{
    auto dialogs = getIt.find<DialogService>();
    // Checked before the view is made: the view has no parent, so without a service to take it
    // nobody would own it.
    if (!dialogs)
        return;
    auto handler = std::make_shared<DialogHandler>();
    DialogOptions options;
    options.handler = handler;
    auto* view = new ProductCartItemEditView(line, handler, scope);
    if (customCard) {
        dialogs->showCustomDialogBox(view, title, options);
        return;
    }
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // parameters in its own frame while captures would vanish with the temporary lambda. The
    // service pointer held there keeps the service alive until the dialog is done.
    startDetached(
        [](std::shared_ptr<DialogService> service, QWidget* content, QString name, DialogOptions with) -> QCoro::Task<> {
            co_await service->showDialogBox(content, name, std::move(with));
        }(dialogs, view, title, options),
        QStringLiteral("line edit dialog"));
}

} // namespace zarv
