/*
 * Builds a shift report from the sales kept in local storage. build() picks the sales of the
 * shift, sorts each into the section of its seller, and splits its payments into cash, card, qpay
 * and loan while tracking the earliest and latest sale time. Bank entries are gathered per sale
 * and merged per seller once all sales are read. The shift's start and end are then derived from
 * the sale times and the stored shift index.
 */
#include "features/shift/data/appointment_shift_report_builder.h"

#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <cmath>
#include <vector>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Every key that add() touches must be created here as a number: add() reads before it writes, and
// reading a number from a missing key would throw. bill_count is an integer, the sums are doubles.
Json newSellerSection()
{
    Json section = Json::object();
    section["total_paid"] = 0.0;
    section["total_cash"] = 0.0;
    section["total_card"] = 0.0;
    section["total_qpay"] = 0.0;
    section["total_loan"] = 0.0;
    section["total_return"] = 0.0;
    section["bill_count"] = 0;
    section["total_discount_amount"] = 0.0;
    section["total_bank"] = Json::array();
    section["lines"] = Json::array();
    return section;
}

void add(Json& section, const char* key, double amount)
{
    section[key] = section[key].get<double>() + amount;
}

/// Card amounts of one sale per bank, in the order the banks were first met.
struct BankAmounts {
    std::vector<std::pair<QString, double>> entries;
    // Names must match exactly; two spellings that differ in case stay separate entries.
    void add(const QString& bank, double amount)
    {
        for (auto& [name, total] : entries)
            if (name == bank) {
                total += amount;
                return;
            }
        entries.emplace_back(bank, amount);
    }
};

/// One entry per trimmed bank name, empty names dropped, amounts summed, in order of first
/// appearance.
Json mergedBanks(const Json& list)
{
    // A 100, B 50, A 20 becomes A 120, B 50. An entry without a numeric amount still lists its
    // bank, with 0 added.
    BankAmounts merged;
    for (const Json& entry : list) {
        if (!entry.is_object())
            continue;
        const auto name = entry.find("bank_name");
        const QString bank = name != entry.end() && name->is_string()
                                 ? QString::fromStdString(name->get<std::string>()).trimmed()
                                 : QString();
        if (bank.isEmpty())
            continue;
        const auto amount = entry.find("total_amount");
        merged.add(bank, amount != entry.end() && amount->is_number() ? amount->get<double>() : 0.0);
    }
    Json out = Json::array();
    for (const auto& [bank, total] : merged.entries)
        out.push_back(Json{{"bank_name", utf8(bank)}, {"total_amount", total}});
    return out;
}

} // namespace

AppointmentShiftReportBuilder::AppointmentShiftReportBuilder(std::shared_ptr<StorageService> storage)
    : m_storage(std::move(storage))
{
}

std::shared_ptr<StorageService> AppointmentShiftReportBuilder::storage() const
{
    return getIt.require(m_storage);
}

// Nothing here suspends: the whole report is built in one go. The parameters are taken by value so
// that the coroutine owns its copies.
QCoro::Task<GenericResponse> AppointmentShiftReportBuilder::buildShiftReport(QString shiftDate, qint64 shiftIndex)
{
    co_return build(shiftDate, shiftIndex);
}

// The index must be present and equal. The date counts only if the sale has one, so a sale without
// a date matches on the index alone. Dates are compared as trimmed text, so both sides must use
// the same format.
bool AppointmentShiftReportBuilder::txnMatchesShift(const TransactionSyncHiveModel& sale, qint64 shiftIndex,
                                                    const QString& shiftDate)
{
    if (!sale.shiftIndex || sale.shiftIndex->toInteger() != shiftIndex)
        return false;
    const QString saleDate = sale.shiftDate.value_or(QString()).trimmed();
    return saleDate.isEmpty() || saleDate == shiftDate.trimmed();
}

std::optional<DateTime> AppointmentShiftReportBuilder::parseTxnDateTime(const TransactionSyncHiveModel& sale)
{
    // The local time goes first. A blank or unparsable text falls through to the date; if that
    // fails too, the sale still counts in the totals but does not affect the start or end of the
    // shift.
    for (const std::optional<QString>* text : {&sale.localTime, &sale.date}) {
        if (isBlank(*text))
            continue;
        if (const std::optional<DateTime> parsed = DateTime::parse((*text)->trimmed()))
            return parsed;
    }
    return std::nullopt;
}

// A shift is closed when the stored current index is a different one: asked for 7, a stored 8
// means closed and a stored 7 open. A missing, unreadable or non-numeric setting leaves `stored`
// at the asked index, so the shift counts as open.
bool AppointmentShiftReportBuilder::shiftReportQueryIsClosed(qint64 shiftIndex) const
{
    qint64 stored = shiftIndex;
    if (const std::shared_ptr<StorageService> store = storage()) {
        auto read = readStoredText(store->configBox(), SettingsKey::shiftIndex);
        if (read && read.value()) {
            bool ok = false;
            const qint64 number = read.value()->trimmed().toLongLong(&ok);
            if (ok)
                stored = number;
        }
    }
    return stored != shiftIndex;
}

GenericResponse AppointmentShiftReportBuilder::build(const QString& shiftDate, qint64 shiftIndex) const
{
    // Without a storage service the list stays empty, and the report still succeeds, with no
    // seller sections.
    QList<TransactionSyncHiveModel> sales;
    if (const std::shared_ptr<StorageService> store = storage())
        sales = store->safeValues(store->transactionBox(), QStringLiteral("transactionBox"));

    std::optional<DateTime> earliest;
    std::optional<DateTime> latest;
    Json data = Json::object();
    for (const TransactionSyncHiveModel& sale : sales) {
        if (!txnMatchesShift(sale, shiftIndex, shiftDate))
            continue;
        if (const std::optional<DateTime> time = parseTxnDateTime(sale)) {
            if (!earliest || *time < *earliest)
                earliest = time;
            if (!latest || *time > *latest)
                latest = time;
        }

        // Sales without a seller share one section under this fallback name.
        QString user = sale.inventoryPosUser.value_or(QString()).trimmed();
        if (user.isEmpty())
            user = QStringLiteral("Нийт");
        const std::string key = utf8(user);
        if (!data.contains(key))
            data[key] = newSellerSection();
        // Taken anew for each sale, after the insertion above: an ordered_json object keeps its
        // members in a vector, so adding a seller can move the sections and invalidate older
        // references.
        Json& section = data[key];

        // Either sign is enough: the transaction type, in any case, or a negative total.
        const bool isReturn = sale.transactionType.value_or(QString()).toLower() == QLatin1String("return")
                              || sale.total.value_or(0.0) < 0.0;
        const double amount = sale.totalPaid ? *sale.totalPaid : sale.total.value_or(0.0);
        if (isReturn)
            add(section, "total_return", std::abs(amount));
        // The amount keeps its sign. A return with a total of -5000 and no totalPaid adds 5000 to
        // total_return, lowers total_paid by 5000 and counts as a bill.
        add(section, "total_paid", amount);
        section["bill_count"] = section["bill_count"].get<qint64>() + 1;

        double cash = 0.0;
        double card = 0.0;
        double qpay = 0.0;
        double loan = 0.0;
        BankAmounts banks;
        const QList<PaymentLinesModel> payments = sale.paymentLines.value_or(QList<PaymentLinesModel>());
        // The sums on the sale itself are used only when there are no payment lines; adding both
        // would count the money twice. Such a card sum has no bank entry.
        if (payments.isEmpty()) {
            cash = sale.cashPaid.value_or(0.0);
            card = sale.cardPaid.value_or(0.0);
            loan = sale.loanPaid.value_or(0.0);
        } else {
            for (const PaymentLinesModel& payment : payments) {
                const double paid = payment.amount.value_or(0.0);
                const QString method = payment.paymentMethod.value_or(QString()).toLower();
                const QString bank = payment.bankName.value_or(QString()).trimmed();
                // The order of these tests matters. A qpay line may carry a bank name and would
                // otherwise pass as card; a loan line without bank or terminal would otherwise
                // pass as cash.
                if (bank.toLower().contains(QLatin1String("qpay")) || method.contains(QLatin1String("qpay"))) {
                    qpay += paid;
                } else if (method.contains(QStringLiteral("зээл")) || method.contains(QLatin1String("loan"))) {
                    loan += paid;
                } else if (bank.isEmpty() && payment.maskedPan.value_or(QString()).isEmpty()
                           && payment.terminalId.value_or(QString()).isEmpty() && !method.contains(QStringLiteral("карт"))
                           && !method.contains(QLatin1String("card"))) {
                    // Cash is what shows no trace of a card: no bank, masked number or terminal,
                    // and no card word in the method.
                    cash += paid;
                } else {
                    card += paid;
                    // A card payment without a bank goes under a general name, so the bank amounts
                    // of this sale still add up to its card sum.
                    banks.add(bank.isEmpty() ? QStringLiteral("Картаар") : bank, paid);
                }
            }
        }
        add(section, "total_cash", cash);
        add(section, "total_card", card);
        add(section, "total_qpay", qpay);
        add(section, "total_loan", loan);
        // A bank met in several sales is listed several times at this stage; the merge after the
        // loop joins the entries.
        for (const auto& [bank, total] : banks.entries)
            section["total_bank"].push_back(Json{{"bank_name", utf8(bank)}, {"total_amount", total}});

        double discount = 0.0;
        for (const LinesModel& line : sale.lines.value_or(QList<LinesModel>())) {
            const double lineDiscount = line.discountAmount.value_or(0.0);
            // Items are not merged: the same item in two sales gives two entries. Missing values
            // become empty text or 0, so each entry has the same keys.
            section["lines"].push_back(Json{
                {"item_code", utf8(line.code.value_or(QString()))},
                {"item_name", utf8(line.name.value_or(QString()))},
                {"quantity", line.quantity.value_or(0.0)},
                {"total_price_undiscounted", line.totalPriceUndiscounted ? *line.totalPriceUndiscounted
                                                                         : line.totalPrice.value_or(0.0)},
                {"discount_amount", lineDiscount},
            });
            discount += lineDiscount;
        }
        add(section, "total_discount_amount", discount);
    }
    // Runs after the last sale, so a bank with 100 in one sale and 250 in another ends as a single
    // entry of 350.
    for (auto& entry : data.items())
        entry.value()["total_bank"] = mergedBanks(entry.value()["total_bank"]);

    Json report = Json::object();
    report["shift_index"] = shiftIndex;
    report["shift_date"] = utf8(shiftDate);
    // The earliest readable sale time, or midnight of the shift date when no sale has one.
    report["shift_start"] = utf8(earliest ? Format::format(earliest) : shiftDate + QStringLiteral(" 00:00:00"));
    // An open shift has no shift_end key at all, so a reader must not expect it. For a closed
    // shift without any readable sale time the current time is used.
    if (shiftReportQueryIsClosed(shiftIndex))
        report["shift_end"] = utf8(Format::format(latest ? *latest : Clock::instance().now()));
    report["data"] = std::move(data);

    GenericResponse response;
    response.success = true;
    // The body is a fixed marker; the report itself travels in `ret`.
    response.body = QStringLiteral(R"({"ret":"appointment_hive_shift"})");
    response.ret = std::move(report);
    return response;
}

} // namespace zarv
