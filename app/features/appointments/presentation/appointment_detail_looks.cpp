/*
 * Turns raw status codes into label and colour pairs, formats the weight, and makes the labels,
 * pills, buttons and frames that the detail cards are put together from. The lookups are chains of
 * exact comparisons that fall through to a grey or raw result, so an unknown state stays visible
 * instead of failing. The widget functions keep no state: they build a child of the given parent,
 * style it through a style sheet and return it. Most of the text goes through one styling helper
 * whose sheet has no selector, which lets callers append declarations to it.
 */
#include "features/appointments/presentation/appointment_detail_looks.h"

#include "features/appointments/presentation/appointment_status_helpers.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/one_line_label.h"
#include "kit/theme/theme_data.h"

#include <QFont>
#include <QFrame>
#include <QLocale>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

namespace AppointmentDetailLook {

// The comparison is case-sensitive and doesn't trim: "sale" gives the green label, while "Sale"
// would be shown as it is in light grey.
DetailStatusLook orderState(const QString& rawState)
{
    if (rawState == QLatin1String("sale"))
        return {QStringLiteral("Баталгаажсан"), DetailColour::green};
    if (rawState == QLatin1String("draft"))
        return {QStringLiteral("Ноорог"), DetailColour::lightGrey};
    if (rawState == QLatin1String("sent"))
        return {QStringLiteral("Илгээсэн"), DetailColour::blue};
    if (rawState == QLatin1String("cancel"))
        return {QStringLiteral("Цуцлагдсан"), DetailColour::red};
    if (rawState == QLatin1String("done"))
        return {QStringLiteral("Түгжигдсэн"), DetailColour::lightGrey};
    return {rawState, DetailColour::lightGrey};
}

std::optional<DetailStatusLook> appointmentStatus(const std::optional<QString>& status)
{
    // An absent status becomes a blank text first, so absent, blank and unknown values all take
    // the same way out when the lookup finds nothing.
    const std::optional<AppointmentServiceStatus> known = appointmentServiceStatus(status.value_or(QString()).trimmed());
    if (!known)
        return std::nullopt;
    return DetailStatusLook{known->label, known->colour};
}

// Compares the Mongolian display texts and not codes, so the wording has to match the record's
// exactly. A changed text or an extra space ends in light grey.
QRgb paymentStatusColour(const QString& status)
{
    if (status == QStringLiteral("Төлсөн"))
        return DetailColour::green;
    if (status == QStringLiteral("Төлөөгүй"))
        return DetailColour::red;
    if (status == QStringLiteral("Хэсэгчлэн"))
        return DetailColour::amber;
    return DetailColour::lightGrey;
}

// Kept apart from `deliveryState` because the wording differs: "pending" reads "Хүлээгдэж буй"
// here and "Хүлээгдэж байна" on the delivery card. A new state needs an entry in both.
QString summaryDeliveryLabel(const QString& state)
{
    if (state == QLatin1String("done"))
        return QStringLiteral("Хүргэгдсэн");
    if (state == QLatin1String("pending"))
        return QStringLiteral("Хүлээгдэж буй");
    if (state == QLatin1String("partial"))
        return QStringLiteral("Хэсэгчлэн");
    if (state == QLatin1String("cancelled"))
        return QStringLiteral("Цуцлагдсан");
    if (state == QLatin1String("assigned"))
        return QStringLiteral("Бэлэн");
    if (state == QLatin1String("none"))
        return QStringLiteral("—");
    return state;
}

// Takes the state of the whole order's delivery, whose codes differ from those of a single
// picking: a cancelled delivery is "cancelled" here but "cancel" in `pickingState`.
DetailStatusLook deliveryState(const QString& state)
{
    if (state == QLatin1String("done"))
        return {QStringLiteral("Хүргэгдсэн"), DetailColour::green};
    if (state == QLatin1String("pending"))
        return {QStringLiteral("Хүлээгдэж байна"), DetailColour::amber};
    if (state == QLatin1String("internal"))
        return {QStringLiteral("Бэлтгэгдэж байна"), DetailColour::blue};
    if (state == QLatin1String("partial"))
        return {QStringLiteral("Хэсэгчлэн"), DetailColour::blue};
    if (state == QLatin1String("cancelled"))
        return {QStringLiteral("Цуцлагдсан"), DetailColour::red};
    if (state == QLatin1String("assigned"))
        return {QStringLiteral("Бэлэн"), DetailColour::blue};
    if (state == QLatin1String("none"))
        return {QStringLiteral("—"), DetailColour::lightGrey};
    return {state, DetailColour::lightGrey};
}

// Takes the state of one picking, with "waiting" and "confirmed" both in amber. The delivery codes
// "pending" and "cancelled" aren't known here and would be shown as raw text.
DetailStatusLook pickingState(const QString& state)
{
    if (state == QLatin1String("draft"))
        return {QStringLiteral("Ноорог"), DetailColour::lightGrey};
    if (state == QLatin1String("waiting"))
        return {QStringLiteral("Хүлээгдэж буй"), DetailColour::amber};
    if (state == QLatin1String("confirmed"))
        return {QStringLiteral("Батлагаажсан"), DetailColour::amber};
    if (state == QLatin1String("assigned"))
        return {QStringLiteral("Бэлэн"), DetailColour::blue};
    if (state == QLatin1String("done"))
        return {QStringLiteral("Хүргэгдсэн"), DetailColour::green};
    if (state == QLatin1String("cancel"))
        return {QStringLiteral("Цуцлагдсан"), DetailColour::red};
    return {state, DetailColour::lightGrey};
}

// Uses the table of the order-information card, so a colour changed there also changes the invoice
// badges.
QRgb invoiceStatusColour(const QString& status)
{
    return paymentStatusColour(status);
}

QString shippingWeightText(double weight)
{
    // Written as a negation so that NaN gets the dash too; `weight <= 0` would be false for it.
    if (!(weight > 0))
        return QStringLiteral("—");
    // `QString::number` writes a point as the decimal sign whatever the user's locale, and the
    // check for '.' below relies on that.
    QString number = QString::number(weight, 'g', QLocale::FloatingPointShortest);
    // Adds the decimal only to plain whole numbers: 2 gives "2.0 кг" and 12.5 stays "12.5 кг". An
    // exponent form such as "1e-05" is left alone, since it would become "1e-05.0".
    if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')))
        number += QStringLiteral(".0");
    return number + QStringLiteral(" кг");
}

} // namespace AppointmentDetailLook

namespace {

// The sheet is bare declarations that end with a semicolon. Callers rely on this when they append
// a background or padding to `styleSheet()`, so a selector added here would break them. A weight
// other than the three named ones falls back to 400.
void styleLabel(QLabel* label, QRgb colour, int pixelSize, int weight)
{
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                             .arg(cssColour(colour))
                             .arg(pixelSize)
                             .arg(weight == QFont::Bold ? 700 : weight == QFont::DemiBold ? 600 : weight == QFont::Medium ? 500 : 400));
}

} // namespace

QLabel* detailLabel(const QString& text, QRgb colour, int pixelSize, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, colour, pixelSize, weight);
    return label;
}

QLabel* detailElidedLabel(const QString& text, QRgb colour, int pixelSize, int weight, QWidget* parent)
{
    auto* label = new OneLineLabel(text, parent);
    // With the width hint ignored, a long text can't widen the card; the layout decides the width
    // and the label cuts its text to it. A caller that wants the natural width sets the policy
    // again.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    styleLabel(label, colour, pixelSize, weight);
    return label;
}

QWidget* detailStatusPill(const QString& label, QRgb colour, QWidget* parent)
{
    auto* pill = new QFrame(parent);
    // Without a selector: the caller may name the pill; the dot and label set their own looks.
    pill->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(cssColour(withOpacity(colour, 0.08))));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(5);
    auto* dot = new QFrame(pill);
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(cssColour(colour)));
    row->addWidget(dot);
    row->addWidget(detailLabel(label, colour, 12, QFont::DemiBold, pill));
    // The pill may be narrower but not wider than its content, so a row with spare room doesn't
    // stretch the coloured background.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

// `card` must not have a layout yet, as it gets one here. The name goes into the selector, which
// keeps the border and the white background off frames inside the card; renaming the card later
// would remove its look.
QVBoxLayout* styleDetailCard(QFrame* card, const QString& objectName)
{
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid %2; border-radius: 12px; }")
                            .arg(objectName, cssColour(DetailColour::rule)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    return column;
}

// The state is fixed when the button is made. To change between idle and busy, the caller makes a
// new button.
QPushButton* detailProgressButton(const QString& text, const QString& busyText, KitIcon icon, QRgb colour, bool busy,
                                  const std::function<void()>& onTap, QWidget* parent)
{
    auto* button = new QPushButton(busy ? busyText : text, parent);
    button->setCursor(Qt::PointingHandCursor);
    const QRgb shown = busy ? withOpacity(colour, 0.55) : colour;
    // The left padding of 34 while busy is the room for the spinner: 12 of margin, 14 of spinner
    // and 8 of gap before the text. When idle, 12 is enough, because the icon is laid out by the
    // button itself.
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                                         " font-size: 13px; font-weight: 600; padding: 7px 14px 7px %2px; }")
                              .arg(cssColour(shown))
                              .arg(busy ? 34 : 12));
    if (busy) {
        // A busy button is disabled and has no click connection either, so a second tap can't
        // start the action again.
        button->setEnabled(false);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(12, 0, 0, 0);
        row->addWidget(new BusySpinner(SpinnerKind::circular, 0xFFFFFFFF, 14, button));
        row->addStretch(1);
    } else {
        button->setIcon(kitIcon(icon, 0xFFFFFFFF));
        // The lambda holds its own copy of `onTap`, so the caller's function may go away before
        // the button does. An empty function makes the tap do nothing.
        QObject::connect(button, &QPushButton::clicked, button, [onTap] {
            if (onTap)
                onTap();
        });
    }
    return button;
}

QWidget* detailDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(cssColour(DetailColour::rule)));
    return line;
}

} // namespace zarv
