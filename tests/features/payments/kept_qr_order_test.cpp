// A QR payment whose outcome nobody saw (a QPay invoice or a Pass order given up while its
// status check got no answer) is in the store with its cart, survives a restart, and is
// settled when the sales list opens: paid, it becomes exactly one sale; not paid, it is
// cancelled at its provider and forgotten, and the cashier is told either way.
#include "qr_fixture.h"

#include "backend/domain/transaction_service.h"
#include "features/transactions/presentation/transaction_list_model.h"
#include "features/transactions/presentation/transaction_list_screen.h"
#include "foundation/store/sqlite_database.h"
#include "support/screenshot.h"
#include "utilities/format.h"

#include <QTemporaryDir>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

const QString kPassInquiryPath = QStringLiteral("/m25/pass_inquiry/");
const QString kPassCancelPath = QStringLiteral("/m25/pass_cancel/");

enum class Provider { qpay, pass };

/// What the first run left: the order and the bill it was to pay.
struct LeftOrder {
    QString orderId;
    QString billNo;
    double amount = 0;
};

/// The ids of the QR orders kept in the store (the config box's map of them by id).
QStringList keptOrderIds()
{
    const auto storage = getIt.find<StorageService>();
    const std::optional<Value> kept =
        storage ? HiveManager::getKeyValue(storage->configBox(), BoxKey(QStringLiteral("QR_ORDERS_IN_PROGRESS"))) : std::nullopt;
    QStringList ids;
    if (!kept || kept->kind() != ValueKind::text)
        return ids;
    const Json map = Json::parse(kept->toText().toStdString(), nullptr, false);
    if (map.is_object())
        for (const auto& [id, order] : map.items())
            ids.append(QString::fromStdString(id));
    return ids;
}

/// What the cashier is told of a kept order of `provider` for 5000.
QString recordedText(const QString& provider)
{
    return QStringLiteral("Өмнөх %1 төлбөр (%2) төлөгдсөн байна. Гүйлгээ бүртгэгдлээ.").arg(provider, Format::formatCurrency(5000.0));
}
QString cancelledText(const QString& provider)
{
    return QStringLiteral("Өмнөх %1 төлбөр (%2) төлөгдөөгүй тул цуцлагдлаа.").arg(provider, Format::formatCurrency(5000.0));
}

/// One run of the till on the folder that ZARV_TEST_APP_DIR names: the back-office, the store,
/// the carts and the payment flows of the QR tests, made anew for each run as a restart makes
/// them (only the folder is left from the run before).
class Till final : public QrFixture {
public:
    Till() { getIt.registerSingleton<TransactionService>(m_transactions); }
    ~Till() override { getIt.unregister<TransactionService>(); }
    void TestBody() override {}

    /// Shows the QR of `provider` for a cart of 5000, lets its status check get no answer and
    /// has the cashier cancel it: the order is kept, not cancelled.
    LeftOrder leaveAnOrderNobodySawTheEndOf(Provider provider)
    {
        std::shared_ptr<QrPaymentHandler> handler;
        if (provider == Provider::qpay) {
            startQpay(5000);
            handler = qpay->handler();
            backend.overrideReply("GET", invoicePath(), dropped());
        } else {
            cartOf(5000);
            openDialog();
            BankListModel tile;
            tile.name = QStringLiteral("Pass");
            tile.mbBankNo = QStringLiteral("90");
            tile.isSelected = true;
            bh().setBankPaymentAmount(5000);
            bh().setBankData(tile);
            startDetached(mpm->mpmOrder(5000), QStringLiteral("test mpm order"));
            EXPECT_TRUE(settle([this] { return mpm->handler() && mpm->handler()->isMonitoring(); }));
            handler = mpm->handler();
            backend.overrideReply("POST", kPassInquiryPath, dropped());
        }
        if (!handler)
            return {};
        const LeftOrder left{handler->orderId(), selected()->billNo, 5000};
        EXPECT_EQ(keptOrderIds(), QStringList{left.orderId}) << "kept from before its QR was shown";
        tickBy(2s, handler);
        handler->cancel();
        EXPECT_TRUE(settle([this] { return paymentState() == PaymentState::type; }));
        EXPECT_FALSE(handler->lastCheckAnswered());
        EXPECT_EQ(keptOrderIds(), QStringList{left.orderId}) << "an order nobody knows the end of is not dropped";
        EXPECT_EQ(requestsOf("DELETE", invoicePathOf(left.orderId)) + backend.requestsTo(kPassCancelPath).size(), 0)
            << "not cancelled blind";
        EXPECT_TRUE(synced().isEmpty());
        return left;
    }

    /// A reply that never comes: the connection closes without one.
    static fake::Reply dropped()
    {
        fake::Reply reply = fake::Reply::json("{}");
        reply.dropConnection = true;
        return reply;
    }
    /// The provider does not answer the status check of `left` from now on.
    void providerIsSilent(Provider provider, const LeftOrder& left)
    {
        if (provider == Provider::qpay)
            backend.overrideReply("GET", invoicePathOf(left.orderId), dropped());
        else
            backend.overrideReply("POST", kPassInquiryPath, dropped());
    }

    /// The provider answers the status of `left` as paid or not from now on.
    void providerAnswers(Provider provider, const LeftOrder& left, bool paid)
    {
        backend.clearOverrides();
        if (provider == Provider::qpay) {
            const Json body{{"status_code", "ok"},
                            {"ret", {{"invoice_id", left.orderId.toStdString()}, {"invoice_status", paid ? "PAID" : "PENDING"}}}};
            backend.overrideReply("GET", invoicePathOf(left.orderId), fake::Reply::json(QByteArray::fromStdString(body.dump())));
        } else {
            const Json body{{"status_code", "ok"}, {"ret", {{"order_id", left.orderId.toStdString()}, {"status", paid ? "paid" : "failed"}}}};
            backend.overrideReply("POST", kPassInquiryPath, fake::Reply::json(QByteArray::fromStdString(body.dump())));
        }
    }

    int statusChecks(Provider provider, const LeftOrder& left) const
    {
        return provider == Provider::qpay ? requestsOf("GET", invoicePathOf(left.orderId)) : backend.requestsTo(kPassInquiryPath).size();
    }
    int cancelsOf(Provider provider, const LeftOrder& left) const
    {
        return provider == Provider::qpay ? requestsOf("DELETE", invoicePathOf(left.orderId)) : backend.requestsTo(kPassCancelPath).size();
    }
    static QString invoicePathOf(const QString& orderId) { return QString::fromLatin1(kInvoicePath) + orderId + QLatin1Char('/'); }

    /// Opens the list of synced sales, as the cashier opens its tab.
    TransactionDesktopScreen* openSalesList() { return window.place(new TransactionDesktopScreen(scope), QSize(1000, 700)); }

    std::shared_ptr<TransactionService> m_transactions = std::make_shared<TransactionService>(sharedService());

    using CashFixture::cart;
    using CashFixture::runUntil;
    using CashFixture::synced;
    using CashFixture::toasts;
    using QrFixture::syncRequests;
    using QrFixture::window;
};

/// Points the test fixtures of every run at one folder, as the same till's disk.
class SharedFolder {
public:
    SharedFolder() { qputenv(TempAppDir::kChildFolderVariable, m_dir.path().toUtf8()); }
    ~SharedFolder() { qunsetenv(TempAppDir::kChildFolderVariable); }

private:
    QTemporaryDir m_dir;
};

TEST(KeptQrOrderTest, AnOrderLeftByAnEarlierRunIsSettledWhenTheSalesListOpensOrAtTheStart)
{
    struct Case {
        const char* name;
        Provider provider;
        bool paid;
        QString provided;
        /// Settled by the start-up step of the open payments instead of the sales list.
        bool atStart = false;
    } const cases[] = {
        {"QPay, paid", Provider::qpay, true, QStringLiteral("QPay")},
        {"QPay, not paid", Provider::qpay, false, QStringLiteral("QPay")},
        {"Pass order, paid", Provider::pass, true, QStringLiteral("Pass")},
        {"Pass order, not paid", Provider::pass, false, QStringLiteral("Pass")},
        {"QPay, paid, settled at the start", Provider::qpay, true, QStringLiteral("QPay"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder folder;
        LeftOrder left;
        {
            Till first;
            left = first.leaveAnOrderNobodySawTheEndOf(c.provider);
        }
        ASSERT_FALSE(left.orderId.isEmpty());

        Till restarted;
        restarted.providerAnswers(c.provider, left, c.paid);
        TransactionDesktopScreen* list = nullptr;
        if (c.atStart) {
            ASSERT_TRUE(homeHooks().resumeOpenPayments);
            homeHooks().resumeOpenPayments();
            homeHooks().resumeOpenPayments(); // twice at once: nothing is checked or sold twice
        } else {
            list = restarted.openSalesList();
            // The list opens again while the first check is out: nothing is checked or sold twice.
            list->hide();
            list->show();
        }
        ASSERT_TRUE(restarted.runUntil([] { return keptOrderIds().isEmpty(); })) << logDump();
        QStringList told;
        EXPECT_TRUE(restarted.runUntil([&] {
            told = restarted.toasts();
            return restarted.synced().size() == (c.paid ? 1 : 0) && !told.isEmpty();
        }));
        if (c.paid && c.provider == Provider::qpay) {
            EXPECT_TRUE(toastsStopSliding(restarted.window.toasts));
            saveScreenshot(restarted.window.window, QStringLiteral("kept_qr_order_recorded"));
        }
        // Opened (once more) when all is settled: nothing is left to check.
        if (list)
            list->hide();
        else
            list = restarted.openSalesList();
        list->show();
        (void)restarted.runUntil([] { return false; }, 300);

        EXPECT_EQ(restarted.statusChecks(c.provider, left), 1);
        const QList<TransactionSyncHiveModel> sales = restarted.synced();
        if (c.paid) {
            ASSERT_EQ(sales.size(), 1);
            EXPECT_EQ(sales.first().billNo, left.billNo);
            EXPECT_EQ(sales.first().description, left.orderId);
            EXPECT_EQ(sales.first().total, 5000.0);
            EXPECT_EQ(sales.first().totalPaid, 5000.0);
            EXPECT_EQ(restarted.syncRequests(), 1) << "uploaded once";
            EXPECT_EQ(restarted.cancelsOf(c.provider, left), 0);
            EXPECT_TRUE(told.contains(recordedText(c.provided))) << told.join('|').toStdString();
            for (const CartRef& open : restarted.cart().cartBH().carts())
                EXPECT_NE(open->billNo, left.billNo) << "the paid cart is done";
            EXPECT_EQ(list->model()->records().size(), 1) << "the list shows the sale";
        } else {
            EXPECT_TRUE(sales.isEmpty());
            EXPECT_EQ(restarted.syncRequests(), 0);
            EXPECT_EQ(restarted.cancelsOf(c.provider, left), 1) << "cancelled at the provider, once";
            EXPECT_TRUE(told.contains(cancelledText(c.provided))) << told.join('|').toStdString();
        }
        EXPECT_TRUE(keptOrderIds().isEmpty());
    }
}

TEST(KeptQrOrderTest, AnOrderWhoseProviderStaysSilentAfterTheRestartStaysKeptUntilItAnswers)
{
    for (const Provider provider : {Provider::qpay, Provider::pass}) {
        SCOPED_TRACE(provider == Provider::qpay ? "QPay" : "Pass");
        SharedFolder folder;
        LeftOrder left;
        {
            Till first;
            left = first.leaveAnOrderNobodySawTheEndOf(provider);
        }
        ASSERT_FALSE(left.orderId.isEmpty());

        Till restarted;
        restarted.providerIsSilent(provider, left);
        TransactionDesktopScreen* list = restarted.openSalesList();
        ASSERT_TRUE(restarted.runUntil([&] { return restarted.statusChecks(provider, left) >= 1; })) << restarted.statusChecks(provider, left);
        (void)restarted.runUntil([] { return false; }, 300);
        EXPECT_EQ(keptOrderIds(), QStringList{left.orderId}) << "no answer: nothing is dropped";
        EXPECT_TRUE(restarted.synced().isEmpty());
        EXPECT_EQ(restarted.cancelsOf(provider, left), 0);

        // The next opening of the list finds it paid: one sale.
        restarted.providerAnswers(provider, left, true);
        list->hide();
        list->show();
        ASSERT_TRUE(restarted.runUntil([&] { return keptOrderIds().isEmpty() && restarted.synced().size() == 1; })) << logDump();
        EXPECT_EQ(restarted.synced().first().billNo, left.billNo);
        EXPECT_EQ(restarted.syncRequests(), 1);
    }
}

class KeptQrOrderStoreTest : public QrFixture {};

TEST_F(KeptQrOrderStoreTest, AnOrderThatCannotBeKeptShowsNoQrAndIsCancelled)
{
    // The config box refuses only the kept QR orders, as a full disk would refuse their write.
    auto db = SqliteDatabase::open(m_dir.file(QStringLiteral("config.db")));
    ASSERT_TRUE(db);
    ASSERT_TRUE(db.value().execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON entries WHEN NEW.k = 'QR_ORDERS_IN_PROGRESS' "
                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    for (const Provider provider : {Provider::qpay, Provider::pass}) {
        SCOPED_TRACE(provider == Provider::qpay ? "QPay" : "Pass");
        backend.clearRequests();
        cartOf(5000);
        openDialog();
        bh().setBankPaymentAmount(5000);
        if (provider == Provider::qpay)
            startDetached(qpay->qpay(5000), QStringLiteral("test qpay"));
        else
            startDetached(mpm->mpmOrder(5000), QStringLiteral("test mpm order"));
        ASSERT_TRUE(settle([this] { return paymentState() == PaymentState::error; }));
        // Told once: on the payment's error page.
        EXPECT_EQ(model().errorText, QStringLiteral("QR төлбөрийг хадгалж чадсангүй. Гүйлгээ цуцлагдлаа."));
        EXPECT_FALSE(toasts().contains(QStringLiteral("QR төлбөрийг хадгалж чадсангүй. Гүйлгээ цуцлагдлаа.")))
            << toasts().join('|').toStdString();
        EXPECT_EQ(provider == Provider::qpay ? qpay->handler() : mpm->handler(), nullptr) << "no QR is shown";
        EXPECT_EQ(selected()->qrCode.value_or(QString()), QString());
        int cancelled = backend.requestsTo(kPassCancelPath).size();
        for (const fake::RecordedRequest& request : backend.requests())
            cancelled += request.method == "DELETE" && request.path.startsWith(QString::fromLatin1(kInvoicePath)) ? 1 : 0;
        EXPECT_EQ(cancelled, 1) << "the order nobody will see is not left payable";
        EXPECT_TRUE(keptOrderIds().isEmpty());
        for (DialogRoute* route : window.dialogs.openDialogs())
            route->close();
        drain();
        cart().removeCart(selected());
        payment().leave(PaymentStateModel{});
        drain();
    }
}

} // namespace
