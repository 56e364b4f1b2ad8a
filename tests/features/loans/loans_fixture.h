#pragma once

// A paired terminal against the fake back-office on loopback with the real store in a
// temporary folder, the kit's window with its dialogs and toasts, the session's scope with
// the sales holder, and a stored POS information record of stock location "12".

#include "backend/state/app_providers.h"
#include "backend/upload/txn_fixture.h"
#include "features/loans/domain/loan_book.h"
#include "features/loans/domain/loan_instrument_service.h"

#include "support/kit_driver.h"

#include "route_support.h"

#include <QApplication>

namespace zarv::test {

class LoansFixture : public TxnFixture {
protected:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kListPath = "/inv/invoice_list/";
    static constexpr const char* kDetailPath = "/m25_new/get_invoice_by_id/";
    static constexpr const char* kClosePath = "/m25_new/inv/payment_insert/";
    static constexpr const char* kCustomerClosePath = "/inv/payment_by_customer_id/";

    LoansFixture()
    {
        registerService();
        InfoModel info = testPosInfo();
        info.inventoryLocationId = QStringLiteral("12");
        info.shopName = QStringLiteral("Номин дэлгүүр");
        info.serviceCode = QStringLiteral("SVC-9");
        storeInfo(info);
        storeConfig(SettingsKey::brcCode, Value(QStringLiteral("B01")));
        scope.overrideWith(txnNotifierProvider, notifier);
        savedPorts = LoanInstrumentService::defaultPorts();
    }
    ~LoansFixture() override
    {
        LoanInstrumentService::defaultPorts() = savedPorts;
        for (DialogRoute* route : kit.dialogs.openDialogs())
            delete route;
        drain();
    }

    void storeInfo(const InfoModel& info)
    {
        auto box = service().infoBox();
        ASSERT_TRUE(box && box->isOpen());
        ASSERT_TRUE(box->clear().ok());
        ASSERT_TRUE(box->add(info).ok());
    }

    /// An open loan of `remaining` out of `total`, with the fields the screens use.
    static Json invoice(const QString& pk, const QString& number, double remaining, double total = 0, const QString& date = {})
    {
        Json j{{"pk", pk.toStdString()},
               {"invoice_number", number.toStdString()},
               {"invoice_type", {{"key", "in_invoice"}}},
               {"payment_status", remaining > 0 ? "not_paid" : "paid"},
               {"customer_id", "C1"},
               {"customer_name", "Бат-Эрдэнэ"},
               {"total_amount", total > 0 ? total : remaining},
               {"remaining_amount", remaining},
               {"account", {{"key", "120100"}}}};
        if (!date.isEmpty())
            j["invoice_date"] = date.toStdString();
        return j;
    }
    static LoanRef loanOf(const Json& json) { return std::make_shared<LoanPayment>(LoanPayment::fromJson(json)); }

    /// Serves `loans` as the loans and `refunds` as the refund invoices of the list path.
    void serveList(Json loans, Json refunds = Json::array())
    {
        backend.route("POST", QString::fromLatin1(kListPath), [loans, refunds](const fake::RecordedRequest& request) {
            const bool refund = fake::hdrOf(request).value("invoice_type", "") == "in_refund";
            return fake::okReply(Json{{"data", refund ? refunds : loans}});
        });
    }
    /// Serves the detail of every pk with `transaction` as its sale.
    void serveDetails(Json invoices, Json transaction = Json{{"pk", "T1"}, {"return_code", "RC1"}, {"bill_no", "B01-0042"}})
    {
        backend.route("POST", QString::fromLatin1(kDetailPath), [invoices, transaction](const fake::RecordedRequest& request) {
            const std::string id = fake::hdrOf(request).value("invoice_id", "");
            for (const Json& invoice : invoices)
                if (invoice.value("pk", "") == id)
                    return fake::okReply(Json{{"invoice", invoice}, {"transaction", transaction}});
            return fake::errorReply(QStringLiteral("Нэхэмжлэл олдсонгүй"), 200, "404");
        });
    }

    QStringList toasts() const { return toastMessages(kit.toasts); }
    static void drain()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    /// Moves the manual clock until `done`, letting the event loop run.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 20'000)
    {
        return QTest::qWaitFor(
            [&] {
                clock.advance(std::chrono::milliseconds(100));
                return done();
            },
            timeoutMs);
    }

    KitWindow kit;
    ProviderScope scope;
    LoanInstrumentService::Ports savedPorts;
};

} // namespace zarv::test
