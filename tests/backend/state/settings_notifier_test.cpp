// The payment settings notifier over a real store: what it reads with nothing stored, what
// each setter stores and keeps, the save toast, failed saves, and saves asked for back to back.
#include "backend/state/settings_notifier.h"

#include "backend/domain/payment_service.h"
#include "backend/services/user_prompts.h"
#include "foundation/notifiers/subscription.h"
#include "support/storage_fixture.h"

#include <QTest>

namespace zarv::test {
namespace {

/// Prompts that keep what they were asked to show.
class RecordingPrompts final : public UserPrompts {
public:
    // Keeps one entry per call, in order, so tests can count the toasts as well as compare their
    // text.
    QStringList successes;
    QStringList errors;
    void showError(const QString& message) override { errors.append(message); }
    void showSuccess(const QString& message) override { successes.append(message); }
    // Drops the question and never runs the callback, so work that waits for a confirmation does
    // not go on in these tests.
    void askConfirmation(const QString&, std::function<void()>) override {}
};

// Gives each test a real store and recorded prompts. A notifier from `make()` reads the store when
// it is created, so a test that needs stored values calls `store()` first. `stored()` then reads
// the record past the notifier, to compare what was saved with what the state shows.
class SettingsNotifierTest : public StorageFixture {
protected:
    SettingsNotifierTest()
    {
        initService();
        registerService();
        // `prompts` already holds its object here, because member initialisers run before the
        // constructor body. It is registered under the interface type, the one it is unregistered
        // by.
        getIt.registerSingleton<UserPrompts>(prompts);
    }
    // `getIt` outlives the fixture, so a registration left behind would carry over into the next
    // test.
    ~SettingsNotifierTest() override { getIt.unregister<UserPrompts>(); }

    // Has no value until a record has been stored under this key, the same key `store()` writes
    // and the notifier reads.
    std::optional<PaymentConfigModel> stored()
    {
        return service().paymentConfigBox()->get(BoxKey(QStringLiteral("payment_config")));
    }
    void store(const PaymentConfigModel& config)
    {
        ASSERT_TRUE(service().paymentConfigBox()->put(BoxKey(QStringLiteral("payment_config")), config).ok());
    }
    // The notifier is returned without being copied or moved, since the return expression builds
    // it directly in the caller's variable.
    SettingsNotifier make() { return SettingsNotifier(sharedService(), std::make_shared<PaymentService>(sharedService())); }

    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
};

TEST_F(SettingsNotifierTest, WithNothingStoredEveryValueIsEmptyAndBothChecksAreFalse)
{
    SettingsNotifier settings = make();
    EXPECT_EQ(settings.state().paymentConfig, PaymentConfigModel{});
    EXPECT_FALSE(settings.state().isLoading);
    EXPECT_FALSE(settings.state().error);
    EXPECT_FALSE(settings.hasNoat());
    // Texts that are not set come out as empty strings, so callers need no check for a missing
    // value.
    EXPECT_EQ(settings.passValue(), QString());
    EXPECT_EQ(settings.terminalId(), QString());
    EXPECT_EQ(settings.ipposTerminal(), QString());
    EXPECT_EQ(settings.ippoPort(), QString());
    EXPECT_EQ(settings.deviceName(), QString());
    EXPECT_EQ(settings.bluetoothDevice(), QString());
    EXPECT_FALSE(settings.terminal());
    EXPECT_FALSE(runTask(settings.checkTerminalConnection()));
    EXPECT_FALSE(runTask(settings.checkBluetoothConnection()));
}

TEST_F(SettingsNotifierTest, StoredValuesAreReadAndATerminalWithoutIdIsPresentButNotConnected)
{
    PaymentConfigModel config;
    // The id is empty but the second part is filled: `terminal()` asks whether a terminal is
    // stored, while the connection check also needs an id.
    config.terminal = TerminalModel{QString(), QStringLiteral("7")};
    // The two parts are read by separate getters: "IP-9" by `ipposTerminal()` and "8500" by
    // `ippoPort()`.
    config.ipposTerminal = TerminalModel{QStringLiteral("IP-9"), QStringLiteral("8500")};
    config.hebValue = true;
    // No device stands behind this text, so the Bluetooth check passes on the stored value alone.
    config.bluetoothDevice = QStringLiteral("AA:BB");
    store(config);
    SettingsNotifier settings = make();
    EXPECT_TRUE(settings.hasNoat());
    EXPECT_TRUE(settings.terminal());
    EXPECT_FALSE(runTask(settings.checkTerminalConnection())) << "an empty terminal id";
    EXPECT_TRUE(runTask(settings.checkBluetoothConnection()));
    EXPECT_EQ(settings.ipposTerminal(), QStringLiteral("IP-9"));
    EXPECT_EQ(settings.ippoPort(), QStringLiteral("8500"));
}

TEST_F(SettingsNotifierTest, EachSetterChangesItsFieldAndKeepsEveryOtherOne)
{
    // The flags the setters turn on start as false, so a setter that does nothing is noticed.
    // Fields that no setter below touches are filled as well, so that losing one shows.
    PaymentConfigModel full;
    full.terminal = TerminalModel{QStringLiteral("T1"), QStringLiteral("R1")};
    full.ipposTerminal = TerminalModel{QStringLiteral("I1"), QStringLiteral("8500")};
    full.isD135 = true;
    full.haveCardReader = false;
    full.hebValue = true;
    full.passValue = QStringLiteral("CPM");
    full.usePass = false;
    full.pinPadConnection = QStringLiteral("COM3");
    full.isFileUploaded = true;
    full.deviceName = QStringLiteral("D135-01");
    full.bluetoothDevice = QStringLiteral("AA:BB");
    full.shouldPrintDocument = false;
    full.printCustomerCopy = false;
    store(full);
    SettingsNotifier settings = make();

    // Each row pairs a setter with the same change made by hand on the expected record. The three
    // passMpmType rows depend on their order: they store 1, then 2, and then clear a value that is
    // really there.
    const struct Case {
        const char* name;
        std::function<QCoro::Task<>(SettingsNotifier&)> set;
        std::function<void(PaymentConfigModel&)> expect;
    } cases[] = {
        {"setPass", [](SettingsNotifier& s) { return s.setPass(true); }, [](PaymentConfigModel& c) { c.usePass = true; }},
        {"setPassValue", [](SettingsNotifier& s) { return s.setPassValue(QStringLiteral("MPM_1")); },
         [](PaymentConfigModel& c) { c.passValue = QStringLiteral("MPM_1"); }},
        {"setPassMpmType true", [](SettingsNotifier& s) { return s.setPassMpmType(true); }, [](PaymentConfigModel& c) { c.passMpmType = 1; }},
        {"setPassMpmType false", [](SettingsNotifier& s) { return s.setPassMpmType(false); }, [](PaymentConfigModel& c) { c.passMpmType = 2; }},
        {"clearPassMpmType", [](SettingsNotifier& s) { return s.clearPassMpmType(); }, [](PaymentConfigModel& c) { c.passMpmType.reset(); }},
        {"setPrintCustomerCopy", [](SettingsNotifier& s) { return s.setPrintCustomerCopy(true); },
         [](PaymentConfigModel& c) { c.printCustomerCopy = true; }},
        {"setShouldPrintDocument", [](SettingsNotifier& s) { return s.setShouldPrintDocument(true); },
         [](PaymentConfigModel& c) { c.shouldPrintDocument = true; }},
        {"setTerminal", [](SettingsNotifier& s) { return s.setTerminal(TerminalModel{QStringLiteral("T2"), std::nullopt}); },
         [](PaymentConfigModel& c) { c.terminal = TerminalModel{QStringLiteral("T2"), std::nullopt}; }},
    };
    // Carried from row to row, so each setter must also keep what the setters before it changed.
    // The last row replaces the terminal as a whole: "T2" without a second part, not "T2" with the
    // old "R1".
    PaymentConfigModel expected = full;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(c.set(settings));
        c.expect(expected);
        // The record and the state are compared separately, because a setter could update one and
        // forget the other.
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(settings.state().paymentConfig, expected);
        EXPECT_FALSE(settings.state().isLoading);
    }
    // A list of as many equal messages as there are rows, here eight; a missing, doubled or
    // different toast fails.
    EXPECT_EQ(prompts->successes, QStringList(std::size(cases), SettingsNotifier::savedMessage()))
        << "one toast per save";
    EXPECT_EQ(SettingsNotifier::savedMessage(), QStringLiteral("Тохиргоо амжилттай хадгалагдлаа"));
}

TEST_F(SettingsNotifierTest, TwoSettersCalledWithoutWaitingBothStick)
{
    SettingsNotifier settings = make();
    auto done = std::make_shared<int>(0);
    // Takes the task and the counter as parameters, which are kept in the coroutine's own frame
    // while it is suspended. The lambda captures nothing, so nothing depends on how long it lives.
    auto run = [](QCoro::Task<> task, std::shared_ptr<int> finished) -> QCoro::Task<> {
        co_await task;
        ++*finished;
    };
    // Neither call waits for the other: the second save must still build on the first.
    QCoro::Task<> a = run(settings.setPrintCustomerCopy(true), done);
    QCoro::Task<> b = run(settings.setShouldPrintDocument(true), done);
    // Waiting this way keeps the event loop running, which lets both saves go on; it gives up
    // after five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done == 2; }, 5000));
    ASSERT_TRUE(stored());
    // A second save built on a configuration read before the first was stored would have written
    // this field back as missing.
    EXPECT_EQ(stored()->printCustomerCopy, std::optional<bool>(true));
    EXPECT_EQ(stored()->shouldPrintDocument, std::optional<bool>(true));
    EXPECT_EQ(settings.state().paymentConfig, *stored());
    // The saves are not merged: each one shows its own toast.
    EXPECT_EQ(prompts->successes.size(), 2);
}

TEST_F(SettingsNotifierTest, ASaveAskedForWhileAnotherRunsBuildsOnWhatThatOneStored)
{
    SettingsNotifier settings = make();
    // The second setter starts while the first save is under way (its busy state is out,
    // its record not yet stored): it must wait for it and keep its field.
    std::optional<QCoro::Task<>> second;
    // Called from inside the first setter, when it announces that it is busy. The check on
    // `second` lets just one nested save start, since the second save announces a busy state of
    // its own.
    Subscription watching = settings.listen([&](const SettingsState& state) {
        if (state.isLoading && !second)
            second.emplace(settings.setShouldPrintDocument(true));
    });
    // Returns at the end of the first save; the nested one may still be running.
    runTask(settings.setPrintCustomerCopy(true));
    ASSERT_TRUE(second);
    // Waits for the field to reach the store, checking first that there is a record at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored() && stored()->shouldPrintDocument.has_value(); }, 5000));
    EXPECT_EQ(stored()->printCustomerCopy, std::optional<bool>(true));
    EXPECT_EQ(stored()->shouldPrintDocument, std::optional<bool>(true));
    EXPECT_EQ(settings.state().paymentConfig, *stored());
}

TEST_F(SettingsNotifierTest, AFailedSaveKeepsTheStateShowsNoToastAndSetsTheError)
{
    SettingsNotifier settings = make();
    // A save that works comes first, so that there is a value for the failed one to keep.
    runTask(settings.setPass(true));
    // Removes the toast of the save above, which would otherwise be taken for one from the failed
    // save.
    prompts->successes.clear();
    // With its box closed, the next save has nowhere to write and fails.
    service().paymentConfigBox()->close();
    runTask(settings.setPassValue(QStringLiteral("CPM")));
    EXPECT_TRUE(prompts->successes.isEmpty());
    ASSERT_TRUE(settings.state().error);
    // Only the beginning is compared, since the rest is the reason given for the failure.
    EXPECT_TRUE(settings.state().error->startsWith(QStringLiteral("Error updating payment config: ")))
        << settings.state().error->toStdString();
    // The refused value must not show in the state: it would then differ from what is stored.
    EXPECT_FALSE(settings.state().paymentConfig.passValue);
    EXPECT_EQ(settings.state().paymentConfig.usePass, std::optional<bool>(true));
    // The busy flag has to be lowered on the failing path too, or the settings would look busy for
    // good.
    EXPECT_FALSE(settings.state().isLoading);
}

TEST_F(SettingsNotifierTest, TheBankLogoFollowsTheExactNameAndTheSelection)
{
    // Names are compared exactly: two rows that differ only in the case of their letters lead to
    // different pictures. A name that is not known, the empty one included, gets the "busad"
    // picture, and an unselected bank gets the file with a 1 before ".png".
    const struct {
        const char* name;
        bool selected;
        const char* path;
    } cases[] = {
        {"ХААН банк", true, "assets/images/banklogo/AGMOMNUB.png"},
        {"ХААН банк", false, "assets/images/banklogo/AGMOMNUB1.png"},
        {"Хаан банк", true, "assets/images/banklogo/busad.png"},
        {"", false, "assets/images/banklogo/busad1.png"},
        {"БОГД БАНК", true, "assets/images/banklogo/BDBK.png"},
        {"Богд Банк", true, "assets/images/banklogo/BOM.png"},
        {"Чингис Хаан банк", true, "assets/images/banklogo/CHKHMNUB.png"},
        {"Чинггис хаан банк", true, "assets/images/banklogo/THSFMNUB.png"},
        {"Ажлын хүчний банк", false, "assets/images/banklogo/HPSMMNUB1.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsNotifier::getBankImage(QString::fromUtf8(c.name), c.selected), QString::fromUtf8(c.path));
    }
}

} // namespace
} // namespace zarv::test
