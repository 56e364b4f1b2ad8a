#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/store/text_map.h"

#include <QString>
#include <QStringList>

class QKeyEvent;

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class StorageService;

/// Action name → logical key id (backend/state/logical_keys.h), in insertion order.
using KeyBindings = TextMap<quint64>;

/// The five payment actions the cashier can bind, in the order of the stored map.
namespace KeybindAction {
inline const QString cashDrawerOpen = QStringLiteral("cash_drawer_open");
inline const QString showCashField = QStringLiteral("show_cash_field");
inline const QString cashPayment = QStringLiteral("cash_payment");
inline const QString cardPayment = QStringLiteral("card_payment");
inline const QString checkoutCharge = QStringLiteral("checkout_charge");
} // namespace KeybindAction

/// The actions in their stored order.
const QStringList& keybindActions();
/// The defaults, in that order: F8, F9, F10, F12, F12.
const KeyBindings& keybindDefaultKeyIds();
/// The settings dialog's label of an action ("Cash drawer нээх", …, "Төлөх товч"); empty
/// for another name.
QString keybindActionLabel(const QString& action);

/// The shown text of a key: "Space", "Enter", "Tab", "Esc", "Shift", "Ctrl", "Alt", "Win"
/// for those keys (either side), else the key's own label in upper case ("F8"); "Unknown"
/// for an id outside the key table or a key without a label.
QString keyIdToLabel(quint64 keyId);
/// "0"–"9" (0x30–0x39) or 0x100000700–0x100000709.
bool isNumberKey(quint64 keyId);
/// Space, Enter or keypad Enter.
bool isRestrictedKeybindKey(quint64 keyId);
/// A side-specific Control, Shift, Alt or Meta key, or 0x100000039 / 0x100000053.
bool isModifierOnlyKey(quint64 keyId);

struct KeybindState {
    KeyBindings keyIds = keybindDefaultKeyIds();
    bool operator==(const KeybindState&) const = default;
};

/// The cashier's payment key bindings, stored whole under "KEYBIND_CONFIG" of the config box
/// as a map of action name → integer key id. An older stored form holds a text label for
/// some actions ("F8", "F9", "F10", "F12", "ENTER", "SPACE", any letter case); it is read
/// as the matching id and replaced by the integer form at the next save or reset.
///
/// Loads once, at creation: the defaults overlaid with the readable entries of the stored
/// map (unknown actions and unreadable labels are dropped; nothing is validated or written
/// back). UI thread only.
class KeybindNotifier : public Notifier<KeybindState> {
public:
    /// Takes the store from the service locator unless given.
    explicit KeybindNotifier(std::shared_ptr<StorageService> storage = nullptr);

    /// The first refusal for `bindings`, or nothing when they may be saved:
    /// one key shared by more than two actions, or by two of which neither is
    /// "checkout_charge" (checked over all keys first); then per entry in order an unknown
    /// action, a key outside the key table, a digit, Space/Enter, a lone modifier.
    static std::optional<QString> validateBindings(const KeyBindings& bindings);

    /// Validates; on a refusal returns its message and changes nothing. Otherwise the
    /// defaults overlaid with `bindings` are stored and become the state.
    QCoro::Task<std::optional<QString>> saveBindings(KeyBindings bindings);
    /// Stores the defaults and makes them the state.
    QCoro::Task<> resetToDefault();

    /// The key id of a legacy label, or nothing.
    static std::optional<quint64> legacyLabelToKeyId(const QString& label);

    /// Whether `event` is a first key-down (not a repeat) of the key bound to `action` (its
    /// default while unbound).
    bool isBoundKeyPress(const QString& action, const QKeyEvent& event) const;

private:
    void load();

    std::shared_ptr<StorageService> m_storage;
};

extern const NotifierProvider<KeybindNotifier> keybindNotifierProvider;

} // namespace zarv
