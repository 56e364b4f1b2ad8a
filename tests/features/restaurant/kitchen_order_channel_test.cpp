// The kitchen's order channel over a real store and a loopback WebSocket server: order
// frames the channel cannot take wait in the store, survive a restart of the till and go
// out, oldest first, once the channel connects again.
#include "table_order_fixture.h"

#include "support/storage_fixture.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using Json = nlohmann::ordered_json;

/// One run of the till: its store over the test's folder, its socket and its channel.
struct Till {
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<WebSocketService> socket = std::make_shared<WebSocketService>();
    std::shared_ptr<restaurant::KitchenOrderChannel> channel;

    explicit Till(std::shared_ptr<StorageService> store)
        : storage(std::move(store)), channel(std::make_shared<restaurant::KitchenOrderChannel>(socket, storage))
    {
        socket->setCredentialSource([] { return WsCredentials{}; });
    }
    /// The frames the store keeps for the channel.
    Json stored() const
    {
        const std::optional<Value> value =
            storage->configBox()->get(BoxKey(QLatin1StringView(restaurant::KitchenOrderChannel::kStoreKey)));
        return value ? Json::parse(value->toText().toStdString(), nullptr, false) : Json();
    }
};

class KitchenOrderChannelTest : public StorageFixture {
protected:
    KitchenOrderChannelTest()
    {
        initService();
        EXPECT_TRUE(service().configBox()->put(BoxKey(QString(SettingsKey::brcCode)), Value(QStringLiteral("B01"))).ok());
        EXPECT_TRUE(kitchen.listen());
        DeploymentSettings settings = before;
        settings.orderChannelHost = QStringLiteral("127.0.0.1");
        settings.orderChannelPort = kitchen.port();
        DeploymentSettings::setCurrent(settings);
    }
    ~KitchenOrderChannelTest() override { DeploymentSettings::setCurrent(before); }

    /// Stops the till's store and opens the folder anew, as a till that was restarted.
    std::shared_ptr<StorageService> restartedStore()
    {
        store().closeAll();
        auto restarted = std::make_shared<BoxStore>(m_dir.applicationSupport(),
                                                    std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
        m_restarted = std::make_shared<StorageService>(restarted, registry());
        const StoreStatus opened = runTask(m_restarted->init());
        EXPECT_TRUE(opened.ok()) << opened.error().message.toStdString();
        return m_restarted;
    }
    static Json order(const char* table) { return Json{{"table_id", table}, {"notes", ""}, {"items", Json::array()}}; }

    const DeploymentSettings before = DeploymentSettings::current();
    ManualClock clock;
    ScopedClock installed{clock};
    OrderServer kitchen;
    std::shared_ptr<StorageService> m_restarted;
};

} // namespace

TEST_F(KitchenOrderChannelTest, FramesTheChannelCannotTakeAreStoredAndSentAfterARestart)
{
    const quint16 port = kitchen.port();
    {
        Till first(sharedService());
        runTask(first.channel->open());
        ASSERT_EQ(first.socket->state(), WsConnectionState::connected);
        first.channel->sendOrder(order("1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return kitchen.frames.size() == 1; }, 3000));
        EXPECT_TRUE(first.stored().is_null()) << "a frame the channel took is not kept";

        kitchen.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.socket->state() != WsConnectionState::connected; }, 3000));
        first.channel->sendOrder(order("2"));
        first.channel->sendOrder(order("3"));
        EXPECT_EQ(first.channel->pending().size(), 2);
        const Json kept = first.stored();
        ASSERT_TRUE(kept.is_array());
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0]["data"]["table_id"], "2");
        EXPECT_EQ(kept[1]["type"], "order_send");
        runTask(first.channel->close());
    }

    // The till stops before the kitchen is back; the next run connects to it.
    Till second(restartedStore());
    EXPECT_EQ(second.channel->pending().size(), 2);
    ASSERT_TRUE(kitchen.listen(port));
    runTask(second.channel->open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return kitchen.frames.size() == 3; }, 3000));
    EXPECT_EQ(kitchen.frames[1]["data"]["table_id"], "2");
    EXPECT_EQ(kitchen.frames[2]["data"]["table_id"], "3");
    EXPECT_TRUE(second.channel->pending().isEmpty());
    EXPECT_TRUE(second.stored().is_null()) << "sent frames leave the store";

    // A frame sent now goes straight out, behind nothing.
    second.channel->sendOrder(order("4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kitchen.frames.size() == 4; }, 3000));
    EXPECT_EQ(kitchen.frames[3]["data"]["table_id"], "4");
    runTask(second.channel->close());
}

TEST_F(KitchenOrderChannelTest, FramesKeptByAnEarlierRunGoOutAtTheStartWithoutAnOrderingScreen)
{
    const quint16 port = kitchen.port();
    kitchen.stop();
    {
        Till first(sharedService());
        first.channel->sendOrder(order("1"));
        ASSERT_EQ(first.channel->pending().size(), 1);
    }

    // The next run signs in; no ordering screen opens the channel.
    Till second(restartedStore());
    ASSERT_TRUE(kitchen.listen(port));
    runTask(second.channel->deliverKept());
    ASSERT_TRUE(QTest::qWaitFor([&] { return kitchen.frames.size() == 1; }, 3000));
    EXPECT_EQ(kitchen.frames[0]["data"]["table_id"], "1");
    EXPECT_TRUE(second.stored().is_null()) << "sent frames leave the store";
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.socket->state() == WsConnectionState::disconnected; }, 3000))
        << "nothing else holds the channel: it is let go";
    runTask(second.channel->deliverKept());
    EXPECT_EQ(second.socket->state(), WsConnectionState::disconnected) << "nothing kept: nothing to connect for";
}
