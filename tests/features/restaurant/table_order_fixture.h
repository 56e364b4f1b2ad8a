/*
 * Lets a test take one table from order to kitchen and paper without devices. The constructor
 * builds the parts in a fixed order: hall and table, printers, the listening server, then the
 * channel, which needs the server's port in the deployment settings. openPanel() places the
 * checkout and waits for the socket, order() fills the cart, and advanceUntil() moves time on.
 * Results are read from the printing double's calls, the server's frames and the counters, and the
 * destructor removes the panel before the services it was given.
 */
#pragma once

// A table served end to end: the restaurant fixture with the print path over a printing
// double (main printer "XP-80", kitchen printer "KITCHEN-58"), the kitchen's order server as
// a QWebSocketServer on loopback, and the local order channel pointed at it.

#include "restaurant_fixture.h"

#include "backend/domain/user_service.h"
#include "backend/network/web_socket_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/settings/deployment_settings.h"
#include "features/restaurant/domain/kitchen_order_channel.h"
#include "features/restaurant/presentation/ordering/restaurant_bill_confirm.h"
#include "features/restaurant/presentation/ordering/restaurant_checkout.h"
#include "support/printing_support.h"
#include "support/run_task.h"

#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>

namespace zarv::test {

/// The kitchen's order server: takes connections on loopback and keeps every text frame.
class OrderServer {
public:
    OrderServer() : server(QStringLiteral("kitchen"), QWebSocketServer::NonSecureMode)
    {
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QWebSocket* socket = server.nextPendingConnection()) {
                socket->setParent(&server); // the caller owns a pending connection: it goes with the server
                paths.append(socket->requestUrl().path());
                peers.append(socket);
                // The socket is the context object, so the handler goes away with it. Frames are
                // parsed on arrival with their keys in the order sent, and text that is not JSON
                // makes the parser throw.
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [this](const QString& text) { frames.append(nlohmann::ordered_json::parse(text.toStdString())); });
            }
        });
    }
    // Port 0 lets the system pick a free one, which port() reports once listening has begun. A
    // fixed number brings the server back at an address already in use by the channel.
    bool listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return server.serverPort(); }

    QWebSocketServer server;
    QList<nlohmann::ordered_json> frames;
    QStringList paths;
    // Guarded pointers, because a socket can be deleted while it is still listed.
    QList<QPointer<QWebSocket>> peers;

    /// Stops listening and drops every connection.
    void stop()
    {
        // Closing the server refuses new connections but leaves open ones alone, so each peer is
        // closed as well. Recorded frames and paths are kept for the test to read.
        server.close();
        for (const QPointer<QWebSocket>& peer : peers)
            if (peer)
                peer->close();
        peers.clear();
    }
};

class TableOrderFixture : public RestaurantFixture {
protected:
    using Json = nlohmann::ordered_json;

    TableOrderFixture()
    {
        storeHall(QStringLiteral("1"), QStringLiteral("Үндсэн"));
        storeTable({.key = "12", .pk = QStringLiteral("12"), .name = QStringLiteral("A1"), .chair = 4});
        // Loads what was just stored. Tables stored later by a test are not in the floor's state
        // until it loads again.
        runTask(floor().loadSectorsAndTables());
        wrapper = std::make_shared<PrinterServiceWrapper>(printer, sharedService());
        getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
        runTaskOrThrow(wrapper->configurePrinters({.mainPrinterId = QStringLiteral("XP-80"),
                                                   .mainPrinterName = QStringLiteral("XP-80"),
                                                   .mainPaperSize = zarvpos_printer::PaperSize::mm80,
                                                   .kitchenPrinterId = QStringLiteral("KITCHEN-58"),
                                                   .kitchenPrinterName = QStringLiteral("KITCHEN-58"),
                                                   .kitchenPaperSize = zarvpos_printer::PaperSize::mm60}));
        EXPECT_TRUE(runTaskOrThrow(wrapper->connectPrinter(QStringLiteral("XP-80"))));
        EXPECT_TRUE(runTaskOrThrow(wrapper->connectPrinter(QStringLiteral("KITCHEN-58"))));
        EXPECT_TRUE(kitchen.listen());
        DeploymentSettings settings = DeploymentSettings::current();
        settings.orderChannelHost = QStringLiteral("127.0.0.1");
        // The port was chosen by the system, so it is known only after listen() above. The current
        // settings are copied and put back with just the host and port changed.
        settings.orderChannelPort = kitchen.port();
        DeploymentSettings::setCurrent(settings);
        users = std::make_shared<UserService>(sharedService(), nullptr);
        getIt.registerSingleton<UserService>(users);
        socket = std::make_shared<WebSocketService>();
        channel = std::make_shared<restaurant::KitchenOrderChannel>(socket, sharedService());
        getIt.registerSingleton<restaurant::KitchenOrderChannel>(channel);
    }
    ~TableOrderFixture() override
    {
        // The panel holds the channel and works with the services, so it goes first. The guarded
        // pointer is null if no panel was opened or it is already gone, and deleting null does
        // nothing.
        delete panel.data();
        getIt.unregister<restaurant::KitchenOrderChannel>();
        getIt.unregister<PrinterServiceWrapper>();
        getIt.unregister<UserService>();
    }

    /// The checkout panel on the window, with payment and the manager's approval recorded.
    /// With `realApproval` the cancel asks the manager authorisation dialog.
    restaurant::RestaurantCheckout& openPanel(bool realApproval = false)
    {
        restaurant::RestaurantCheckoutActions actions;
        actions.pay = [this](bool) { ++payments; };
        // The answer is read from `approve` when the cancel asks, so a test may change it after
        // the panel is open. Left unset, the action falls to the real dialog.
        if (!realApproval)
            actions.approveCancel = [this]() -> QCoro::Task<bool> { co_return approve; };
        actions.leave = [this] { ++left; };
        panel = window.place(new restaurant::RestaurantCheckout(scope, actions, channel), QSize(420, 680));
        // Returns after the channel is connected, so a frame sent right away has a server to go
        // to.
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket->state() == WsConnectionState::connected; }, 5000));
        return *panel;
    }
    /// The table's cart with `count` units of an item (each tap one unit).
    std::shared_ptr<ItemModel> order(const QString& pk, int count = 1, const QString& table = QStringLiteral("12"))
    {
        // Makes `table` the current one, since addItem takes no table, and it stays current
        // afterwards. The same model is added each time, one finished task after another.
        floor().setCurrentTable(table);
        auto model = item(pk);
        for (int i = 0; i < count; ++i)
            runTask(floor().addItem(model));
        return model;
    }
    /// Moves the clock on in 100 ms steps (and lets real events run) until `done` holds.
    bool advanceUntil(const std::function<bool()>& done, int steps = 100)
    {
        // The condition is checked before each step, so one that already holds moves no time. The
        // default 100 steps are 10 s on the test clock but only about half a second of waiting.
        for (int i = 0; i < steps; ++i) {
            if (done())
                return true;
            clock.advance(std::chrono::milliseconds(100));
            QTest::qWait(5);
        }
        return done();
    }
    restaurant::RestaurantBillConfirm* printDialog() const
    {
        // Looks for the dialog among the window's children, so null means that none is open.
        return window.window.findChild<restaurant::RestaurantBillConfirm*>();
    }
    QStringList lineStates() const
    {
        QStringList out;
        // Always table "12", whatever table is current. One entry reads like "soup 2
        // status_draft", and no cart gives an empty list.
        if (const CartRef c = cart->cartBH().getCartByTableId(QStringLiteral("12")))
            for (const CartItemModel& line : c->items)
                out.append(QStringLiteral("%1 %2 %3").arg(line.item->pk.value_or(QString())).arg(line.quantity).arg(line.status));
        return out;
    }
    QStringList printedOn() const
    {
        // One entry per print call in the order made, so a printer used twice is listed twice.
        QStringList out;
        for (const PrintCall& call : printing->calls)
            out.append(call.printer);
        return out;
    }

    // Must stay above `printer`, which is built from it: members are initialised in the order they
    // are declared.
    std::shared_ptr<PrintingDouble> printing = std::make_shared<PrintingDouble>(QStringList{"XP-80", "KITCHEN-58"});
    std::shared_ptr<zarvpos_printer::ZarvposPrinter> printer = std::make_shared<zarvpos_printer::ZarvposPrinter>(printing);
    std::shared_ptr<PrinterServiceWrapper> wrapper;
    OrderServer kitchen;
    std::shared_ptr<UserService> users;
    std::shared_ptr<WebSocketService> socket;
    std::shared_ptr<restaurant::KitchenOrderChannel> channel;
    QPointer<restaurant::RestaurantCheckout> panel;
    int payments = 0;
    int left = 0;
    bool approve = true;
};

} // namespace zarv::test
