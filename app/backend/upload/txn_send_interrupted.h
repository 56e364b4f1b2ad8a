#pragma once

#include <stdexcept>
#include <string>

namespace zarv {

/// An error raised while a sale was being uploaded. `requestLeft` tells whether the request
/// had been handed to the HTTP client: only a sale whose request never left may be sent
/// again without asking the back-office first.
class TxnSendInterrupted : public std::runtime_error {
public:
    TxnSendInterrupted(const std::string& what, bool requestLeft, bool saleKept)
        : std::runtime_error(what), m_requestLeft(requestLeft), m_saleKept(saleKept)
    {}
    bool requestLeft() const { return m_requestLeft; }
    /// The sale waits in "failed_card_txn" (its twin was written before the request).
    bool saleKept() const { return m_saleKept; }

private:
    bool m_requestLeft;
    bool m_saleKept;
};

} // namespace zarv
