/*
 * Turns the typed values of a form that adds or edits tables into table records, storing nothing
 * itself. The name fields are first kept in step with the chosen count, and registerTables then
 * checks the whole input and returns either the first refusal's message or the finished records.
 * Edited tables pair with form rows by position, but are recognised among the hall's tables by pk.
 * They are left out of the size limit and the name clash check, so a table does not collide with
 * itself.
 */
#include "features/restaurant/domain/table_add_form.h"

#include "features/restaurant/domain/table_edit_model.h"

#include <QSet>

#include <algorithm>

namespace zarv::restaurant {

namespace {

// A missing pk is read as empty text, so two tables without one count as the same table.
bool isEdited(const TableHiveModel& table, const QList<TableHiveModel>& editing)
{
    const QString pk = table.pk.value_or(QString());
    return std::any_of(editing.begin(), editing.end(), [&](const TableHiveModel& e) { return e.pk.value_or(QString()) == pk; });
}

} // namespace

// Drops the last word, whatever it is: "Big Hall 2" gives "Big Hall". A single word stays whole.
QString tableBaseName(const QString& name)
{
    const QStringList words = name.split(QLatin1Char(' '));
    if (words.size() < 2)
        return name;
    return words.mid(0, words.size() - 1).join(QLatin1Char(' '));
}

// Shrinks from the end and keeps the text already typed. With fields ["A"], count 3 and edited
// tables named X and Y, the result is ["A", "Y", ""].
QStringList syncTableNameFields(QStringList fields, int count, const QList<TableHiveModel>& editing)
{
    count = std::max(count, 0);
    while (fields.size() > count)
        fields.removeLast();
    while (fields.size() < count) {
        const qsizetype i = fields.size();
        fields.append(i < editing.size() ? editing[i].name : QString());
    }
    return fields;
}

// The room left in the hall once tables outside the edit are counted, never below zero.
int tableCountLimit(const QList<TableHiveModelPtr>& hallTables, const QList<TableHiveModel>& editing)
{
    int others = 0;
    for (const TableHiveModelPtr& table : hallTables)
        if (table && (editing.isEmpty() || !isEdited(*table, editing)))
            ++others;
    return std::max(0, TableEditModel::kMaxTables - others);
}

// The checks run in a fixed order and stop at the first failure, so no partial list of records is
// returned.
TableAddResult registerTables(const TableAddInput& input, const QList<TableHiveModel>& editing,
                              const QList<TableHiveModelPtr>& hallTables)
{
    const auto refuse = [](const QString& message) { return TableAddResult{message, {}}; };
    const qsizetype count = input.nameFields.size();
    if (count == 0)
        return refuse(QStringLiteral("Үүсгэх ширээний тоог оруулна уу."));
    if (count > tableCountLimit(hallTables, editing))
        return refuse(QStringLiteral("Grid-ийн хязгаар хэтэрсэн байна!"));
    const QString base = input.baseName.trimmed();
    if (base.isEmpty())
        return refuse(QStringLiteral("Ширээний нэрийг оруулна уу."));

    QStringList names;
    for (qsizetype i = 0; i < count; ++i) {
        // Typed names count only in naming mode 2, and a blank field falls back to the numbered
        // name. With base "VIP" and fields ["", "Window"] the names are "VIP 1" and "Window".
        const QString typed = input.namingMode == 2 ? input.nameFields[i].trimmed() : QString();
        names.append(typed.isEmpty() ? base + QLatin1Char(' ') + QString::number(i + 1) : typed);
    }
    QSet<QString> seen;
    for (const QString& name : names) {
        // Names are compared trimmed and in lower case, so "Window" and "window " clash. A typed
        // "VIP 2" also clashes with a blank second field under base "VIP".
        const QString key = name.trimmed().toLower();
        if (seen.contains(key))
            return refuse(QStringLiteral("Ширээний нэрүүд давхардсан байна."));
        seen.insert(key);
    }
    QSet<QString> taken;
    for (const TableHiveModelPtr& table : hallTables)
        if (table && !isEdited(*table, editing))
            taken.insert(table->name.trimmed().toLower());
    for (const QString& name : names)
        if (taken.contains(name.trimmed().toLower()))
            return refuse(QStringLiteral("(") + name + QStringLiteral(") нэртэй ширээ бүртгэлтэй байна!"));
    if (input.isPaid) {
        if (input.minutesText.trimmed().isEmpty())
            return refuse(QStringLiteral("Төлбөрийн хугацааг оруулна уу."));
        if (!input.selectedItemId || input.selectedItemId->isEmpty())
            return refuse(QStringLiteral("Бараа сонгоно уу."));
    }

    // The flag tells a typed 0 from unreadable text, since both convert to 0; unreadable or empty
    // text gives 5 seats below.
    bool seatsRead = false;
    const qint64 seats = input.seatText.trimmed().toLongLong(&seatsRead);
    TableAddResult result;
    for (qsizetype i = 0; i < count; ++i) {
        const TableHiveModel* given = i < editing.size() ? &editing[i] : nullptr;
        // Starts from a copy of the edited table, so its pk and the other fields not set below
        // survive.
        TableHiveModel record = given ? *given : TableHiveModel{};
        record.name = names[i];
        // An edited table keeps its status; a new one, or one without a status, is marked
        // "notSaved".
        record.status = given && given->status ? given->status : std::optional<QString>(QStringLiteral("notSaved"));
        record.peopleCount = seatsRead ? seats : 5;
        record.timeRate = input.isPaid ? std::optional<qint64>(input.minutesText.trimmed().toLongLong()) : std::nullopt;
        record.inventoryItemId = input.isPaid ? input.selectedItemId : std::nullopt;
        // Turning off paid mode also clears the rate and item of a table that was paid before.
        record.tableType = input.isPaid ? std::optional<QString>(QStringLiteral("paid")) : std::nullopt;
        if (!given)
            record.sector = QString();
        result.records.append(record);
    }
    return result;
}

} // namespace zarv::restaurant
