// The Win32 printing service. Its back end (the spooler's printer list and a direct PDF print)
// is not part of this build yet: the printer list is empty and every print fails with the
// reason, so that nothing counts as printed.
#include "backend/printer/system_printing.h"

#include <stdexcept>

namespace zarv::zarvpos_printer {

namespace {

class Win32SystemPrinting final : public SystemPrinting {
public:
    QCoro::Task<QList<SystemPrinter>> listPrinters() override { co_return QList<SystemPrinter>{}; }

    QCoro::Task<PrintOutcome> printPdf(QString, QString, PageFormat, QByteArray) override
    {
        co_return PrintOutcome{false, QStringLiteral("the Windows printing back end is not part of this build"), {}};
    }
};

} // namespace

std::shared_ptr<SystemPrinting> createPlatformSystemPrinting()
{
    return std::make_shared<Win32SystemPrinting>();
}

} // namespace zarv::zarvpos_printer
