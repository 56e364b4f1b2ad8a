/*
 * Supplies fixed choices and small rules to the screens: a flag from the config box, the activity
 * meant by a text, three key/value lists and a padding width. Each list is built on first use
 * through choiceList() and handed out by reference, so callers share one copy. Only isMobile()
 * reads the store.
 */
#include "backend/settings/constants.h"

#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"

#include <initializer_list>
#include <utility>

namespace zarv {

namespace {

QList<ValueMap> choiceList(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    QList<ValueMap> list;
    for (const auto& [key, value] : entries) {
        ValueMap entry;
        entry.insert(QStringLiteral("key"), Value(key));
        entry.insert(QStringLiteral("value"), Value(value));
        list.append(entry);
    }
    return list;
}

} // namespace

SettingResult<bool> isMobile()
{
    // A failed read is passed on as a failure, while an absent flag counts as false. Keeping the
    // two apart stops a store error from looking like a stored "no".
    SettingResult<std::optional<bool>> stored = readStoredFlag(getIt.get<StorageService>().configBox(), SettingsKey::mobile);
    if (!stored)
        return failure(stored.error());
    return stored.value().value_or(false);
}

QirPosType qirPosTypeFromString(const QString& text)
{
    // An activity without a row here is treated as a sale with no warning, so a new one needs its
    // row as well as its enum value.
    static const std::pair<QLatin1StringView, QirPosType> kActivities[] = {
        {QLatin1StringView("SERVICE"), QirPosType::service},
        {QLatin1StringView("SALE"), QirPosType::sale},
        {QLatin1StringView("PHARMACY"), QirPosType::pharmacy},
        {QLatin1StringView("PETROL"), QirPosType::patrolStation},
        {QLatin1StringView("CAFE"), QirPosType::restaurant},
        {QLatin1StringView("HOTEL"), QirPosType::hotel},
        {QLatin1StringView("APPOINTMENT"), QirPosType::appointment},
    };
    for (const auto& [name, type] : kActivities)
        if (text == name)
            return type;
    return QirPosType::sale;
}

const QList<ValueMap>& uomCategoryList()
{
    static const QList<ValueMap> list = choiceList({
        {"unit", "Ширхэг"},
        {"weight", "Жин"},
        {"time", "Хугацаа"},
        {"length", "Урт"},
        {"volume", "Эзлэхүүн"},
    });
    return list;
}

const QList<ValueMap>& uomTypeList()
{
    static const QList<ValueMap> list = choiceList({
        {"main_uom", "Үндсэн хэмжих нэгж"},
        {"bigger", "Үндсэн хэмжих нэгжээс их"},
        {"smaller", "Үндсэн хэмжих нэгжээс бага"},
    });
    return list;
}

const QList<ValueMap>& itemTypeList()
{
    static const QList<ValueMap> list = choiceList({
        {"product", "Бараа"},
        {"service", "Үйлчилгээ"},
    });
    return list;
}

double desktopMedContainerAxisPadding(double width, const std::optional<QString>& posActivity)
{
    // The padding jumps at the limit: a width of 1500 gives 40, while 1600 gives 320, or 200 for
    // the two activities below. An absent activity equals neither text and so takes the fifth.
    if (width <= 1500)
        return 40;
    if (posActivity == QLatin1StringView("HOTEL") || posActivity == QLatin1StringView("SERVICE"))
        return width / 8;
    return width / 5;
}

} // namespace zarv
