#pragma once

#include "backend/printer/method_channel.h"

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

#include <optional>
#include <stdexcept>

namespace zarv::zarvpos_printer {

/// A failure of the PAX terminal's printer. Text form: "PaxPrinterException: <message>
/// (Code: <code>)".
class PaxPrinterException : public std::runtime_error {
public:
    PaxPrinterException(QString message, QString code);
    const QString& message() const { return m_message; }
    const QString& code() const { return m_code; }

private:
    QString m_message;
    QString m_code;
};

/// The built-in printer of a PAX payment terminal, over the channel "zarvpos_printer/pax",
/// which only the terminal's native code answers.
class PaxAdapter {
public:
    static constexpr const char* kChannel = "zarvpos_printer/pax";

    PaxAdapter() : m_channel(QString::fromLatin1(kChannel)) {}

    /// "printBitmap" with {"imageBytes": bytes}: the text form of the answer. A platform
    /// error becomes PaxPrinterException "Failed to print bitmap: <message>".
    QCoro::Task<QString> printBitmap(QByteArray imageBytes);
    /// "openCashbox": the text form of the answer; "success" where nothing answers the
    /// channel. A platform error becomes PaxPrinterException "Failed to open cashbox: ...".
    QCoro::Task<QString> openCashbox();
    /// Whether this device is a PAX terminal; computed once. Never one here.
    bool isPaxDevice();

private:
    MethodChannel m_channel;
    std::optional<bool> m_isPax;
};

} // namespace zarv::zarvpos_printer
