#pragma once

#include "foundation/records/record_json.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zarv::zarvpos_printer {

/// Paper roll widths. Printable widths and pixel sizes: PrinterServiceWrapper's paper tables.
enum class PaperSize { mm48, mm60, mm72, mm80 };
/// The character set stored per printer role (carried along; prints are bitmaps).
enum class PrinterEncoding { cp866, windows1251, utf8 };
/// The kind of a registered printer.
enum class PrinterType { thermal, inkjet, laser, dotMatrix, receipt, label };
/// How a printer is reached; usb stands for every printer of the operating system.
enum class ConnectionType { usb, bluetooth, network, builtIn, serial, cloud };
/// The payment method of a Receipt.
enum class PaymentMethod { cash, card, qpay, socialPay, monpay, mpm, mixed, other };
/// The barcode kind of a Receipt.
enum class BarcodeType { code128, code39, ean13, ean8, upca, upce, itf, codabar };
/// The kind of a printer error.
enum class PrinterErrorType { operationFailed, paperOut, unsupported };

/// The type name and the value names of each enumeration, in declaration order.
template<typename E>
struct EnumNames;

#define ZARV_PRINTER_ENUM_NAMES(Type, ...)                                                  \
    template<>                                                                              \
    struct EnumNames<Type> {                                                                \
        static constexpr std::string_view type = #Type;                                     \
        static constexpr std::string_view names[] = {__VA_ARGS__};                          \
    };

ZARV_PRINTER_ENUM_NAMES(PaperSize, "mm48", "mm60", "mm72", "mm80")
ZARV_PRINTER_ENUM_NAMES(PrinterEncoding, "cp866", "windows1251", "utf8")
ZARV_PRINTER_ENUM_NAMES(PrinterType, "thermal", "inkjet", "laser", "dotMatrix", "receipt", "label")
ZARV_PRINTER_ENUM_NAMES(ConnectionType, "usb", "bluetooth", "network", "builtIn", "serial", "cloud")
ZARV_PRINTER_ENUM_NAMES(PaymentMethod, "cash", "card", "qpay", "socialPay", "monpay", "mpm", "mixed", "other")
ZARV_PRINTER_ENUM_NAMES(BarcodeType, "code128", "code39", "ean13", "ean8", "upca", "upce", "itf", "codabar")
ZARV_PRINTER_ENUM_NAMES(PrinterErrorType, "operationFailed", "paperOut", "unsupported")

#undef ZARV_PRINTER_ENUM_NAMES

/// The value's name, its JSON form ("mm48").
template<typename E>
QString enumName(E value)
{
    const std::string_view name = EnumNames<E>::names[std::size_t(value)];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

/// The text form: the type name, "." and the value's name ("PaperSize.mm48").
template<typename E>
QString enumText(E value)
{
    const std::string_view type = EnumNames<E>::type;
    return QString::fromLatin1(type.data(), qsizetype(type.size())) + QLatin1Char('.') + enumName(value);
}

/// The value named `name`, or nothing for a name that is not one of E's.
template<typename E>
std::optional<E> enumFromName(QStringView name)
{
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (name == QLatin1String(names[i].data(), qsizetype(names[i].size())))
            return E(i);
    return std::nullopt;
}

/// An enumeration value as a record member: converts to and from E, and gives the record
/// kernel its text form, equality and hash.
template<typename E>
class EnumField {
public:
    constexpr EnumField(E value = E{}) : m_value(value) {}
    constexpr operator E() const { return m_value; }
    constexpr E value() const { return m_value; }
    QString toString() const { return enumText(m_value); }
    QString name() const { return enumName(m_value); }
    friend constexpr bool operator==(EnumField a, EnumField b) { return a.m_value == b.m_value; }
    friend constexpr bool operator==(EnumField a, E b) { return a.m_value == b; }
    friend size_t qHash(EnumField field, size_t seed = 0) { return ::qHash(int(field.m_value), seed); }

    /// The JSON reading of a field: the value's name; any other text or kind fails.
    static EnumField readJson(const nlohmann::ordered_json& json);
    static nlohmann::ordered_json writeJson(const EnumField& field) { return field.name().toStdString(); }

private:
    E m_value;
};

template<typename E>
EnumField<E> EnumField<E>::readJson(const nlohmann::ordered_json& json)
{
    if (!json.is_string())
        failJsonRead(QStringLiteral("expected a name of %1").arg(QString::fromLatin1(EnumNames<E>::type.data())));
    const QString text = QString::fromStdString(json.get<std::string>());
    const std::optional<E> value = enumFromName<E>(text);
    if (!value)
        failJsonRead(QStringLiteral("\"%1\" is not a %2").arg(text, QString::fromLatin1(EnumNames<E>::type.data())));
    return *value;
}

} // namespace zarv::zarvpos_printer
