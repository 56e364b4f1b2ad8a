#pragma once

#include <QMetaEnum>
#include <QObject>
#include <QString>

namespace zarv {

/// The enumerations the kit and the navigation shell share. Values are in declaration order;
/// a few views dispatch on the position. None is ever stored or sent.
namespace kit {
Q_NAMESPACE

/// Screen class of the responsive layout.
enum class ScreenState { mobile, tablet, desktop, watch };
Q_ENUM_NS(ScreenState)
/// Pages of the others menu; `waiters` is the restaurant main menu's alone.
enum class Screen { main, customers, sellers, settings, purchase, info, shift, loan, transactionReturn, inventory, waiters };
Q_ENUM_NS(Screen)
/// Border of the standard text field.
enum class BorderType { none, vertical, full, rectangle };
Q_ENUM_NS(BorderType)
/// Border of the date field in its decorated look; `rectangle` also squares the boxed look.
enum class DateBorderType { none, underline, full, rectangle };
Q_ENUM_NS(DateBorderType)
/// Border of the selectable option row.
enum class SelectionOptionBorderType { underline, full };
Q_ENUM_NS(SelectionOptionBorderType)
/// One date or a date range.
enum class QirDateFieldType { single, range };
Q_ENUM_NS(QirDateFieldType)
/// Colour scheme of the standard button.
enum class QirButtonStyle { main, second, transparent };
Q_ENUM_NS(QirButtonStyle)
/// The standard button: normal, busy (spinner, taps ignored), awaiting confirmation.
enum class QirButtonState { idle, load, confirm };
Q_ENUM_NS(QirButtonState)
/// Layout of the standard button: icons and caption centred, the caption alone, or a
/// "select" row (leading icon in a white circle, caption filling the row, trailing icon).
enum class ButtonType { normal, textOnly, select };
Q_ENUM_NS(ButtonType)
/// Input kind of the mobile text field.
enum class InputType { TEXT };
Q_ENUM_NS(InputType)

} // namespace kit

using kit::BorderType;
using kit::ButtonType;
using kit::DateBorderType;
using kit::InputType;
using kit::QirButtonState;
using kit::QirButtonStyle;
using kit::QirDateFieldType;
using kit::Screen;
using kit::ScreenState;
using kit::SelectionOptionBorderType;

/// The text form of a kit enumeration value: the type name, "." and the value name
/// (BorderType.full).
template<typename E>
QString enumText(E value)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    return QLatin1String(meta.enumName()) + QLatin1Char('.') + QLatin1String(meta.valueToKey(int(value)));
}

/// The position of a value in its declaration, from 0.
template<typename E>
constexpr int enumIndex(E value)
{
    return int(value);
}

} // namespace zarv
