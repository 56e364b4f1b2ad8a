/*
 * Turns a sale model into the record the terminal stores, adding the cashier's name, card details
 * and e-receipt identifiers. parseToHiveModel copies the plain fields first, then fills the
 * optional parts; ebarimtText reports a wrongly typed value by exception, which parseToHiveModel
 * turns into a failed Result.
 */
#include "foundation/records/sale/transaction_sync_model.h"

namespace zarv {

namespace {

/// The text under `key` of the e-receipt result: absent when the key is missing or null;
/// anything but a text fails the conversion.
std::optional<QString> ebarimtText(const ValueMap& data, const char* key)
{
    const Value* value = data.find(QLatin1String(key));
    if (!value || value->isNull())
        return std::nullopt;
    // Reached only for a present, non-null value; a number under "billId", for instance, is
    // refused rather than converted to text.
    if (value->kind() != ValueKind::text)
        failJsonRead(QStringLiteral("TransactionSyncModel.parseToHiveModel: \"%1\" of the e-receipt data: expected a text, "
                                    "found %2")
                         .arg(QLatin1String(key), value->kindName()));
    return value->toText();
}

} // namespace

Result<TransactionSyncHiveModel, JsonReadError>
TransactionSyncModel::parseToHiveModel(const QString& userName, const std::optional<ValueMap>& ebarimtData) const
{
    // Designated initializers must follow the declaration order of TransactionSyncHiveModel, so a
    // new field goes at its declared place. Fields not named here, such as isFailed and
    // errorMessage, stay absent.
    TransactionSyncHiveModel hive{
        .lastUploadedDate = lastUploadedDate,
        .date = date,
        .billNo = billNo,
        .returnCode = returnCode,
        .inventoryPosUser = userName,
        .inventoryPosCustomer = inventoryPosCustomer,
        .description = description,
        .total = total,
        .totalVat = totalVat,
        .totalNoTax = totalNoTax,
        .totalCapitalTax = totalCapitalTax,
        .cashPaid = cashPaid,
        .cardPaid = cardPaid,
        .totalPaid = totalPaid,
        .loanPaid = loanPaid,
        .bonusPaid = bonusPaid,
        .change = change,
        .vatpsBillType = vatpsBillType,
        .vatpsCustomerNo = vatpsCustomerNo,
        .vatpsTaxType = vatpsTaxType,
        .shiftIndex = shiftIndex,
        .shiftDate = shiftDate,
        .passenger = passenger,
        .lines = lines,
        .paymentLines = paymentLines,
    };
    if (cardTxnInfo) {
        hive.merchantId = cardTxnInfo->merchantId;
        hive.cardNo = cardTxnInfo->cardNo;
    }
    if (ebarimtData) {
        // One bad value drops the whole record: with a valid tin and a numeric billId the caller
        // gets the error, not a half-filled sale.
        try {
            hive.tin = ebarimtText(*ebarimtData, "tin");
            hive.billId = ebarimtText(*ebarimtData, "billId");
        } catch (const JsonReadFailure& failed) {
            return failure(JsonReadError{failed.message()});
        }
    }
    return hive;
}

ZARV_RECORD_DEFINITIONS(BankLinesModel)
ZARV_RECORD_DEFINITIONS(BonusLinesModel)
ZARV_RECORD_DEFINITIONS(SpecialLinesModel)
ZARV_RECORD_DEFINITIONS(TxnEbarimtModel)
ZARV_RECORD_DEFINITIONS(CardTxnInfoModel)
ZARV_RECORD_DEFINITIONS(TransactionSyncModel)

} // namespace zarv
