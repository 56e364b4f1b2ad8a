#pragma once

#include "foundation/store/store_error.h"
#include "foundation/store/value.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace zarv {

class StorageService;
struct InitialSequenceModel;

/// The pairing values of the "config" box: "AUTH_USER", "AUTH_PASS" (sealed at rest by the
/// store), "BRC_CODE" and "PRC_CODE".
class PairingStore {
public:
    explicit PairingStore(StorageService& storage) : m_storage(storage) {}

    /// The stored branch code as text; nothing when none is stored.
    std::optional<QString> storedBranchCode() const;
    /// Whether pairing with `brc` must wipe the store first: a branch code is stored and it
    /// differs from `brc`.
    bool changesBranch(const std::optional<QString>& brc) const;
    /// Stores the four values as texts in one transaction (a value the reply lacks removes
    /// its key): either all four change or none does. A failure is logged and is the result.
    QCoro::Task<StoreStatus> store(InitialSequenceModel values);
    /// Empties the "config" box (the pairing values go with it).
    QCoro::Task<> clearConfig();

    /// "AUTH_USER", "AUTH_PASS" and "BRC_CODE" as stored, kept across a store wipe.
    struct Credentials {
        std::optional<Value> user;
        std::optional<Value> password;
        std::optional<Value> branch;
        bool complete() const { return user && password && branch; }
    };
    Credentials credentials() const;
    /// Writes the three values back (all together, each awaited).
    QCoro::Task<> restore(Credentials credentials);

private:
    StorageService& m_storage;
};

} // namespace zarv
