// The app-wide providers: initial values and the derived payment flags over a real store.
#include "shared/providers/app_providers.h"

#include "core/settings/settings_keys.h"
#include "support/storage_fixture.h"

namespace zarv::test {
namespace {

// Sets up the storage service and registers it before a test body runs, because the providers
// under test read their settings from it. The scope member is constructed earlier than that, which
// works as long as no provider is read before the constructor body has finished.
class AppProvidersTest : public StorageFixture {
protected:
    AppProvidersTest()
    {
        initService();
        registerService();
    }
    ProviderScope scope;
};

TEST_F(AppProvidersTest, InitialValuesBeforeAnythingChangesThem)
{
    // This has to come first: the reads below create providers in the scope, so afterwards the
    // check would no longer show that a fresh scope starts without the settings notifier.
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
    EXPECT_EQ(scope.read(purchaseNotifierProvider).state().status, LoadStatus::idle);
    EXPECT_TRUE(scope.read(categoryNotifierProvider).state().categories.isEmpty());
    EXPECT_EQ(scope.read(libraryRefreshProvider).state(), 0);
    EXPECT_EQ(scope.read(keybindNotifierProvider).state().keyIds, keybindDefaultKeyIds());
}

TEST_F(AppProvidersTest, PaymentFlagsFollowTheSettingsForEveryReader)
{
    // The flag is read once before the change, and the same reference is used afterwards, so the
    // test sees an existing provider being updated and not a newly built one.
    auto& copy = scope.read(printCustomerCopyProvider);
    int heard = 0;
    Subscription listening = copy.listen([&heard](const bool&) { ++heard; });
    PaymentConfigModel config;
    config.printCustomerCopy = true;
    config.passValue = QStringLiteral("MPM_1");
    scope.read(settingsNotifierProvider).setPaymentConfig(config);
    EXPECT_TRUE(copy.state());
    // The new configuration changes two values in one step, yet a listener of this flag is called
    // exactly once.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(scope.read(passValueProvider).state(), QStringLiteral("MPM_1"));

    // The second scope shares no provider state with the first, so the flag can be true here only
    // if the change reached the store.
    ProviderScope later; // a new session reads the stored configuration
    EXPECT_TRUE(later.read(printCustomerCopyProvider).state());
}

TEST_F(AppProvidersTest, TheBankListIsReadAgainOnlyWhenTheSettingsChange)
{
    auto& banks = scope.read(bankListProvider);
    // This first read makes the provider compute its list while the box is still empty; that
    // computed list is what must survive the put below.
    EXPECT_TRUE(banks.state().isEmpty());
    BankListModel bank;
    bank.mbBankNo = QStringLiteral("050000");
    ASSERT_TRUE(m_service->bankListBox()->put(BoxKey(0), bank).ok());
    EXPECT_TRUE(banks.state().isEmpty()) << "the box changing alone recomputes nothing";
    PaymentConfigModel config;
    // The flag itself has nothing to do with banks. It just makes the configuration differ from
    // the current one, which triggers the recomputation that finds the stored bank.
    config.usePass = true;
    scope.read(settingsNotifierProvider).setPaymentConfig(config);
    // A fatal check, because taking the first element of an empty list is not allowed.
    ASSERT_EQ(banks.state().size(), 1);
    EXPECT_EQ(banks.state().first().mbBankNo, std::optional<QString>(QStringLiteral("050000")));
}

TEST_F(AppProvidersTest, TheCustomerDisplayQrSettingIsTrueOnlyForTheBoolTrue)
{
    // The order of the cases matters: values stay in the box from one pass to the next, so the
    // case without a value has to run before anything is written. Text that reads true is not
    // converted and counts as off.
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
        if (c.value)
            runTask(HiveManager::setKeyValue(m_service->configBox(), BoxKey(SettingsKey::ebarimtQrOnSecondDisplay), *c.value));
        EXPECT_EQ(isEbarimtQrOnSecondDisplayEnabled(), c.enabled);
    }
}

} // namespace
} // namespace zarv::test
