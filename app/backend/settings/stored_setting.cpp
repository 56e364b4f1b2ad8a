#include "backend/settings/stored_setting.h"

namespace zarv {

namespace {

/// The value under `key` when it is of `kind`; nothing when absent or null; an error otherwise.
Result<std::optional<Value>, StoreError> readStoredKind(const std::shared_ptr<SettingsBox>& box, QLatin1StringView key,
                                                        ValueKind kind, const char* kindName)
{
    std::optional<Value> value = HiveManager::getKeyValue(box, BoxKey(key));
    if (!value || value->isNull())
        return std::optional<Value>();
    if (value->kind() != kind)
        return failure(StoreError{StoreErrorKind::undecodableEntry,
                                  QStringLiteral("%1: the value under \"%2\" is %3, not %4")
                                      .arg(box->name(), QString(key), value->kindName(), QLatin1String(kindName)),
                                  BoxKey(key)});
    return value;
}

/// The value under `key` as a T, taken out by `take` when it is of `kind`.
template<typename T>
Result<std::optional<T>, StoreError> readStored(const std::shared_ptr<SettingsBox>& box, QLatin1StringView key,
                                                ValueKind kind, const char* kindName, T (Value::*take)() const)
{
    auto value = readStoredKind(box, key, kind, kindName);
    if (!value)
        return failure(value.error());
    if (!value.value())
        return std::optional<T>();
    return std::optional<T>(((*value.value()).*take)());
}

} // namespace

Result<std::optional<QString>, StoreError> readStoredText(const std::shared_ptr<SettingsBox>& box, QLatin1StringView key)
{
    return readStored(box, key, ValueKind::text, "a text", &Value::toText);
}

Result<std::optional<bool>, StoreError> readStoredFlag(const std::shared_ptr<SettingsBox>& box, QLatin1StringView key)
{
    return readStored(box, key, ValueKind::boolean, "a flag", &Value::toBool);
}

} // namespace zarv
