#include "backend/printer/system_printing.h"

namespace zarv::zarvpos_printer {

std::shared_ptr<SystemPrinting> SystemPrinting::platform()
{
    static const std::shared_ptr<SystemPrinting> printing = createPlatformSystemPrinting();
    return printing;
}

QCoro::Task<QList<SystemPrinterInfo>> SystemPrinting::listPrinterDetails()
{
    auto listing = listPrinters();
    const QList<SystemPrinter> printers = co_await listing;
    QList<SystemPrinterInfo> details;
    for (const SystemPrinter& printer : printers)
        details.append(SystemPrinterInfo{printer.name, QString(), true});
    co_return details;
}

} // namespace zarv::zarvpos_printer
