// Loans (credit sales kept as invoices) and their payments, the ERP bank statement, the QPay
// merchant registration, the orders of the Pass wallet payment and the QPay QR invoices
// (plain and Quick-QR).
#include "api_routes.h"
#include "erp_routes.h"
#include "pos_info_changes.h"
#include "route_support.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace zarv::fake {

namespace {

// One QR invoice as the create routes store it. Both the plain and the Quick-QR routes work on
// this same record, so an invoice created through one can be checked or cancelled through the
// other.
struct QrInvoice {
    // Set once at creation and repeated in each check reply.
    double amount = 0;
    // How many checks have been answered while the invoice was not cancelled. It decides between
    // pending and paid, so nothing but a status check may raise it.
    int checks = 0;
    // Only ever set, never cleared, and it wins over the check count: an invoice that already
    // answered paid answers cancelled afterwards.
    bool cancelled = false;
};

// What the payment routes remember between requests. A loan id sits in openLoans or in paidLoans,
// not in both, because the closing routes move it from one to the other.
struct PaymentState {
    QSet<QString> openLoans{seed::loanInvoiceId, QStringLiteral("INV/2025/0043")};
    /// Loans paid by a close: their detail answers them paid, and a close of one again is
    /// accepted (a second payment), so that tests see what the till sends.
    QSet<QString> paidLoans;
    // Ids are added and never taken out, not even by a cancel, because the size of this set
    // numbers the next order.
    QSet<QString> passOrders{seed::passOrderId};
    /// Pass orders cancelled at the back-office: their inquiry answers "cancelled".
    QSet<QString> cancelledPassOrders;
    // Keyed by invoice id. Cancelled invoices stay in the hash, so they can still be checked and
    // the size-based numbering does not repeat an id.
    QHash<QString, QrInvoice> qrInvoices;
};

/// A credit sale in the shape of the invoice list and detail: its id is both "pk" and
/// "invoice_number".
Json loan(const QString& id, const char* buyer, double amount, double remaining)
{
    // The payment status follows from the remaining amount alone: 45000 left gives "not_paid", 0
    // gives "paid". The total appears under two names, "amount_total" and "total_amount", and both
    // must carry the same value.
    return Json{{"pk", id.toStdString()},
                {"invoice_id", id.toStdString()},
                {"invoice_number", id.toStdString()},
                {"invoice_type", {{"key", "in_invoice"}, {"value", "Борлуулалт"}}},
                {"invoice_status", {{"key", "posted"}}},
                {"payment_status", remaining > 0 ? "not_paid" : "paid"},
                {"customer_id", seed::loanBuyerId.toStdString()},
                {"customer_name", buyer},
                {"amount_total", amount},
                {"total_amount", amount},
                {"remaining_amount", remaining},
                {"invoice_date", "2025-03-01T09:30:00"},
                {"account", {{"key", "120100"}, {"value", "Авлага"}}}};
}

/// A header body that carries the stored branch code.
bool carriesBranch(const Json& hdr)
{
    // The order of the tests matters: reading a missing key of a const Json with [] is undefined,
    // so contains() has to come first. The comparison is with a string, so a branch code sent as a
    // number does not match.
    return hdr.is_object() && hdr.contains("brc") && hdr["brc"] == seed::branchCode.toStdString();
}

// Routes that list, show and close loans. The list and the detail read the two loan sets, and the
// two closing routes change them, so a test that closes a loan sees it leave the list and turn
// paid in the detail.
void registerLoans(FakeBackoffice& server, const std::shared_ptr<PaymentState>& state)
{
    routeUser(server, "POST", QStringLiteral("/inv/invoice_list/"), [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        const QString type = textOf(hdr, "invoice_type");
        // Only the two known types pass, so the else branch further down can only mean a refund.
        if (type != QLatin1String("in_invoice") && type != QLatin1String("in_refund"))
            return errorReply(QStringLiteral("invoice_type is required"), 400);
        if (textOf(hdr, "location_id").isEmpty())
            return errorReply(QStringLiteral("location_id is required"), 400);
        Json data = Json::array();
        if (type == QLatin1String("in_invoice")) {
            // A QSet has no defined order, so the rows may come in a different order from one run
            // to the next; a test should look a loan up by id. Each open loan has 45000 of its
            // 120000 left.
            for (const QString& id : state->openLoans)
                data.push_back(loan(id, "Мөнх-Эрдэнэ", 120000.0, 45000.0));
        } else {
            // The refund list is one fixed row with nothing remaining. It does not depend on the
            // state, so closing loans leaves it as it is.
            data.push_back(loan(QStringLiteral("RINV/2025/0007"), "Мөнх-Эрдэнэ", 15000.0, 0.0));
        }
        return okReply(Json{{"data", data}, {"count", data.size()}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/get_invoice_by_id/"), [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        const QString id = textOf(hdr, "invoice_id");
        // An unknown id is refused with 200 and the code "404", while a malformed request above
        // gets 400. Callers therefore have to read the code in the body to notice this refusal.
        if (!state->openLoans.contains(id) && !state->paidLoans.contains(id))
            return errorReply(QStringLiteral("Нэхэмжлэл олдсонгүй"), 200, "404");
        // Membership in openLoans picks the remaining amount: 45000 while open, 0 once the loan
        // has moved to paidLoans, which also turns the payment status to "paid".
        Json detail = loan(id, "Мөнх-Эрдэнэ", 120000.0, state->openLoans.contains(id) ? 45000.0 : 0.0);
        // Lines are added only on request. The single line has to agree with the total of the
        // loan: 40 pieces at 3000 make 120000.
        if (hdr.value("is_detailed", false))
            detail["lines"] = Json::array({Json{{"description", "Сүү 1л"}, {"quantity", 40.0}, {"price_unit", 3000.0}, {"amount", 120000.0}}});
        return okReply(Json{{"invoice", detail},
                            {"transaction", {{"pk", "T-" + id.toStdString()}, {"return_code", "RC-" + id.toStdString()}, {"bill_no", "B01-0301-0042"}}}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/inv/payment_insert/"), [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!carriesBranch(hdr))
            return errorReply(QStringLiteral("brc is required"), 400);
        const QString id = textOf(hdr, "invoice_id");
        if (!state->openLoans.contains(id) && !state->paidLoans.contains(id))
            return errorReply(QStringLiteral("Нэхэмжлэл олдсонгүй"), 200, "404");
        // Any accepted payment closes the loan in full, because the amount sent is not read. For a
        // loan that is already paid both calls change nothing and the reply is the same.
        state->openLoans.remove(id);
        state->paidLoans.insert(id);
        return okReply(Json{{"payment_id", 5101}, {"invoice_id", id.toStdString()}}, "Төлөлт бүртгэгдлээ");
    });
    routeUser(server, "POST", QStringLiteral("/inv/payment_by_customer_id/"), [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!carriesBranch(hdr))
            return errorReply(QStringLiteral("brc is required"), 400);
        // Only the seeded buyer has loans here; any other customer id is refused before the sets
        // are touched.
        if (idOf(hdr, "customer_id") != seed::loanBuyerId)
            return errorReply(QStringLiteral("Харилцагчийн зээл олдсонгүй"), 200, "404");
        // The count has to be taken before the set is cleared. With two loans open the reply says
        // 2, and a repeated close says 0 and is still accepted.
        const qsizetype closed = state->openLoans.size();
        // The union comes before the clear, or the closed ids would be lost and their detail would
        // answer not found instead of paid.
        state->paidLoans.unite(state->openLoans);
        state->openLoans.clear();
        return okReply(Json{{"closed_count", closed}}, "Төлөлт бүртгэгдлээ");
    });
}

// The bank statement, the merchant registration and the Pass orders. Only the Pass routes use the
// payment state; the merchant goes into the changes kept for the server, and the statement is
// fixed.
void registerMoney(FakeBackoffice& server, const std::shared_ptr<PaymentState>& state)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/bank_statement_fetch/"), [](const RecordedRequest& request) {
        const Json params = rpcParams(request);
        // value() throws on anything but an object, so the object test comes first. A missing
        // company_id becomes null, which is no integer, and is refused by the same condition.
        if (!params.is_object() || !params.value("company_id", Json()).is_number_integer())
            return errorReply(QStringLiteral("company_id is required"), 400);
        // The ERP's JSON-RPC "result" travels beside the envelope's "ret".
        const Json lines = Json::array({Json{{"date", "2025-03-07"}, {"amount", 85000.0}, {"ref", "S00042"}},
                                        Json{{"date", "2025-03-07"}, {"amount", -12000.0}, {"ref", "Шимтгэл"}}});
        // Both parts have to agree on the lines: "ret" carries the two rows themselves and
        // "result" only their count, taken from the same array so that an added row changes both.
        const Json body{{"status_code", "ok"},
                        {"ret", Json{{"success", true}, {"lines", lines}}},
                        {"result", Json{{"success", true}, {"statement_line_count", lines.size()}}}};
        return Reply::json(QByteArray::fromStdString(body.dump()));
    });
    // The handler keeps this plain pointer, so the object it points to has to live as long as the
    // route does.
    PosInfoChanges* changes = &posInfoChanges(server);
    routeUser(server, "POST", QStringLiteral("/m25_new/qpay/create_merchant/"), [changes](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        // The settings form registers the merchant by its QPay user name; an older caller by the
        // company's register number.
        if (textOf(hdr, "merchant_username").isEmpty() && textOf(hdr, "register_number").isEmpty()
            && textOf(hdr, "registration_number").isEmpty())
            return errorReply(QStringLiteral("Регистрийн дугаар оруулна уу"), 200, "400");
        // Each registration replaces the one before, so the last one counts. A caller that sent
        // only a register number leaves the stored user name empty.
        changes->qpayMerchant = PosInfoChanges::QPayMerchant{textOf(hdr, "merchant_username"), textOf(hdr, "merchant_invoice_code")};
        return okReply(Json{{"merchant_id", "QPM-000123"}, {"status", "active"}}, "Merchant created");
    });
    routeUser(server, "POST", QStringLiteral("/m25/pass_order/"), [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!hdr.is_object() || !hdr.value("amount", Json()).is_number())
            return errorReply(QStringLiteral("amount is required"), 400);
        // The number is the size of the set plus one, padded to four digits. The seeded order
        // already counts, so the first order created here ends in 0002.
        const QString id = QStringLiteral("PASS-20250307-%1").arg(state->passOrders.size() + 1, 4, 10, QLatin1Char('0'));
        state->passOrders.insert(id);
        return okReply(Json{{"order_id", id.toStdString()}, {"status", "pending"}});
    });
    // Builds a handler that answers a fixed status for a known order and refuses an unknown one.
    // It keeps only the pointer to the status text, so callers must pass a string that outlives
    // the route, as the literals below do.
    const auto onPassOrder = [state](const char* status) {
        return [state, status](const RecordedRequest& request) {
            const QString id = textOf(hdrOf(request), "order_id");
            if (!state->passOrders.contains(id))
                return errorReply(QStringLiteral("Захиалга олдсонгүй"), 200, "404");
            return okReply(Json{{"order_id", id.toStdString()}, {"status", status}});
        };
    };
    routeUser(server, "POST", QStringLiteral("/m25/pass_inquiry/"), [state](const RecordedRequest& request) {
        const QString id = textOf(hdrOf(request), "order_id");
        if (!state->passOrders.contains(id))
            return errorReply(QStringLiteral("Захиалга олдсонгүй"), 200, "404");
        // An order counts as paid from its first inquiry unless it was cancelled; there is no
        // pending step as with the QR invoices.
        const char* status = state->cancelledPassOrders.contains(id) ? "cancelled" : "paid";
        return okReply(Json{{"order_id", id.toStdString()}, {"status", status}});
    });
    routeUser(server, "POST", QStringLiteral("/m25/pass_cancel/"), [state, onPassOrder](const RecordedRequest& request) {
        const QString id = textOf(hdrOf(request), "order_id");
        // Only known orders are marked. An unknown id falls through to the shared handler, which
        // refuses it, so the set of cancelled orders stays a subset of the orders.
        if (state->passOrders.contains(id))
            state->cancelledPassOrders.insert(id);
        return onPassOrder("cancelled")(request);
    });
    // A void only answers; it records nothing, so a later inquiry still says paid, or cancelled if
    // the order was cancelled before.
    routeUser(server, "POST", QStringLiteral("/m25/pass_void/"), onPassOrder("voided"));
}

/// A new QR invoice of `amount`: its id and the "ret" of the create reply.
Json newQrInvoice(PaymentState& state, double amount)
{
    // The last group is the next number padded to twelve digits: the first invoice ends in
    // 000000000001. This must be computed before the insert, which changes the size.
    const QString id = QStringLiteral("f3a9c1d2-7b44-4e0a-9d1e-%1").arg(state.qrInvoices.size() + 1, 12, 10, QLatin1Char('0'));
    // Only the amount is given; the check count and the cancelled flag take their defaults, so the
    // invoice starts unchecked and open.
    state.qrInvoices.insert(id, QrInvoice{amount});
    // The padded number ends the QR text, which makes each text unique and lets a test tell from
    // it which invoice is shown.
    const std::string text = "0002010102121531279404962794049600022205" + id.right(12).toStdString();
    return Json{{"invoice_id", id.toStdString()},
                {"qr_text", text},
                {"qPay_shortUrl", "https://qpay.mn/s/" + id.right(8).toStdString()},
                {"urls", Json::array({Json{{"name", "Khan bank"}, {"link", "khanbank://q?qPay_QRcode=" + text}}})}};
}

/// The status of an invoice that is checked now: pending at the first check, paid from the
/// second on (the customer pays while the terminal polls).
Json checkedQrInvoice(QrInvoice& invoice, const QString& id)
{
    // The cancelled test comes first, so checking a cancelled invoice does not raise the count.
    // Otherwise the count is compared before it is raised: the first check sees 0 and answers
    // PENDING, the second sees 1 and answers PAID.
    const char* status = invoice.cancelled ? "CANCELLED" : invoice.checks++ == 0 ? "PENDING" : "PAID";
    return Json{{"invoice_id", id.toStdString()}, {"invoice_status", status}, {"amount", invoice.amount}};
}

/// A create body's amount: a number above 0.
bool validAmount(const Json& hdr)
{
    // The tests build on each other: value() needs an object, and get<double>() needs a number. An
    // amount of 0, a negative one and a number sent as text are all refused.
    return hdr.is_object() && hdr.value("amount", Json()).is_number() && hdr["amount"].get<double>() > 0;
}

// Two route families over one store. The plain one names the invoice in the path and uses GET and
// DELETE, the Quick-QR one names it in the body and uses POST only; creation and checking go
// through the same two helpers.
void registerQrInvoices(FakeBackoffice& server, const std::shared_ptr<PaymentState>& state)
{
    // The exact path creates an invoice; the same text is the prefix of the GET and DELETE routes,
    // which read the id that follows it.
    const QString plain = QStringLiteral("/m25_new/qpay/invoice/");
    routeUser(server, "POST", plain, [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!validAmount(hdr))
            return errorReply(QStringLiteral("amount is required"), 400);
        if (textOf(hdr, "bill_no").isEmpty())
            return errorReply(QStringLiteral("bill_no is required"), 200, "400");
        return okReply(newQrInvoice(*state, hdr["amount"].get<double>()));
    });
    routeUserPrefix(server, "GET", plain, [state, plain](const RecordedRequest& request) {
        const std::optional<QString> id = pathId(request, plain);
        if (!id || !state->qrInvoices.contains(*id))
            return errorReply(QStringLiteral("Нэхэмжлэл олдсонгүй"), 404, "404");
        // The [] operator of QHash would insert an empty invoice for an unknown id, so it may only
        // be used after the contains() test above. It yields a reference, through which the check
        // count is raised in the store.
        return okReply(checkedQrInvoice(state->qrInvoices[*id], *id));
    });
    routeUserPrefix(server, "DELETE", plain, [state, plain](const RecordedRequest& request) {
        const std::optional<QString> id = pathId(request, plain);
        if (!id || !state->qrInvoices.contains(*id))
            return errorReply(QStringLiteral("Нэхэмжлэл олдсонгүй"), 404, "404");
        state->qrInvoices[*id].cancelled = true;
        return okReply(Json{{"invoice_id", id->toStdString()}, {"invoice_status", "CANCELLED"}}, "Нэхэмжлэл цуцлагдлаа");
    });

    routeUser(server, "POST", QStringLiteral("/m25_new/qpay_quick_qr/invoice/"), [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!validAmount(hdr))
            return errorReply(QStringLiteral("amount is required"), 400);
        // validAmount has already proved that the header is an object, so value() can be used
        // here. The currency has to be exactly "MNT", and an empty description passes as long as
        // it is a string.
        if (!hdr.value("company_id", Json()).is_number_integer() || textOf(hdr, "brc").isEmpty()
            || textOf(hdr, "currency") != QLatin1String("MNT") || !hdr.value("description", Json()).is_string())
            return errorReply(QStringLiteral("company_id, brc, currency and description are required"), 200, "400");
        return okReply(newQrInvoice(*state, hdr["amount"].get<double>()));
    });
    // Finds the invoice that the body names, or gives null. The pointer leads into the hash and is
    // good only until the hash changes, so the handlers use it at once and do not keep it.
    const auto knownInvoice = [state](const RecordedRequest& request) -> QrInvoice* {
        auto it = state->qrInvoices.find(textOf(hdrOf(request), "invoice_id"));
        return it == state->qrInvoices.end() ? nullptr : &*it;
    };
    routeUser(server, "POST", QStringLiteral("/m25_new/qpay_quick_qr/payment/check/"), [knownInvoice](const RecordedRequest& request) {
        QrInvoice* invoice = knownInvoice(request);
        if (!invoice)
            return errorReply(QStringLiteral("Нэхэмжлэл олдсонгүй"), 200, "404");
        return okReply(checkedQrInvoice(*invoice, textOf(hdrOf(request), "invoice_id")));
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/qpay_quick_qr/cancel_invoice/"), [knownInvoice](const RecordedRequest& request) {
        QrInvoice* invoice = knownInvoice(request);
        if (!invoice)
            return errorReply(QStringLiteral("Нэхэмжлэл олдсонгүй"), 200, "404");
        invoice->cancelled = true;
        return okReply(Json{{"invoice_id", textOf(hdrOf(request), "invoice_id").toStdString()}, {"invoice_status", "CANCELLED"}},
                       "Нэхэмжлэл цуцлагдлаа");
    });
}

} // namespace

void registerPaymentRoutes(FakeBackoffice& server)
{
    // Each handler copies this shared pointer, which keeps the state alive after this function
    // returns. Every call makes a fresh state, so two servers do not see each other's payments.
    auto state = std::make_shared<PaymentState>();
    registerLoans(server, state);
    registerMoney(server, state);
    registerQrInvoices(server, state);
}

} // namespace zarv::fake
