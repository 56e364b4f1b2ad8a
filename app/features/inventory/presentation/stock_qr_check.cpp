/*
 * Looks up an article by a scanned or typed QR code and puts it in the cart with that code
 * recorded. An edit starts a timer, whose timeout sends the field's text to check; check copies
 * the reply into the name, code and packaging members, and render shows them. The select button
 * then finds the product by the replied code, writes the QR to its stored record, adds that record
 * to the cart and closes the dialog. Those three members are the only link between the two halves,
 * and clear empties them together with the field.
 */
#include "features/inventory/presentation/stock_qr_check.h"

#include "backend/network/api_service.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/inventory/domain/products_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/default_row_text.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/layout/first_show.h"
#include "kit/overlay/toast_service.h"
#include "utilities/automation_helper.h"
#include "utilities/clock.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

/// A value of the check's reply as text: a string as it is, a number or flag as JSON writes
/// it, "" for null or a missing key.
QString replyText(const Json& record, const char* key)
{
    // Uses find because operator[] on a const JSON object must not be given a key that is missing.
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

QLabel* valueOf(QWidget* row)
{
    // Gives null when the row has no label of this object name. render uses the results unchecked,
    // so the rows must keep that name.
    return row->findChild<QLabel*>(QStringLiteral("rowValue"));
}

} // namespace

StockQrCheck::StockQrCheck(ProviderScope& scope, Services services, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_products(productsNotifierProvider.watch(scope)),
      m_qr(new QirInputField(QirInputFieldSettings{.prefixIcon = iconView(KitIcon::search, MaterialColors::grey),
                                                   .borderType = BorderType::full,
                                                   .onChanged = [this](const QString&) { onQrEdited(); },
                                                   .required = false},
                             this)),
      m_select(new QirDynamicButton(QirDynamicButtonSettings{.label = QStringLiteral("Сонгох"),
                                                             .fullWidth = true,
                                                             .onTap = [this] { select(); },
                                                             .buttonStyle = QirButtonStyle::main,
                                                             .borderRadius = 10},
                                    this)),
      m_checkTimer(Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this)),
      m_refocusTimer(Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this))
{
    setObjectName(QStringLiteral("stockQrCheck"));
    m_services.api = getIt.require(m_services.api);
    m_services.storage = getIt.require(m_services.storage);
    m_services.cart = getIt.require(m_services.cart);
    AutomationHelper::withAutomationId(m_qr, AutomationHelper::generateAutomationId(QStringLiteral("stock_qr"), QStringLiteral("input"),
                                                                                     QStringLiteral("stock_qr_check")));
    AutomationHelper::withAutomationId(m_select, AutomationHelper::generateAutomationId(QStringLiteral("select"), QStringLiteral("button"),
                                                                                         QStringLiteral("stock_qr_check")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_qr);
    QWidget* nameRow = defaultRowText(QStringLiteral("Барааны нэр"), QString(), RowBorder::bottom, this);
    QWidget* codeRow = defaultRowText(QStringLiteral("Баркод"), QString(), RowBorder::bottom, this);
    QWidget* packagingRow = defaultRowText(QStringLiteral("Хэмжээ"), QString(), RowBorder::none, this);
    nameRow->setObjectName(QStringLiteral("stockQrName"));
    codeRow->setObjectName(QStringLiteral("stockQrCode"));
    packagingRow->setObjectName(QStringLiteral("stockQrPackaging"));
    m_nameValue = valueOf(nameRow);
    m_codeValue = valueOf(codeRow);
    m_packagingValue = valueOf(packagingRow);
    column->addWidget(nameRow);
    column->addWidget(codeRow);
    column->addWidget(packagingRow);
    column->addSpacing(8);
    // The button's room is kept while it is hidden, so the dialog does not change size when an
    // article is found.
    QSizePolicy keepRoom = m_select->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_select->setSizePolicy(keepRoom);
    column->addWidget(m_select);
    column->addStretch(1);
    setMinimumWidth(420);

    // The text is read at the timeout, so a check gets the whole code and not its first
    // characters. A blank field starts no request, which also covers the field being emptied by
    // clear.
    connect(m_checkTimer, &ClockTimer::timeout, this, [this] {
        const QString qr = m_qr->text();
        if (!qr.trimmed().isEmpty())
            startDetached(check(qr), QStringLiteral("[StockQrCheck] check"));
    });
    // The dialog may have closed during the delay, so that is tested now. A field that already has
    // the focus is left as it is.
    connect(m_refocusTimer, &ClockTimer::timeout, this, [this] {
        if (isStillOpen() && !m_qr->editor()->hasFocus())
            m_qr->editor()->setFocus();
    });
    // A scanner types into whatever has the focus: the field takes it at the first frame and
    // again when the till comes back to the foreground.
    afterFirstShow(this, [this] { m_qr->editor()->setFocus(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refocusLater();
    });
    render();
}

StockQrCheck::~StockQrCheck() = default;

// Each edit starts the same single-shot timer again, so a scan that types 13 characters leads to
// one check, kCheckDelay after the last of them.
void StockQrCheck::onQrEdited()
{
    m_checkTimer->start(kCheckDelay);
}

void StockQrCheck::refocusLater()
{
    m_refocusTimer->start(kRefocusDelay);
}

// Without a dialog route, visibility stands in for being open, so the widget also works when
// placed directly in a window.
bool StockQrCheck::isStillOpen() const
{
    const DialogRoute* route = DialogRoute::of(this);
    return route ? route->isOpen() : isVisible();
}

// The code is taken by value and the service pointer copied, so both outlive the wait; self is
// tested before any member is used after it. The article is expected as the first entry of
// ret.data inside the reply's own ret. A failed or differently shaped reply leaves the fields as
// they were.
QCoro::Task<> StockQrCheck::check(QString qr)
{
    QPointer<StockQrCheck> self(this);
    const std::shared_ptr<ApiService> api = m_services.api;
    if (!api)
        co_return;
    const GenericResponse reply = co_await api->stockQrStockCheck(qr);
    if (!self || !reply.success || !reply.ret.is_object() || reply.ret.empty())
        co_return;
    const auto inner = reply.ret.find("ret");
    if (inner == reply.ret.end() || !inner->is_object())
        co_return;
    const auto data = inner->find("data");
    if (data == inner->end() || !data->is_array())
        co_return;
    // An empty array is a valid answer meaning no article, so unlike a malformed reply it clears
    // the old result and the field.
    if (data->empty()) {
        clear();
        co_return;
    }
    const Json& first = data->front();
    if (!first.is_object())
        co_return;
    m_name = replyText(first, "name");
    m_code = replyText(first, "code");
    m_packaging = replyText(first, "packaging");
    render();
}

// Two codes are in play: the product is looked up by the code from the reply, while the text
// recorded on it is what stands in the QR field.
void StockQrCheck::select()
{
    const ItemRef found = m_products->itemWithBarcode(m_code);
    if (!found) {
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(QStringLiteral("Бараа олдсонгүй"));
        return;
    }
    // The code goes on the record as it is stored now, never on the list's copy: a purchase
    // or a sale since the list was read has changed the stored stock, and writing the copy
    // back would undo it. It is stored first, so that it stays recorded whatever the cart
    // then makes of the item.
    const std::shared_ptr<Box<ItemModel>> box = m_services.storage ? m_services.storage->productBox() : nullptr;
    // A product without a key cannot be looked up in the box, so it ends in the same message as
    // one that is listed but not stored.
    std::optional<ItemModel> stored = box && found->pk ? box->get(BoxKey(*found->pk)) : std::nullopt;
    if (!stored) {
        logWarning(QStringLiteral("[StockQrCheck] item %1 is listed but not stored").arg(found->pk.value_or(QString())));
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(QStringLiteral("Бараа олдсонгүй"));
        return;
    }
    auto marked = std::make_shared<ItemModel>(std::move(*stored));
    marked->stockQr = m_qr->text();
    // A failed write is only logged; the item still goes to the cart, carrying the QR in the
    // marked copy.
    if (const StoreStatus written = box->put(BoxKey(*found->pk), *marked); !written)
        logError(QStringLiteral("[StockQrCheck] the stock QR of item %1 was not stored: %2").arg(*found->pk, written.error().message));
    if (!isStillOpen())
        return;
    if (const std::shared_ptr<CartBHService>& cart = m_services.cart)
        cart->addItem(marked);
    clear();
    closeDialog(this);
}

void StockQrCheck::clear()
{
    m_qr->setText(QString());
    m_name.clear();
    m_code.clear();
    m_packaging.clear();
    render();
}

// The name decides whether an article counts as found: a reply with a code but an empty name fills
// the code row, yet the select button stays hidden.
void StockQrCheck::render()
{
    m_nameValue->setText(m_name);
    m_codeValue->setText(m_code);
    m_packagingValue->setText(m_packaging);
    m_select->setVisible(!m_name.isEmpty());
}

} // namespace zarv
