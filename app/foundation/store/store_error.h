#pragma once

#include "foundation/store/box_key.h"
#include "utilities/result.h"

#include <QString>

#include <optional>

namespace zarv {

/// Why a store operation failed. The kinds let a caller tell a damaged file from an entry
/// that its decoder refused, which the recovery of a box treats differently.
enum class StoreErrorKind {
    /// The name is not in the table of box names.
    unknownBox,
    /// The box handle is closed.
    boxClosed,
    /// The box is open already with another codec (see BoxCodec::id).
    openWithOtherCodec,
    /// The file is not a box file or SQLite found it damaged (not a database, corrupt
    /// pages, a key of a kind the store never writes, a newer format).
    corruptFile,
    /// The file is sound but the decoder refused the entry under `key`.
    undecodableEntry,
    /// A protected entry could not be sealed or opened (missing or other key, altered bytes).
    protectionFailed,
    /// The encoder could not turn a value into bytes; nothing was written.
    unencodableValue,
    /// A key the operation cannot use (for example no integer key left for `add`).
    invalidKey,
    /// Any other failure of the file or of SQLite (cannot create, disk full, locked, ...).
    io,
};

/// A failed store operation: its kind, a text for the log (naming the box, the operation
/// and the cause; never a stored value) and the key of the entry concerned, when one is.
struct StoreError {
    StoreErrorKind kind = StoreErrorKind::io;
    QString message;
    std::optional<BoxKey> key;

    /// A decoder's refusal of one entry; the store fills in the box and the key.
    static StoreError undecodable(QString reason)
    {
        return {StoreErrorKind::undecodableEntry, std::move(reason), std::nullopt};
    }
    static StoreError unencodable(QString reason)
    {
        return {StoreErrorKind::unencodableValue, std::move(reason), std::nullopt};
    }
};

template<typename T>
using StoreResult = Result<T, StoreError>;
/// The outcome of a store operation without a value.
using StoreStatus = Result<void, StoreError>;

/// The name of a kind as the enum spells it, for messages and test output.
QString storeErrorKindName(StoreErrorKind kind);

} // namespace zarv
