// The loan detail: its status chip and actions, the paid state right after a payment, the
// checks and the manager's authorisation before a return, the return itself against the fake
// back-office and the return receipt.
#include "loans_fixture.h"

#include "features/loans/presentation/loan_payment_detail_screen.h"
#include "features/loans/presentation/loan_return_receipt.h"
#include "kit/dialogs/confirmation_dialog.h"

#include "api_routes.h"

#include <QLabel>
#include <QPushButton>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

// The tests look these routes up in the fake back-office's request log, so an empty result for one
// of them proves that the flow stopped before that step.
const QString kCheckPath = QStringLiteral("/m25_new/inventory_pos_transaction_return_check/");
const QString kReturnPath = QStringLiteral("/m25_new/inventory_pos_transaction_return/");

// Collects the text of every QLabel below the widget, at any depth. Callers then use contains() on
// the list, which compares whole strings, so an expected text must match a label exactly,
// including leading and trailing spaces.
QStringList labelTexts(const QWidget* widget)
{
    QStringList out;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        out.append(label->text());
    return out;
}

} // namespace

// Fixture that shows one loan detail screen with its outside effects made countable: the manager's
// answer comes from approve, each approval title lands in approvals, and the two callbacks raise
// returned and paid. A test sets the user level or the flags first, then calls the screen's
// coroutines through run() and reads these fields.
class LoanDetailTest : public LoansFixture {
protected:
    LoanDetailTest()
    {
        // The hook is static on the screen class and captures this fixture, so it outlives a
        // single test unless the destructor replaces it. The title is taken by value because the
        // coroutine keeps its own copy of its parameters.
        LoanPaymentDetailScreen::setManagerApproval([this](QString title) -> QCoro::Task<bool> {
            approvals.append(title);
            co_return approve;
        });
    }
    // An empty function takes the place of the lambda, which would otherwise keep pointing at a
    // destroyed fixture when the next test runs.
    ~LoanDetailTest() override { LoanPaymentDetailScreen::setManagerApproval({}); }

    // Passing std::nullopt as returnCode gives a loan that has no code to return by; leaving it
    // out uses the seeded one. The counters are reached through this, so the screen must not call
    // back after the fixture is gone.
    LoanPaymentDetailScreen* show(LoanRef loan, std::optional<QString> returnCode = fake::seed::returnCode)
    {
        return kit.place(new LoanPaymentDetailScreen(scope, std::move(loan), returnCode, QStringLiteral("B01-0042"), [this] { ++returned; },
                                                     [this] { ++paid; }),
                         QSize(900, 800));
    }
    void asLevel(const QString& level)
    {
        UserModel user;
        user.pk = QStringLiteral("u-7");
        user.name = QStringLiteral("Болор");
        user.userLevel = level;
        users->setUser(user);
    }
    // Adapts an operation whose awaited result is of no interest to a task with a value, which
    // runWithClock can drive. The operation goes in as a parameter of a lambda without captures,
    // so the coroutine frame owns it for as long as it runs.
    template<typename Op>
    void run(Op op)
    {
        runWithClock([](Op o) -> QCoro::Task<bool> {
            co_await o();
            co_return true;
        }(std::move(op)));
    }

    QStringList approvals;
    // Starts false, so a request that needs authorisation is declined unless a test changes it
    // first.
    bool approve = false;
    int returned = 0;
    int paid = 0;
};

TEST_F(LoanDetailTest, TheChipAndTheActionsFollowTheStatus)
{
    // Each row lays its changes over the same unpaid invoice of 5000. A null payment status
    // empties the chip but keeps both buttons, whereas a remaining amount of 0 or flag 99 removes
    // them.
    const struct {
        const char* name;
        Json changes;
        QString chip;
        bool buttons;
    } cases[] = {
        {"open and not paid", Json::object(), QStringLiteral("Төлөгдөөгүй"), true},
        {"no payment status", Json{{"payment_status", nullptr}}, QString(), true},
        {"another payment status", Json{{"payment_status", "overdue"}}, QStringLiteral("Хугацаа хэтэрсэн"), true},
        {"fully paid", Json{{"remaining_amount", 0}}, QStringLiteral("Төлөгдсөн"), false},
        {"returned", Json{{"flag", 99}}, QStringLiteral("Цуцлагдсан/Буцаагдсан"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = invoice(QStringLiteral("L1"), QStringLiteral("INV-1"), 5000);
        // Assignment by key replaces a field the invoice already has and adds one it lacks; the
        // empty object of the first row leaves the invoice untouched.
        for (const auto& [key, value] : c.changes.items())
            json[key] = value;
        LoanPaymentDetailScreen* screen = show(loanOf(json));
        EXPECT_EQ(screen->chipText(), c.chip);
        // An action that does not apply is a null pointer, not a disabled button, so callers have
        // to test for null.
        EXPECT_EQ(screen->payButton() != nullptr, c.buttons);
        EXPECT_EQ(screen->returnButton() != nullptr, c.buttons);
        delete screen;
    }
}

TEST_F(LoanDetailTest, APaymentHereShowsThePaidLoanBeforeTheListReloads)
{
    const LoanRef loan = loanOf(invoice(QStringLiteral("L1"), QStringLiteral("INV-1"), 5000));
    LoanPaymentDetailScreen* screen = show(loan);
    // Called directly, without going through a payment. The test keeps its own LoanRef to the same
    // record, which is how it can see the remaining amount fall from 5000 to 0 outside the screen.
    screen->markPaid();
    drain();
    EXPECT_EQ(screen->chipText(), QStringLiteral("Төлөгдсөн"));
    EXPECT_EQ(screen->payButton(), nullptr);
    EXPECT_EQ(screen->returnButton(), nullptr);
    EXPECT_EQ(loan->remaining(), 0) << "the shared record itself";
    EXPECT_EQ(paid, 1);
}

// Walks requestRefund through its gates in order: a missing return code ends it with a toast, a
// cashier needs the manager's approval, and only then does the confirmation open. The blocks build
// on one another, since approvals and the open dialogs carry over.
TEST_F(LoanDetailTest, AReturnIsCheckedAndAuthorisedBeforeItIsConfirmed)
{
    const LoanRef loan = loanOf(invoice(QStringLiteral("L1"), QStringLiteral("INV-1"), 5000));
    {
        SCOPED_TRACE("no return code");
        LoanPaymentDetailScreen* screen = show(loan, std::nullopt);
        run([screen] { return screen->requestRefund(); });
        EXPECT_EQ(toasts().last(), QStringLiteral("Буцаах код олдсонгүй"));
        delete screen;
    }
    LoanPaymentDetailScreen* screen = show(loan);
    {
        SCOPED_TRACE("a cashier declined by the manager");
        asLevel(QStringLiteral("cashier"));
        run([screen] { return screen->requestRefund(); });
        EXPECT_EQ(approvals, (QStringList{QStringLiteral("Буцаалт баталгаажуулах")}));
        EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty()) << "declining ends the request silently";
    }
    {
        SCOPED_TRACE("a manager in any case");
        // The capital M is deliberate input: the level is recognised whatever its case. The count
        // of 1 checked below is left over from the cashier block, so it would become 2 if a
        // manager were asked as well.
        asLevel(QStringLiteral("Manager"));
        run([screen] { return screen->requestRefund(); });
        EXPECT_EQ(approvals.size(), 1) << "a manager is not asked again";
        // An assertion that stops the test, because the next line reads the labels of the top
        // dialog and needs one to exist.
        ASSERT_EQ(kit.dialogs.openDialogs().size(), 1);
        const QStringList texts = labelTexts(kit.dialogs.topDialog());
        EXPECT_TRUE(texts.contains(QStringLiteral(" INV-1 дугаартай зээлийг буцаалт хийх үү?"))) << texts.join(QLatin1Char('|')).toStdString();
    }
    // The confirmation is open but nobody has accepted it, so not even the check request may have
    // gone out.
    EXPECT_TRUE(backend.requestsTo(kCheckPath).isEmpty());
}

TEST_F(LoanDetailTest, ASaleNoLongerStoredIsReturnedWithoutLinesOrReceipt)
{
    LoanPaymentDetailScreen* screen = show(loanOf(invoice(QStringLiteral("L1"), QStringLiteral("INV-1"), 5000)));
    // Calling validate directly skips the approval and the confirmation, leaving the check, the
    // return and what follows them.
    run([screen] { return screen->validate(fake::seed::returnCode); });
    const QList<fake::RecordedRequest> sent = backend.requestsTo(kReturnPath);
    ASSERT_EQ(sent.size(), 1);
    // The return is sent with the loan's id, L1, and not with its printed number, INV-1.
    EXPECT_EQ(fake::formValue(sent.first(), QStringLiteral("invoice_id")), QStringLiteral("L1"));
    EXPECT_TRUE(screen->returnedHere());
    EXPECT_EQ(screen->chipText(), QStringLiteral("Цуцлагдсан/Буцаагдсан"));
    EXPECT_EQ(screen->payButton(), nullptr);
    EXPECT_EQ(toasts().last(), QStringLiteral("Өнөөдрийн гүйлгээ биш тул баримт хэвлэх боломжгүй"));
    EXPECT_EQ(screen->returnReceipt(), nullptr);
    EXPECT_EQ(returned, 1);
}

TEST_F(LoanDetailTest, ARefusedReturnCheckShowsItsReason)
{
    // The rows step down the order of preference. The first has both texts and shows the
    // description, with its outer spaces trimmed; the second has an empty description and shows
    // the message body; the third has neither and gets the fixed sentence.
    const struct {
        const char* name;
        QByteArray reply;
        QString toast;
    } cases[] = {
        {"the description", R"({"success":true,"ret":{"can_return":false,"description":"  Хугацаа өнгөрсөн  "},"msg":{"body":"Мэдэгдэл"}})",
         QStringLiteral("Хугацаа өнгөрсөн")},
        {"the message body", R"({"success":true,"ret":{"can_return":false,"description":""},"msg":{"body":"Мэдэгдэл"}})",
         QStringLiteral("Мэдэгдэл")},
        {"the fallback", R"({"success":true,"ret":{"can_return":false,"description":""}})", QStringLiteral("Гүйлгээг буцаах боломжгүй байна.")},
    };
    LoanPaymentDetailScreen* screen = show(loanOf(invoice(QStringLiteral("L1"), QStringLiteral("INV-1"), 5000)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.overrideReply("GET", kCheckPath, fake::Reply::json(c.reply), 1);
        run([screen] { return screen->validate(fake::seed::returnCode); });
        EXPECT_EQ(toasts().last(), c.toast);
        // One screen serves all three rows, so a refusal has to release the busy state or the next
        // validate would start on a screen still marked as working.
        EXPECT_FALSE(screen->busy());
    }
    EXPECT_TRUE(backend.requestsTo(kReturnPath).isEmpty());
    EXPECT_FALSE(screen->returnedHere());
}

TEST(LoanReturnReceipt, PrintsOnlyThePaymentRowsAboveZeroAndEveryLineButPromotions)
{
    // The amounts add up as 3000 in cash plus 7000 on loan for a total of 10000. No other payment
    // field is set, which is why the remaining payment rows must be missing.
    TransactionSyncHiveModel sale;
    sale.billNo = QStringLiteral("B01-0042");
    sale.date = QStringLiteral("2025-03-07 10:00:00");
    sale.total = 10000;
    sale.cashPaid = 3000;
    sale.loanPaid = 7000;
    LinesModel sold;
    sold.name = QStringLiteral("Талх");
    sold.quantity = 2;
    // Copied before any promotion flag is set, so this line has none at all. The later copies also
    // start from sold and not from gift, so the true flag does not spread; together they cover
    // unset, true and explicit false.
    LinesModel unflagged = sold;
    unflagged.name = QStringLiteral("Сүү");
    LinesModel gift = sold;
    gift.name = QStringLiteral("Бэлэг");
    gift.isPromotionItem = true;
    LinesModel flaggedFalse = sold;
    flaggedFalse.name = QStringLiteral("Цай");
    flaggedFalse.isPromotionItem = false;
    sale.lines = QList<LinesModel>{sold, unflagged, gift, flaggedFalse};
    InfoModel info;
    info.shopName = QStringLiteral("Номин");
    info.serial = QStringLiteral("ZP17");
    std::unique_ptr<QWidget> receipt(buildLoanReturnReceipt(sale, info, QStringLiteral("Болор")));
    const QStringList texts = labelTexts(receipt.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("Бэлнээр: ")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Зээлээр: ")));
    // These must be the exact label texts, spaces included. If the wording on the receipt changes
    // and this list does not, the absence checks still pass but prove nothing.
    for (const char* absent : {"Бэлэн бус: ", "Бонус: ", "Хариулт : "})
        EXPECT_FALSE(texts.contains(QString::fromUtf8(absent))) << absent;
    EXPECT_TRUE(texts.contains(QStringLiteral("Талх")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Сүү"))) << "a line without the flag is printed";
    EXPECT_TRUE(texts.contains(QStringLiteral("Цай")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Бэлэг")));
    EXPECT_TRUE(texts.contains(QStringLiteral("НЭР: Номин")));
}
