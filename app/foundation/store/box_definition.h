#pragma once

#include "foundation/store/box_key.h"

#include <QString>

#include <span>
#include <string_view>

namespace zarv {

/// Which entries of a box are sealed at rest by the platform protector.
enum class ValueProtection {
    none,
    /// Every value of the box.
    allValues,
    /// Only the values under the text keys listed in the row.
    listedKeys,
};

/// One row of the fixed table of boxes: the only names a box may have, and so the only
/// file names the store ever builds. The file of a box is its name in lower case with
/// ".db" in the store folder (the names stay distinct in lower case).
struct BoxDefinition {
    std::string_view name;
    ValueProtection protection = ValueProtection::none;
    std::span<const std::string_view> protectedKeys = {};
    /// True for a box that was kept in clear before it was sealed: an entry that is no sealed
    /// form but a record in clear is read as it is and sealed in place when the box opens.
    bool sealsClearRecords = false;

    QString qName() const { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
    /// The database file's name, without folder.
    QString fileName() const;
    /// True when the value under `key` is sealed at rest.
    bool protects(const BoxKey& key) const;
};

/// Every box of the application (the rows of ZARV_BOX_TABLE), in the order in which the store
/// opens them at start-up.
std::span<const BoxDefinition> boxDefinitions();

/// The row of the box called exactly `name` (case matters), or nullptr for any other name.
const BoxDefinition* findBoxDefinition(QStringView name);

} // namespace zarv
