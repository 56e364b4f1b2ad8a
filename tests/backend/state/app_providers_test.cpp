// The app-wide providers: initial values and the derived payment flags over a real store.
#include "backend/state/app_providers.h"

#include "backend/settings/settings_keys.h"
#include "support/storage_fixture.h"

namespace zarv::test {
namespace {

// Checks the app-wide providers as their readers see them: first values, payment flags and a bank
// list that follow the settings notifier, and settings read from the config box. The fixture opens
// and registers the storage service before a test reads a provider, because the first read takes
// its values from the store. Tests then write either through a notifier, which reaches the derived
// providers and their listeners, or straight into a box, which alone changes no provider state.
// The difference between the two shows what triggers a new read.
class AppProvidersTest : public StorageFixture {
protected:
    AppProvidersTest()
    {
        initService();
        registerService();
    }
    // Constructed before the constructor body registers the service; that works because nothing is
    // read from it until a test runs.
    ProviderScope scope;
};

TEST_F(AppProvidersTest, InitialValuesBeforeAnythingChangesThem)
{
    // Has to stay ahead of the reads below, since reading the provider is what brings the notifier
    // into the scope.
    EXPECT_FALSE(scope.contains(settingsNotifierProvider));
    EXPECT_FALSE(scope.read(printCustomerCopyProvider).state());
    EXPECT_FALSE(scope.read(shouldPrintDocumentProvider).state());
    EXPECT_FALSE(scope.read(usePassProvider).state());
    EXPECT_EQ(scope.read(passValueProvider).state(), QString());
    EXPECT_TRUE(scope.read(bankListProvider).state().isEmpty());
    EXPECT_EQ(scope.read(settingsNotifierProvider).state().paymentConfig, PaymentConfigModel{});
    EXPECT_EQ(scope.read(shiftNotifierProvider).state(), ShiftState{});
    EXPECT_EQ(scope.read(shiftNotifierProvider).state().status, ShiftStatus::init);
    EXPECT_FALSE(scope.read(ebarimtQrDisplayProvider).state().isShown);
    EXPECT_TRUE(scope.read(categoryNotifierProvider).state().categories.isEmpty());
    EXPECT_EQ(scope.read(libraryRefreshProvider).state(), 0);
    EXPECT_EQ(scope.read(keybindNotifierProvider).state().keyIds, keybindDefaultKeyIds());
}

TEST_F(AppProvidersTest, PaymentFlagsFollowTheSettingsForEveryReader)
{
    auto& copy = scope.read(printCustomerCopyProvider);
    int heard = 0;
    Subscription listening = copy.listen([&heard](const bool&) { ++heard; });
    PaymentConfigModel config;
    config.printCustomerCopy = true;
    config.passValue = QStringLiteral("MPM_1");
    // Not awaited: the next line already expects the new flag, so the state must change before
    // this call returns.
    scope.read(settingsNotifierProvider).setPaymentConfig(config);
    EXPECT_TRUE(copy.state());
    // The flag goes from false to true once. The pass value changed in the same save gives this
    // listener no second call.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(scope.read(passValueProvider).state(), QStringLiteral("MPM_1"));

    // Shares nothing with `scope` but the registered storage, so a true flag here shows that the
    // configuration was stored too.
    ProviderScope later; // a new session reads the stored configuration
    EXPECT_TRUE(later.read(printCustomerCopyProvider).state());
}

TEST_F(AppProvidersTest, TheBankListIsReadAgainOnlyWhenTheSettingsChange)
{
    auto& banks = scope.read(bankListProvider);
    // This read matters: it makes the provider compute and hold the empty list before the bank is
    // put in the box.
    EXPECT_TRUE(banks.state().isEmpty());
    BankListModel bank;
    bank.mbBankNo = QStringLiteral("050000");
    ASSERT_TRUE(m_service->bankListBox()->put(BoxKey(0), bank).ok());
    EXPECT_TRUE(banks.state().isEmpty()) << "the box changing alone recomputes nothing";
    PaymentConfigModel config;
    // A field that has nothing to do with banks: a settings change as such is enough to have the
    // list read again.
    config.usePass = true;
    scope.read(settingsNotifierProvider).setPaymentConfig(config);
    ASSERT_EQ(banks.state().size(), 1);
    EXPECT_EQ(banks.state().first().mbBankNo, std::optional<QString>(QStringLiteral("050000")));
}

TEST_F(AppProvidersTest, TheCustomerDisplayQrSettingIsTrueOnlyForTheBoolTrue)
{
    const struct {
        const char* name;
        std::optional<Value> value;
        bool enabled;
    } cases[] = {
        {"none", std::nullopt, false},
        {"text true", Value(QStringLiteral("true")), false},
        {"bool false", Value(false), false},
        {"bool true", Value(true), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row without a value writes nothing and deletes nothing, so "none" has to come before
        // the rows that store something.
        if (c.value)
            runTask(HiveManager::setKeyValue(m_service->configBox(), BoxKey(SettingsKey::ebarimtQrOnSecondDisplay), *c.value));
        EXPECT_EQ(isEbarimtQrOnSecondDisplayEnabled(), c.enabled);
    }
}

TEST_F(AppProvidersTest, TheTerminalLayoutSettingsCountOnlyValuesOfTheirKind)
{
    // An empty text still counts as a text and shows as an empty string, while a number, a null or
    // a missing entry shows as no value.
    const struct {
        const char* name;
        std::optional<Value> mobile;
        std::optional<Value> foodTalon;
        bool isMobile;
        std::optional<QString> shownFoodTalon;
    } cases[] = {
        {"bool true and a text", Value(true), Value(QStringLiteral("A4")), true, QStringLiteral("A4")},
        {"none", std::nullopt, std::nullopt, false, std::nullopt},
        {"text true and a number", Value(QStringLiteral("true")), Value(1), false, std::nullopt},
        {"number and null", Value(1), Value(), false, std::nullopt},
        {"bool false and an empty text", Value(false), Value(QString()), false, QString()},
    };
    // Lives through all the rows, so loading must also take values back: after the first row,
    // "none" has to turn `mobile` from true to false and drop "A4".
    SettingsNotifier session(m_service);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing value is deleted here, so no row sees what the row before it stored.
        for (const auto& [key, value] : {std::pair{SettingsKey::mobile, c.mobile}, std::pair{SettingsKey::foodTalon, c.foodTalon}}) {
            if (value)
                runTask(HiveManager::setKeyValue(m_service->configBox(), BoxKey(key), *value));
            else
                runTask(HiveManager::deleteKeyValue(m_service->configBox(), BoxKey(key)));
        }
        EXPECT_EQ(SettingsNotifier(m_service).state().mobile, c.isMobile) << "read at creation";
        EXPECT_EQ(SettingsNotifier(m_service).state().foodTalon, c.shownFoodTalon);
        session.loadTerminalSettings();
        EXPECT_EQ(session.state().mobile, c.isMobile) << "read again";
        EXPECT_EQ(session.state().foodTalon, c.shownFoodTalon);
    }
}

TEST_F(AppProvidersTest, TheHallsAreReadAgainOnlyWhenAsked)
{
    PosSectorModel hall;
    hall.pk = QStringLiteral("1");
    hall.name = QStringLiteral("Hall");
    ASSERT_TRUE(m_service->sectorBox()->put(BoxKey(1), hall).ok());
    // The first read comes after the put, so the notifier starts with one hall already loaded.
    HallNotifier& halls = scope.read(hallNotifierProvider);
    ASSERT_EQ(halls.state().halls.size(), 1);
    EXPECT_EQ(halls.state().status, LoadStatus::loaded);

    PosSectorModel terrace;
    terrace.pk = QStringLiteral("2");
    terrace.name = QStringLiteral("Terrace");
    // Key 0 sorts before key 1, which puts Terrace first although it was stored second.
    ASSERT_TRUE(m_service->sectorBox()->put(BoxKey(0), terrace).ok());
    EXPECT_EQ(halls.state().halls.size(), 1) << "the box changing alone changes nothing";
    halls.loadHalls();
    QStringList names;
    for (const PosSectorModel& h : halls.state().halls)
        names.append(h.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Terrace"), QStringLiteral("Hall")})) << "store order";
}

} // namespace
} // namespace zarv::test
