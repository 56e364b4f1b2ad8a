#pragma once

#include "foundation/records/sale/table_hive_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarv::restaurant {

/// What the add-table form holds when it registers.
struct TableAddInput {
    QString baseName{};
    /// 1: every name generated; 2: a name per table, generated when left empty.
    int namingMode = 2;
    /// One text per table (their number is the table count).
    QStringList nameFields{};
    QString seatText{};
    bool isPaid = false;
    QString minutesText{};
    std::optional<QString> selectedItemId{};
};

/// What registering gave: the refusal's toast, or the records in table order.
struct TableAddResult {
    std::optional<QString> error{};
    QList<TableHiveModel> records{};
};

/// A table's name without its last blank-separated word; a one-word name stays whole.
QString tableBaseName(const QString& name);

/// The name fields for `count` tables: the texts already typed stay; a field that is added
/// gets the name of the edited table of its place (empty when creating).
QStringList syncTableNameFields(QStringList fields, int count, const QList<TableHiveModel>& editing);

/// How many tables the form may register into a hall of `hallTables`: a hall holds at most
/// 150, the edited ones among them counting as free places.
int tableCountLimit(const QList<TableHiveModelPtr>& hallTables, const QList<TableHiveModel>& editing);

/// The checks and records of registering, in this order: a count, the limit, a base name,
/// unique names, names not taken in the hall (the edited tables left out), and for a
/// time-charged table its minutes and product.
TableAddResult registerTables(const TableAddInput& input, const QList<TableHiveModel>& editing,
                              const QList<TableHiveModelPtr>& hallTables);

} // namespace zarv::restaurant
