// The pairing values of the "config" box over a real store in a temporary folder.
#include "features/authentication/data/pairing_store.h"
#include "features/authentication/domain/initial_sequence_model.h"

#include "backend/settings/settings_keys.h"

#include "support/storage_fixture.h"

#include <QSignalSpy>

namespace zarv::test {
namespace {

using Texts = std::map<QString, std::optional<QString>>;

// Has to list the same keys as textsOf below. The tests compare the two maps whole, so a key found
// in one of them alone would make each comparison fail.
const QLatin1StringView kPairingKeys[] = {SettingsKey::authUser, SettingsKey::authPass, SettingsKey::brcCode,
                                         SettingsKey::prcCode};

/// The four pairing values as `config` holds them (nothing for an absent key).
Texts pairingValues(const SettingsBox& config)
{
    Texts values;
    for (QLatin1StringView key : kPairingKeys) {
        const std::optional<Value> value = config.get(BoxKey(key));
        // An absent key still gets an entry, holding nothing. The map therefore has four entries
        // whatever the box holds, and a removed value compares equal to an unset optional of the
        // model.
        values[QString(key)] = value ? std::optional<QString>(value->toString()) : std::nullopt;
    }
    return values;
}

// Brings a model into the shape pairingValues returns, so that one comparison covers the four
// values, the absent ones included.
Texts textsOf(const InitialSequenceModel& model)
{
    return {{QString(SettingsKey::authUser), model.authUser},
            {QString(SettingsKey::authPass), model.authPass},
            {QString(SettingsKey::brcCode), model.brc},
            {QString(SettingsKey::prcCode), model.prc}};
}

// Sets all four values, each different from the replies used below, so that a value left over from
// the old pairing shows up in the comparison.
const InitialSequenceModel kOldPairing{QStringLiteral("pos_a01_t1"), QStringLiteral("old pass"), QStringLiteral("A01"),
                                       QStringLiteral("P-1")};

class PairingStoreTest : public StorageFixture {
protected:
    // Returns void because ASSERT_TRUE needs that. Values the model leaves unset are skipped
    // rather than stored as empty texts.
    void seed(const InitialSequenceModel& values)
    {
        std::vector<std::pair<BoxKey, Value>> entries;
        for (const auto& [key, text] : textsOf(values))
            if (text)
                entries.emplace_back(BoxKey(key), Value(*text));
        ASSERT_TRUE(service().configBox()->putMany(std::move(entries)).ok());
    }
};

TEST_F(PairingStoreTest, TheFourValuesChangeTogetherAndAnAbsentOneIsRemoved)
{
    struct Case {
        const char* name;
        InitialSequenceModel reply;
        // How many values of the old pairing the reply lacks. Without the registration code it is
        // 1, so the spy expects 1 + 1 = 2 changes.
        int removedChanges = 0;
    };
    const Case cases[] = {
        {"a full reply", {QStringLiteral("pos_b01_t1"), QStringLiteral("Xk8#pq2 Lm&9"), QStringLiteral("B01"), QStringLiteral("P-77")}},
        {"a reply without a registration code",
         {QStringLiteral("pos_b01_t1"), QStringLiteral("Xk8#pq2 Lm&9"), QStringLiteral("B01"), std::nullopt},
         1},
    };
    initService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed(kOldPairing);
        // Created after seed, so the seeding's own changes are not counted, and anew for each
        // case, so the count starts at zero.
        QSignalSpy changes(service().configBox().get(), &BoxBase::changed);

        PairingStore pairing(service());
        ASSERT_TRUE(runTask(pairing.store(c.reply)).ok());

        EXPECT_EQ(pairingValues(*service().configBox()), textsOf(c.reply));
        // One write: one put change for the values given, one removal for those absent.
        EXPECT_EQ(changes.size(), 1 + c.removedChanges);
        // What a fresh reading of the files finds, the sealed password opened again.
        BoxStore reader(m_dir.applicationSupport(), std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
        auto config = reader.open(QStringLiteral("config"), anyValueCodec(registry()));
        ASSERT_TRUE(config.ok()) << config.error().message.toStdString();
        EXPECT_EQ(pairingValues(*config.value()), textsOf(c.reply));
    }
}

TEST(PairingStore, AWriteThatFailsChangesNoneOfTheFour)
{
    // A store without a protector cannot seal the password, so the write fails at it.
    TempAppDir dir;
    const auto registry = std::make_shared<AdapterRegistry>();
    ASSERT_TRUE(HiveManager::registerRecordAdapters(*registry).ok());
    const auto store = std::make_shared<BoxStore>(dir.applicationSupport(), nullptr);
    HiveManager::setStore(store);
    StorageService storage(store, registry);
    ASSERT_TRUE(runTask(storage.init()).ok());
    InitialSequenceModel old = kOldPairing;
    // Left out since this store could not seal the old password either and the seeding would fail.
    // Three values are put, and the password is expected to be absent both before and after.
    old.authPass.reset();
    for (const auto& [key, text] : textsOf(old)) {
        if (text) {
            ASSERT_TRUE(storage.configBox()->put(BoxKey(key), Value(*text)).ok());
        }
    }

    PairingStore pairing(storage);
    // User and branch differ from the stored ones and the registration code is missing, so a write
    // carried out in part would show as a changed user or branch or a lost P-1.
    const InitialSequenceModel reply{QStringLiteral("pos_b01_t1"), QStringLiteral("Xk8#pq2 Lm&9"), QStringLiteral("B01"),
                                     std::nullopt};
    const StoreStatus stored = runTask(pairing.store(reply));

    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().kind, StoreErrorKind::protectionFailed);
    EXPECT_EQ(pairingValues(*storage.configBox()), textsOf(old));
    // The store was handed over through a static call and would outlive this test, while its
    // temporary folder ends with it.
    HiveManager::setStore(nullptr);
}

} // namespace
} // namespace zarv::test
