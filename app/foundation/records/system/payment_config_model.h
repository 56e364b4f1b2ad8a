#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A pair of texts that identifies a payment terminal, held inside PaymentConfigModel.
/// The members carry the backend's snake-case names.
struct TerminalModel {
    /// The terminal's identifier or number.
    std::optional<QString> terminal_id{};
    /// The terminal's second identifier; for the IPPOS terminal, its port.
    std::optional<QString> trc{};

    ZARV_STORED_RECORD(TerminalModel, 65)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(terminal_id, 0, "terminal_id").omitWhenEmpty(),
            ZARV_FIELD(trc, 1, "trc").omitWhenEmpty(),
        };
    }
};

/// The terminal's payment settings, kept under the key "payment_config" of the box of the
/// same name and replaced whole. With nothing stored the readers work with a record whose
/// fields are all absent, and they take an absent flag as false and an absent text as empty.
/// The JSON form (camel-case keys) holds only the fields that have a value.
struct PaymentConfigModel {
    /// The card terminal.
    std::optional<TerminalModel> terminal{};
    std::optional<TerminalModel> ipposTerminal{};
    std::optional<bool> isD135{};
    std::optional<bool> haveCardReader{};
    /// The payment dialog of a sale opens on its VAT-receipt step.
    std::optional<bool> hebValue{};
    /// The Pass QR payment mode: "CPM", "MPM_1" or "MPM_2".
    std::optional<QString> passValue{};
    /// 1 for "MPM_1", 2 for "MPM_2", absent otherwise.
    std::optional<qint64> passMpmType{};
    std::optional<bool> usePass{};
    std::optional<QString> pinPadConnection{};
    std::optional<bool> isFileUploaded{};
    /// The Bluetooth card reader's name as its connection status shows it.
    std::optional<QString> deviceName{};
    /// The Bluetooth card reader; a non-empty value counts as connected.
    std::optional<QString> bluetoothDevice{};
    /// Ask during a payment whether to print the receipt.
    std::optional<bool> shouldPrintDocument{};
    std::optional<bool> printCustomerCopy{};

    ZARV_STORED_RECORD(PaymentConfigModel, 64)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(terminal, 0, "terminal").omitWhenEmpty(),
            ZARV_FIELD(ipposTerminal, 1, "ipposTerminal").omitWhenEmpty(),
            ZARV_FIELD(isD135, 2, "isD135").omitWhenEmpty(),
            ZARV_FIELD(haveCardReader, 3, "haveCardReader").omitWhenEmpty(),
            ZARV_FIELD(hebValue, 4, "hebValue").omitWhenEmpty(),
            ZARV_FIELD(passValue, 5, "passValue").omitWhenEmpty(),
            ZARV_FIELD(passMpmType, 6, "passMpmType").omitWhenEmpty(),
            ZARV_FIELD(usePass, 7, "usePass").omitWhenEmpty(),
            ZARV_FIELD(pinPadConnection, 8, "pinPadConnection").omitWhenEmpty(),
            ZARV_FIELD(isFileUploaded, 9, "isFileUpload").omitWhenEmpty(),
            ZARV_FIELD(deviceName, 10, "deviceName").omitWhenEmpty(),
            ZARV_FIELD(bluetoothDevice, 11, "bluetoothDevice").omitWhenEmpty(),
            ZARV_FIELD(shouldPrintDocument, 12, "shouldPrintDocument").omitWhenEmpty(),
            ZARV_FIELD(printCustomerCopy, 13, "printCustomerCopy").omitWhenEmpty(),
        };
    }

    /// The card terminal is configured: present with a non-empty `terminal_id`.
    bool hasCardTerminal() const { return terminal && terminal->terminal_id && !terminal->terminal_id->isEmpty(); }

    /// The Pass mode the payment flows use: `passValue` when it is "CPM" or "MPM_1", else
    /// "MPM_2" (an empty or unknown value included).
    QString effectivePassValue() const;

    /// A copy with the Pass mode chosen: "MPM_1" and "MPM_2" set `passMpmType` 1 and 2,
    /// any other mode ("CPM") clears it. Every other field is kept.
    PaymentConfigModel withPassMode(const QString& mode) const;
};

/// The request that links the card terminal to the merchant on the backend, built from a
/// card-terminal health check. All three keys are always written.
struct UlvamarkTerminalLinkDto {
    QString terminalId{};
    /// The merchant name the health check reported.
    QString terminalName{};
    QString merchantId{};

    ZARV_RECORD(UlvamarkTerminalLinkDto)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(terminalId, notStored, "terminal_id"),
            ZARV_FIELD(terminalName, notStored, "terminal_name"),
            ZARV_FIELD(merchantId, notStored, "merchant_id"),
        };
    }

    /// The request body: {"hdr": toJson()}.
    nlohmann::ordered_json requestBody() const;
};

} // namespace zarv
