#pragma once

// What the POS information answers beyond its seed, as the writes that change it leave it:
// the QPay merchant registration and the acceptance of the contract and of the terms.

#include <QString>

#include <optional>

namespace zarv::fake {

class FakeBackoffice;

struct PosInfoChanges {
    /// The QPay merchant registered last: "qpay_configured" true, with its user name (in the
    /// back-office's base64 form) and invoice code.
    struct QPayMerchant {
        QString username;
        QString invoiceCode;
    };
    std::optional<QPayMerchant> qpayMerchant{};
    /// "is_contract_confirmed" and "is_term_confirmed"; none: the seed's (true). A test that
    /// wants a document due sets it false; an acceptance of the document sets it true.
    std::optional<bool> contractConfirmed{};
    std::optional<bool> termConfirmed{};
};

/// The changes of `server`'s POS information (made on first use, live as long as the server).
PosInfoChanges& posInfoChanges(FakeBackoffice& server);

} // namespace zarv::fake
