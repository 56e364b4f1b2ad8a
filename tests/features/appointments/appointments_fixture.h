#pragma once

// A paired terminal of company 2 and branch "B01" against the fake back-office with its 130
// seeded sale orders, the real store in a temporary folder, the kit's window with its
// toasts, and the appointment repository over the facade.

#include "backend/network/api_fixture.h"

#include "backend/domain/pos_service.h"
#include "backend/settings/settings_keys.h"
#include "features/appointments/data/appointment_repository.h"
#include "features/appointments/data/sale_order_mapping.h"
#include "features/appointments/domain/appointment_list_notifier.h"
#include "foundation/notifiers/provider_scope.h"

#include "support/kit_driver.h"
#include "support/run_task.h"

#include "erp_routes.h"
#include "route_support.h"

#include "kit/dialogs/dialog_route.h"

#include <QApplication>
#include <QPushButton>

namespace zarv::test {

class AppointmentsFixture : public ApiFixture {
protected:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kListPath = "/m25_new/sale_order_list/";
    static constexpr const char* kUpsertPath = "/m25_new/sale_order_upsert/";
    static constexpr const char* kVatpsPath = "/m25_new/odoo/vatps/send/";

    AppointmentsFixture()
    {
        registerService();
        sharedApi = std::make_shared<ApiService>(sharedHttp, sharedService());
        getIt.registerSingleton<ApiService>(sharedApi);
        pos = std::make_shared<PosService>(sharedApi, sharedService());
        getIt.registerSingleton<PosService>(pos);
        setCompany(fake::seed::companyId);
        storeConfig(SettingsKey::brcCode, Value(QStringLiteral("B01")));
        repository = std::make_shared<AppointmentRepositoryImpl>(sharedApi, sharedService());
    }
    ~AppointmentsFixture() override
    {
        drain();
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
    }

    void setCompany(std::optional<qint64> companyId)
    {
        InfoModel info;
        info.serial = QStringLiteral("ZP17");
        info.companyBrc = QStringLiteral("B01");
        info.posActivity = QStringLiteral("APPOINTMENT");
        info.companyId = companyId;
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }

    /// A notifier over the real repository, its first load done.
    std::shared_ptr<AppointmentListNotifier> loadedNotifier()
    {
        auto notifier = std::make_shared<AppointmentListNotifier>(repository);
        runTask(notifier->loadAppointments());
        return notifier;
    }

    /// The "params" of the requests to `path`, in the order they came.
    QList<Json> paramsSentTo(const QString& path) const
    {
        QList<Json> sent;
        for (const fake::RecordedRequest& request : backend.requests())
            if (request.path == path)
                sent.append(fake::rpcParams(request));
        return sent;
    }
    QList<Json> paramsSentTo(const char* path) const { return paramsSentTo(QString::fromLatin1(path)); }

    /// Answers every request to `path` with `ret` (the back-office envelope around it).
    void answer(const char* path, const Json& ret, int times = -1)
    {
        backend.overrideReply("POST", QString::fromLatin1(path), fake::okReply(ret), times);
    }

    /// A list reply holding `orders` as they are.
    static Json listOf(const Json& orders, qint64 total)
    {
        return Json{{"success", true}, {"orders", orders}, {"total", total}, {"limit", 50}};
    }

    /// An order of the list with the keys the table reads; `changes` replace or add keys.
    static Json order(qint64 id, const Json& changes = Json::object())
    {
        Json order{{"id", id},
                   {"name", QStringLiteral("S%1").arg(id, 5, 10, QLatin1Char('0')).toStdString()},
                   {"state", "sale"},
                   {"partner_id", fake::seed::partnerId},
                   {"partner_name", "Бат-Эрдэнэ"},
                   {"amount_total", 100.0},
                   {"remaining_balance", 100.0},
                   {"order_line_count", 1},
                   {"order_line", Json::array({Json{{"id", id * 10}, {"product_id", 501}, {"name", "Үс засалт"},
                                                    {"product_uom_qty", 1.0}, {"price_unit", 100.0}, {"price_total", 100.0}}})},
                   {"invoices", Json::array()}};
        for (const auto& [key, value] : changes.items())
            order[key] = value;
        return order;
    }

    /// An AppointmentRecord as the list maps it.
    static AppointmentRecord recordOf(const Json& json) { return SaleOrderMapping::mapSaleOrder(json).value(); }

    QStringList toasts() const { return toastMessages(kit.toasts); }
    static void drain()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    DialogRoute* topDialog() const { return kit.dialogs.topDialog(); }
    /// The content of type T of the dialog on top, or null.
    template<typename T>
    T* topContent() const
    {
        DialogRoute* top = topDialog();
        return top ? top->findChild<T*>() : nullptr;
    }
    /// Clicks the visible button reading `text` under `in`.
    static void clickButton(QWidget* in, const QString& text)
    {
        ASSERT_NE(in, nullptr);
        for (QPushButton* button : in->findChildren<QPushButton*>())
            if (button->text() == text && button->isVisible()) {
                button->click();
                drain();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    /// Lets the event loop run until `done`, at most 5 s.
    static bool eventually(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

    KitWindow kit;
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<PosService> pos;
    std::shared_ptr<AppointmentRepositoryImpl> repository;
};

} // namespace zarv::test
