/*
 * Keeps the terminal's pairing values in the config box, which is asked of the storage service
 * again on each call. Reads go through one helper, so an absent key and a stored null look the
 * same to the branch check and to the credentials kept across a wipe. Around a wipe the order
 * matters: take the credentials first, reopen the store, then restore them.
 */
#include "features/authentication/data/pairing_store.h"

#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "features/authentication/domain/initial_sequence_model.h"
#include "foundation/store/hive_manager.h"

namespace zarv {

namespace {

std::optional<Value> configValue(const StorageService& storage, QLatin1StringView key)
{
    std::optional<Value> value = HiveManager::getKeyValue(storage.configBox(), BoxKey(key));
    if (!value || value->isNull())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> PairingStore::storedBranchCode() const
{
    const std::optional<Value> value = configValue(m_storage, SettingsKey::brcCode);
    if (!value)
        return std::nullopt;
    return value->toString();
}

bool PairingStore::changesBranch(const std::optional<QString>& brc) const
{
    // With "101" stored, a reply of "101" gives false, while "205" or a missing code gives true.
    // When no code is stored the answer is false whatever `brc` holds, so a first pairing wipes
    // nothing.
    const std::optional<QString> stored = storedBranchCode();
    return stored && stored != brc;
}

QCoro::Task<StoreStatus> PairingStore::store(InitialSequenceModel values)
{
    std::vector<std::pair<BoxKey, Value>> puts;
    QList<BoxKey> removes;
    // A missing value has to become a removal: merely leaving its key out would keep the previous
    // pairing's text beside the new values.
    const auto take = [&](QLatin1StringView key, const std::optional<QString>& text) {
        if (text)
            puts.emplace_back(BoxKey(key), Value(*text));
        else
            removes.append(BoxKey(key));
    };
    take(SettingsKey::authUser, values.authUser);
    take(SettingsKey::authPass, values.authPass);
    take(SettingsKey::brcCode, values.brc);
    take(SettingsKey::prcCode, values.prc);
    auto writing = HiveManager::setKeyValues(m_storage.configBox(), std::move(puts), std::move(removes));
    StoreStatus written = co_await writing;
    co_return written;
}

QCoro::Task<> PairingStore::clearConfig()
{
    auto clearing = HiveManager::clearBox(m_storage.configBox());
    const StoreStatus cleared = co_await clearing;
    (void)cleared; // the helper logs its own failure
}

PairingStore::Credentials PairingStore::credentials() const
{
    return {configValue(m_storage, SettingsKey::authUser), configValue(m_storage, SettingsKey::authPass),
            configValue(m_storage, SettingsKey::brcCode)};
}

QCoro::Task<> PairingStore::restore(Credentials credentials)
{
    const std::shared_ptr<SettingsBox> box = m_storage.configBox();
    // An incomplete set writes nothing, so the box does not end up with only some of the
    // credentials.
    if (!credentials.complete())
        co_return;
    auto user = HiveManager::setKeyValue(box, BoxKey(SettingsKey::authUser), *credentials.user);
    auto password = HiveManager::setKeyValue(box, BoxKey(SettingsKey::authPass), *credentials.password);
    auto branch = HiveManager::setKeyValue(box, BoxKey(SettingsKey::brcCode), *credentials.branch);
    co_await user;
    co_await password;
    co_await branch;
}

} // namespace zarv
