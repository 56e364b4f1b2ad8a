#pragma once

#include <QList>
#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zarv {

enum class KitIcon;

// The looks of the appointment detail panel's cards: the status tables (each card keeps its
// own, compared as the exact texts), the weight text, and the small pieces the cards share
// (pills, card frames, label/value rows). Plain functions; the widgets they make are the
// caller's.

/// A status as a pill shows it.
struct DetailStatusLook {
    QString label{};
    QRgb colour = 0;

    bool operator==(const DetailStatusLook&) const = default;
};

namespace DetailColour {
inline constexpr QRgb ink = 0xFF111827;
inline constexpr QRgb grey = 0xFF6B7280;
inline constexpr QRgb lightGrey = 0xFF9CA3AF;
inline constexpr QRgb rule = 0xFFE5E7EB;
inline constexpr QRgb blue = 0xFF3B82F6;
inline constexpr QRgb green = 0xFF10B981;
inline constexpr QRgb amber = 0xFFF59E0B;
inline constexpr QRgb red = 0xFFEF4444;
} // namespace DetailColour

namespace AppointmentDetailLook {
/// The order state of the header's dot: "sale", "draft", "sent", "cancel"; another state as
/// it is, in grey.
DetailStatusLook orderState(const QString& rawState);
/// The appointment status of the "Төлөв" row, trimmed but not lower-cased; none for a blank,
/// absent or unknown status (the row is left out).
std::optional<DetailStatusLook> appointmentStatus(const std::optional<QString>& status);
/// The payment status pill of the order-information card.
QRgb paymentStatusColour(const QString& status);
/// The summary strip's delivery label ("none" is an em dash; an unknown state as it is).
QString summaryDeliveryLabel(const QString& state);
/// The delivery card's state of the order.
DetailStatusLook deliveryState(const QString& state);
/// The delivery card's state of one picking.
DetailStatusLook pickingState(const QString& state);
/// The invoice row's status badge.
QRgb invoiceStatusColour(const QString& status);
/// "2.0 кг" for 2 (the shortest decimal form, at least one decimal); "—" for 0 or less.
QString shippingWeightText(double weight);
} // namespace AppointmentDetailLook

/// As detailLabel, on one line cut with an ellipsis when the room is too small for it.
QLabel* detailElidedLabel(const QString& text, QRgb colour, int pixelSize, int weight, QWidget* parent);
/// A pill: a small dot and `label` in `colour` on the colour at 8 %.
QWidget* detailStatusPill(const QString& label, QRgb colour, QWidget* parent);
/// A label in `colour`, `pixelSize` and `weight` (QFont::Weight).
QLabel* detailLabel(const QString& text, QRgb colour, int pixelSize, int weight, QWidget* parent);
/// Makes `card` a white card with rounded corners and a thin border, named `objectName`;
/// the column that holds its children.
QVBoxLayout* styleDetailCard(QFrame* card, const QString& objectName);
/// A text button filled with `colour`, with `icon`; while busy a small spinner and
/// `busyText`, drawn lighter and without reacting to taps.
QPushButton* detailProgressButton(const QString& text, const QString& busyText, KitIcon icon, QRgb colour, bool busy,
                                  const std::function<void()>& onTap, QWidget* parent);
/// A thin horizontal rule.
QWidget* detailDivider(QWidget* parent);

} // namespace zarv
