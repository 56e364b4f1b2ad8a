#pragma once

#include "foundation/store/box.h"

#include <set>
#include <utility>
#include <vector>

namespace zarv {

/// Makes `box` hold exactly `entries`: first every entry is put in one transaction (a put
/// replaces in place), then the keys that are not among them are removed in a second one.
/// The box is never empty in between, and a failed put leaves it as it was. For lists
/// refreshed whole from the back-office.
template<typename V>
StoreStatus replaceEntries(Box<V>& box, std::vector<std::pair<BoxKey, V>> entries)
{
    std::set<BoxKey> kept;
    for (const auto& entry : entries)
        kept.insert(entry.first);
    if (StoreStatus stored = box.putMany(std::move(entries)); !stored)
        return stored;
    QList<BoxKey> stale;
    for (const BoxKey& key : box.keys()) {
        if (!kept.contains(key))
            stale.append(key);
    }
    return box.removeMany(stale);
}

} // namespace zarv
