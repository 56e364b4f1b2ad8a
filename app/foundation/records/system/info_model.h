#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// The POS and company information: who the terminal is, which company it belongs to
/// (VAT and city-tax status and rates), what it does (`posActivity`), its links (e-receipt,
/// ERP, QR payment service account), its receipt texts and the current shift. The backend
/// owns it; box "pos_info" (stored protected at rest) holds at most one, replaced whole.
///
/// Defaults apply to construction and to the JSON form (a missing key or null), never to
/// the stored form: there a missing field is absent, and a missing text, flag, real or
/// integer that is not optional fails the reading. The fields of open kind (`branchId`,
/// `phone`, ...) hold whatever JSON the backend sent, unconverted.
///
/// The debug text never shows `qpayPassword` or `passDigipayToken`.
struct InfoModel {
    QString pk{};
    QString serial{};
    QString flag = QStringLiteral("99");
    bool isContractConfirmed = false;
    bool isTermConfirmed = false;
    QString companyFlag = QStringLiteral("99");
    QString companyBrc{};
    QString companyName{};
    bool companyIsVatPayer = false;
    QString companyTaxpayerNo{};
    /// VAT rate in percent.
    double vatRate = 10.0;
    /// City-tax rate in percent.
    double capitalTaxRate = 2.0;
    bool unitPriceHasVat = false;
    /// The POS registration code.
    QString prc{};
    bool isCapitalTaxPayer = false;
    QString itemPriceTaxType{};
    QString address{};
    QString gps{};
    /// Linked to the national e-receipt system: only then does the cart split taxes out.
    bool isVatpsConnected = false;
    bool isItemPricesEditable = false;
    bool isLoanEnabled = false;
    bool isInternalExpenseEnabled = false;
    QString lastUploadedDate = QStringLiteral("2000-01-01");
    QString lastDownloadedDate = QStringLiteral("2000-01-01");
    QString posLogoPath{};
    QString posSmallLogoPath{};
    /// "SERVICE", "SALE", "PHARMACY", "PETROL", "CAFE", "HOTEL" or "APPOINTMENT"; any other
    /// text means sale.
    QString posActivity{};
    QString shopName{};
    QString footTextone{};
    QString footTexttwo{};
    qint64 shiftIndex = 1;
    std::optional<QString> shiftDate{};
    bool isFreeZone = false;
    bool isMostmoneyconfigured = false;
    bool qpayConfigured = false;
    QString inventoryLocationId{};
    QString inventoryLocationName{};
    QString notes{};
    /// The e-receipt service code copied into each upload record.
    std::optional<QString> serviceCode{};
    Value posApi30Enabled = false;
    Value branchId = QString();
    Value branchName = QString();
    Value posMaxAmount = qint64(5000000);
    Value phone = QString();
    Value email = QString();
    Value city = QString();
    Value district = QString();
    bool doAutoVoidWhenTxnFail = false;
    /// A credential of the Pass payment service.
    std::optional<QString> passDigipayToken{};
    std::optional<QString> companyOwnerFirstName{};
    std::optional<QString> companyOwnerLastName{};
    std::optional<QString> qpayUsername{};
    /// The QR payment service account's password.
    std::optional<QString> qpayPassword{};
    std::optional<QString> qpayInvoiceCode{};
    std::optional<double> serviceCharge = 0.0;
    std::optional<double> companyVatRate{};
    /// The POS works with the merchant's ERP.
    std::optional<bool> isOdooEnabled = false;
    std::optional<bool> connectToOdoo = false;
    /// "2" marks an easy-mode terminal.
    std::optional<QString> moduleType{};
    /// The company's id on the ERP side.
    std::optional<qint64> companyId = 2;

    ZARV_STORED_RECORD(InfoModel, 57)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(serial, 1, "serial"),
            ZARV_FIELD(flag, 2, "flag"),
            ZARV_FIELD(isContractConfirmed, 3, "is_contract_confirmed"),
            ZARV_FIELD(isTermConfirmed, 4, "is_term_confirmed"),
            ZARV_FIELD(companyFlag, 6, "company_flag"),
            ZARV_FIELD(companyBrc, 8, "company_brc"),
            ZARV_FIELD(companyName, 9, "company_name"),
            ZARV_FIELD(companyIsVatPayer, 10, "company_is_vat_payer"),
            ZARV_FIELD(companyTaxpayerNo, 11, "company_taxpayer_no"),
            ZARV_FIELD(vatRate, 13, "vat_rate"),
            ZARV_FIELD(capitalTaxRate, 14, "capital_tax_rate"),
            ZARV_FIELD(unitPriceHasVat, 15, "unit_price_has_vat"),
            ZARV_FIELD(prc, 16, "prc"),
            ZARV_FIELD(isCapitalTaxPayer, 17, "is_capital_tax_payer"),
            ZARV_FIELD(itemPriceTaxType, 18, "item_price_tax_type"),
            ZARV_FIELD(address, 19, "address"),
            ZARV_FIELD(gps, 20, "gps"),
            ZARV_FIELD(isVatpsConnected, 21, "is_vatps_connected"),
            ZARV_FIELD(isItemPricesEditable, 22, "is_item_prices_editable"),
            ZARV_FIELD(isLoanEnabled, 23, "is_loan_enabled"),
            ZARV_FIELD(isInternalExpenseEnabled, 24, "is_internal_expense_enabled"),
            ZARV_FIELD(lastUploadedDate, 25, "last_uploaded_date"),
            ZARV_FIELD(lastDownloadedDate, 26, "last_downloaded_date"),
            ZARV_FIELD(posLogoPath, 27, "pos_logo_path"),
            ZARV_FIELD(posSmallLogoPath, 28, "pos_small_logo_path"),
            ZARV_FIELD(posActivity, 29, "pos_activity"),
            ZARV_FIELD(shopName, 30, "shop_name"),
            ZARV_FIELD(footTextone, 31, "foot_textone"),
            ZARV_FIELD(footTexttwo, 32, "foot_texttwo"),
            ZARV_FIELD(shiftIndex, 33, "shift_index"),
            ZARV_FIELD(shiftDate, 34, "shift_date").omitWhenEmpty(),
            ZARV_FIELD(isFreeZone, 36, "is_free_zone"),
            ZARV_FIELD(isMostmoneyconfigured, 37, "most_money_configured"),
            ZARV_FIELD(qpayConfigured, 38, "qpay_configured"),
            ZARV_FIELD(inventoryLocationId, 39, "inventory_location_id"),
            ZARV_FIELD(inventoryLocationName, 40, "inventory_location_name"),
            ZARV_FIELD(notes, 41, "notes"),
            ZARV_FIELD(serviceCode, 43, "service_code").omitWhenEmpty(),
            ZARV_FIELD(posApi30Enabled, 44, "posapi30_enabled").omitWhenEmpty(),
            ZARV_FIELD(branchId, 45, "branch_id").omitWhenEmpty(),
            ZARV_FIELD(branchName, 46, "branch_name").omitWhenEmpty(),
            ZARV_FIELD(posMaxAmount, 47, "pos_max_amount").omitWhenEmpty(),
            ZARV_FIELD(phone, 48, "phone").omitWhenEmpty(),
            ZARV_FIELD(email, 49, "email").omitWhenEmpty(),
            ZARV_FIELD(city, 50, "city").omitWhenEmpty(),
            ZARV_FIELD(district, 51, "district").omitWhenEmpty(),
            ZARV_FIELD(doAutoVoidWhenTxnFail, 52, "do_auto_void_when_txn_fail"),
            ZARV_FIELD(passDigipayToken, 53, "pass_digipay_token").omitWhenEmpty().masked(),
            ZARV_FIELD(companyOwnerFirstName, 55, "company_owner_first_name").omitWhenEmpty(),
            ZARV_FIELD(companyOwnerLastName, 56, "company_owner_last_name").omitWhenEmpty(),
            ZARV_FIELD(qpayUsername, 58, "company_qpay_username").omitWhenEmpty(),
            ZARV_FIELD(qpayPassword, 59, "company_qpay_password").omitWhenEmpty().masked(),
            ZARV_FIELD(qpayInvoiceCode, 60, "company_qpay_invoice_code").omitWhenEmpty(),
            ZARV_FIELD(serviceCharge, 61, "service_charge").omitWhenEmpty(),
            ZARV_FIELD(companyVatRate, 78, "company_vat_rate").omitWhenEmpty(),
            ZARV_FIELD(isOdooEnabled, 79, "isOdooEnabled").omitWhenEmpty(),
            ZARV_FIELD(connectToOdoo, 80, "connect_to_odoo").omitWhenEmpty(),
            ZARV_FIELD(moduleType, 82, "module_type").omitWhenEmpty(),
            ZARV_FIELD(companyId, 81, "company_id").omitWhenEmpty(),
        };
    }
};

} // namespace zarv
