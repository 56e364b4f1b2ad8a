/*
 * Translates between Qt key codes and the logical key ids that bindings are stored in. One table,
 * built at first use and constant afterwards, holds a row per key, with indexes by id and by Qt
 * code, the latter split into main and keypad keys. Events go through fromKeyEvent to fromQtKey;
 * labels, known-id checks and the way back to Qt start from the id through rowOf.
 */
#include "backend/state/logical_keys.h"

#include <QHash>
#include <QKeyEvent>

#include <vector>

namespace zarv::LogicalKeys {

namespace {

struct KeyRow {
    quint64 id;
    int qtKey;
    bool keypad;
    QString label;
};

// Bases added to the short codes below; they keep equal codes apart. Code 0x104 is Caps Lock as
// 0x100000104 and Alt Left as 0x200000104.
constexpr quint64 kPlane1 = 0x100000000;
constexpr quint64 kPlane2 = 0x200000000;

// The indexes hold row positions, not pointers, because the vector may move its rows while it
// grows.
struct KeyTable {
    std::vector<KeyRow> rows;
    QHash<quint64, qsizetype> byId;
    QHash<int, qsizetype> mainByQt;
    QHash<int, qsizetype> keypadByQt;

    void add(quint64 id, int qtKey, bool keypad, QString label)
    {
        byId.insert(id, qsizetype(rows.size()));
        QHash<int, qsizetype>& byQt = keypad ? keypadByQt : mainByQt;
        // The first row added for a Qt code wins the reverse lookup. Left and right Control share
        // Key_Control, so a press gives Control Left, while both ids stay known. The order of the
        // rows in buildTable therefore matters.
        if (!byQt.contains(qtKey))
            byQt.insert(qtKey, qsizetype(rows.size()));
        rows.push_back({id, qtKey, keypad, std::move(label)});
    }
};

KeyTable buildTable()
{
    KeyTable t;
    // Printable keys: the lower-case character; Qt names letters by their capital.
    for (char32_t c = 0x20; c <= 0x7e; ++c) {
        // Capitals get no row of their own: 'a' (0x61) is filed under Key_A with the label "A", so
        // the letter has one id with or without Shift.
        if (c >= 'A' && c <= 'Z')
            continue;
        const int qtKey = (c >= 'a' && c <= 'z') ? int(Qt::Key_A + (c - 'a')) : int(c);
        t.add(c, qtKey, false, QString(QChar(c)).toUpper());
    }
    const struct {
        quint64 code;
        int qtKey;
        const char* label;
    } named[] = {
        {0x08, Qt::Key_Backspace, "Backspace"},
        {0x09, Qt::Key_Tab, "Tab"},
        {0x0d, Qt::Key_Return, "Enter"},
        {0x1b, Qt::Key_Escape, "Escape"},
        {0x7f, Qt::Key_Delete, "Delete"},
        {0x104, Qt::Key_CapsLock, "Caps Lock"},
        {0x10a, Qt::Key_NumLock, "Num Lock"},
        {0x10c, Qt::Key_ScrollLock, "Scroll Lock"},
        {0x301, Qt::Key_Down, "Arrow Down"},
        {0x302, Qt::Key_Left, "Arrow Left"},
        {0x303, Qt::Key_Right, "Arrow Right"},
        {0x304, Qt::Key_Up, "Arrow Up"},
        {0x305, Qt::Key_End, "End"},
        {0x306, Qt::Key_Home, "Home"},
        {0x307, Qt::Key_PageDown, "Page Down"},
        {0x308, Qt::Key_PageUp, "Page Up"},
        {0x401, Qt::Key_Clear, "Clear"},
        {0x407, Qt::Key_Insert, "Insert"},
        {0x505, Qt::Key_Menu, "Context Menu"},
        {0x509, Qt::Key_Pause, "Pause"},
        {0x608, Qt::Key_Print, "Print Screen"},
    };
    for (const auto& key : named)
        t.add(kPlane1 + key.code, key.qtKey, false, QString::fromLatin1(key.label));
    // F8, for example, gets the id 0x100000808 and the label "F8".
    for (int n = 1; n <= 24; ++n)
        t.add(kPlane1 + 0x800 + quint64(n), Qt::Key_F1 + (n - 1), false, QStringLiteral("F%1").arg(n));
    // Each left key stands before its right one, so the left id answers for a shared Qt code. Alt
    // Right is filed under Key_AltGr and so can be told apart.
    const struct {
        quint64 code;
        int qtKey;
        const char* label;
    } modifiers[] = {
        {0x100, Qt::Key_Control, "Control Left"}, {0x101, Qt::Key_Control, "Control Right"},
        {0x102, Qt::Key_Shift, "Shift Left"},     {0x103, Qt::Key_Shift, "Shift Right"},
        {0x104, Qt::Key_Alt, "Alt Left"},         {0x105, Qt::Key_AltGr, "Alt Right"},
        {0x106, Qt::Key_Meta, "Meta Left"},       {0x107, Qt::Key_Meta, "Meta Right"},
    };
    for (const auto& key : modifiers)
        t.add(kPlane2 + key.code, key.qtKey, false, QString::fromLatin1(key.label));
    const struct {
        quint64 code;
        int qtKey;
        const char* label;
    } keypad[] = {
        {0x20d, Qt::Key_Enter, "Numpad Enter"},     {0x228, Qt::Key_ParenLeft, "Numpad Paren Left"},
        {0x229, Qt::Key_ParenRight, "Numpad Paren Right"}, {0x22a, Qt::Key_Asterisk, "Numpad Multiply"},
        {0x22b, Qt::Key_Plus, "Numpad Add"},        {0x22c, Qt::Key_Comma, "Numpad Comma"},
        {0x22d, Qt::Key_Minus, "Numpad Subtract"},  {0x22e, Qt::Key_Period, "Numpad Decimal"},
        {0x22f, Qt::Key_Slash, "Numpad Divide"},    {0x23d, Qt::Key_Equal, "Numpad Equal"},
    };
    for (const auto& key : keypad)
        t.add(kPlane2 + key.code, key.qtKey, true, QString::fromLatin1(key.label));
    // Digit 5 becomes 0x200000235. It shares Key_5 with the main row's 5, which is why keypad keys
    // have an index of their own.
    for (int digit = 0; digit <= 9; ++digit)
        t.add(kPlane2 + 0x230 + quint64(digit), Qt::Key_0 + digit, true, QStringLiteral("Numpad %1").arg(digit));
    return t;
}

const KeyTable& table()
{
    static const KeyTable t = buildTable();
    return t;
}

// The pointer stays valid for the rest of the program, since the table is not changed after it is
// built.
const KeyRow* rowOf(quint64 id)
{
    const KeyTable& t = table();
    const auto it = t.byId.constFind(id);
    return it == t.byId.constEnd() ? nullptr : &t.rows[size_t(*it)];
}

} // namespace

bool isKnown(quint64 id)
{
    return rowOf(id) != nullptr;
}

QString ownLabel(quint64 id)
{
    const KeyRow* row = rowOf(id);
    return row ? row->label : QString();
}

std::optional<quint64> fromQtKey(int qtKey, bool keypad)
{
    const KeyTable& t = table();
    // Qt reports Shift+Tab as Key_Backtab; both count as Tab.
    if (qtKey == Qt::Key_Backtab)
        qtKey = Qt::Key_Tab;
    // A keypad key without a keypad row, such as Home, falls through to the main index.
    if (keypad) {
        if (const auto it = t.keypadByQt.constFind(qtKey); it != t.keypadByQt.constEnd())
            return t.rows[size_t(*it)].id;
    }
    // The main Enter row is filed under Key_Return, so a Key_Enter without the keypad flag would
    // otherwise find nothing.
    if (qtKey == Qt::Key_Enter)
        return enter;
    if (const auto it = t.mainByQt.constFind(qtKey); it != t.mainByQt.constEnd())
        return t.rows[size_t(*it)].id;
    return std::nullopt;
}

std::optional<quint64> fromKeyEvent(const QKeyEvent& event)
{
    return fromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

// Not a full inverse of fromQtKey: Shift Right gives Key_Shift, which leads back to Shift Left.
// The keypad modifier is kept, so Numpad Enter does survive the round trip.
std::optional<QKeyCombination> toQtKey(quint64 id)
{
    const KeyRow* row = rowOf(id);
    if (!row)
        return std::nullopt;
    const Qt::KeyboardModifiers modifiers = row->keypad ? Qt::KeypadModifier : Qt::NoModifier;
    return QKeyCombination(modifiers, Qt::Key(row->qtKey));
}

} // namespace zarv::LogicalKeys
