#pragma once

#include "foundation/records/record.h"

#include <QList>
#include <QString>

namespace zarv::qir_connect {

// The request records of the terminal-link program. Their JSON forms keep the keys in the
// order below; every value is a text unless its member is a number.

/// One sold line of the loyalty data.
struct StockItem {
    QString pk{};
    QString name{};
    QString code{};
    QString barCode{};
    double qty = 0;
    /// The item's list price.
    double measureUnit = 0;
    double vat = 0;
    double cityTax = 0;
    double totalAmount = 0;

    ZARV_RECORD(StockItem)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, notStored, "pk"),
            ZARV_FIELD(name, notStored, "name"),
            ZARV_FIELD(code, notStored, "code"),
            ZARV_FIELD(barCode, notStored, "barCode"),
            ZARV_FIELD(qty, notStored, "qty"),
            ZARV_FIELD(measureUnit, notStored, "measureUnit"),
            ZARV_FIELD(vat, notStored, "vat"),
            ZARV_FIELD(cityTax, notStored, "cityTax"),
            ZARV_FIELD(totalAmount, notStored, "totalAmount"),
        };
    }
};

/// The sale's receipt data for the terminal's e-receipt.
struct LoyaltyData {
    QString cityTax{};
    QString posNo{};
    QString taxType{};
    QString vat{};
    QString customerNo{};
    QString billType{};
    QString amount{};
    QString nonCashAmount{};
    QString cashAmount{};
    QList<StockItem> stocks{};

    ZARV_RECORD(LoyaltyData)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(cityTax, notStored, "cityTax"),
            ZARV_FIELD(posNo, notStored, "posNo"),
            ZARV_FIELD(taxType, notStored, "taxType"),
            ZARV_FIELD(vat, notStored, "vat"),
            ZARV_FIELD(customerNo, notStored, "customerNo"),
            ZARV_FIELD(billType, notStored, "billType"),
            ZARV_FIELD(amount, notStored, "amount"),
            ZARV_FIELD(nonCashAmount, notStored, "nonCashAmount"),
            ZARV_FIELD(cashAmount, notStored, "cashAmount"),
            ZARV_FIELD(stocks, notStored, "stocks"),
        };
    }
};

/// The parameters of a sale.
struct PaymentServiceParams {
    QString dbRefNo{};
    QString amount{};
    QString vatpsBillType{};
    LoyaltyData loyaltyData{};

    ZARV_RECORD(PaymentServiceParams)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(dbRefNo, notStored, "db_ref_no"),
            ZARV_FIELD(amount, notStored, "amount"),
            ZARV_FIELD(vatpsBillType, notStored, "vatps_bill_type"),
            ZARV_FIELD(loyaltyData, notStored, "loyalty_data"),
        };
    }
};

/// A service request: {"service_name", "service_params"}.
struct PaymentRequest {
    QString serviceName{};
    PaymentServiceParams serviceParams{};

    ZARV_RECORD(PaymentRequest)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(serviceName, notStored, "service_name"),
            ZARV_FIELD(serviceParams, notStored, "service_params"),
        };
    }
};

/// A Pass MPM payment: the pin pad shows a QR for the amount.
struct MPMRequest {
    QString amount{};
    QString dbRefNo{};

    ZARV_RECORD(MPMRequest)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(amount, notStored, "amount"),
            ZARV_FIELD(dbRefNo, notStored, "db_ref_no"),
        };
    }
};

/// A Pass CPM payment with the customer's payment token.
struct CPMRequest {
    QString dbRefNo{};
    QString paymentToken{};
    QString amount{};

    ZARV_RECORD(CPMRequest)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(dbRefNo, notStored, "db_ref_no"),
            ZARV_FIELD(paymentToken, notStored, "payment_token").masked(),
            ZARV_FIELD(amount, notStored, "amount"),
        };
    }
};

/// The inquiry that follows a Pass MPM QR request.
struct InquiryRequest {
    QString qrData{};
    QString dbRefNo{};
    QString paymentRequestId{};

    ZARV_RECORD(InquiryRequest)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(qrData, notStored, "qr_data"),
            ZARV_FIELD(dbRefNo, notStored, "db_ref_no"),
            ZARV_FIELD(paymentRequestId, notStored, "payment_request_id"),
        };
    }
};

} // namespace zarv::qir_connect
