#pragma once

#include "foundation/store/adapter_registry.h"
#include "foundation/store/box.h"
#include "foundation/store/box_store.h"
#include "foundation/store/value.h"
#include "utilities/result.h"

#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zarv {

/// A settings box ("app", "config"): values of any kind under text keys.
using SettingsBox = Box<Value>;

/// The local record store's set-up (its folder and the record adapters) and the key/value
/// helpers through which all code reads and writes settings keys.
namespace HiveManager {

/// One row of the record-type table: a stored record type and how its adapter is registered.
struct AdapterRow {
    int typeId;
    const char* recordName;
    Result<void, CodecError> (*registerInto)(AdapterRegistry& registry, AdapterRegistry::Registration registration);
};

/// Every stored record type, in the order in which the start-up registers their adapters.
std::span<const AdapterRow> adapterRows();

/// Registers the adapter of every row of adapterRows() into `registry`, in table order, none
/// as a replacement. Stops at the first refusal and returns it.
Result<void, CodecError> registerRecordAdapters(AdapterRegistry& registry);

/// Prepares the store for the desktop: points it at the user's documents folder, which
/// registerAdapters then replaces. Fails when the folder is unknown.
QCoro::Task<Result<void, QString>> init();

/// Places the store in the application-support folder and registers every record adapter
/// into `registry` (the process registry unless a test passes its own). Fails when the
/// folder is unknown or an adapter is refused; a second call on the same registry fails.
/// Runs before any box is opened.
QCoro::Task<Result<void, QString>> registerAdapters(AdapterRegistry& registry = AdapterRegistry::global());

/// The store in use (null before init or registerAdapters), and its replacement for tests.
std::shared_ptr<BoxStore> store();
void setStore(std::shared_ptr<BoxStore> store);

/// The value under `key`: from `box` when it is open, else from the open box of the same
/// name in the store. Nothing when the key is absent, the box is closed and no box of that
/// name is open, the handle is unset, or on any error. Never opens a box.
template<typename V>
std::optional<V> getKeyValue(const std::shared_ptr<Box<V>>& box, const BoxKey& key)
{
    if (!box)
        return std::nullopt;
    if (box->isOpen())
        return box->get(key);
    const std::shared_ptr<BoxStore> current = store();
    if (!current)
        return std::nullopt;
    if (const std::shared_ptr<Box<V>> reopened = current->openBoxAs<V>(box->name()))
        return reopened->get(key);
    return std::nullopt;
}

/// Stores `value` under `key` in one atomic put (the old value is replaced in place, never
/// removed first). Uses `box` when it is open, otherwise the box of the same name opened
/// without a record type (the handle itself stays closed). A failure is logged and not
/// reported: the value may then not be stored.
QCoro::Task<> setKeyValue(std::shared_ptr<SettingsBox> box, BoxKey key, Value value);

/// Removes `key` when the box holds it; opens a closed box as setKeyValue does. A failure is
/// logged and not reported.
QCoro::Task<> deleteKeyValue(std::shared_ptr<SettingsBox> box, BoxKey key);

/// Stores `puts` and removes `removes` in one transaction, so that either every change is
/// stored or none is; opens a closed box as setKeyValue does. A failure is logged and is
/// the result.
QCoro::Task<StoreStatus> setKeyValues(std::shared_ptr<SettingsBox> box, std::vector<std::pair<BoxKey, Value>> puts,
                                      QList<BoxKey> removes);

/// Removes every entry of `box`. When the handle is open, its failure is the result;
/// otherwise the box of the same name is opened without a record type (or taken as it is
/// open in the store) and cleared, and a failure there is logged and not reported.
QCoro::Task<StoreStatus> clearBox(std::shared_ptr<BoxBase> box);

} // namespace HiveManager

} // namespace zarv
