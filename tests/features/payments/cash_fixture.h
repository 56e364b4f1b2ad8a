#pragma once

// The cash sale end to end: a paired terminal against the fake back-office on loopback, the
// real store, cart engine, sale upload and payment dialog on an offscreen window, a manual
// clock, and a printer that records what the payment pages print and when the drawer opens.

#include "backend/upload/txn_fixture.h"

#include "backend/printing/printer_service_wrapper.h"
#include "backend/state/settings_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/home/home_feature.h"
#include "features/payments/domain/payment_hooks.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "features/payments/payments_feature.h"
#include "features/payments/presentation/payment_complete.h"
#include "features/payments/presentation/payment_wrapper.h"
#include "features/payments/presentation/sale_receipt_print.h"
#include "features/printing/printing_feature.h"
#include "features/transactions/transactions_feature.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "support/kit_driver.h"
#include "utilities/password_digest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

namespace zarv::test {

/// The printer of the payment pages as a recording: each print as "receipt" (the sale's
/// receipt), "customerCopy", "merchantCopy" or "other", each drawer opening as "drawer".
/// `failPrints` prints answer false; `throwPrints` throw; `connected` is the connection
/// check; `holdCheck` keeps the connection check waiting until `releaseCheck`.
class RecordingPrinter final : public PaymentPrinter {
public:
    QCoro::Task<bool> printImage(QPointer<QWidget> boundary, std::optional<QString> billNo) override
    {
        while (holdPrint)
            co_await sleepFor(std::chrono::milliseconds(10));
        QString kind = QStringLiteral("other");
        if (auto* bill = dynamic_cast<PrintBillWidget*>(boundary.data()))
            kind = bill->objectName() == QStringLiteral("saleReceipt") || bill->objectName() == QStringLiteral("reprintReceipt")
                       ? QStringLiteral("receipt")
                       : QStringLiteral("customerCopy");
        else if (auto* copy = dynamic_cast<MerchantCopyView*>(boundary.data())) {
            kind = QStringLiteral("merchantCopy");
            merchantRows = copy->rowTexts();
        }
        if (boundary)
            images.append(co_await PrinterServiceWrapper::capture(boundary, 1));
        events.append(kind);
        if (echo) {
            // A kill test's child tells its parent at once: nothing of it is left after the kill.
            const QByteArray line = "@PRINT " + kind.toUtf8() + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
        }
        billNos.append(billNo.value_or(QString()));
        if (throwPrints > 0) {
            --throwPrints;
            throw std::runtime_error("the printer is gone");
        }
        if (failPrints > 0) {
            --failPrints;
            co_return false;
        }
        co_return true;
    }
    QCoro::Task<> openCashbox() override
    {
        events.append(QStringLiteral("drawer"));
        co_return;
    }
    QCoro::Task<bool> isPrinterConnected() override
    {
        ++checks;
        while (holdCheck)
            co_await sleepFor(std::chrono::milliseconds(10));
        co_return connected;
    }

    QStringList events;
    QStringList billNos;
    QList<QImage> images;
    QStringList merchantRows;
    int failPrints = 0;
    int throwPrints = 0;
    bool connected = true;
    bool holdCheck = false;
    /// Keeps every print waiting until cleared.
    bool holdPrint = false;
    /// Each print also goes to the standard output as "@PRINT <kind>".
    bool echo = false;
    int checks = 0;
};

/// Records of the payment, as a completed upload leaves them.
class RecordsUpload final : public PaymentUploadProcessor {
public:
    explicit RecordsUpload(QList<TransactionSyncModel> records) : m_records(std::move(records)) {}
    QList<TransactionSyncModel> syncedTransactions() const override { return m_records; }

private:
    QList<TransactionSyncModel> m_records;
};

/// The session's payment flow with a way to leave a model as an operation leaves it.
class CashTestNotifier : public PaymentNotifier {
public:
    using PaymentNotifier::PaymentNotifier;
    void leave(PaymentStateModel model) { setState(std::move(model)); }
};

class CashFixture : public TxnFixture {
protected:
    CashFixture()
    {
        homeHooks() = HomeHooks{};
        paymentHooks() = PaymentHooks{};
        saleCompletionHooks() = SaleCompletionHooks{};
        cartHooks() = CartHooks{};
        PaymentPages::resetForTests();
        saleCompletionHooks().printer = printer;
        m_cart = std::make_shared<CartBHService>(scope, m_service);
        getIt.registerSingleton<CartBHService>(m_cart);
        scope.overrideWith<TxnNotifier>(txnNotifierProvider, notifier);
        m_payment = std::make_shared<CashTestNotifier>(scope);
        scope.overrideWith<PaymentNotifier>(paymentNotifierProvider, m_payment);
        InfoModel info = testPosInfo();
        info.isLoanEnabled = true;
        setPosInfo(info);
        registerPayments(scope);
    }
    ~CashFixture() override
    {
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
        getIt.unregister<CartBHService>();
        m_cart.reset();
        homeHooks() = HomeHooks{};
        paymentHooks() = PaymentHooks{};
        saleCompletionHooks() = SaleCompletionHooks{};
        cartHooks() = CartHooks{};
        PaymentPages::resetForTests();
        setTransactionCardVoid(nullptr); // it reaches this fixture's payment flow
        setTransactionListOpened(nullptr);
    }

    void setPosInfo(const InfoModel& info) { ASSERT_TRUE(pos->setPosInfo(info).ok()); }
    CartBHService& cart() { return *m_cart; }
    CartBH& bh() { return m_cart->cartBH(); }
    CashTestNotifier& payment() { return *m_payment; }
    const PaymentStateModel& model() { return payment().state(); }

    /// A selected cart holding one line of `price` (stock 10 of item `pk`).
    void cartOf(double price, const QString& pk = QStringLiteral("milk"))
    {
        ItemModel item;
        item.pk = pk;
        item.name = QStringLiteral("Сүү");
        item.totalQty = Number(10);
        item.price = price;
        item.itemTypeKey = QStringLiteral("product");
        item.vatType = QStringLiteral("has_vat");
        ASSERT_TRUE(m_service->productBox()->put(BoxKey(pk), item).ok());
        cart().addItem(std::make_shared<ItemModel>(item));
    }
    QString storedStock(const QString& pk) const
    {
        const std::optional<ItemModel> stored = m_service->productBox()->get(BoxKey(pk));
        return stored && stored->totalQty ? stored->totalQty->toString() : QStringLiteral("none");
    }

    /// Lets queued work run: first frames, deletions, resumed coroutines.
    static void drain()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    /// Moves the manual clock on in steps of 20 ms (the loopback requests answer meanwhile)
    /// until `done` holds; false when it did not within the real-time limit.
    bool runUntil(const std::function<bool()>& done, int limitMs = 15000)
    {
        return QTest::qWaitFor(
            [&] {
                clock.advance(std::chrono::milliseconds(20));
                drain();
                return done();
            },
            limitMs);
    }
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(std::chrono::duration_cast<std::chrono::microseconds>(by));
        drain();
    }

    /// Opens the payment dialog for the selected cart and lets its first frame run.
    PaymentWrapper* openDialog()
    {
        EXPECT_TRUE(payment().openForSelectedCart(PaymentDialogLayout::centred));
        drain();
        DialogWindow::settle(window.dialogs.topDialog());
        drain();
        return wrapper();
    }
    PaymentWrapper* wrapper() const
    {
        for (DialogRoute* route : window.dialogs.openDialogs()) {
            if (auto* found = route->findChild<PaymentWrapper*>())
                return found;
        }
        return nullptr;
    }
    template<typename W>
    W* page() const
    {
        PaymentWrapper* shown = wrapper();
        return shown ? qobject_cast<W*>(shown->page()) : nullptr;
    }
    QStringList toasts() const { return window.toastMessages(); }

    /// The top dialog's frame when it is a `F`.
    template<typename F>
    F* topFrame() const
    {
        DialogRoute* top = window.dialogs.topDialog();
        return top ? qobject_cast<F*>(top->frame()) : nullptr;
    }
    /// Waits for the question whether the terminal charged and answers it.
    void answerLostReply(bool charged)
    {
        ASSERT_TRUE(runUntil([this] { return topFrame<ConfirmationDialog>() != nullptr; })) << "no question was asked";
        const QList<QPushButton*> buttons = topFrame<ConfirmationDialog>()->findChildren<QPushButton*>();
        ASSERT_GE(buttons.size(), 2);
        tap(buttons[charged ? 0 : 1]);
        drain();
    }
    /// Waits for the manager's authorisation and gives it.
    void authorise()
    {
        ASSERT_TRUE(runUntil([this] { return topFrame<ManagerAuthDialog>() != nullptr; })) << "the manager was not asked";
        ManagerAuthDialog* dialog = topFrame<ManagerAuthDialog>();
        typeText(dialog->codeField()->lineEdit(), QStringLiteral("1001"));
        typeText(dialog->passwordField()->lineEdit(), QStringLiteral("4321"));
        dialog->submit();
        drain();
    }
    void storeManager()
    {
        const UserModel manager{.pk = QStringLiteral("7"), .userLevel = QStringLiteral("manager"), .name = QStringLiteral("Сараа"),
                                .code = QStringLiteral("1001"), .pin = PasswordDigest::sha1Hex(QStringLiteral("4321"))};
        ASSERT_TRUE(m_service->userBox()->put(BoxKey(QStringLiteral("7")), manager).ok());
    }

    KitWindow window;
    ProviderScope scope;
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();

private:
    std::shared_ptr<CartBHService> m_cart;
    std::shared_ptr<CashTestNotifier> m_payment;
};

} // namespace zarv::test
