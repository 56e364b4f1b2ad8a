/*
 * Sorts, labels and colours the catalogue item types. Callers first turn a raw type into a key
 * with appointmentItemTypeKey, since the other functions compare exact text and do not trim.
 */
#include "features/appointments/presentation/appointment_item_type_groups.h"

#include <cmath>

namespace zarv {

namespace {

// Unknown keys share rank 1000, which puts them after the three known types and before "other".
int itemTypeRank(const QString& key)
{
    if (key == QLatin1String("service"))
        return 0;
    if (key == QLatin1String("consu"))
        return 1;
    if (key == QLatin1String("product"))
        return 2;
    if (key == QLatin1String("other"))
        return 100000;
    return 1000;
}

/// One sRGB channel (0 … 255) as linear light.
double linearChannel(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

QString appointmentItemTypeKey(const std::optional<QString>& itemType)
{
    const QString key = itemType.value_or(QString()).trimmed();
    return key.isEmpty() ? QStringLiteral("other") : key;
}

int appointmentCompareItemTypeKeys(const QString& a, const QString& b)
{
    const int rankA = itemTypeRank(a);
    const int rankB = itemTypeRank(b);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    // Reached only on equal ranks, so two unknown keys sort by text, while "product" (2) comes
    // before "gift" (1000) whatever the letters.
    return a.compare(b);
}

QRgb appointmentGroupTitleOnAccent(QRgb accent)
{
    const double luminance =
        0.2126 * linearChannel(qRed(accent)) + 0.7152 * linearChannel(qGreen(accent)) + 0.0722 * linearChannel(qBlue(accent));
    // The amber 0xFFF59E0B has a luminance of about 0.44 and so gets white text.
    return luminance > 0.62 ? QRgb(0xFF111827) : QRgb(0xFFFFFFFF);
}

AppointmentItemTypeGroupLook appointmentItemTypeGroupLook(const QString& key)
{
    if (key == QLatin1String("service"))
        return {QStringLiteral("Үйлчилгээ"), 0xFF3B82F6};
    if (key == QLatin1String("consu"))
        return {QStringLiteral("Зарцуулагдах материал"), 0xFFF59E0B};
    if (key == QLatin1String("product"))
        return {QStringLiteral("Бараа"), 0xFF10B981};
    if (key == QLatin1String("other"))
        return {QStringLiteral("Бусад"), 0xFF6B7280};
    // An unknown key is its own label and shares the grey of "other".
    return {key, 0xFF6B7280};
}

} // namespace zarv
