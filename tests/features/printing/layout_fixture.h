#pragma once

// What the print layout tests share: a store with a POS record and a signed-in cashier, the
// printer facade in the service locator (over a printing double, or a private cupsd), sale
// records, the vector PDF of a layout as pdftotext reads it, and the landed page as a person
// reads it (support/printed_page.h).

#include "features/printing/printing_feature.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/state/user_notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"

#include "support/printed_page.h"
#include "support/printing_support.h"
#include "support/run_task.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace zarv::test {

/// Runs a program of the poppler or zbar tools; its standard output.
inline QString runTool(const QString& program, const QStringList& arguments, bool expectSuccess = true)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    if (expectSuccess) {
        EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// `widget` rendered into a vector PDF (one widget pixel to one PDF pixel at 96 dpi), as
/// `pdftotext -layout` reads it.
inline QString vectorPdfText(QWidget& widget, const QString& path)
{
    {
        QPdfWriter writer(path);
        writer.setResolution(96);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(widget.width() * 0.75, widget.height() * 0.75), QPageSize::Point,
                                                   QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        widget.render(&painter);
    }
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

inline LinesModel saleLine(const QString& name, double quantity, double unitPrice, double total,
                           std::optional<double> discount = std::nullopt, bool promotion = false)
{
    LinesModel line;
    line.name = name;
    line.quantity = quantity;
    line.unitPriceUnDiscounted = unitPrice;
    line.totalPriceUndiscounted = total;
    line.discountAmount = discount;
    if (promotion)
        line.isPromotionItem = true;
    return line;
}

/// A line of a table's cart as the bill and the kitchen ticket print it: an item named
/// `name` (its pk too), VAT included at a tenth of the net.
inline CartItemModel tableLine(const QString& name, double quantity, double price,
                               const QString& status = QStringLiteral("status_draft"))
{
    auto item = std::make_shared<ItemModel>();
    item->pk = name;
    item->name = name;
    item->price = price;
    CartItemModel line;
    line.item = item;
    line.quantity = quantity;
    line.price = price;
    line.vat = price / 11;
    line.status = status;
    return line;
}

/// A cash sale of two lines without discounts.
inline TransactionSyncModel cashSale()
{
    TransactionSyncModel sale;
    sale.date = QStringLiteral("2025-03-07 09:15:00");
    sale.billNo = QStringLiteral("42");
    sale.total = 4500;
    sale.totalVat = 409.09;
    sale.totalNoTax = 4090.91;
    sale.totalCapitalTax = 0;
    sale.cashPaid = 5000;
    sale.change = 500;
    sale.lines = QList<LinesModel>{saleLine(QStringLiteral("Талх"), 1.5, 1000, 1500),
                                   saleLine(QStringLiteral("Сүү Өндөр Үүр"), 2, 1500, 3000)};
    return sale;
}

/// The e-receipt result of a sale.
inline TxnEbarimtModel ebarimt(const QString& qr)
{
    TxnEbarimtModel result;
    result.qrCode = qr;
    result.lottery = QStringLiteral("AB 12345678");
    result.billId = QStringLiteral("000000123456789012345678901234567");
    result.total = QStringLiteral("4500.00");
    result.tin = QStringLiteral("5123456");
    return result;
}

/// A store with a POS record and a signed-in cashier; the printer facade over `printer` in
/// the service locator, with the main and label papers set by usePapers().
class LayoutFixture : public StorageFixture {
protected:
    void SetUp() override
    {
        initService();
        registerService();
        InfoModel info;
        info.shopName = QStringLiteral("Зарв Өргөө дэлгүүр");
        info.serial = QStringLiteral("POS-0007");
        info.companyTaxpayerNo = QStringLiteral("УБ99887766");
        info.notes = QStringLiteral("Худалдан авалт хийсэнд баярлалаа");
        info.footTextone = QStringLiteral("Утас: 7700-1234");
        info.footTexttwo = QStringLiteral("Ёслол, Үйлчилгээ");
        posService = std::make_shared<PosService>(nullptr, sharedService());
        ASSERT_TRUE(posService->setPosInfo(info).ok());
        getIt.registerSingleton<PosService>(posService);
        users = std::make_shared<UserService>(sharedService(), nullptr);
        UserModel cashier;
        cashier.name = QStringLiteral("Болд Ганзориг");
        users->setUser(cashier);
        scope.overrideWith(userNotifierProvider, std::make_shared<UserNotifier>(users));
    }
    void TearDown() override
    {
        getIt.unregister<PrinterServiceWrapper>();
        getIt.unregister<PosService>();
    }

    /// Registers the facade over `printer` (the printing double unless given).
    void useWrapper(std::shared_ptr<zarvpos_printer::ZarvposPrinter> over = nullptr)
    {
        wrapper = std::make_shared<PrinterServiceWrapper>(over ? over : printer, sharedService());
        getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
    }
    void usePapers(zarvpos_printer::PaperSize main, zarvpos_printer::PaperSize label = zarvpos_printer::PaperSize::mm72,
                   QString printerName = QStringLiteral("XP-80"))
    {
        runTaskOrThrow(wrapper->configurePrinters({.mainPrinterId = printerName,
                                                   .mainPrinterName = printerName,
                                                   .mainPaperSize = main,
                                                   .labelPrinterId = printerName,
                                                   .labelPrinterName = printerName,
                                                   .labelPaperSize = label}));
        ASSERT_TRUE(runTaskOrThrow(wrapper->connectPrinter(printerName)));
    }
    void setLabelTemplate(const QString& labelTemplate)
    {
        std::optional<zarvpos_printer::PrinterConfig> config = runTaskOrThrow(wrapper->getConfiguration());
        ASSERT_TRUE(config);
        config->labelTemplate = labelTemplate;
        ASSERT_TRUE(runTaskOrThrow(wrapper->printer().updateConfig(*config)));
    }

    /// A sale receipt of `sales`, and the capture key handed back once it was ready.
    std::unique_ptr<PrintBillWidget> receipt(QList<TransactionSyncModel> sales, bool isCustomerCopy = false)
    {
        ready = 0;
        PrintBillWidget::Inputs inputs;
        inputs.datas = std::move(sales);
        inputs.isCustomerCopy = isCustomerCopy;
        inputs.onReadyToPrint = [this](QPointer<QWidget> key) {
            ++ready;
            readyKey = key;
        };
        inputs.onNothingToPrint = [this] { ++nothingToPrint; };
        auto widget = std::make_unique<PrintBillWidget>(scope, std::move(inputs));
        return widget;
    }
    /// Lets the layout's first frame and its paper-size read pass.
    static void settle(const PrintBillWidget& widget)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return widget.paperSizeKnown(); }, 5000));
        QTest::qWait(20);
    }

    std::shared_ptr<PrintingDouble> printing = std::make_shared<PrintingDouble>();
    std::shared_ptr<zarvpos_printer::ZarvposPrinter> printer = std::make_shared<zarvpos_printer::ZarvposPrinter>(printing);
    std::shared_ptr<PrinterServiceWrapper> wrapper;
    std::shared_ptr<PosService> posService;
    std::shared_ptr<UserService> users;
    ProviderScope scope;
    QTemporaryDir out;
    int ready = 0;
    int nothingToPrint = 0;
    QPointer<QWidget> readyKey;
};

} // namespace zarv::test
