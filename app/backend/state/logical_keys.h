#pragma once

#include <QKeyCombination>
#include <QString>
#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace zarv {

/// The 64-bit logical key ids that stored key bindings use. A printable key carries the
/// Unicode code point of its lower-case character (Space 0x20, "0"–"9" 0x30–0x39, "a"
/// 0x61); a non-printable key carries 0x100000000 plus its code (Enter 0x10000000d, F1
/// 0x100000801 … F24 0x100000818); the side-specific modifiers and the keypad keys carry
/// 0x200000000 plus their code (Control left/right 0x200000100/0x200000101, keypad Enter
/// 0x20000020d, keypad "0" 0x200000230). The table of known keys below is the one place
/// where Qt keys and these ids meet.
namespace LogicalKeys {

inline constexpr quint64 space = 0x20;
inline constexpr quint64 tab = 0x100000009;
inline constexpr quint64 enter = 0x10000000d;
inline constexpr quint64 escape = 0x10000001b;
inline constexpr quint64 f1 = 0x100000801;
inline constexpr quint64 f8 = 0x100000808;
inline constexpr quint64 f9 = 0x100000809;
inline constexpr quint64 f10 = 0x10000080a;
inline constexpr quint64 f12 = 0x10000080c;
inline constexpr quint64 controlLeft = 0x200000100;
inline constexpr quint64 controlRight = 0x200000101;
inline constexpr quint64 shiftLeft = 0x200000102;
inline constexpr quint64 shiftRight = 0x200000103;
inline constexpr quint64 altLeft = 0x200000104;
inline constexpr quint64 altRight = 0x200000105;
inline constexpr quint64 metaLeft = 0x200000106;
inline constexpr quint64 metaRight = 0x200000107;
inline constexpr quint64 numpadEnter = 0x20000020d;

/// Whether `id` names a key of the table.
bool isKnown(quint64 id);
/// The key's own label: the upper-case character of a printable key ("A", "5", " " for
/// Space), else its name ("Enter", "F8", "Arrow Up", "Control Right", "Numpad Enter").
/// Empty for an unknown id.
QString ownLabel(quint64 id);

/// The id of a Qt key; `keypad` tells a keypad key from its main-keyboard twin. Qt does not
/// tell left from right for Control, Shift and Alt: they map to the left key (AltGr to the
/// right Alt). Nothing for a key outside the table.
std::optional<quint64> fromQtKey(int qtKey, bool keypad = false);
/// The id of a key press (its key and keypad flag).
std::optional<quint64> fromKeyEvent(const QKeyEvent& event);
/// The Qt key of `id` (with the keypad modifier for keypad keys); nothing for an unknown id.
std::optional<QKeyCombination> toQtKey(quint64 id);

} // namespace LogicalKeys

} // namespace zarv
