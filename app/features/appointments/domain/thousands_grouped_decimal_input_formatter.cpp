/*
 * Turns what a user types into grouped decimal text. formatEditUpdate first strips commas and
 * spaces, so text it grouped earlier can be fed back in, then filters down to digits and one
 * point, groups the whole part and puts the decimals back behind it. Nothing is remembered between
 * calls.
 */
#include "features/appointments/domain/thousands_grouped_decimal_input_formatter.h"

#include <QLocale>

#include <algorithm>

namespace zarv {

QString ThousandsGroupedDecimalInputFormatter::stripThousandsGrouping(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char(','));
    out.remove(QLatin1Char(' '));
    return out.trimmed();
}

QString ThousandsGroupedDecimalInputFormatter::fallbackGroupDigits(const QString& digits)
{
    if (digits.size() < 4)
        return digits;
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Looks at how many digits are still to come: for 1234567 that is 6 at index 1 and 3 at
        // index 4, which gives 1,234,567.
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

QString ThousandsGroupedDecimalInputFormatter::formatEditUpdate(const QString&, const QString& newValue) const
{
    const QString stripped = stripThousandsGrouping(newValue);
    if (stripped.isEmpty())
        return {};
    QString kept;
    bool hasPoint = false;
    for (const QChar c : stripped) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            kept += c;
        else if (c == QLatin1Char('.') && !hasPoint) {
            kept += c;
            hasPoint = true;
        }
    }
    if (kept == QLatin1String("."))
        return QStringLiteral("0.");
    const qsizetype point = kept.indexOf(QLatin1Char('.'));
    QString wholePart = point < 0 ? kept : kept.left(point);
    // Surplus decimals are cut, not rounded: 1.239 with a limit of 2 becomes 1.23. A negative
    // limit counts as 0.
    const QString decimals = point < 0 ? QString() : kept.mid(point + 1).left(std::max(0, m_maxDecimalDigits));

    QString whole;
    if (wholePart.isEmpty()) {
        if (hasPoint)
            whole = QStringLiteral("0");
    } else {
        const QString typed = wholePart;
        if (wholePart.size() >= 2) {
            qsizetype zeros = 0;
            // Stops one short of the end, so 000 still leaves a single 0.
            while (zeros < wholePart.size() - 1 && wholePart[zeros] == QLatin1Char('0'))
                ++zeros;
            wholePart = wholePart.mid(zeros);
        }
        bool fits = false;
        const qlonglong value = wholePart.toLongLong(&fits);
        whole = fits ? QLocale(QLocale::English, QLocale::UnitedStates).toString(value) : fallbackGroupDigits(typed);
    }
    // The point stays even with no decimals behind it, so 12. can be typed on to 12.5.
    return hasPoint ? whole + QLatin1Char('.') + decimals : whole;
}

} // namespace zarv
