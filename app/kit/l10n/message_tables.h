#pragma once

#include <QHash>
#include <QString>

namespace zarv {

/// A message table: message key → plain text (no placeholders).
using MessageTable = QHash<QString, QString>;

/// The message tables shipped in the asset folder ("l10n/app_mn.json", "l10n/app_en.json").
namespace MessageTables {

/// The file of a table: <asset folder>/l10n/app_<name>.json.
QString assetPath(const QString& name);

/// The table of exactly "mn" or "en"; null for any other name, and (with a warning in the
/// log) when its file cannot be read or is not a JSON object of texts. A table is read once
/// per process and then always the same object; a failed read is tried again next time.
const MessageTable* find(const QString& name);

} // namespace MessageTables

} // namespace zarv
