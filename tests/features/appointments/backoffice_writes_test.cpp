// Every change the till asks of the back-office, against the fake back-office with its reply
// lost after the back-office acted, held past the till's time-out, and refused: the table of
// writes covers every operation of the REST facade, and each row driven here is made once at
// the back-office, the screen shows what the back-office holds, and the till's store agrees.
#include "ereceipt_fixture.h"

#include "backend/network/backoffice_writes.h"
#include "backend/upload/txn_notifier.h"
#include "features/appointments/domain/sale_order_helpers.h"
#include "features/appointments/presentation/refund_preview_dialog.h"
#include "features/payments/payments_feature.h"
#include "features/purchases/domain/purchase_notifier.h"
#include "foundation/store/hive_manager.h"
#include "kit/dialogs/dialog_service.h"
#include "support/lost_reply.h"
#include "support/lost_reply_arrange.h"

#include <QFile>
#include <QTest>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace zarv;
using namespace zarv::test;

namespace {

// The paths at which a row loses a reply and counts its requests. arrange() tells the purchase
// path from the others, because a purchase is looked up in its own list.
const QString kRefundPath = QStringLiteral("/m25_new/sale_order_refund_submit/");
const QString kCancelPath = QStringLiteral("/m25_new/sale_order_cancel/");
const QString kUpsertPath = QStringLiteral("/m25_new/sale_order_upsert/");
const QString kPickingPath = QStringLiteral("/m25_new/sale_order_picking_validate/");
const QString kInvoiceCancelPath = QStringLiteral("/m25_new/sale_order_invoice_cancel/");
const QString kVatpsSendPath = QStringLiteral("/m25_new/odoo/vatps/send/");
const QString kRegisterPath = QStringLiteral("/m25_new/odoo_invoice_register_payment/");
const QString kPurchasePath = QStringLiteral("/m25_new/purchase_insert/");
const QString kConfirmPath = QStringLiteral("/m25_new/sale_order_confirm/");
const QString kCreateInvoicePath = QStringLiteral("/m25_new/sale_order_create_invoice/");
const QString kPurchaseListPath = QStringLiteral("/m20/purchase_list/");

/// The facade's operations as its header declares them: every public operation that answers
/// a GenericResponse.
QStringList facadeOperations()
{
    // The header is read as source text while the test runs, so an operation added to the facade
    // is noticed without a list kept here.
    QFile header(QStringLiteral(ZARV_SOURCE_ASSET_DIR "/../app/backend/network/api_service.h"));
    // An empty list does not pass unnoticed: the table test asserts more than 50 operations before
    // it compares anything.
    if (!header.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(header.readAll());
    // Anchored to the start of the line, so an access label counts only when it is not indented.
    static const QRegularExpression access(QStringLiteral("^(public|private|protected):"));
    // The return type and the name must stand on one line: "QCoro::Task<GenericResponse> addUom("
    // captures "addUom". A declaration broken between the two would not be found.
    static const QRegularExpression operation(QStringLiteral("QCoro::Task<GenericResponse>\\s+(\\w+)\\("));
    QStringList found;
    // Starts false because the members of a class are private until a label says otherwise.
    bool isPublic = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // A label sets the access for the lines after it, until the next label; operations found
        // under protected or private are passed over.
        if (const QRegularExpressionMatch m = access.match(line); m.hasMatch())
            isPublic = m.captured(1) == QLatin1String("public");
        if (const QRegularExpressionMatch m = operation.match(line); m.hasMatch() && isPublic)
            found.append(m.captured(1));
    }
    return found;
}

// The rows share one pattern: list a fresh order or entry, arrange the loss, start the write, let
// the time-out pass if the reply is held, then try again if the screen still offers it. The
// request count tells whether the till looked before sending again. A refusal leads to a second
// request, while an outcome not known is settled by reading, with no second request. The rows are
// public because kCases takes pointers to them from outside the class.
class BackofficeWritesTest : public AppointmentEreceiptFixture {
protected:
    BackofficeWritesTest()
    {
        // The double stands in for a printer, so splitReceipt() can count what was printed.
        installPrinter(printing, QStringLiteral("XP-80"));
        storeConfig(SettingsKey::brcCode, Value(QStringLiteral("B01")));
    }
    ~BackofficeWritesTest() override
    {
        // Dialogs that a row left open are deleted while the kit and the notifier still exist, and
        // drain() then runs the deferred deletions they cause.
        for (DialogRoute* route : kit.dialogs.openDialogs())
            delete route;
        drain();
        // The hooks outlive the test, and invoiceCash() stores a lambda there that captures
        // `this`. A row that stops at a failed assertion does not reach its own reset, so the
        // hooks are emptied here too.
        paymentHooks() = PaymentHooks{};
    }

    /// The next request to `path` meets `lost`; a failing lookup is refused where the row
    /// reads: the purchase list, or the order by its number and then on the first page.
    void arrange(Lost lost, const QString& path)
    {
        // The last argument is the number of lookups to refuse: one for the purchase list, two for
        // an order, which is read by its number and then on the first page. With fewer, the second
        // order lookup would find the answer and the outcome would be known.
        if (path == kPurchasePath)
            arrangeLost(backend, lost, path, kPurchaseListPath, 1);
        else
            arrangeLost(backend, lost, path, QString::fromLatin1(kListPath), 2);
    }
    /// For a held reply: once the request is out, the till's clock passes `timeout`; the
    /// back-office stops holding (its late reply finds the exchange over).
    void passTimeOut(Lost lost, const QString& path, std::chrono::milliseconds timeout)
    {
        // The other losses need no clock, so rows can call this without a condition.
        if (lost != Lost::heldPastTimeOut)
            return;
        // The clock may move only once the request has reached the back-office; moved earlier, the
        // time would pass before the exchange began.
        ASSERT_TRUE(eventually([&] { return backend.heldReplies(path) >= 1; })) << "the request went out";
        // One second past the limit, so 45 s becomes 46 s. The test's clock moves, so nothing
        // really waits that long.
        clock.advance(timeout + std::chrono::seconds(1));
        // Released after the clock has moved. The other way round, the reply could arrive in time
        // and nothing would be lost.
        backend.releaseHeld(path);
    }
    // Counts since the last clearRequests(), which the driving loop calls before each run of a
    // row.
    int requestsTo(const QString& path) const { return static_cast<int>(backend.requestsTo(path).size()); }

    /// An appointment order of the test at the back-office: confirmed, booked, one service
    /// of 100 000 without VAT, paid by a posted invoice (or not, `residual`).
    Json testOrder(qint64 id, double residual = 0, const Json& changes = Json::object())
    {
        // `residual` is what is still owed on the one invoice: 0 makes a paid order, 100 000 an
        // unpaid one.
        Json json = completedOrder(Json{{"id", id},
                                        {"name", QStringLiteral("S%1").arg(id).toStdString()},
                                        {"appointment_status", "scheduled"},
                                        {"ebarimt", Json{{"vatps_success", false}}},
                                        {"service_appointment_at", "2025-03-07 15:00:00"},
                                        {"pickings", Json::array()}});
        // The invoice id derives from the order id, so orders do not share one: order 7101 gets
        // invoice 71010.
        json["invoices"] = Json::array({Json{{"id", id * 10},
                                             {"name", QStringLiteral("INV/%1").arg(id).toStdString()},
                                             {"move_type", "out_invoice"},
                                             {"state", "posted"},
                                             {"amount_total", 100000.0},
                                             {"amount_untaxed", 100000.0},
                                             {"amount_residual", residual}}});
        json["order_line"][0]["list_price"] = 100000.0;
        // Applied last and by whole key, so a change replaces the default outright: {"invoices",
        // []} leaves the order without the invoice built above.
        for (const auto& [key, value] : changes.items())
            json[key] = value;
        return json;
    }
    /// Puts `json` at the back-office and lists it; the listed record.
    AppointmentRecord listed(const Json& json)
    {
        // The order must be at the back-office before the list is loaded, or the lookup below
        // would not find it.
        EXPECT_TRUE(fake::putErpOrder(backend, json));
        // The first row creates the notifier and later rows reload it, so a single till state runs
        // through the whole table.
        if (!notifier)
            notifier = loadedNotifier();
        else
            runTask(notifier->loadAppointments());
        const QString id = QString::number(json["id"].get<qint64>());
        const std::optional<AppointmentRecord> record = findAppointment(notifier->state(), id);
        EXPECT_TRUE(record.has_value()) << "order " << id.toStdString() << " is listed";
        // When the order is not listed, the failure is already recorded and the caller goes on
        // with a default record.
        return record.value_or(AppointmentRecord{});
    }
    /// The order as the back-office holds it now.
    AppointmentRecord held(const QString& id)
    {
        // This refreshes the notifier's own row. A check that the till updated itself has to read
        // findAppointment() before calling held(), as cancel() and status() do.
        EXPECT_TRUE(runTask(notifier->refreshAppointmentById(id)));
        return findAppointment(notifier->state(), id).value_or(AppointmentRecord{});
    }
    static int creditNotes(const AppointmentRecord& order)
    {
        // Other invoices of the order are left out, so the paid invoice does not count as a credit
        // note.
        int count = 0;
        for (const InvoiceRecord& invoice : order.invoices)
            count += OrderRefundInvoiceUtils::isRefundInvoice(invoice) ? 1 : 0;
        return count;
    }
    // The empty check comes first because last() needs an element.
    bool lastToastIs(const QString& text) const { return !toasts().isEmpty() && toasts().last() == text; }

public:
    // ---- The rows ----------------------------------------------------------------------------

    /// The refund dialog's send button, then what the dialog offers next.
    void refund(Lost lost, qint64 id)
    {
        const AppointmentRecord order = listed(testOrder(id));
        // The send callback copies this shared pointer and the order, so both live as long as the
        // dialog's content may call them.
        const auto self = notifier;
        auto* content = new RefundPreviewDialog({.refundLineRatio = 1, .postedInvoicesTotal = 100000},
                                                [self, order](QString reason, QString remark) {
                                                    return self->submitRefund(order, reason, remark);
                                                });
        // A QPointer turns null when the dialog is deleted, so the later checks can ask "gone or
        // closed" without touching a dead object.
        const QPointer<DialogRoute> route = kit.dialogs.showCustomDialogBox(content, QStringLiteral("Захиалга цуцлах — буцаалт"),
                                                              {.dismissible = true, .handler = std::make_shared<DialogHandler>()});
        ASSERT_FALSE(route.isNull());
        // Arranged after the order is listed and the dialog shown, so that loading the list does
        // not use up the refused lookups.
        arrange(lost, kRefundPath);
        tap(content->sendButton());
        passTimeOut(lost, kRefundPath, std::chrono::seconds(45));
        // The order id stays in processingOrderIds while the refund is under way, lookup included;
        // its leaving marks the end of the first attempt.
        ASSERT_TRUE(eventually([&] { return !notifier->state().processingOrderIds.contains(order.id); }));
        drain();
        // What the dialog offers next is pressed, as a cashier would.
        if (route && route->isOpen() && content->sendButton()->isEnabled()) {
            // Reaching this point with a loss that the till could settle at once would mean that a
            // finished refund is offered again.
            EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal, or an outcome not known yet, offers the request again";
            tap(content->sendButton());
            (void)eventually([&] { return !route || !route->isOpen(); });
        }
        EXPECT_FALSE(route && route->isOpen()) << "the dialog closes once the order reads refunded";
        // Read from the back-office, so the count shows what was really made there and not what
        // the dialog claims.
        const AppointmentRecord after = held(order.id);
        EXPECT_EQ(creditNotes(after), 1) << "one credit note at the back-office";
        EXPECT_EQ(after.rawState, QStringLiteral("cancel"));
        // A refusal takes two requests, the refused one and its repeat. After a failed lookup the
        // second press reads the order back and finds it refunded, which leaves the count at one.
        EXPECT_EQ(requestsTo(kRefundPath), lost == Lost::refused ? 2 : 1);
        EXPECT_TRUE(toasts().contains(QStringLiteral("Буцаалтын хүсэлт илгээгдлээ. Нягтлан баталгаажуулж буцаалтыг гүйцэтгэнэ.")));
    }

    /// The plain cancel (the question's "Тийм"), then again while the order is not cancelled.
    void cancel(Lost lost, qint64 id)
    {
        // The invoice is still owed in full, unlike the refund row's, which is paid.
        const AppointmentRecord order = listed(testOrder(id, 100000));
        arrange(lost, kCancelPath);
        // The task starts running when it is called, so the request can be out before anyone waits
        // for it. This lets passTimeOut() act in the middle of the write; runTask() then collects
        // the result.
        auto cancelling = notifier->cancelAppointment(order);
        passTimeOut(lost, kCancelPath, std::chrono::seconds(45));
        bool cancelled = runTask(std::move(cancelling));
        // The result is true when the first attempt could establish that the order is cancelled,
        // even with its reply lost. A refusal and a failed lookup give false.
        EXPECT_EQ(cancelled, toldAtOnce(lost)) << "done when the back-office holds it, whatever the reply";
        // The second attempt starts from the order as the notifier lists it now, not from the copy
        // taken before the first.
        if (!cancelled)
            cancelled = runTask(notifier->cancelAppointment(*findAppointment(notifier->state(), order.id)));
        EXPECT_TRUE(cancelled);
        // Read without a refresh, so the till must have brought its own row up to date.
        EXPECT_EQ(findAppointment(notifier->state(), order.id)->rawState, QStringLiteral("cancel")) << "the row shows it cancelled";
        EXPECT_EQ(requestsTo(kCancelPath), lost == Lost::refused ? 2 : 1);
    }

    /// The status menu's choice, then again while the status is not the one chosen.
    void status(Lost lost, qint64 id)
    {
        // The order starts as "scheduled", so "checked_in" can only come from this write.
        const AppointmentRecord order = listed(testOrder(id));
        arrange(lost, kUpsertPath);
        auto setting = notifier->updateAppointmentStatus(order, QStringLiteral("checked_in"));
        passTimeOut(lost, kUpsertPath, std::chrono::seconds(45));
        bool done = runTask(std::move(setting));
        // A status that the lookup finds at the back-office counts as done, just like an accepted
        // reply.
        EXPECT_EQ(done, toldAtOnce(lost));
        if (!done)
            done = runTask(notifier->updateAppointmentStatus(*findAppointment(notifier->state(), order.id), QStringLiteral("checked_in")));
        EXPECT_TRUE(done);
        EXPECT_EQ(findAppointment(notifier->state(), order.id)->appointmentStatus, QStringLiteral("checked_in"));
        // The booking time goes to the same path; the two rows do not mix because requests are
        // cleared between runs.
        EXPECT_EQ(requestsTo(kUpsertPath), lost == Lost::refused ? 2 : 1);
    }

    /// The booking time's save, then again while the order is not at that time.
    void bookingTime(Lost lost, qint64 id)
    {
        const AppointmentRecord order = listed(testOrder(id));
        // The order is booked for 7 March 15:00, so 9 March 11:30 cannot match an order that was
        // not moved. Both attempts send this same text, which lets the second recognise the first.
        const QString moved = toOdooDatetime(QDate(2025, 3, 9), QTime(11, 30));
        arrange(lost, kUpsertPath);
        auto moving = notifier->updateAppointmentDate(order, moved);
        passTimeOut(lost, kUpsertPath, std::chrono::seconds(45));
        bool done = runTask(std::move(moving));
        EXPECT_EQ(done, toldAtOnce(lost));
        if (!done)
            done = runTask(notifier->updateAppointmentDate(*findAppointment(notifier->state(), order.id), moved));
        EXPECT_TRUE(done);
        // The expected time is parsed from the sent text, so any conversion done by the parser is
        // part of the expectation.
        EXPECT_EQ(findAppointment(notifier->state(), order.id)->serviceAppointmentAt, DateTime::parse(moved));
        EXPECT_EQ(requestsTo(kUpsertPath), lost == Lost::refused ? 2 : 1);
    }

    /// The delivery's validate button, then again while the delivery is open.
    void delivery(Lost lost, qint64 id)
    {
        // An open delivery in state "assigned", with an id derived from the order: order 7101
        // would get picking 710100. testOrder() itself gives no deliveries, so it is passed in as
        // a change.
        const Json picking{{"id", id * 100}, {"name", "WH/OUT/T"}, {"state", "assigned"}, {"partner_name", "Бат"}, {"scheduled_date", "2025-03-07"}};
        const AppointmentRecord order = listed(testOrder(id, 0, Json{{"pickings", Json::array({picking})}}));
        // Without a delivery to validate, the closing check would hold before anything was done.
        ASSERT_TRUE(order.validatablePicking());
        arrange(lost, kPickingPath);
        auto validating = notifier->validateDeliveryPicking(order);
        passTimeOut(lost, kPickingPath, std::chrono::seconds(45));
        bool done = runTask(std::move(validating));
        EXPECT_EQ(done, toldAtOnce(lost));
        if (!done)
            done = runTask(notifier->validateDeliveryPicking(*findAppointment(notifier->state(), order.id)));
        EXPECT_TRUE(done);
        // The row must have taken over the finished delivery, or its validate button would be
        // offered again.
        EXPECT_FALSE(findAppointment(notifier->state(), order.id)->validatablePicking()) << "no delivery left to validate";
        EXPECT_EQ(requestsTo(kPickingPath), lost == Lost::refused ? 2 : 1);
    }

    /// The invoice's cancel (the payment dialog's close question), then again while the
    /// invoice is not cancelled.
    void invoiceCancel(Lost lost, qint64 id)
    {
        const AppointmentRecord order = listed(testOrder(id, 100000));
        // first() is valid because testOrder() builds one invoice and this row does not replace
        // it.
        const qint64 invoiceId = order.invoices.first().id;
        arrange(lost, kInvoiceCancelPath);
        // The operation takes just the invoice id, so the repeat needs no fresh copy of the order.
        auto cancelling = notifier->cancelInvoice(invoiceId);
        passTimeOut(lost, kInvoiceCancelPath, std::chrono::seconds(45));
        bool done = runTask(std::move(cancelling));
        EXPECT_EQ(done, toldAtOnce(lost));
        if (!done)
            done = runTask(notifier->cancelInvoice(invoiceId));
        EXPECT_TRUE(done);
        // The order is fetched again, so the state seen is the back-office's own.
        EXPECT_EQ(held(order.id).invoices.first().state, QStringLiteral("cancel"));
        EXPECT_EQ(requestsTo(kInvoiceCancelPath), lost == Lost::refused ? 2 : 1);
    }

    /// The invoice of a draft order, which confirms it first, then the invoice again while
    /// none was made.
    void confirm(Lost lost, qint64 id)
    {
        // The draft state makes the confirmation necessary, and the empty invoice list makes the
        // count of one at the end meaningful.
        const AppointmentRecord order = listed(testOrder(id, 0, Json{{"state", "draft"}, {"invoices", Json::array()}}));
        ASSERT_TRUE(order.needsConfirmation());
        // Only the confirmation loses its reply; the invoice request that follows it is answered
        // normally.
        arrange(lost, kConfirmPath);
        auto invoicing = notifier->createInvoiceWithParams(order, {});
        passTimeOut(lost, kConfirmPath, std::chrono::seconds(45));
        std::optional<QList<qint64>> made = runTask(std::move(invoicing));
        // One call both confirms and invoices. When the lost confirmation is found done, it goes
        // on to the invoice; otherwise it stops before it and returns no ids.
        EXPECT_EQ(made.has_value(), toldAtOnce(lost)) << "invoiced in the same press once the order reads confirmed";
        // With the lookup refused too, the till cannot tell, and it has to say so instead of
        // reporting a refusal.
        if (lost == Lost::droppedAndLookupFails)
            EXPECT_TRUE(lastToastIs(writeOutcomeNotKnownText()));
        if (!made)
            made = runTask(notifier->createInvoiceWithParams(*findAppointment(notifier->state(), order.id), {}));
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->size(), 1);
        EXPECT_EQ(requestsTo(kConfirmPath), lost == Lost::refused ? 2 : 1) << "the confirmation is never sent again blind";
        // One in each kind of loss: an attempt that could not establish the confirmation did not
        // ask for an invoice.
        EXPECT_EQ(requestsTo(kCreateInvoicePath), 1);
        const AppointmentRecord after = held(order.id);
        EXPECT_EQ(after.rawState, QStringLiteral("sale"));
        EXPECT_EQ(after.invoices.size(), 1) << "one invoice at the back-office";
    }

    /// The registrations the back-office holds for order `id`, by bill type.
    std::multiset<int> registered(const QString& id)
    {
        // A multiset keeps duplicates, so a receipt registered twice reads {1, 1} and fails
        // against {1}; a set would hide it. A receipt without a bill type counts as 0 and fails
        // the comparison too.
        std::multiset<int> types;
        for (const Json& receipt : held(id).ebarimtReceipts)
            types.insert(receipt.value("bill_type", 0));
        return types;
    }
    /// The row's e-receipt button shows `json`; pressing it and what it offers next.
    void showOrderRow(const Json& json)
    {
        // The previous run's row is removed before the new one is placed. Deleting a null pointer
        // does nothing, so the first run needs no special case.
        delete row.data();
        const AppointmentRecord order = listed(json);
        row = kit.place(new BareRow(*notifier, order));
    }
    /// The e-receipt of a person: the button, the dialog's "Үргэлжлүүлэх", then the button
    /// again while it is offered.
    void personReceipt(Lost lost, qint64 id)
    {
        Json json = testOrder(id);
        // Replaces the "scheduled" that testOrder() sets, before the row is shown.
        json["appointment_status"] = "completed";
        showOrderRow(json);
        // Comes after showOrderRow(), whose list load would otherwise meet the refused lookups.
        arrange(lost, kVatpsSendPath);
        pressForAPerson();
        passTimeOut(lost, kVatpsSendPath, std::chrono::seconds(45));
        ASSERT_TRUE(flowEnds());
        // An enabled button is the sign that the till offers the receipt again; after a settled
        // loss this block is skipped.
        if (press()->isEnabled()) {
            EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal, or an outcome not known yet, offers the receipt again";
            // A receipt not known yet goes again as it was asked; a refused one asks afresh.
            tap(press());
            // The second press can go two ways: straight to busy when the earlier request is taken
            // up again, or to the customer question after a refusal. Waiting for either avoids
            // deciding too early.
            ASSERT_TRUE(eventually([&] { return button()->isBusy() || kit.window.findChild<VatpsCustomerDialog*>(); }));
            if (!button()->isBusy()) {
                VatpsCustomerDialog* asked = dialog();
                ASSERT_NE(asked, nullptr);
                // The dialog's choice is left as it opens and only continued, so the repeat is
                // again a person's receipt.
                tap(asked->findChild<QPushButton*>(QStringLiteral("vatpsCustomerContinue")));
            }
            ASSERT_TRUE(flowEnds());
        }
        // Read from the back-office; bill type 1 is the person's receipt, and a second
        // registration would add another 1.
        EXPECT_EQ(registered(QString::number(id)), (std::multiset<int>{1})) << "one registration";
        EXPECT_EQ(button()->tooltipText(), QStringLiteral("И-баримт илгээсэн"));
        EXPECT_FALSE(press()->isEnabled()) << "not offered again";
        // A receipt whose outcome was not known goes through the button again without a new
        // request to the back-office, so the count stays at one.
        EXPECT_EQ(requestsTo(kVatpsSendPath), lost == Lost::refused ? 2 : 1);
        if (lost == Lost::droppedAndLookupFails)
            EXPECT_TRUE(toasts().contains(writeOutcomeNotKnownText())) << "the screen said it was not known yet";
    }
    /// A split: the person's half meets `lost`, the organisation's goes through; then the
    /// button again while it is offered.
    void splitReceipt(Lost lost, qint64 id)
    {
        Json json = testOrder(id);
        json["appointment_status"] = "completed";
        showOrderRow(json);
        arrange(lost, kVatpsSendPath);
        // 30 000 of the order's 100 000 is split off, which leaves 70 000 for the other half.
        pressAndSplit(QStringLiteral("30000"));
        passTimeOut(lost, kVatpsSendPath, std::chrono::seconds(45));
        ASSERT_TRUE(flowEnds());
        if (press()->isEnabled()) {
            EXPECT_FALSE(toldAtOnce(lost)) << "only a refused half, or one not known yet, is offered again";
            tap(press());
            // Only busy is awaited here: the split is already decided, so the repeat goes on
            // without the customer question that personReceipt() allows for.
            ASSERT_TRUE(eventually([&] { return button()->isBusy(); }));
            ASSERT_TRUE(flowEnds());
        }
        // Bill type 1 is the person's half and 3 the organisation's. Repeating both halves after a
        // loss in one would show as a doubled type.
        EXPECT_EQ(registered(QString::number(id)), (std::multiset<int>{1, 3})) << "each half registered once";
        EXPECT_EQ(button()->tooltipText(), QStringLiteral("И-баримт илгээсэн"));
        EXPECT_FALSE(press()->isEnabled());
        // Two halves make two requests. Only a refused half is sent again, which makes three; the
        // half that went through is not repeated.
        EXPECT_EQ(requestsTo(kVatpsSendPath), lost == Lost::refused ? 3 : 2);
        // The printing double keeps its calls over the runs, so the count is taken from where this
        // run began.
        EXPECT_EQ(printing->calls.size() - printedBefore, 2) << "a receipt printed for each half";
    }

    /// Cash on an invoice of the order as the payment page pays it, then the error page's
    /// "Дахин бүртгэх" or a new cash press, whichever it offers.
    void invoiceCash(Lost lost, qint64 id)
    {
        const AppointmentRecord order = listed(testOrder(id, 100000));
        // The payment flow of the session, as the payment feature wires it, and the lookup as
        // the appointments feature fills it.
        ProviderScope session;
        // Built on the fixture's own service and clients, so the payment is recorded in the same
        // store that is checked at the end.
        auto txn = std::make_shared<TxnNotifier>(sharedService(), sharedHttp, sharedApi);
        session.overrideWith<TxnNotifier>(txnNotifierProvider, txn);
        PaymentNotifier& payment = session.read(paymentNotifierProvider);
        auto flow = std::make_shared<InvoicePayment>(payment);
        // The operation holds the flow by shared pointer, so the flow lives as long as the
        // notifier may call it.
        payment.setInvoiceCashOperation([flow](QPointer<QWidget> element, std::optional<double> amount) {
            return flow->cash(std::move(element), amount);
        });
        session.overrideWith(appointmentListProvider, notifier);
        // This is how the payment flow learns what an invoice still owes. A payment whose reply
        // was lost is recognised by the amount having gone down, here from 100 000 to 0.
        paymentHooks().invoiceAmountDue = [this](qint64 invoiceId) { return notifier->invoiceAmountDue(invoiceId); };
        const InvoiceRecord invoice = order.invoices.first();
        // Kept as a lambda because a refused payment opens the invoice a second time with the same
        // figures.
        const auto open = [&] {
            payment.initInvoicePayment(fake::seed::companyId, static_cast<int>(invoice.id), QStringLiteral("Order ") + order.orderNo,
                                       invoice.name, std::nullopt, invoice.amountResidualValue, 100000, 100000, 0, 100000, 100000);
        };
        open();
        arrange(lost, kRegisterPath);
        auto paying = payment.cash(nullptr, 100000.0);
        // Registering a payment has its own time-out, so the clock is moved by that constant and
        // not by the 45 s of the other rows.
        passTimeOut(lost, kRegisterPath, InvoicePayment::kRegisterTimeout);
        runTask(std::move(paying));
        if (payment.state().paymentState == PaymentState::error) {
            EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal or an outcome not known ends in the error page: "
                                           << payment.state().errorText.value_or(QString()).toStdString();
            // This tells the two failures apart. An outcome not known keeps the payment pending,
            // to be registered again; a refusal keeps nothing, so the invoice is opened and paid
            // afresh.
            if (flow->canRegisterAgain()) {
                EXPECT_EQ(lost, Lost::droppedAndLookupFails) << "cash refused keeps nothing to register again";
                EXPECT_EQ(payment.state().errorText, writeOutcomeNotKnownText());
                runTask(flow->registerAgain()); // "Дахин бүртгэх"
            } else {
                open();
                runTask(payment.cash(nullptr, 100000.0));
            }
        }
        EXPECT_EQ(payment.state().paymentState, PaymentState::complete) << payment.state().errorText.value_or(QString()).toStdString();
        EXPECT_EQ(payment.state().invoicePaidAmount, 100000.0);
        // A pending payment left in the store would be offered for registration again, although
        // the invoice is paid.
        EXPECT_FALSE(storedPendingInvoicePayment()) << "nothing left to register";
        // Exactly one record even when the payment took two attempts; the box is emptied at the
        // end of the row so that the next run counts from zero.
        EXPECT_EQ(service().transactionBox()->values().size(), 1) << "recorded once on the till";
        // registerAgain() adds no request in the unknown case, because it finds the invoice
        // already paid.
        EXPECT_EQ(requestsTo(kRegisterPath), lost == Lost::refused ? 2 : 1);
        EXPECT_NEAR(held(order.id).invoices.first().amountResidualValue, 0.0, 0.001) << "one payment at the back-office";
        // Emptied before the next row, so no other row's payment asks through this lambda.
        paymentHooks() = PaymentHooks{};
        EXPECT_TRUE(service().transactionBox()->clear().ok());
    }

    /// The purchase entry's save, then the save again while the entry is still open.
    void purchase(Lost lost, qint64 id)
    {
        InfoModel info = pos->posInfo().value();
        info.inventoryLocationId = QStringLiteral("12");
        info.vatRate = 10.0;
        ASSERT_TRUE(pos->setPosInfo(info).ok());
        // The product takes its key from the run's id, so the stock raised by an earlier run does
        // not enter this one's sum.
        const QString pk = QString::number(id);
        ItemModel item;
        item.pk = pk;
        item.name = QStringLiteral("Талх");
        // The starting stock: 5 plus the 3 bought must give 8.
        item.totalQty = Number(5);
        ASSERT_TRUE(service().productBox()->put(BoxKey(pk), item).ok());
        auto purchases = std::make_shared<PurchaseNotifier>();
        runTask(purchases->downloadPurchase());
        CustomerSupplierModel supplier;
        supplier.pk = QStringLiteral("2002");
        supplier.name = QStringLiteral("Говь Трейд ХХК");
        supplier.systemCode = QStringLiteral("CUS000002");
        // Fills one line of 3 pieces at 1000, 3000 together and free of VAT. The totals are
        // calculated last because they depend on the quantity and the price set before.
        const auto enter = [&] {
            purchases->setNoatType(QStringLiteral("vat_free"));
            purchases->addItem();
            // The reference points at the line in the notifier's list, so setting its fields
            // changes the entry itself.
            const PurchaseLineRef line = purchases->state().purchaseItemList.last();
            line->itemId = pk;
            line->qty = Number(3);
            line->priceUnit = Number(1000);
            purchases->calculateNoatAndTotal(line);
        };
        enter();
        auto* entry = new QWidget;
        // The entry is shown in a real dialog because its closing is part of the result: it closes
        // when the purchase is recorded and stays open otherwise.
        const QPointer<DialogRoute> route = kit.dialogs.showCustomDialogBox(entry, QStringLiteral("Худалдан авалт"), {});
        ASSERT_FALSE(route.isNull());
        // The run's id makes the text unique, for instance "Бичлэг 7101" for id 7101, which lets
        // the count below pick out this purchase among those of earlier runs.
        const QString description = QStringLiteral("Бичлэг %1").arg(id);
        arrange(lost, kPurchasePath);
        auto saving = purchases->insertPurchase(entry, supplier, QStringLiteral("2025-03-07"), QStringLiteral("2025-03-20"), description);
        passTimeOut(lost, kPurchasePath, std::chrono::seconds(45));
        const GenericResponse reply = runTask(std::move(saving));
        EXPECT_EQ(reply.success, toldAtOnce(lost));
        // An entry still open is how the screen offers the save again, so the second attempt
        // depends on it and not on the reply.
        if (route && route->isOpen()) {
            EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal, or an outcome not known yet, leaves the entry for another save";
            // The typed lines must survive the failed attempt; the save is repeated without
            // entering them again.
            ASSERT_FALSE(purchases->state().purchaseItemList.isEmpty());
            // The arguments are the same as before, so a purchase that was recorded after all can
            // be recognised.
            EXPECT_TRUE(runTask(purchases->insertPurchase(entry, supplier, QStringLiteral("2025-03-07"), QStringLiteral("2025-03-20"),
                                                          description))
                            .success);
        }
        drain();
        // The entry closes as the dialog service gets to it, which a loaded machine can delay.
        EXPECT_TRUE(QTest::qWaitFor([route] { return !route || !route->isOpen(); }, 5000)) << "the entry closes once the purchase is recorded";
        // Counted in the notifier's list by description; two would mean that the repeat recorded a
        // second purchase.
        int recorded = 0;
        for (const PurchaseHiveModel& listedPurchase : purchases->state().purchase)
            recorded += listedPurchase.description == description ? 1 : 0;
        EXPECT_EQ(recorded, 1) << "one purchase at the back-office";
        // 5 + 3 = 8. Raising the stock for both attempts would give 11, and leaving it out after a
        // found purchase would give 5.
        EXPECT_EQ(service().productBox()->get(BoxKey(pk))->totalQty->toReal(), 8.0) << "the stock raised once";
        // After a refusal the repeat is accepted in the ordinary way. In the other cases the
        // purchase turns up in a lookup, and the message says that it was found done.
        EXPECT_TRUE(toasts().contains(lost == Lost::refused ? QStringLiteral("Худалдан авалт амжилттай бүртгэгдлээ") : writeFoundDoneText()));
        EXPECT_EQ(requestsTo(kPurchasePath), lost == Lost::refused ? 2 : 1);
        if (lost == Lost::droppedAndLookupFails)
            EXPECT_TRUE(toasts().contains(writeOutcomeNotKnownText())) << "the screen said it was not known yet";
    }

protected:
    // Initialised before the constructor's body runs, which is why the body can already install
    // it.
    std::shared_ptr<PrintingDouble> printing = std::make_shared<PrintingDouble>();
    // The number of calls made before the current run, set by the driving loop.
    qsizetype printedBefore = 0;
};

/// One row of the table driven through its screen.
struct Case {
    // The name as the table of writes spells it. It may occur twice: odooVatpsSend has one row for
    // a person's receipt and one for a split.
    const char* operation;
    // A pointer to the member that drives the row; it gets the kind of loss and an id not used
    // before.
    void (BackofficeWritesTest::*drive)(Lost, qint64);
};

// The name with "::" is a write made by a notifier and not an operation of the facade, so the
// comparison with the facade's header leaves such names out.
const Case kCases[] = {
    {"saleOrderRefundSubmit", &BackofficeWritesTest::refund},
    {"saleOrderCancel", &BackofficeWritesTest::cancel},
    {"saleOrderConfirm", &BackofficeWritesTest::confirm},
    {"saleOrderUpdateAppointmentStatus", &BackofficeWritesTest::status},
    {"saleOrderUpdateAppointmentDate", &BackofficeWritesTest::bookingTime},
    {"saleOrderPickingValidate", &BackofficeWritesTest::delivery},
    {"saleOrderInvoiceCancel", &BackofficeWritesTest::invoiceCancel},
    {"odooVatpsSend", &BackofficeWritesTest::personReceipt},
    {"odooVatpsSend", &BackofficeWritesTest::splitReceipt},
    {"odooInvoiceRegisterPayment", &BackofficeWritesTest::invoiceCash},
    {"PurchaseNotifier::insertPurchase", &BackofficeWritesTest::purchase},
};

/// The rows not driven here, with where they are settled and tested.
const std::pair<const char*, const char*> kDrivenElsewhere[] = {
    {"saleOrderCreateInvoice", "appointment_list_notifier_test: a lost invoice reply is read back and paid, never invoiced twice"},
    {"saleOrderUpsert", "appointment_list_notifier_test and create_order_dialog_test: a lost booking is found among the drafts"},
    {"editProduct", "upsert_product_screen_test: a lost edit is read back by the product's id and mirrored once"},
    {"addCustomerNote", "add_customer_screen_test: a lost note is found among the customer's notes"},
    {"upsertOdooPartner", "customer_dialog_test: a lost partner save is found in the partner list by its register number"},
    {"addPosUser", "user_form_test: a lost new user is found in the user list by its code"},
    {"editPosUser", "user_form_test: a lost edit is found in the user list with the sent values"},
    {"editCategory", "upsert_category_screen_test: a lost edit is sent again with the same values"},
    {"editUom", "upsert_unit_screen_test: a lost edit is sent again with the same values"},
    {"putTab", "floor_editor_test: a moved table whose reply is lost is saved again with the same values"},
    {"deleteTab", "floor_editor_test: a deleted table whose reply is lost is deleted again and found gone"},
    {"editSector", "hall_test: a rename whose reply is lost is sent again with the same name"},
    {"deleteSector", "hall_test: a deleted hall whose reply is lost is deleted again and found gone"},
    {"addProduct", "upsert_product_screen_test: a lost new product is found on the item sync pages by its code"},
    {"addCategory", "upsert_category_screen_test: a lost new category is found on the category sync pages by its code"},
    {"addUom", "upsert_unit_screen_test: a lost new unit is found on the unit sync pages by its name"},
    {"addTab", "floor_editor_test: a lost new table is found on the table sync pages by its name in its hall"},
    {"addSector", "hall_test: a lost new hall is found on the hall sync pages by its name"},
    // Shifts, returns, the citizen code, the contract, feedback, discounts, loans, the statement and QPay.
    {"startShift", "sign_in_test: a shift start whose reply went wrong is asked again at the next sign-in, which the open shift answers"},
    {"changePosShift", "shift_notifier_test: a shift close whose reply was lost is found among the day's shifts, never closed twice"},
    {"returnTransaction", "transaction_return_test: a return whose reply was lost is found by the return check, never returned twice"},
    {"xypCitizenOtpRequest", "customer_dialog_test: a code asked again after a lost reply replaces the last, and the lookup goes on"},
    {"acceptContract", "zarv_privacy_screen_test: an acceptance whose reply was lost is found in the POS information, never sent again blind"},
    {"sendFeedback", "feedback_test: a feedback whose reply was lost is let go as sent with the outcome not known, never sent again blind"},
    {"saleOrderDiscountApply", "appointment_discount_section_test: a lost discount is found among the order's lines, never taken off twice"},
    {"closeLoan", "loan_close_test: a loan close whose reply was lost is found paid in the loan's detail, never registered twice"},
    {"closeManyLoanByBuyer", "loan_close_test: a customer's close whose reply was lost is found in each loan's detail, never registered twice"},
    {"bankStatementFetch", "appointment_screens_test: a statement fetch whose reply went wrong reloads the orders and is offered again"},
    {"createNewUser", "sign_up_test: a sign-up whose reply was lost is found by its e-mail taken, never registered twice"},
    {"createQPayMerchant", "qpay_connect_test: a merchant whose reply was lost is found in the POS information, never registered again blind"},
};

} // namespace

TEST(BackofficeWriteTable, EveryOperationOfTheFacadeIsAWriteWithItsSettlingOrARead)
{
    const QStringList operations = facadeOperations();
    // Guards against a header that was not found or no longer matches the pattern: with an empty
    // list the loop below would check nothing.
    ASSERT_GT(operations.size(), 50) << "the facade's header was read";
    std::set<QString> reads;
    for (const char* read : backofficeReads())
        reads.insert(QString::fromLatin1(read));
    for (const QString& operation : operations) {
        // The view points into a temporary byte array that lives until the end of this statement,
        // long enough for the lookup; the view must not be kept.
        const BackofficeWrite* write = backofficeWrite(QLatin1StringView(operation.toLatin1()));
        // Together with the next check this puts each operation in exactly one of the two tables.
        // A new one in neither fails here by name.
        EXPECT_TRUE(write || reads.contains(operation)) << operation.toStdString() << " has no row: how is a lost reply settled?";
        EXPECT_FALSE(write && reads.contains(operation)) << operation.toStdString() << " is both a read and a write";
    }
    // No row names an operation that the facade no longer has.
    for (const BackofficeWrite& row : backofficeWrites())
        if (!QByteArrayView(row.operation).contains("::"))
            EXPECT_TRUE(operations.contains(QString::fromLatin1(row.operation))) << row.operation;
    // The list of reads is held to the facade as well, so a renamed or removed operation does not
    // linger in it.
    for (const QString& read : reads)
        EXPECT_TRUE(operations.contains(read)) << read.toStdString();
}

TEST(BackofficeWriteTable, ALostReplyIsNotKnownAndOnlyAnAnswerIsARefusal)
{
    struct Outcome {
        const char* name;
        GenericResponse reply;
        // Set when the envelope says success but the result within it refuses; the envelope alone
        // would read as done.
        bool refusedInside = false;
        WriteOutcome expected;
    };
    // No status means that no HTTP answer came at all; the code then says what happened instead.
    const auto failure = [](std::optional<int> status, const char* code) {
        GenericResponse r = GenericResponse::failure(QString(), Msg{.code = QString::fromLatin1(code)});
        r.httpStatusCode = status;
        return r;
    };
    // The HTTP status does not decide alone: a 200 with code "400" is a refusal, while a 200 with
    // code "505" was an answer nobody could read and stays unknown. A 403 is an answer, but a
    // gateway's 502 does not tell whether the back-office acted.
    const Outcome cases[] = {
        {"accepted", GenericResponse{.success = true, .httpStatusCode = 200}, false, WriteOutcome::done},
        {"refused inside an accepted envelope", GenericResponse{.success = true, .httpStatusCode = 200}, true, WriteOutcome::refused},
        {"refused with its text", failure(200, "400"), false, WriteOutcome::refused},
        {"a 403", failure(403, "403"), false, WriteOutcome::refused},
        {"the till's time-out", failure(std::nullopt, "timeout"), false, WriteOutcome::unknown},
        {"a connection closed without an answer", failure(std::nullopt, "000"), false, WriteOutcome::unknown},
        {"an answer that could not be read", failure(200, "505"), false, WriteOutcome::unknown},
        {"a gateway's 502", failure(502, "502"), false, WriteOutcome::unknown},
    };
    for (const Outcome& c : cases)
        EXPECT_EQ(writeOutcome(c.reply, c.refusedInside), c.expected) << c.name;
}

TEST_F(BackofficeWritesTest, EveryWriteIsMadeOnceWhateverBecomesOfItsReply)
{
    // Every row is driven here or named with the test that drives it; the card and QR rows
    // belong to the card and QR recovery, the kept sale to its upload.
    std::set<std::string> covered;
    // A set, because an operation with two rows needs to be covered just once.
    for (const Case& c : kCases)
        covered.insert(c.operation);
    for (const auto& [operation, where] : kDrivenElsewhere)
        covered.insert(operation);
    for (const BackofficeWrite& row : backofficeWrites()) {
        // These two ways of settling are left out of the coverage check; a write settled in
        // another way must be named in one of the two lists.
        if (row.settling == WriteSettling::cardRecovery || row.settling == WriteSettling::recognisedKey)
            continue;
        // A write added to the table fails here until a row drives it or a line names the test
        // that does.
        EXPECT_TRUE(covered.contains(row.operation)) << row.operation << " is a write that no case drives";
    }

    for (const Case& c : kCases) {
        const BackofficeWrite* row = backofficeWrite(QLatin1StringView(c.operation));
        // Asserted, because the row's settling is read through the pointer next.
        ASSERT_NE(row, nullptr) << c.operation;
        // The rows expect a lost reply to be settled by looking at the back-office, so a write
        // settled otherwise would not fit their request counts.
        EXPECT_EQ(row->settling, WriteSettling::readBack) << c.operation << ": a driven row reads back";
    }

    // Raised before use, so the first run gets 7101. Back-office and store live through the whole
    // test, and a new id per run keeps one run's order, invoice and purchase out of the next.
    qint64 nextOrder = 7100;
    for (const Case& c : kCases) {
        for (const Lost lost : kLosses) {
            // Names the operation and the loss in a failure message, which the shared row code
            // could not tell by itself.
            SCOPED_TRACE(std::string(c.operation) + ", " + nameOf(lost));
            // Makes the counts of requestsTo() start at zero for this run.
            backend.clearRequests();
            // Taken before the row starts, so that only its own receipts are counted.
            printedBefore = printing->calls.size();
            (this->*c.drive)(lost, ++nextOrder);
            // A row that stopped at a failed assertion may have left a reply held; releasing it
            // keeps it out of the next run.
            backend.releaseHeld(kVatpsSendPath);
            // A failed assertion ends the row but not this loop, so an open dialog must not be
            // left on top of the next run's.
            for (DialogRoute* route : kit.dialogs.openDialogs())
                delete route;
            // Lets the deletions and late events finish before the next run places its own
            // widgets.
            drain();
        }
    }
}
