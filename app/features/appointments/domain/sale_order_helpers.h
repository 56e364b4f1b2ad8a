#pragma once

#include "backend/domain/erp_partner.h"
#include "features/appointments/domain/appointment_records.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/store/box_key.h"
#include "kit/controls/default_check_selection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <optional>

namespace zarv {

class ApiService;
class StorageService;
struct GenericResponse;

// The plain functions the sale-order dialogs and sections share: the backend ids and labels
// of partners and products, the booking text, the bookable products, the reading of an ERP
// reply and the pricing of order lines. None keeps state.

/// The figures of a gift-card preview: the order total after the card and the card's
/// amount (never negative).
struct GiftCardPreviewResult {
    double amountTotal = 0;
    double rewardAmount = 0;

    bool operator==(const GiftCardPreviewResult&) const = default;
};

/// What a gift-card preview reply says: the figures, or the message shown in their place.
struct GiftCardPreviewReading {
    std::optional<GiftCardPreviewResult> preview{};
    /// The reply's "amount_discount", never negative; 0 without a preview.
    double amountDiscount = 0;
    /// Set exactly when there is no preview.
    std::optional<QString> message{};

    bool operator==(const GiftCardPreviewReading&) const = default;
};

/// One priced line of a pricing reply.
struct SaleOrderPricingLineSnapshot {
    double priceUnit = 0;
    /// "price_total", else "amount_total".
    double priceTotal = 0;

    static SaleOrderPricingLineSnapshot fromLineMap(const nlohmann::ordered_json& line);
    bool operator==(const SaleOrderPricingLineSnapshot&) const = default;
};

struct SaleOrderPricingComputeOutcome {
    bool success = false;
    /// Empty unless `success`.
    QList<SaleOrderPricingLineSnapshot> lines{};

    bool operator==(const SaleOrderPricingComputeOutcome&) const = default;
};

/// The back-office partner id: the additional data's "id", else its "odooUserId", else the
/// partner's own id, read as an integer; none when that is not an integer.
std::optional<qint64> resolveCustomerId(const ErpPartner& partner);
/// The back-office product id: the trimmed code as an integer, else the digits it ends in;
/// none for an empty code or one that ends in no digit.
std::optional<qint64> resolveProductId(const ItemModel& product);
/// Name, code and phone joined by " | " (the name always, the others when not empty).
QString customerLabel(const ErpPartner& partner);
/// Name, code (when not empty) and price as money, joined by " | ".
QString productLabel(const ItemModel& product);
/// Code, barcode and price as money, the non-empty ones joined by " | "; "-" for none.
QString productSelectionDescription(const ItemModel& product);
/// The price, 0 without one.
double productPrice(const ItemModel& product);
/// "2026-03-05T09:08:00+08:00": the chosen local date and time with the till's own offset
/// at that moment ("+08:00" in Ulaanbaatar, "+00:00" on a till at UTC), so that the
/// back-office holds the moment the cashier picked.
QString toOdooDatetime(QDate date, QTime time);
/// One offered product as the booking's product list and the detail panel's lines show and
/// search it: its box key and the few fields they need, read from the item's stored bytes
/// without making the whole item (that is read once the product is chosen).
struct AppointmentSaleProduct {
    BoxKey key{};
    std::optional<QString> pk{};
    std::optional<QString> name{};
    std::optional<QString> code{};
    std::optional<QString> barcode{};
    /// The ERP item type ("service", "consu", "product", …) that groups order lines.
    std::optional<QString> itemType{};
    std::optional<double> price{};
};
/// The saleable items of the product box with a non-blank pk, by lower-cased name (ties by
/// pk).
QList<AppointmentSaleProduct> loadAppointmentSaleProducts(const StorageService& storage);
QList<CheckSelectionOption> buildProductSelectionOptions(const QList<AppointmentSaleProduct>& products);
/// The whole stored item of the offered product `pk`; none when none is offered under it or
/// the store no longer holds it.
std::optional<ItemModel> findAppointmentProductByPk(const StorageService& storage, const QList<AppointmentSaleProduct>& products,
                                                    const std::optional<QString>& pk);

/// A typed number (quantity, price, percent): the trimmed text as a real; none when it is not
/// a finite number.
std::optional<double> parseOrderNumber(const QString& text);
/// A number as a real; a text read as one; 0 otherwise (null included).
double toDouble(const nlohmann::ordered_json& value);
/// The payload of an ERP reply: the reply's `ret` when not empty, else the decoded body's
/// "ret" object or the body object itself; an empty object otherwise. Never throws.
nlohmann::ordered_json extractPricingPayload(const GenericResponse& response);
/// Reads the payload of a gift-card preview reply. An "error" gives its message: the trimmed
/// "error_message_mn", else "message", else "Алдаа: " and the code. A "success" of true gives
/// the figures: "amount_total", the card's "reward_amount" (top level, else inside
/// "gift_card") as a positive amount, and "amount_discount". Anything else gives the trimmed
/// "error_message_mn", else "Урьдчилан харахад алдаа гарлаа".
GiftCardPreviewReading readGiftCardPreview(const nlohmann::ordered_json& payload);
/// The partner's additional-data text under `key`, trimmed; empty when it is no text.
QString orderCustomerStringField(const ErpPartner& partner, const char* key);
bool lineIsServiceProduct(const ItemModel& product);
bool shouldShowShippingOptions(const std::optional<ItemModel>& product, double quantity);
/// {"item_id" (null without one), "product_id", "product_uom_qty", "price_unit" when above
/// 0, "discount" when above 0.001}.
nlohmann::ordered_json buildSaleOrderPricingLinePayload(qint64 productId, double quantity, std::optional<QString> itemId = std::nullopt,
                                                        std::optional<double> priceUnit = std::nullopt, double discountPercent = 0);
/// Prices `lines` on the back-office; never fails (a refusal or an unreadable reply is an
/// unsuccessful outcome).
QCoro::Task<SaleOrderPricingComputeOutcome> saleOrderPricingComputeLines(ApiService& api, std::optional<QString> brc, qint64 companyId,
                                                                         nlohmann::ordered_json lines, qint64 partnerId);
/// The taxes of a reply line ("taxes", else "tax_detail", else "tax_ids_detail").
QList<OrderLineTaxRecord> parseTaxesFromPricingLine(const nlohmann::ordered_json& line);

} // namespace zarv
