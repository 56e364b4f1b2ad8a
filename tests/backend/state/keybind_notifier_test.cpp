// The cashier's payment key bindings over a real store, and the logical key table.
#include "backend/state/keybind_notifier.h"
#include "backend/state/logical_keys.h"

#include "backend/settings/settings_keys.h"
#include "support/storage_fixture.h"

#include <QKeyEvent>

namespace zarv::test {
namespace {

// Checks how the payment key bindings are loaded, validated, saved and reset, and how key ids map
// to labels and Qt keys. A notifier loads in its constructor: it starts from the default bindings
// and lays the readable stored entries over them, so a test must write its record first. Saving
// validates before it writes, and a refused save leaves the record as it was. `stored()` reads the
// config box directly, which lets a test compare the record with the notifier's state. The
// validation, label and key table tests need no store.
class KeybindTest : public StorageFixture {
protected:
    KeybindTest()
    {
        initService();
        registerService();
    }
    // Gives no value as long as nothing has been written under the key, which is how a test tells
    // that loading alone stores nothing.
    std::optional<Value> stored() const
    {
        return HiveManager::getKeyValue(m_service->configBox(), BoxKey(SettingsKey::keybindConfig));
    }
};

// Inserts in the order given and leaves out whatever is not listed, so a test can build partial
// maps and choose which entry validation meets first.
KeyBindings bindings(std::initializer_list<std::pair<QString, quint64>> entries)
{
    KeyBindings map;
    for (const auto& [action, id] : entries)
        map.insert(action, id);
    return map;
}

TEST_F(KeybindTest, DefaultsAreTheFiveActionsInOrderWithTheirKeys)
{
    KeybindNotifier notifier(m_service);
    const KeyBindings& keys = notifier.state().keyIds;
    QStringList order;
    for (const auto& entry : keys)
        order.append(entry.first);
    // Compares the order as well as the members, so a reordered default map fails too.
    EXPECT_EQ(order, keybindActions());
    EXPECT_EQ(keys.value(KeybindAction::cashDrawerOpen), 0x100000808u);
    EXPECT_EQ(keys.value(KeybindAction::showCashField), 0x100000809u);
    EXPECT_EQ(keys.value(KeybindAction::cashPayment), 0x10000080au);
    EXPECT_EQ(keys.value(KeybindAction::cardPayment), 0x10000080cu);
    // The same id as cardPayment: the defaults themselves hold a shared key, which is allowed
    // because one of the two actions is checkoutCharge.
    EXPECT_EQ(keys.value(KeybindAction::checkoutCharge), 0x10000080cu);
    EXPECT_EQ(keybindActionLabel(KeybindAction::cashDrawerOpen), QStringLiteral("Cash drawer нээх"));
    EXPECT_EQ(keybindActionLabel(KeybindAction::checkoutCharge), QStringLiteral("Төлөх товч"));
    EXPECT_FALSE(stored()) << "loading writes nothing back";
}

TEST(KeybindValidation, RefusesWithTheFirstMessageThatApplies)
{
    const QString duplicate = QStringLiteral("Төлөх товчноос бусад үйлдэл давхардах боломжгүй");
    struct Case {
        const char* name;
        KeyBindings map;
        std::optional<QString> message;
    };
    // Two actions may share a key if one of them is checkoutCharge: F10 for cashPayment and
    // checkoutCharge passes. Three actions on F12 are refused even with it, and so are two on F8
    // without it. Sharing is judged over the whole map before single keys are, so the digit listed
    // first does not decide the message. The F10 row has three actions and passes, so missing
    // actions are no reason to refuse.
    const Case cases[] = {
        {"defaults", keybindDefaultKeyIds(), std::nullopt},
        {"cash payment shares F10 with the charge key",
         bindings({{KeybindAction::cashPayment, 0x10000080a}, {KeybindAction::checkoutCharge, 0x10000080a},
                   {KeybindAction::cardPayment, 0x10000080b}}),
         std::nullopt},
        {"three actions on one key",
         bindings({{KeybindAction::cashPayment, 0x10000080c}, {KeybindAction::cardPayment, 0x10000080c},
                   {KeybindAction::checkoutCharge, 0x10000080c}}),
         duplicate},
        {"two on one key without the charge key",
         bindings({{KeybindAction::cashPayment, 0x100000808}, {KeybindAction::cashDrawerOpen, 0x100000808}}), duplicate},
        {"duplicate wins over a digit met earlier",
         bindings({{KeybindAction::showCashField, 0x35}, {KeybindAction::cashPayment, 0x100000808},
                   {KeybindAction::cashDrawerOpen, 0x100000808}}),
         duplicate},
        {"digit 5", bindings({{KeybindAction::cashPayment, 0x35}}), QStringLiteral("Тоон товчлуур сонгох боломжгүй")},
        {"space", bindings({{KeybindAction::cashPayment, 0x20}}), QStringLiteral("Space болон Enter товч сонгох боломжгүй")},
        {"keypad enter", bindings({{KeybindAction::cashPayment, 0x20000020d}}),
         QStringLiteral("Space болон Enter товч сонгох боломжгүй")},
        {"shift left", bindings({{KeybindAction::cashPayment, 0x200000102}}),
         QStringLiteral("Зөвхөн туслах товчлуур (Shift/Ctrl/Alt) сонгох боломжгүй")},
        {"unknown action", bindings({{QStringLiteral("open_door"), 0x100000808}}), QStringLiteral("Алдаатай үйлдэл байна")},
        {"unknown key", bindings({{KeybindAction::cashPayment, 0x1234567890}}), QStringLiteral("Танигдаагүй товчлуур байна")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No value means the map is accepted; otherwise the exact text for the cashier is
        // compared.
        EXPECT_EQ(KeybindNotifier::validateBindings(c.map), c.message);
    }
}

TEST_F(KeybindTest, TheLegacyTextFormLoadsAndUnreadableEntriesAreDropped)
{
    // Mixes key names and integer ids in one record. "f10" and "ENTER" are both understood, so the
    // case of the letters does not matter.
    ValueMap legacy;
    legacy.insert(KeybindAction::cashPayment, Value(QStringLiteral("f10")));
    legacy.insert(KeybindAction::checkoutCharge, Value(QStringLiteral("ENTER")));
    // The id is a good one (F8), but the action is not among the known ones, so the entry is
    // dropped.
    legacy.insert(QStringLiteral("open_door"), Value(qint64(0x100000808)));
    // A name that cannot be read: cardPayment keeps its default, 0x10000080c, instead of losing
    // its key.
    legacy.insert(KeybindAction::cardPayment, Value(QStringLiteral("F13")));
    legacy.insert(KeybindAction::cashDrawerOpen, Value(qint64(0x100000801)));
    runTask(HiveManager::setKeyValue(m_service->configBox(), BoxKey(SettingsKey::keybindConfig), Value(legacy)));

    KeybindNotifier notifier(m_service);
    KeyBindings expected = keybindDefaultKeyIds();
    expected.insert(KeybindAction::cashPayment, 0x10000080a);
    expected.insert(KeybindAction::checkoutCharge, 0x10000000d);
    expected.insert(KeybindAction::cashDrawerOpen, 0x100000801);
    EXPECT_EQ(notifier.state().keyIds, expected);
    EXPECT_FALSE(notifier.state().keyIds.contains(QStringLiteral("open_door")));

    // The loaded state is not valid as it stands: the charge key sits on Enter.
    const auto refused = runTask(notifier.saveBindings(notifier.state().keyIds));
    EXPECT_EQ(refused, QStringLiteral("Space болон Enter товч сонгох боломжгүй"));
    // The record still holds the text "ENTER": the refused save neither replaced it nor turned it
    // into an id.
    EXPECT_EQ(stored()->toMap().value(KeybindAction::checkoutCharge), Value(QStringLiteral("ENTER")))
        << "a refused save leaves the store";
}

TEST_F(KeybindTest, SaveStoresAllFiveAsIntegersAndResetRestoresTheDefaults)
{
    KeybindNotifier notifier(m_service);
    // Only one action is passed, yet five are stored: the other four are filled in, here with the
    // defaults the notifier holds.
    EXPECT_EQ(runTask(notifier.saveBindings(bindings({{KeybindAction::cashDrawerOpen, 0x100000801}}))), std::nullopt);
    ASSERT_TRUE(stored());
    const ValueMap map = stored()->toMap();
    ASSERT_EQ(map.size(), 5);
    // Ids are stored as signed 64-bit integers. 0x100000801 is 4294969345, just over what 32 bits
    // can hold, so a narrower type would cut it.
    EXPECT_EQ(map.value(KeybindAction::cashDrawerOpen), Value(qint64(0x100000801)));
    EXPECT_EQ(map.value(KeybindAction::cardPayment), Value(qint64(0x10000080c)));
    EXPECT_EQ(notifier.state().keyIds.value(KeybindAction::cashDrawerOpen), 0x100000801u);

    KeybindNotifier reloaded(m_service);
    // The second notifier knows only the store, so equal states show that the integers are read
    // back to the same ids.
    EXPECT_EQ(reloaded.state(), notifier.state());

    runTask(notifier.resetToDefault());
    EXPECT_EQ(notifier.state().keyIds, keybindDefaultKeyIds());
    // Reset writes the defaults as a record of their own rather than deleting the stored one.
    EXPECT_EQ(stored()->toMap().value(KeybindAction::cashDrawerOpen), Value(qint64(0x100000808)));
}

TEST(KeyLabels, NamedKeysOwnLabelsAndUnknown)
{
    // Several ids can share a label: 0x200000100 and 0x200000101 both read "Ctrl". Letters are
    // known by their lowercase code alone: 0x61 gives "A", while 0x41 is unknown.
    const struct {
        quint64 id;
        const char* label;
    } cases[] = {
        {0x200000101, "Ctrl"},  {0x200000100, "Ctrl"}, {0x200000106, "Win"}, {0x200000103, "Shift"},
        {0x200000105, "Alt"},   {0x10000080c, "F12"},  {0x100000808, "F8"},  {0x20, "Space"},
        {0x10000000d, "Enter"}, {0x100000009, "Tab"},  {0x10000001b, "Esc"}, {0x61, "A"},
        {0x20000020d, "NUMPAD ENTER"}, {0x100000304, "ARROW UP"}, {0x1234567890, "Unknown"}, {0x41, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.id, 16).toStdString());
        EXPECT_EQ(keyIdToLabel(c.id), QString::fromUtf8(c.label));
    }
}

TEST(LogicalKeyTable, QtKeysAndIdsMapBothWays)
{
    // The keypad flag takes part in the mapping: Qt::Key_5 gives 0x35 without it and 0x200000235
    // with it.
    const struct {
        int qtKey;
        bool keypad;
        quint64 id;
    } cases[] = {
        {Qt::Key_F8, false, 0x100000808}, {Qt::Key_F12, false, 0x10000080c}, {Qt::Key_A, false, 0x61},
        {Qt::Key_5, false, 0x35},          {Qt::Key_5, true, 0x200000235},    {Qt::Key_Enter, true, 0x20000020d},
        {Qt::Key_Return, false, 0x10000000d}, {Qt::Key_Space, false, 0x20},   {Qt::Key_Escape, false, 0x10000001b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.id, 16).toStdString());
        EXPECT_EQ(LogicalKeys::fromQtKey(c.qtKey, c.keypad), c.id);
        const auto back = LogicalKeys::toQtKey(c.id);
        // Stops before `back` is dereferenced if the id has no Qt key.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->key(), Qt::Key(c.qtKey));
        // The modifier has to survive the way back, or the two 5 keys would return as the same
        // combination.
        EXPECT_EQ(back->keyboardModifiers().testFlag(Qt::KeypadModifier), c.keypad);
    }
    const QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    EXPECT_EQ(LogicalKeys::fromKeyEvent(f9), 0x100000809u);
    EXPECT_FALSE(LogicalKeys::fromQtKey(Qt::Key_unknown));
    // Qt's key code for Ctrl does not tell left from right, so one of the two ids labelled "Ctrl"
    // stands for both.
    EXPECT_EQ(LogicalKeys::fromQtKey(Qt::Key_Control), 0x200000100u);
}

} // namespace
} // namespace zarv::test
