#pragma once

#include <QRgb>
#include <QString>

#include <optional>

namespace zarv {

// The catalogue item types as the appointment screens group and label them.

/// The group key of an item type: the trimmed type, "other" when it is empty or absent.
QString appointmentItemTypeKey(const std::optional<QString>& itemType);

/// Orders two item-type keys: "service", "consu" and "product" first in that order, then any
/// other key, and "other" last; keys of the same rank by their text. Negative when `a` comes
/// first, 0 for the same key, positive otherwise (a strict order: only equal keys tie).
int appointmentCompareItemTypeKeys(const QString& a, const QString& b);

/// The colour of a text drawn on `accent`: near-black on a light accent (relative luminance
/// above 0.62), white otherwise.
QRgb appointmentGroupTitleOnAccent(QRgb accent);

/// The label and accent colour of an item-type group header.
struct AppointmentItemTypeGroupLook {
    QString label;
    QRgb accent = 0;
};
/// "Үйлчилгээ", "Зарцуулагдах материал", "Бараа", "Бусад", or any other key as it is written.
AppointmentItemTypeGroupLook appointmentItemTypeGroupLook(const QString& key);

} // namespace zarv
