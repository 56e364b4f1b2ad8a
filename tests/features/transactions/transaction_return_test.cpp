/*
 * Runs validateTransactionReturn against a fake back-office and recording ports, and checks which
 * effects of a return happen, in what order and how often. Each test builds a sale with
 * cashAndCard, normally stores it in the box the return works on, runs the coroutine with
 * runWithClock and then compares the outcome, the recorded steps, the requests received and the
 * records left. The last argument of validateTransactionReturn picks the path: false for a synced
 * sale in transactionBox, true for a sale in failedCardTxn, which is returned without asking the
 * back-office. The fixture's backend, prompts and boxes last for a whole test, so loops over cases
 * reset them or compare against a count taken beforehand.
 */
#include "backend/upload/txn_fixture.h"
#include "features/transactions/domain/failed_txn_resend.h"
#include "features/transactions/domain/transaction_return_flow.h"
#include "kit/dialogs/manager_auth_dialog.h"

#include "api_routes.h"
#include "backend/network/backoffice_writes.h"
#include "support/lost_reply.h"

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

const QString kPassVoid = QStringLiteral("/m25/pass_void/");
// The check request used further down has a path of its own ending in "_return_check/", so
// counting requests to this path counts real returns and leaves the checks out.
const QString kReturn = QStringLiteral("/m25_new/inventory_pos_transaction_return/");

/// What the return started outside the sales holder, in order.
struct Recorded {
    // One word per port call. Tests compare the whole list, so a port added to contextFor needs
    // its own word and a place in the expected orders.
    QStringList steps;
    // Trace number and reference number as handed to the card void port. Kept apart from the steps
    // so that void attempts can be counted across several presses.
    QList<std::pair<QString, QString>> voids;
};

class ReturnTest : public TxnFixture {
protected:
    // A manager is signed in by default because a return is refused to a cashier even with the
    // right code; the test of that refusal swaps the user itself.
    ReturnTest()
    {
        UserModel manager;
        manager.pk = QStringLiteral("m-1");
        manager.name = QStringLiteral("Сараа");
        manager.userLevel = QStringLiteral("manager");
        users->setUser(manager);
    }

    /// A sale paid 4,000 in cash and 6,000 by card, stored as synced.
    TransactionSyncHiveModel cashAndCard()
    {
        // This only builds the record; the test must add it to the box it needs. The parts cover
        // the total: 4,000 + 6,000 = 10,000.
        TransactionSyncHiveModel r;
        r.billNo = QStringLiteral("42");
        r.returnCode = fake::seed::returnCode;
        r.date = QStringLiteral("2025-03-07 10:00:00");
        r.total = 10000;
        r.cashPaid = 4000;
        r.cardPaid = 6000;
        LinesModel line;
        line.pk = QStringLiteral("1001");
        line.name = QStringLiteral("Талх");
        line.quantity = 2;
        r.lines = QList<LinesModel>{line};
        PaymentLinesModel card;
        card.amount = 6000;
        // These two values must come back unchanged as the arguments of the card void port.
        card.traceNo = QStringLiteral("000123");
        card.dbRefNo = QStringLiteral("REF9");
        r.paymentLines = QList<PaymentLinesModel>{card};
        return r;
    }

    // The ports write into rec by reference, so rec must outlive the context and the run that uses
    // it. The answer has three states: true voids the card, false refuses, and std::nullopt sets
    // no void port, in which case a card sale's return has to fail.
    TransactionReturnContext contextFor(Recorded& rec, std::optional<bool> voidAnswer = true)
    {
        TransactionReturnContext c;
        c.notifier = notifier.get();
        c.storage = m_service;
        c.api = sharedApi;
        if (voidAnswer)
            c.ports.cardVoid = [&rec, answer = *voidAnswer](QString trace, QString ref) -> QCoro::Task<CardVoidOutcome> {
                rec.steps.append(QStringLiteral("void"));
                rec.voids.append({trace, ref});
                co_return answer ? CardVoidOutcome::voided : CardVoidOutcome::refused;
            };
        c.ports.printMerchantCopy = [&rec](const TransactionSyncHiveModel&) { rec.steps.append(QStringLiteral("merchant copy")); };
        c.ports.printReturnReceipt = [&rec](const TransactionSyncHiveModel&) { rec.steps.append(QStringLiteral("receipt")); };
        c.ports.openCashbox = [&rec] { rec.steps.append(QStringLiteral("drawer")); };
        c.ports.invalidateStock = [&rec](const QList<LinesModel>&) { rec.steps.append(QStringLiteral("stock")); };
        return c;
    }
};

TEST_F(ReturnTest, CodesAreCheckedBeforeAnyRequest)
{
    Recorded rec;
    TransactionSyncHiveModel r = cashAndCard();
    // An empty code and a wrong one are refused with different messages. Comparing the full error
    // list also proves that each attempt shows just one message.
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec), QString(), r, false)), ReturnOutcome::refused);
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec), QStringLiteral("other"), r, false)), ReturnOutcome::refused);
    EXPECT_EQ(prompts->errors, (QStringList{QStringLiteral("Буцаалтын код хоосон байна"), QStringLiteral("Буцаалтын код тохирохгүй байна")}));

    // The code passed next is the right one, so the user's level is the only thing left to refuse
    // the return.
    UserModel cashier;
    cashier.userLevel = QStringLiteral("cashier");
    users->setUser(cashier);
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec), *r.returnCode, r, false)), ReturnOutcome::refused);
    EXPECT_EQ(prompts->errors.last(), ManagerAuthDialog::notManagerMessage());
    // Requests to other paths are tolerated; what must not exist is a request to the return path.
    EXPECT_TRUE(backend.requests().isEmpty() || backend.requestsTo(kReturn).isEmpty());
    EXPECT_TRUE(rec.steps.isEmpty());
}

TEST_F(ReturnTest, CashAndCardVoidsFirstThenReturnsPrintsAndOpensTheDrawer)
{
    Recorded rec;
    const TransactionSyncHiveModel r = cashAndCard();
    ASSERT_TRUE(m_service->transactionBox()->add(r).ok());
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec), *r.returnCode, r, false)), ReturnOutcome::returned);
    // The void comes first because a card that cannot be voided must leave the sale unreturned.
    // The drawer opens for the 4,000 paid in cash; a card-only sale has no such step.
    EXPECT_EQ(rec.steps, (QStringList{"void", "stock", "merchant copy", "receipt", "drawer"}));
    EXPECT_EQ(rec.voids, (QList<std::pair<QString, QString>>{{QStringLiteral("000123"), QStringLiteral("REF9")}}));
    EXPECT_EQ(backend.requestsTo(kReturn).size(), 1);
    EXPECT_TRUE(synced().isEmpty()) << "the returned sale leaves the synced list";
}

TEST_F(ReturnTest, ASaleIsReturnedOnceWhateverBecomesOfItsReply)
{
    // The sale at the back-office: returned or not, and how often its return was taken (a
    // return of a returned sale is taken again, so that a second one would show).
    struct Held {
        // Decides what the check route answers: "returned" when set, "paid" otherwise.
        bool returned = false;
        int returns = 0;
        // How many checks fail once the sale is returned. With 1, the lookup right after the lost
        // reply fails and the one made by the next press succeeds.
        int failChecksAfterReturn = 0;
    };
    // Both route handlers keep a copy of this pointer, so resetting the pointed-to value in the
    // loop gives them fresh state without registering the routes again.
    auto held = std::make_shared<Held>();
    const QString checkPath = QStringLiteral("/m25_new/inventory_pos_transaction_return_check/");
    backend.route("GET", kReturn, [held](const fake::RecordedRequest&) {
        held->returned = true;
        ++held->returns;
        return fake::okReply(Json{{"return_code", fake::seed::returnCode.toStdString()}}, "Returned");
    });
    backend.route("GET", checkPath, [held](const fake::RecordedRequest&) {
        // The countdown starts only after the return was taken, so a check made before the return
        // cannot use up the planned failure.
        if (held->returned && held->failChecksAfterReturn > 0) {
            --held->failChecksAfterReturn;
            return fake::errorReply(QStringLiteral("Түр хүлээнэ үү"), 200, "400");
        }
        Json ret{{"status", held->returned ? "returned" : "paid"}};
        if (held->returned)
            ret["can_refund"] = false;
        return fake::okReply(ret);
    });
    for (const Lost lost : kLosses) {
        // The routes, the request log and the prompts are shared by all rounds; without this reset
        // the counts below would add up over the losses.
        SCOPED_TRACE(nameOf(lost));
        *held = Held{};
        backend.clearRequests();
        prompts->errors.clear();
        prompts->successes.clear();
        const TransactionSyncHiveModel r = cashAndCard();
        // Stored anew in each round, because a round that passes ends with the sale removed from
        // the synced list.
        ASSERT_TRUE(m_service->transactionBox()->add(r).ok());
        switch (lost) {
        case Lost::droppedAfterActing: backend.dropRepliesAfterActing(kReturn); break;
        case Lost::heldPastTimeOut: backend.holdReplies(kReturn); break;
        // A refused request is logged by the backend but never reaches the route handler, which is
        // why this case ends with two requests and still one return.
        case Lost::refused: backend.refuseRequests(kReturn); break;
        case Lost::droppedAndLookupFails:
            backend.dropRepliesAfterActing(kReturn);
            held->failChecksAfterReturn = 1;
            break;
        }
        Recorded rec;
        ReturnOutcome outcome = runWithClock(validateTransactionReturn(contextFor(rec), *r.returnCode, r, false));
        // Lets a held reply go only after the first press has ended, so that press had to decide
        // without it.
        backend.releaseHeld(kReturn);
        EXPECT_EQ(outcome == ReturnOutcome::returned, toldAtOnce(lost)) << "returned in the same press once the check shows it";
        if (outcome != ReturnOutcome::returned) {
            if (lost == Lost::droppedAndLookupFails)
                EXPECT_EQ(prompts->errors.last(), writeOutcomeNotKnownText());
            EXPECT_EQ(synced().size(), 1) << "the sale stays until the back-office holds it returned";
            // The second press writes into the same rec as the first, so the single void and
            // single receipt expected below hold for both presses together.
            outcome = runWithClock(validateTransactionReturn(contextFor(rec), *r.returnCode, r, false));
        }
        EXPECT_EQ(outcome, ReturnOutcome::returned);
        EXPECT_EQ(held->returns, 1) << "one return at the back-office";
        EXPECT_EQ(backend.requestsTo(kReturn).size(), lost == Lost::refused ? 2 : 1) << "never sent again blind";
        EXPECT_EQ(rec.voids.size(), 1) << "the card is voided once, also when its return was refused";
        // This text appears when the return was learnt from a check rather than from its own
        // reply. After a plain refusal the second press gets a normal reply, so the text is not
        // required there.
        if (lost != Lost::refused)
            EXPECT_TRUE(prompts->successes.contains(writeFoundDoneText()));
        EXPECT_EQ(rec.steps.count(QStringLiteral("receipt")), 1) << "one return receipt";
        EXPECT_TRUE(synced().isEmpty()) << "the returned sale leaves the synced list";
    }
}

TEST_F(ReturnTest, ARefusedOrMissingCardVoidReturnsNothing)
{
    const TransactionSyncHiveModel r = cashAndCard();
    ASSERT_TRUE(m_service->transactionBox()->add(r).ok());
    // A refused void and an absent void port must end alike: same outcome, same message, sale
    // kept. One stored sale serves both rounds because neither may remove it.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        Recorded rec;
        prompts->errors.clear();
        EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec, answer), *r.returnCode, r, false)), ReturnOutcome::failed);
        EXPECT_EQ(prompts->errors.last(), QStringLiteral("Картын гүйлгээ буцаалт хийхэд алдаа гарлаа"));
        // Only the receipt is ruled out, since the refused round does record its "void" step.
        EXPECT_FALSE(rec.steps.contains(QStringLiteral("receipt")));
    }
    EXPECT_TRUE(backend.requestsTo(kReturn).isEmpty());
    EXPECT_EQ(synced().size(), 1);
}

TEST_F(ReturnTest, APassPaymentIsVoidedByItsOrderAndAFailedVoidStopsTheReturn)
{
    TransactionSyncHiveModel r = cashAndCard();
    // With no card amount and no trace number on the only payment line, the card void port must
    // stay untouched. The 4,000 in cash remain, hence the drawer step at the end.
    r.cardPaid = 0;
    // The description is what goes out as the order id. The "&" and "=" would break an id pasted
    // into a form-encoded body, so they show whether it travels intact as JSON.
    r.description = QStringLiteral("ORD-7&x=1");
    PaymentLinesModel pass;
    pass.bankName = QStringLiteral("Pass");
    r.paymentLines = QList<PaymentLinesModel>{pass};
    ASSERT_TRUE(m_service->transactionBox()->add(r).ok());

    Recorded rec;
    backend.overrideReply("POST", kPassVoid, fake::Reply::json(R"({"status_code":"error","msg":{"body":"no"}})", 400), 1);
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec), *r.returnCode, r, false)), ReturnOutcome::failed);
    EXPECT_EQ(prompts->errors.last(), QStringLiteral("Pass гүйлгээ буцаалт хийхэд алдаа гарлаа"));
    EXPECT_TRUE(backend.requestsTo(kReturn).isEmpty());

    backend.overrideReply("POST", kPassVoid, fake::Reply::json(R"({"status_code":"ok","ret":{"status":"voided"}})"), 1);
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec), *r.returnCode, r, false)), ReturnOutcome::returned);
    const QList<fake::RecordedRequest> voids = backend.requestsTo(kPassVoid);
    // The failed void is not remembered as money given back, so the second press sends it again:
    // one refused request plus one accepted.
    ASSERT_EQ(voids.size(), 2);
    // Parsing with exceptions turned off yields a discarded value for a bad body, so the
    // comparison fails instead of the test throwing.
    EXPECT_EQ(Json::parse(voids.last().body.toStdString(), nullptr, false), (Json{{"hdr", {{"order_id", "ORD-7&x=1"}}}}));
    EXPECT_EQ(rec.steps, (QStringList{"stock", "receipt", "drawer"})) << "no card line: no void, no merchant copy";
}

TEST_F(ReturnTest, APaymentGivenBackIsNotGivenBackAgainWhenTheReturnFailsAfterIt)
{
    // Paid by Pass and by card: the Pass goes back, the card's void is refused; then the card
    // goes back and the return is refused; then the return goes through.
    TransactionSyncHiveModel r = cashAndCard();
    r.description = QStringLiteral("ORD-8");
    PaymentLinesModel pass;
    pass.bankName = QStringLiteral("Pass");
    // The list is optional, and dereferencing it is valid here because cashAndCard has filled it.
    // The sale now has a card line and a Pass line.
    r.paymentLines->append(pass);
    ASSERT_TRUE(m_service->transactionBox()->add(r).ok());
    backend.overrideReply("POST", kPassVoid, fake::Reply::json(R"({"status_code":"ok","ret":{"status":"voided"}})"));

    Recorded rec;
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec, false), *r.returnCode, r, false)), ReturnOutcome::failed);
    // The refusal covers one request only: the third press gets through without anything being
    // switched back.
    backend.refuseRequests(kReturn);
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec), *r.returnCode, r, false)), ReturnOutcome::failed);
    EXPECT_EQ(synced().size(), 1) << "not returned yet";
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec), *r.returnCode, r, false)), ReturnOutcome::returned);

    EXPECT_EQ(backend.requestsTo(kPassVoid).size(), 1) << "the Pass payment went back once";
    EXPECT_EQ(rec.voids.size(), 2) << "the refused void, then the one that gave the card's money back";
    EXPECT_EQ(backend.requestsTo(kReturn).size(), 2);
    EXPECT_EQ(rec.steps.count(QStringLiteral("receipt")), 1);
    EXPECT_TRUE(synced().isEmpty());
    // The notifier remembers per return code and payment kind what was given back between presses.
    // That memory has to go once the sale is returned.
    EXPECT_FALSE(notifier->paymentGivenBack(*r.returnCode, QStringLiteral("card"))) << "forgotten once returned";
}

TEST_F(ReturnTest, AFailedCardSaleIsReturnedLocallyAndMarked)
{
    TransactionSyncHiveModel r = cashAndCard();
    // No cash part, so the expected steps below have no "drawer".
    r.cashPaid = 0;
    r.isFailed = true;
    r.errorMessage = QStringLiteral("Алдаа гарлаа");
    ASSERT_TRUE(m_service->failedCardTxn()->add(r).ok());
    // The record was added straight to the box, so the notifier has to load it before the return
    // looks for it.
    notifier->loadInitialData();
    // Establishes that the sale blocks at first; otherwise the opposite expectation after the
    // return would prove nothing.
    EXPECT_TRUE(m_service->hasUnsentSales());

    Recorded rec;
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec), *r.returnCode, r, true)), ReturnOutcome::returned);
    EXPECT_TRUE(backend.requests().isEmpty()) << "neither the check nor the return asks the back-office";
    EXPECT_EQ(rec.steps, (QStringList{"void", "stock", "merchant copy", "receipt"}));
    ASSERT_EQ(failed().size(), 1) << "the record stays for the shift";
    EXPECT_EQ(failed().first().errorMessage, returnedFailedMessage());
    EXPECT_FALSE(m_service->hasUnsentSales()) << "a returned failed sale does not hold back the shift close";

    // Neither a second return nor a resend of it.
    EXPECT_EQ(runWithClock(validateTransactionReturn(contextFor(rec), *r.returnCode, failed().first(), true)), ReturnOutcome::refused);
    // Both attempts get the record as now stored, not the local r: the mark in its error message
    // is what rules out a return and a resend.
    ResendContext resend;
    resend.notifier = notifier.get();
    resend.storage = m_service;
    EXPECT_EQ(runWithClock(resendFailedTransaction(resend, failed().first())), ResendOutcome::notAllowed);
    EXPECT_EQ(rec.voids.size(), 1);
}

} // namespace

// Checks the order mark, void, then keep the mark or take it back. Because the mark is stored
// before the terminal is asked, a void whose answer is lost cannot leave behind a sale that may
// still be resent. Each row gives the starting state, the void's answer, and the expected outcome
// and number of void calls.
TEST_F(ReturnTest, AFailedCardSaleIsMarkedUnderItsKeyBeforeItsCardIsVoided)
{
    struct Case {
        const char* name;
        bool stored;
        CardVoidOutcome voidAnswer;
        ReturnOutcome outcome;
        int voids;
    };
    const Case cases[] = {
        {"approved: the mark is on disk while the terminal voids", true, CardVoidOutcome::voided, ReturnOutcome::returned, 1},
        {"refused: the mark is taken back, the sale can be resent", true, CardVoidOutcome::refused, ReturnOutcome::failed, 1},
        {"answer lost, nobody could say: the mark stays, nothing is returned", true, CardVoidOutcome::unknown, ReturnOutcome::failed, 1},
        {"no longer among the failed sales: nothing is voided", false, CardVoidOutcome::voided, ReturnOutcome::refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four cases share one fixture, so a record left by the previous case would upset the
        // size checks below.
        ASSERT_TRUE(m_service->failedCardTxn()->clear().ok());
        TransactionSyncHiveModel r = cashAndCard();
        r.cashPaid = 0;
        r.isFailed = true;
        r.errorMessage = QStringLiteral("Алдаа гарлаа");
        if (c.stored) {
            ASSERT_TRUE(m_service->failedCardTxn()->add(r).ok());
        }
        notifier->loadInitialData();

        Recorded rec;
        TransactionReturnContext context = contextFor(rec);
        QStringList storedWhileVoiding;
        // The backend's log runs on across the cases, so the unknown case compares with this count
        // instead of expecting zero.
        const int returnsBefore = backend.requestsTo(kReturn).size();
        // Replaces the port from contextFor with one that reads the failed box in the middle of
        // the void, the only moment at which the early mark can be observed. The answer is
        // captured by copy, everything else by reference.
        context.ports.cardVoid = [&, answer = c.voidAnswer](QString, QString) -> QCoro::Task<CardVoidOutcome> {
            rec.voids.append(std::pair<QString, QString>());
            for (const TransactionSyncHiveModel& sale : failed())
                storedWhileVoiding.append(sale.errorMessage.value_or(QString()));
            co_return answer;
        };
        EXPECT_EQ(runWithClock(validateTransactionReturn(context, *r.returnCode, r, true)), c.outcome);
        EXPECT_EQ(rec.voids.size(), c.voids);
        if (c.voids > 0) {
            // Exactly one entry, already carrying the mark while the void has not answered yet.
            EXPECT_EQ(storedWhileVoiding, QStringList{returnedFailedMessage()});
        }
        if (!c.stored) {
            EXPECT_TRUE(failed().isEmpty());
            EXPECT_FALSE(logMessagesWith(QStringLiteral("no longer among the failed sales; nothing is voided")).isEmpty());
        } else if (c.voidAnswer != CardVoidOutcome::refused) {
            // Reached for an approved and for an unknown void: in both the card may have been
            // voided, so the marked record stays.
            ASSERT_EQ(failed().size(), 1);
            EXPECT_EQ(failed().first().errorMessage, returnedFailedMessage()) << "the card may have been voided: not resent";
            if (c.voidAnswer == CardVoidOutcome::unknown) {
                EXPECT_EQ(backend.requestsTo(kReturn).size(), returnsBefore);
                EXPECT_EQ(prompts->errors.last(), cardVoidUnconfirmedMessage());
            }
        } else {
            // Compares the whole record, so taking back the mark must also restore the original
            // error message.
            EXPECT_EQ(failed(), QList<TransactionSyncHiveModel>{r}) << "the sale is as it was before the return";
        }
    }
}
