#include "features/appointments/domain/sale_order_helpers.h"

#include "features/appointments/data/sale_order_json.h"
#include "backend/network/api_service.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/records/record_store.h"
#include "foundation/responses/generic_response.h"
#include "utilities/date_time.h"
#include "utilities/format.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

using SaleOrderJson::member;

/// The value's text form (a number as written), empty for null and no value.
QString jsonText(const Json* value)
{
    // Takes a null pointer so that a lookup's result can be passed straight in. Values other than
    // text and integers come out as JSON writes them: 12.5 as "12.5", true as "true".
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number_integer())
        return QString::number(value->get<qint64>());
    return QString::fromStdString(value->dump());
}

QString trimmedOr(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

std::optional<qint64> integerOf(const QString& text)
{
    // The whole text has to be an integer within qint64: "42" is read, while "42.0", "42a" and an
    // empty text give none.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

SaleOrderPricingLineSnapshot SaleOrderPricingLineSnapshot::fromLineMap(const Json& line)
{
    const Json* total = member(line, "price_total");
    if (!total || total->is_null())
        total = member(line, "amount_total");
    return {.priceUnit = toDouble(line.value("price_unit", Json())), .priceTotal = total ? toDouble(*total) : 0.0};
}

std::optional<qint64> resolveCustomerId(const ErpPartner& partner)
{
    // The fallbacks are for a missing or null value only. An "id" that is present but no integer,
    // such as "abc", gives none; neither "odooUserId" nor the partner's own id is tried after it.
    const Json* value = member(partner.additionalData, "id");
    if (!value || value->is_null())
        value = member(partner.additionalData, "odooUserId");
    if (!value || value->is_null())
        return integerOf(partner.id);
    return integerOf(jsonText(value));
}

std::optional<qint64> resolveProductId(const ItemModel& product)
{
    const QString code = trimmedOr(product.code);
    if (code.isEmpty())
        return std::nullopt;
    // The whole code is tried before its ending, so "1042" is 1042 and "-15" keeps its sign.
    // "SKU-0042" fails here and gives 42 from its last digits, while "A-12B" ends in a letter and
    // gives none.
    if (const std::optional<qint64> whole = integerOf(code))
        return whole;
    static const QRegularExpression trailingDigits(QStringLiteral("(\\d+)$"));
    const QRegularExpressionMatch match = trailingDigits.match(code);
    if (!match.hasMatch())
        return std::nullopt;
    // Still none when the trailing digits are too many for a qint64.
    return integerOf(match.captured(1));
}

QString customerLabel(const ErpPartner& partner)
{
    // The name is put in unchecked, so a partner without one gets a label that starts with the
    // separator.
    QStringList parts{partner.name.trimmed()};
    if (const QString code = orderCustomerStringField(partner, "code"); !code.isEmpty())
        parts.append(code);
    if (const QString phone = trimmedOr(partner.phone); !phone.isEmpty())
        parts.append(phone);
    return parts.join(QStringLiteral(" | "));
}

QString productLabel(const ItemModel& product)
{
    QStringList parts{trimmedOr(product.name)};
    if (const QString code = trimmedOr(product.code); !code.isEmpty())
        parts.append(code);
    parts.append(Format::formatCurrency(productPrice(product)));
    return parts.join(QStringLiteral(" | "));
}

QString productSelectionDescription(const ItemModel& product)
{
    QStringList parts;
    // Blank codes and barcodes are dropped before joining, so no separators stand side by side.
    for (const QString& part : {trimmedOr(product.code), trimmedOr(product.barcode), Format::formatCurrency(productPrice(product))})
        if (!part.isEmpty())
            parts.append(part);
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(" | "));
}

double productPrice(const ItemModel& product)
{
    return product.price.value_or(0.0);
}

QString toOdooDatetime(QDate date, QTime time)
{
    // The till's own offset at that moment (its summer time included): the back-office
    // reads the instant the cashier picked, whatever zone the till runs in.
    const DateTime local = DateTime::local(date.year(), date.month(), date.day(), time.hour(), time.minute());
    // The same calendar fields read as UTC. Subtracting the local instant leaves the zone's
    // offset: 09:08 at UTC+8 is 01:08 UTC, and 09:08 UTC less that is 480 minutes, written
    // "+08:00".
    const DateTime asUtc = DateTime::utc(date.year(), date.month(), date.day(), time.hour(), time.minute());
    const qint64 offsetMinutes = std::chrono::duration_cast<std::chrono::minutes>(asUtc - local).count();
    // The sign is written apart from the digits, because / and % on a negative number would put a
    // minus in both parts. An offset of -210 becomes 210, then 3 and 30, giving "-03:30".
    const qint64 magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    // Each arg() fills the lowest marker left, so the calls must stay in this order. Seconds are
    // fixed at 00, as only the hour and minute of `time` are used.
    return QStringLiteral("%1-%2-%3T%4:%5:00%6%7:%8")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
        .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

// Reads the box in one pass, keeps the saleable entries and returns them sorted. A missing or
// closed box gives an empty list, the same as a catalogue with nothing for sale.
QList<AppointmentSaleProduct> loadAppointmentSaleProducts(const StorageService& storage)
{
    const std::shared_ptr<Box<ItemModel>> box = storage.productBox();
    if (!box || !box->isOpen())
        return {};
    // Only the fields the list needs are read from each entry's stored bytes: decoding whole
    // items of a large catalogue took most of the dialog's opening.
    static const records::StoredFieldSet listed = records::storedFieldSet<ItemModel>(
        &ItemModel::pk, &ItemModel::name, &ItemModel::code, &ItemModel::barcode, &ItemModel::isForSale, &ItemModel::itemType,
        &ItemModel::price);
    const AdapterRegistry& registry = *storage.registry();
    QList<AppointmentSaleProduct> kept;
    for (auto it = box->entries().begin(); it != box->entries().end(); ++it) {
        // An entry that can't be decoded is logged and passed over, so that one bad record does
        // not cost the cashier the whole list.
        Result<ItemModel, CodecError> read = decodeRecordFields<ItemModel>(it.bytes(), listed, registry);
        if (!read) {
            logError(QStringLiteral("[CreateOrder] an offered item could not be read: %1").arg(read.error().message));
            continue;
        }
        ItemModel& item = read.value();
        // An item with no sale flag counts as not for sale. A blank pk is left out because the
        // options are keyed by pk. The box key is kept so that the chosen item can be fetched
        // directly later.
        if (item.isForSale.value_or(false) && !trimmedOr(item.pk).isEmpty())
            kept.append(AppointmentSaleProduct{.key = it.key(),
                                               .pk = std::move(item.pk),
                                               .name = std::move(item.name),
                                               .code = std::move(item.code),
                                               .barcode = std::move(item.barcode),
                                               .itemType = std::move(item.itemType),
                                               .price = item.price});
    }
    // Each name is lower-cased once and the positions are sorted, not the products (a large
    // catalogue would lower-case every name at every comparison).
    // Names alike are ordered by pk, so that the order is total.
    struct Key {
        QString name;
        QString pk;
        // Position of the product in `kept`, which must not be reordered until the products are
        // moved out below.
        qsizetype at;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(kept.size()));
    for (qsizetype i = 0; i < kept.size(); ++i)
        keys.push_back(Key{kept[i].name.value_or(QString()).toLower(), kept[i].pk.value_or(QString()), i});
    // Compares by character codes rather than by a language's alphabet. Lower-casing puts "apple"
    // before "Banana" and "banana"; the last two tie on name and fall back to pk.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.name != b.name)
            return a.name < b.name;
        return a.pk < b.pk;
    });
    QList<AppointmentSaleProduct> products;
    products.reserve(kept.size());
    // Each position occurs once in `keys`, so each product is moved out exactly once; `kept` holds
    // emptied entries afterwards.
    for (const Key& key : keys)
        products.append(std::move(kept[key.at]));
    return products;
}

// Makes one unselected option per product, in the given order. The key is the pk that
// findAppointmentProductByPk takes back. The second extra text joins name, code and barcode, and a
// missing one leaves just its space.
QList<CheckSelectionOption> buildProductSelectionOptions(const QList<AppointmentSaleProduct>& products)
{
    QList<CheckSelectionOption> options;
    options.reserve(products.size());
    for (const AppointmentSaleProduct& product : products)
        options.append(std::make_shared<DefaultCheckSelectionOption>(DefaultCheckSelectionOption{
            .key = product.pk.value_or(QString()),
            .label = trimmedOr(product.name),
            .firstExtraText = std::nullopt,
            .secondExtraText = QStringList{product.name.value_or(QString()), product.code.value_or(QString()),
                                           product.barcode.value_or(QString())}
                                   .join(QLatin1Char(' ')),
            .selected = false}));
    return options;
}

std::optional<ItemModel> findAppointmentProductByPk(const StorageService& storage, const QList<AppointmentSaleProduct>& products,
                                                    const std::optional<QString>& pk)
{
    // An empty pk is turned away first: it names no product.
    if (!pk || pk->isEmpty())
        return std::nullopt;
    const std::shared_ptr<Box<ItemModel>> box = storage.productBox();
    if (!box || !box->isOpen())
        return std::nullopt;
    // The pk is looked for among the offered products only, so an item that was filtered out of
    // the list is not found even if the box holds it. The product's box key then leads to the
    // stored item.
    for (const AppointmentSaleProduct& product : products)
        if (product.pk == pk)
            return box->get(product.key);
    return std::nullopt;
}

std::optional<double> parseOrderNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

double toDouble(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    bool ok = false;
    // Texts such as " 12.5 " are read as numbers. Null, true, objects and texts with a group
    // separator like "1,500" don't parse and end as 0, so a caller can't tell them from a real
    // zero.
    const double parsed = jsonText(&value).trimmed().toDouble(&ok);
    return ok ? parsed : 0.0;
}

Json extractPricingPayload(const GenericResponse& response)
{
    if (response.ret.is_object() && !response.ret.empty())
        return response.ret;
    // With exceptions turned off, a body that isn't JSON gives a discarded value, which is no
    // object and so ends as the empty one. {"ret":{"success":true}} gives the inner object and
    // {"success":true} gives itself.
    const Json decoded = Json::parse(response.body.toStdString(), nullptr, false);
    if (!decoded.is_object())
        return Json::object();
    if (const Json* ret = member(decoded, "ret"); ret && ret->is_object())
        return *ret;
    return decoded;
}

GiftCardPreviewReading readGiftCardPreview(const Json& payload)
{
    const QString error = jsonText(member(payload, "error"));
    const QString mn = jsonText(member(payload, "error_message_mn")).trimmed();
    // Checked before "success", so a reply holding both an error code and a true success is still
    // an error.
    if (!error.isEmpty()) {
        if (!mn.isEmpty())
            return {.message = mn};
        if (const Json* message = member(payload, "message"); message && !message->is_null())
            return {.message = jsonText(message)};
        return {.message = QStringLiteral("Алдаа: ") + error};
    }
    const Json* success = member(payload, "success");
    // Only the JSON boolean true passes; 1 and "true" are different types and count as failure.
    if (!success || *success != true)
        return {.message = !mn.isEmpty() ? mn : QStringLiteral("Урьдчилан харахад алдаа гарлаа")};
    const Json* reward = member(payload, "reward_amount");
    // A null at the top level is treated like a missing key, so the amount inside "gift_card" is
    // used. If neither place has one, the reward is 0.
    if (!reward || reward->is_null())
        if (const Json* card = member(payload, "gift_card"); card && card->is_object())
            reward = member(*card, "reward_amount");
    const Json* total = member(payload, "amount_total");
    const Json* discount = member(payload, "amount_discount");
    // The reward and the discount lose their sign, so -5000 is given as 5000; the total is passed
    // on with the sign it came with.
    return {.preview = GiftCardPreviewResult{.amountTotal = total ? toDouble(*total) : 0, .rewardAmount = reward ? std::abs(toDouble(*reward)) : 0},
            .amountDiscount = discount ? std::abs(toDouble(*discount)) : 0};
}

QString orderCustomerStringField(const ErpPartner& partner, const char* key)
{
    const Json* value = member(partner.additionalData, key);
    // Stricter than jsonText: a code stored as the number 42 counts as no text and gives an empty
    // string.
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()).trimmed() : QString();
}

bool lineIsServiceProduct(const ItemModel& product)
{
    // Case and outer spaces are ignored, so " Service " matches. Either of the two type fields is
    // enough to make the product a service.
    const auto isService = [](const std::optional<QString>& text) { return trimmedOr(text).toLower() == QLatin1String("service"); };
    return isService(product.itemTypeKey) || isService(product.itemType);
}

bool shouldShowShippingOptions(const std::optional<ItemModel>& product, double quantity)
{
    return product && quantity > 0 && !lineIsServiceProduct(*product);
}

Json buildSaleOrderPricingLinePayload(qint64 productId, double quantity, std::optional<QString> itemId, std::optional<double> priceUnit,
                                      double discountPercent)
{
    // "item_id" is sent even without a value, as an explicit null, while price and discount are
    // left out when unset. A price of 0 is therefore the same as no price, and a discount of
    // 0.0005 is not sent.
    Json line = Json::object();
    line["item_id"] = itemId ? Json(itemId->toStdString()) : Json(nullptr);
    line["product_id"] = productId;
    line["product_uom_qty"] = double(quantity);
    if (priceUnit && *priceUnit > 0)
        line["price_unit"] = double(*priceUnit);
    if (discountPercent > 0.001)
        line["discount"] = double(discountPercent);
    return line;
}

// `api` is a reference used by a coroutine, so the service has to outlive the task. The other
// arguments are held by value.
QCoro::Task<SaleOrderPricingComputeOutcome> saleOrderPricingComputeLines(ApiService& api, std::optional<QString> brc, qint64 companyId,
                                                                         Json lines, qint64 partnerId)
{
    auto call1 = api.saleOrderPricingCompute(brc, companyId, std::move(lines), partnerId);
    const GenericResponse response = co_await std::move(call1);
    const Json payload = extractPricingPayload(response);
    if (!jsonText(member(payload, "error")).isEmpty())
        co_return SaleOrderPricingComputeOutcome{};
    const Json* success = member(payload, "success");
    if (!success || *success != true)
        co_return SaleOrderPricingComputeOutcome{};
    SaleOrderPricingComputeOutcome outcome{.success = true};
    if (const Json* priced = member(payload, "lines"); priced && priced->is_array()) {
        for (const Json& line : *priced) {
            // One malformed line rejects the whole reply: skipping it would shift the lines after
            // it, and prices matched by position would land on the wrong ones.
            if (!line.is_object()) {
                logWarning(QStringLiteral("[Appointments] a pricing reply line is not an object"));
                co_return SaleOrderPricingComputeOutcome{};
            }
            outcome.lines.append(SaleOrderPricingLineSnapshot::fromLineMap(line));
        }
    }
    // A successful reply without a "lines" array ends here too, with success set and no lines, so
    // callers should compare the count with what they sent.
    co_return outcome;
}

QList<OrderLineTaxRecord> parseTaxesFromPricingLine(const Json& line)
{
    const Json* taxes = nullptr;
    // The first key with a non-null value wins, even if that value is no array or an empty one;
    // the later keys are not tried then and no taxes result.
    for (const char* key : {"taxes", "tax_detail", "tax_ids_detail"}) {
        taxes = member(line, key);
        if (taxes && !taxes->is_null())
            break;
    }
    QList<OrderLineTaxRecord> records;
    // Also covers the loop ending without a match, when `taxes` is a null pointer or points to a
    // JSON null.
    if (!taxes || !taxes->is_array())
        return records;
    for (const Json& tax : *taxes) {
        if (!tax.is_object())
            continue;
        QString name = jsonText(member(tax, "name"));
        if (name.isEmpty())
            name = jsonText(member(tax, "display_name"));
        // A missing or unreadable amount becomes 0 and the record is still kept. The product code
        // is left empty, as it is not taken from the reply.
        records.append(OrderLineTaxRecord{.name = name,
                                          .amount = toDouble(tax.value("amount", Json())),
                                          .amountType = jsonText(member(tax, "amount_type")),
                                          .taxProductCode = QString()});
    }
    return records;
}

} // namespace zarv
