#pragma once

// A paired appointment terminal against the fake back-office on loopback (its 25 ERP
// partners, the citizen registry, the ERP geography), the real store in a temporary folder,
// the kit's window with its dialogs and toasts, and the session's provider scope.

#include "backend/upload/txn_fixture.h"
#include "features/customers/customers_feature.h"
#include "foundation/notifiers/provider_scope.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include "api_routes.h"
#include "route_support.h"

#include <QApplication>

namespace zarv::test {

class CustomersFixture : public TxnFixture {
protected:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kPartnerList = "/m25_new/odoo/partner/list/";
    static constexpr const char* kUpsert = "/m25_new/odoo/partner/upsert/";
    static constexpr const char* kOtpRequest = "/m25_new/xyp_citizen_otp_request/";
    static constexpr const char* kLookup = "/m25_new/xyp_citizen_lookup_otp/";

    explicit CustomersFixture(bool connectToOdoo = false)
    {
        storeConfig(SettingsKey::brcCode, Value(QStringLiteral("B01")));
        setPosInfo(connectToOdoo);
    }
    ~CustomersFixture() override
    {
        for (DialogRoute* route : kit.dialogs.openDialogs())
            delete route;
        drain();
    }

    void setPosInfo(bool connectToOdoo)
    {
        InfoModel info = testPosInfo();
        info.posActivity = QStringLiteral("APPOINTMENT");
        info.companyId = fake::seed::companyId;
        info.companyName = QStringLiteral("Tezo Салон");
        info.connectToOdoo = connectToOdoo;
        auto box = service().infoBox();
        ASSERT_TRUE(box && box->isOpen());
        ASSERT_TRUE(box->clear().ok());
        ASSERT_TRUE(box->add(info).ok());
    }

    /// The JSON-RPC params of every request the back-office received at `path`.
    QList<Json> paramsSentTo(const char* path) const
    {
        QList<Json> sent;
        for (const fake::RecordedRequest& request : backend.requestsTo(QString::fromLatin1(path)))
            sent.append(fake::rpcParams(request));
        return sent;
    }

    QStringList toasts() const { return kit.toastMessages(); }
    static void drain()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    /// Lets the event loop run until `done`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 10'000)
    {
        return QTest::qWaitFor(
            [&] {
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return done();
            },
            timeoutMs);
    }

    KitWindow kit{QSize(1440, 900)};
    ProviderScope scope;
};

} // namespace zarv::test
