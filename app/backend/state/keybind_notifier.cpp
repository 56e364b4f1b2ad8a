/*
 * Holds the cashier's key bindings, checks and saves changes to them, and tells whether a key
 * event triggers an action. The constructor overlays the stored map on the defaults; saveBindings
 * and resetToDefault write to the config box first and publish the new state afterwards. Keys are
 * compared as logical ids, which the LogicalKeys functions derive from Qt events, so bindings,
 * defaults and pressed keys share one number space. The free functions supply the action list, the
 * labels and the key classes that validateBindings refuses.
 */
#include "backend/state/keybind_notifier.h"

#include "backend/settings/settings_keys.h"
#include "backend/state/logical_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"

#include <QHash>
#include <QKeyEvent>

namespace zarv {

// Also the list of accepted names: load drops an action not found here, and validateBindings
// refuses it.
const QStringList& keybindActions()
{
    static const QStringList actions{KeybindAction::cashDrawerOpen, KeybindAction::showCashField,
                                     KeybindAction::cashPayment, KeybindAction::cardPayment,
                                     KeybindAction::checkoutCharge};
    return actions;
}

// Each new KeybindState starts from this map, so load and saveBindings only need to insert what
// differs. Card payment and checkout share F12, the kind of pair validateBindings allows.
const KeyBindings& keybindDefaultKeyIds()
{
    static const KeyBindings defaults{
        {KeybindAction::cashDrawerOpen, LogicalKeys::f8}, {KeybindAction::showCashField, LogicalKeys::f9},
        {KeybindAction::cashPayment, LogicalKeys::f10},   {KeybindAction::cardPayment, LogicalKeys::f12},
        {KeybindAction::checkoutCharge, LogicalKeys::f12},
    };
    return defaults;
}

QString keybindActionLabel(const QString& action)
{
    if (action == KeybindAction::cashDrawerOpen)
        return QStringLiteral("Cash drawer нээх");
    if (action == KeybindAction::showCashField)
        return QStringLiteral("Бэлэн үнийн дүн оруулах");
    if (action == KeybindAction::cashPayment)
        return QStringLiteral("Бэлэн төлбөр хийх");
    if (action == KeybindAction::cardPayment)
        return QStringLiteral("Карт төлбөр хийх");
    if (action == KeybindAction::checkoutCharge)
        return QStringLiteral("Төлөх товч");
    return {};
}

QString keyIdToLabel(quint64 keyId)
{
    const QString unknown = QStringLiteral("Unknown");
    // Ids outside the key table stop here; the switch then merges left and right modifiers and
    // shortens some names. Other keys use their table label in capitals, so the keypad's Enter
    // reads "NUMPAD ENTER".
    if (!LogicalKeys::isKnown(keyId))
        return unknown;
    switch (keyId) {
    case LogicalKeys::space: return QStringLiteral("Space");
    case LogicalKeys::enter: return QStringLiteral("Enter");
    case LogicalKeys::tab: return QStringLiteral("Tab");
    case LogicalKeys::escape: return QStringLiteral("Esc");
    case LogicalKeys::shiftLeft:
    case LogicalKeys::shiftRight: return QStringLiteral("Shift");
    case LogicalKeys::controlLeft:
    case LogicalKeys::controlRight: return QStringLiteral("Ctrl");
    case LogicalKeys::altLeft:
    case LogicalKeys::altRight: return QStringLiteral("Alt");
    case LogicalKeys::metaLeft:
    case LogicalKeys::metaRight: return QStringLiteral("Win");
    default: break;
    }
    const QString own = LogicalKeys::ownLabel(keyId).toUpper();
    return own.isEmpty() ? unknown : own;
}

bool isNumberKey(quint64 keyId)
{
    return (keyId >= 0x30 && keyId <= 0x39) || (keyId >= 0x100000700 && keyId <= 0x100000709);
}

bool isRestrictedKeybindKey(quint64 keyId)
{
    return keyId == LogicalKeys::space || keyId == LogicalKeys::enter || keyId == LogicalKeys::numpadEnter;
}

// The range test relies on the ids of the side-specific modifiers being contiguous, from Control
// Left to Meta Right. A new id placed between them would be treated as a modifier too.
bool isModifierOnlyKey(quint64 keyId)
{
    return (keyId >= LogicalKeys::controlLeft && keyId <= LogicalKeys::metaRight) || keyId == 0x100000039
        || keyId == 0x100000053;
}

// m_storage must be set before load runs in the body, since load reads the box through it.
KeybindNotifier::KeybindNotifier(std::shared_ptr<StorageService> storage)
    : Notifier(KeybindState{}), m_storage(getIt.require<StorageService>(std::move(storage)))
{
    load();
}

std::optional<quint64> KeybindNotifier::legacyLabelToKeyId(const QString& label)
{
    static const QHash<QString, quint64> labels{
        {QStringLiteral("F8"), LogicalKeys::f8},       {QStringLiteral("F9"), LogicalKeys::f9},
        {QStringLiteral("F10"), LogicalKeys::f10},     {QStringLiteral("F12"), LogicalKeys::f12},
        {QStringLiteral("ENTER"), LogicalKeys::enter}, {QStringLiteral("SPACE"), LogicalKeys::space},
    };
    // Upper-casing the label makes the lookup ignore letter case: "f8" and "F8" both give the id
    // of F8.
    const auto it = labels.constFind(label.toUpper());
    if (it == labels.constEnd())
        return std::nullopt;
    return *it;
}

bool KeybindNotifier::isBoundKeyPress(const QString& action, const QKeyEvent& event) const
{
    // Auto-repeat is left out so that holding a key down triggers the action once, not repeatedly.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    const quint64* bound = state().keyIds.find(action);
    const quint64 key = bound ? *bound : keybindDefaultKeyIds().value(action);
    const std::optional<quint64> pressed = LogicalKeys::fromKeyEvent(event);
    // A key without a logical id never matches. Since two actions may share a key, one F12 press
    // answers true for both card payment and checkout under the defaults.
    return pressed && *pressed == key;
}

void KeybindNotifier::load()
{
    if (!m_storage)
        return;
    const std::optional<Value> stored =
        HiveManager::getKeyValue(m_storage->configBox(), BoxKey(SettingsKey::keybindConfig));
    // Returning here leaves the state at the defaults it was constructed with.
    if (!stored || stored->kind() != ValueKind::map)
        return;
    // Starts from the defaults, so an action that is absent or unreadable in the store keeps its
    // default key. A stored map holding only cash_payment "f9" changes that one action and leaves
    // the other four.
    KeybindState next;
    for (const auto& [action, value] : stored->toMap()) {
        if (!keybindActions().contains(action))
            continue;
        // The current form is an integer and is taken as it is; other kinds are tried as a legacy
        // label.
        if (value.kind() == ValueKind::integer) {
            next.keyIds.insert(action, quint64(value.toInteger()));
            continue;
        }
        if (const std::optional<quint64> id = legacyLabelToKeyId(value.toString()))
            next.keyIds.insert(action, *id);
    }
    setState(next);
}

std::optional<QString> KeybindNotifier::validateBindings(const KeyBindings& bindings)
{
    // Inverts the map to key → actions, so that shared keys show up as lists longer than one.
    QHash<quint64, QStringList> byKey;
    for (const auto& [action, keyId] : bindings)
        byKey[keyId].append(action);
    for (const QStringList& actions : std::as_const(byKey)) {
        if (actions.size() < 2)
            continue;
        // Under the defaults F12 maps to card payment and checkout, which passes. Cash and card
        // payment on one key are refused, and so are three actions on one key, even with checkout
        // among them. The hash order does not matter because each conflict gives the same message.
        if (actions.size() != 2 || !actions.contains(KeybindAction::checkoutCharge))
            return QStringLiteral("Төлөх товчноос бусад үйлдэл давхардах боломжгүй");
    }
    // The first failing test decides the message, so the order of the tests is visible to the
    // user.
    for (const auto& [action, keyId] : bindings) {
        if (!keybindActions().contains(action))
            return QStringLiteral("Алдаатай үйлдэл байна");
        if (!LogicalKeys::isKnown(keyId))
            return QStringLiteral("Танигдаагүй товчлуур байна");
        if (isNumberKey(keyId))
            return QStringLiteral("Тоон товчлуур сонгох боломжгүй");
        if (isRestrictedKeybindKey(keyId))
            return QStringLiteral("Space болон Enter товч сонгох боломжгүй");
        if (isModifierOnlyKey(keyId))
            return QStringLiteral("Зөвхөн туслах товчлуур (Shift/Ctrl/Alt) сонгох боломжгүй");
    }
    return std::nullopt;
}

namespace {

// The store holds signed integers. Ids in the key table are far below the signed limit, so load
// gets the same id back when it casts to unsigned.
Value storedForm(const KeyBindings& bindings)
{
    ValueMap map;
    for (const auto& [action, keyId] : bindings)
        map.insert(action, Value(qint64(keyId)));
    return Value(std::move(map));
}

} // namespace

QCoro::Task<std::optional<QString>> KeybindNotifier::saveBindings(KeyBindings bindings)
{
    const Alive alive(this);
    if (std::optional<QString> refusal = validateBindings(bindings))
        co_return refusal;
    // Overlays the given bindings on the defaults, so a partial map still stores an entry for each
    // action.
    KeybindState next;
    for (const auto& [action, keyId] : bindings)
        next.keyIds.insert(action, keyId);
    // Without a store the new bindings are still published, but last only as long as this
    // notifier.
    if (m_storage) {
        auto writing = HiveManager::setKeyValue(m_storage->configBox(), BoxKey(SettingsKey::keybindConfig),
                                                storedForm(next.keyIds));
        // The state changes only after the write. If the write throws, the exception goes to the
        // caller and the old bindings stay in force.
        co_await writing;
        if (!alive)
            co_return {};
    }
    setState(next);
    co_return std::nullopt;
}

QCoro::Task<> KeybindNotifier::resetToDefault()
{
    const Alive alive(this);
    if (m_storage) {
        auto writing = HiveManager::setKeyValue(m_storage->configBox(), BoxKey(SettingsKey::keybindConfig),
                                                storedForm(keybindDefaultKeyIds()));
        co_await writing;
        if (!alive)
            co_return;
    }
    // A fresh state equals the defaults just stored, so store and state agree.
    setState(KeybindState{});
}

const NotifierProvider<KeybindNotifier> keybindNotifierProvider(
    [](ProviderScope&) { return std::make_shared<KeybindNotifier>(); });

} // namespace zarv
