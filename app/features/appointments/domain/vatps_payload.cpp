/*
 * Turns an order into the JSON of an e-receipt request and reads a refusal out of the reply.
 * buildVatpsPayload sorts the order's lines into sold lines and deductions, sums the sold ones,
 * takes off the credit notes, scales to an override if one is asked for, and then works out how
 * the total was paid; each step relies on the figures of the one before. Rates and names come in
 * through VatpsTerminal, while tax product codes may still be looked up in the product cache.
 */
#include "features/appointments/domain/vatps_payload.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/appointment_company.h"
#include "backend/domain/pos_service.h"
#include "foundation/responses/generic_response.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/money.h"

#include <cmath>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// Stands on the made-up service line and is skipped in the catalogue lookup, so it can't pick up
// some product's tax code.
const QString kPlaceholderBarcode = QStringLiteral("8901234567890");
// Both names are searched for inside a tax's name, case-sensitively, so a name with a rate behind
// it matches too.
const QString kVatName = QStringLiteral("НӨАТ");
const QString kCityTaxName = QStringLiteral("НХАТ");

double roundedAmount(double value)
{
    return roundFixedDecimals(value, 2);
}

std::string utf8Text(const QString& value)
{
    return value.toStdString();
}

bool hasTaxNamed(const OrderLineRecord& line, const QString& name)
{
    if (!line.taxes)
        return false;
    for (const OrderLineTaxRecord& tax : *line.taxes)
        if (tax.name.contains(name))
            return true;
    return false;
}

/// The amount of the first percent tax named `name` with a rate above 0, else `fallback`.
double percentRateNamed(const OrderLineRecord& line, const QString& name, double fallback)
{
    if (line.taxes)
        for (const OrderLineTaxRecord& tax : *line.taxes)
            if (tax.name.contains(name) && tax.amountType == QLatin1String("percent") && tax.amount > 0)
                return tax.amount;
    return fallback;
}

/// The line's own tax product code, else the catalogue's code for its barcode (when the
/// product cache is built); empty when neither gives one.
QString taxProductCodeForOrderLine(const OrderLineRecord& line)
{
    if (const QString own = line.taxProductCode.trimmed(); !own.isEmpty())
        return own;
    const auto cache = getIt.find<ProductCacheService>();
    if (!cache || !cache->isBuilt())
        return {};
    const QString barcode = line.barcode.trimmed();
    if (barcode.isEmpty() || barcode == kPlaceholderBarcode)
        return {};
    const ItemRef item = cache->getByBarcode(barcode.toLower());
    if (!item || !item->taxProductCode || !item->taxProductCode->value)
        return {};
    return item->taxProductCode->value->trimmed();
}

// The programme type has to match exactly once trimmed, while the name matches in any letter case.
// buildVatpsPayload asks this just for lines whose total is not above 0, so a gift card being sold
// stays an ordinary receipt line.
bool isGiftCardRewardOrderLine(const OrderLineRecord& line)
{
    return line.rewardProgramType.value_or(QString()).trimmed() == QLatin1String("gift_card")
           || line.name.trimmed().toLower().contains(QLatin1String("gift card"));
}

struct RefundSums {
    double gross = 0;
    double untaxed = 0;
    double tax = 0;
};

// Turns NaN and infinities into 0, so one unusable invoice amount can't spoil the sums of all
// credit notes.
double finiteAmount(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

/// The gross, untaxed and tax sums of the order's credit notes; a credit note without an
/// untaxed amount is taken as its gross less VAT at `vatRate`.
RefundSums sumsPostedOutRefunds(const AppointmentRecord& order, double vatRate)
{
    RefundSums sums;
    for (const InvoiceRecord& invoice : order.invoices) {
        if (invoice.moveType.trimmed().toLower() != QLatin1String("out_refund"))
            continue;
        const double gross = finiteAmount(invoice.amountTotalValue);
        double untaxed = finiteAmount(invoice.amountUntaxedValue);
        // With a gross of 110, no untaxed amount and a rate of 10, this gives 110 / 1.1 = 100, and
        // so 10 of tax below.
        if (gross > 0.01 && untaxed < 0.01)
            untaxed = gross / (1 + vatRate / 100);
        sums.gross += gross;
        sums.untaxed += untaxed;
        // A gap of a cent or less is taken as rounding noise and adds no tax.
        if (gross - untaxed > 0.01)
            sums.tax += gross - untaxed;
    }
    return sums;
}

// The amounts are rounded here and not by the callers, which pass full-precision values. The
// quantity arrives as JSON so that a whole 1 and a fractional quantity each keep their own number
// type.
Json receiptLine(const OrderLineRecord& line, const Json& quantity, double unitPrice, double vat, double cityTax, double total,
                 const QString& classificationCode, const QString& taxProductCode)
{
    Json out = Json::object();
    out["name"] = utf8Text(line.name);
    out["barcode"] = utf8Text(line.barcode);
    out["barcode_type"] = "GS1";
    out["quantity"] = quantity;
    out["unit_price"] = roundedAmount(unitPrice);
    out["vat"] = roundedAmount(vat);
    out["capital_tax"] = roundedAmount(cityTax);
    out["total_price"] = roundedAmount(total);
    out["classification_code"] = utf8Text(classificationCode);
    out["tax_product_code"] = utf8Text(taxProductCode);
    out["stock_qr"] = "";
    return out;
}

// Meant as a divisor for unit prices: a quantity of 0 or less would otherwise give an infinite or
// negative price. The receipt line still carries the line's real quantity.
double quantityOrOne(const OrderLineRecord& line)
{
    return line.quantity > 0 ? line.quantity : 1.0;
}

/// Rebuilds every receipt line as its positive line's share of the totals given.
void redistributeVatpsLinesByPositiveWeights(const QList<OrderLineRecord>& positive, Json& lines, double cityTax, double total,
                                             double untaxed, double vat)
{
    // Lines are matched by index, so both lists must have the same length and order; if they
    // don't, the receipt lines stay as they were.
    if (positive.isEmpty() || std::size_t(positive.size()) != lines.size())
        return;
    double weight = 0;
    for (const OrderLineRecord& line : positive)
        weight += line.priceTotal;
    // Guards the division by the weight below.
    if (weight <= 0.0001)
        return;
    for (qsizetype i = 0; i < positive.size(); ++i) {
        const OrderLineRecord& line = positive[i];
        // Two lines of 60 and 40 with a new total of 50 have shares of 0.6 and 0.4, so their total
        // prices become 30 and 20. The untaxed, VAT and city tax sums are spread by the same
        // shares.
        const double share = line.priceTotal / weight;
        const double untaxedShare = roundedAmount(untaxed * share);
        lines[std::size_t(i)] = receiptLine(line, Json(line.quantity), untaxedShare / quantityOrOne(line), vat * share,
                                            cityTax * share, total * share, QString(), taxProductCodeForOrderLine(line));
    }
}

// Gives empty text for a reply that is not an object or lacks the key, so callers need just one
// isEmpty check.
QString vatpsText(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    if (found == object.end())
        return {};
    return Msg::asString(&*found).value_or(QString()).trimmed();
}

} // namespace

VatpsTerminal VatpsTerminal::current()
{
    // Starts from the struct's defaults; a service that is not registered leaves its fields at
    // those values.
    VatpsTerminal terminal;
    terminal.companyId = resolveAppointmentCompanyId();
    terminal.now = Clock::instance().now();
    if (const auto pos = getIt.find<PosService>()) {
        if (const std::optional<InfoModel> info = pos->posInfo()) {
            terminal.vatRate = info->vatRate;
            terminal.cityTaxRate = info->capitalTaxRate;
            if (!info->serial.isEmpty())
                terminal.terminalName = info->serial;
        }
    }
    if (const auto storage = getIt.find<StorageService>()) {
        const std::optional<Value> brc = HiveManager::getKeyValue(storage->configBox(), BoxKey(SettingsKey::brcCode));
        // Without a stored value the branch code stays empty and is sent as empty text.
        if (brc && !brc->isNull())
            terminal.branchCode = brc->toText();
    }
    return terminal;
}

VatpsLineTaxes splitVatpsLineNuatAndNhat(const OrderLineRecord& line, double defaultCityTaxRate, double defaultVatRate)
{
    bool hasVat = hasTaxNamed(line, kVatName);
    bool hasCityTax = hasTaxNamed(line, kCityTaxName);
    // Neither name was found, but two or more tax ids with tax charged are read as VAT plus city
    // tax.
    if (!hasVat && !hasCityTax && line.taxIds && line.taxIds->size() >= 2 && line.priceTax > 0)
        hasVat = hasCityTax = true;
    // With one kind of tax there is nothing to divide, so the line's own tax amount is used as it
    // is and the rates play no part.
    if (!(hasVat && hasCityTax)) {
        if (hasCityTax)
            return {0.0, roundedAmount(line.priceTax)};
        return {roundedAmount(line.priceTax), 0.0};
    }
    const double vatRate = percentRateNamed(line, kVatName, defaultVatRate);
    const double cityRate = percentRateNamed(line, kCityTaxName, defaultCityTaxRate);
    // The line's total includes both taxes, so it stands for 100 plus both rates. A total of 112
    // at rates 10 and 2 gives a divisor of 112, hence 10 of VAT and 2 of city tax.
    const double divisor = 100 + vatRate + cityRate;
    return {roundedAmount(line.priceTotal * vatRate / divisor), roundedAmount(line.priceTotal * cityRate / divisor)};
}

std::optional<Json> buildVatpsPayload(const AppointmentRecord& order, const VatpsReceiptRequest& request, const VatpsTerminal& terminal)
{
    const double vatRate = terminal.vatRate;
    QList<OrderLineRecord> positive;
    double giftCards = 0; // K
    double bonuses = 0;   // B
    for (const OrderLineRecord& line : order.orderLines) {
        // NaN is not above 0, so without this check it would land among the deductions and turn
        // their sum into NaN.
        if (std::isnan(line.priceTotal))
            continue;
        // Lines of 0 or less are not printed as receipt lines; their absolute amounts count as
        // means of payment further down. A line of exactly 0 adds nothing.
        if (line.priceTotal > 0)
            positive.append(line);
        else if (isGiftCardRewardOrderLine(line))
            giftCards += std::fabs(line.priceTotal);
        else
            bonuses += std::fabs(line.priceTotal);
    }

    Json lines = Json::array();
    double gross = 0;
    double untaxed = 0;
    double vat = 0;
    double cityTax = 0;
    const bool synthetic = positive.isEmpty();
    if (synthetic) {
        const double amount = order.postedInvoicingNetAmount.value_or(0.0);
        // Written as a negation so that NaN is turned away as well as 0 and negative amounts.
        if (!(amount > 0))
            return std::nullopt;
        const QString code = order.orderLines.isEmpty() ? QString() : taxProductCodeForOrderLine(order.orderLines.first());
        OrderLineRecord service;
        service.name = QStringLiteral("Үйлчилгээ");
        service.barcode = kPlaceholderBarcode;
        // The one made-up line has a quantity of 1, so its unit price is the whole untaxed amount:
        // 110 at a rate of 10 gives 100.
        lines.push_back(receiptLine(service, Json(1), amount / (1 + vatRate / 100), order.taxAmountValue, 0.0, amount, QString(), code));
        gross = amount;
        untaxed = amount / (1 + vatRate / 100);
        vat = order.taxAmountValue;
    } else {
        for (const OrderLineRecord& line : positive) {
            const VatpsLineTaxes taxes = splitVatpsLineNuatAndNhat(line, terminal.cityTaxRate, vatRate);
            lines.push_back(receiptLine(line, Json(line.quantity), line.priceSubtotal / quantityOrOne(line), taxes.vat, taxes.cityTax,
                                        line.priceTotal, taxProductCodeForOrderLine(line), QString()));
            gross += line.priceTotal;
            untaxed += line.priceSubtotal;
            vat += line.priceTax;
            cityTax += taxes.cityTax;
        }
    }

    const RefundSums refunds = sumsPostedOutRefunds(order, vatRate);
    if (refunds.gross > 0) {
        // Held at 0, as are the sums below, when the credit notes exceed the order. A fully
        // refunded order still gets a payload, with a total of 0.
        const double remaining = std::max(0.0, gross - refunds.gross);
        untaxed = std::max(0.0, untaxed - refunds.untaxed);
        vat = std::max(0.0, vat - refunds.tax);
        if (gross > 0)
            cityTax = cityTax * remaining / gross;
        if (synthetic) {
            Json& line = lines[0];
            line["unit_price"] = roundedAmount(untaxed);
            line["vat"] = roundedAmount(vat);
            line["capital_tax"] = roundedAmount(cityTax);
            line["total_price"] = roundedAmount(remaining);
        } else {
            redistributeVatpsLinesByPositiveWeights(positive, lines, cityTax, remaining, untaxed, vat);
        }
        gross = remaining;
    }

    double total = roundedAmount(gross);
    double totalNoTax = roundedAmount(untaxed);
    double totalVat = roundedAmount(vat);
    double totalCityTax = roundedAmount(cityTax);
    // A total of 0 can't be scaled, so the override is ignored then. Otherwise an override of 50
    // on a total of 200 gives a factor of 0.25.
    if (request.totalOverride && total > 0) {
        const double factor = *request.totalOverride / total;
        total = roundedAmount(*request.totalOverride);
        totalNoTax = roundedAmount(totalNoTax * factor);
        totalVat = roundedAmount(totalVat * factor);
        totalCityTax = roundedAmount(totalCityTax * factor);
        // Prices and taxes are scaled while the quantities stay. Each value is rounded on its own.
        for (Json& line : lines)
            for (const char* key : {"unit_price", "vat", "capital_tax", "total_price"})
                line[key] = roundedAmount(line[key].get<double>() * factor);
    }

    // A receipt with an override is booked as cash in full, with no bonus or card part.
    const double bonusPaid = request.totalOverride ? 0.0 : roundedAmount(bonuses);
    double cardPaid = 0;
    double cashPaid = total;
    if (!request.totalOverride && !synthetic) {
        cardPaid = giftCards > 0 ? roundedAmount(giftCards) : 0.0;
        // A total of 100 with 10 of bonuses and 30 of gift cards leaves 60 in cash. Deductions
        // larger than the total leave 0, not a negative amount.
        cashPaid = std::max(0.0, roundedAmount(total - bonusPaid - cardPaid));
    }

    const bool person = request.customer == VatpsCustomer::person;
    // ordered_json keeps keys in the order they are inserted, so moving an assignment changes the
    // order in which the fields are sent.
    Json payload = Json::object();
    payload["company_id"] = terminal.companyId;
    payload["sale_order_id"] = order.id.toLongLong();
    payload["partner_id"] = order.partnerId;
    payload["brc"] = utf8Text(terminal.branchCode);
    payload["description"] = utf8Text(QStringLiteral("E-barimt ") + order.orderNo);
    payload["datetime"] = utf8Text(Format::format(order.orderedAt ? *order.orderedAt : terminal.now));
    payload["total"] = total;
    payload["total_no_tax"] = totalNoTax;
    payload["total_vat"] = totalVat;
    payload["total_capital_tax"] = totalCityTax;
    payload["cash_paid"] = cashPaid;
    payload["card_paid"] = cardPaid;
    payload["loan_paid"] = 0.0;
    payload["change"] = 0.0;
    payload["vatps_bill_type"] = person ? 1 : 3;
    payload["vatps_customer_no"] = person ? std::string() : utf8Text(request.vatpsCustomerNo.trimmed());
    payload["vatps_tax_type"] = 2;
    payload["db_ref_no"] = utf8Text(order.orderNo);
    payload["terminal_name"] = utf8Text(terminal.terminalName);
    payload["send_to_gate"] = true;
    payload["is_internal_expense"] = false;
    payload["payment_lines"] = Json::array();
    // Moves the lines out, so every change to them has to come before this point.
    payload["lines"] = std::move(lines);
    payload["bonus_paid"] = bonusPaid;
    return payload;
}

double vatpsReceiptTotal(const AppointmentRecord& order, const VatpsTerminal& terminal)
{
    // Runs the full builder with a plain request, so the figure goes through the same refund and
    // rounding steps as the receipt itself.
    const std::optional<Json> payload = buildVatpsPayload(order, VatpsReceiptRequest{}, terminal);
    return payload ? (*payload)["total"].get<double>() : 0.0;
}

std::optional<QString> vatpsRefusalText(const GenericResponse& reply)
{
    const Json& ret = reply.ret;
    // Just a literal false refuses here; a reply without the key is judged by the envelope's
    // success flag alone.
    const bool refused = ret.is_object() && ret.contains("success") && ret["success"] == false;
    if (reply.success && !refused)
        return std::nullopt;
    if (QString message = vatpsText(ret, "error_message_mn"); !message.isEmpty())
        return message;
    if (QString error = vatpsText(ret, "error"); !error.isEmpty())
        return error;
    if (reply.msg && reply.msg->body && !reply.msg->body->isEmpty())
        return *reply.msg->body;
    // An empty optional means success to the caller, so a refusal that brings no text of its own
    // still has to return one.
    return QStringLiteral("И-баримт илгээхэд алдаа гарлаа");
}

} // namespace zarv
