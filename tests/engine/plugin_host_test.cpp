/*
 * Drives the plugin host the way a plugin does: a registrar gives a messenger, a method channel
 * puts its handler on it, and encoded messages sent by the host come back as encoded replies. It
 * covers answered, dropped, late and repeated replies, messages that are no method call, the order
 * in which plugins are destroyed, and refusals at the C boundary. Two small helpers are checked
 * alongside: the program arguments without the program name, and the scaling of a window rectangle
 * by its DPI.
 */
#include "engine/application_arguments.h"
#include "engine/dpi_scaling.h"
#include "engine/method_channel.h"
#include "engine/plugin_host.h"
#include "engine/plugin_registry.h"

#include <gtest/gtest.h>

namespace zarv::engine {
namespace {

/// Sends `message` on `channel` and returns the reply (nullopt: nobody listened; a reply the
/// handler kept is not there yet).
std::optional<Bytes> send(PluginHost& host, const std::string& channel, const Bytes& message)
{
    // The callback writes into this local, so this helper suits handlers that answer or drop their
    // result before returning. The late-reply test brings its own callback and variables that live
    // long enough.
    std::optional<Bytes> reply;
    const bool listened = host.send(channel, message, [&reply](std::span<const std::uint8_t> r) {
        reply = Bytes(r.begin(), r.end());
    });
    if (!listened)
        return std::nullopt;
    // 0xee marks "listened, but no reply yet". It cannot be mistaken for a real reply here: those
    // are empty or begin with 0 or 1.
    return reply ? reply : Bytes{0xee};
}

// Notes its id in the test's list when destroyed, so the list shows the order of destruction. The
// list must outlive the host that owns the plugin.
class Counted : public Plugin {
public:
    explicit Counted(std::vector<int>& destroyed, int id) : m_destroyed(destroyed), m_id(id) {}
    ~Counted() override { m_destroyed.push_back(m_id); }

private:
    std::vector<int>& m_destroyed;
    int m_id;
};

TEST(PluginHost, aChannelHandlerAnswersThroughTheCBoundary)
{
    PluginHost host;
    PluginRegistry registry(host.registrar("Echo"));
    const MethodChannel channel(registry.messenger(), "echo");
    channel.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == "echo")
            result->success(call.arguments);
        else if (call.method == "fail")
            result->error("bad", "went wrong");
        // Anything else: the result is dropped unanswered.
    });

    const auto echoed = send(host, "echo", MethodCodec::encodeMethodCall({"echo", std::int64_t(42)}));
    ASSERT_TRUE(echoed);
    EXPECT_EQ(*echoed, MethodCodec::encodeSuccess(std::int64_t(42)));
    EXPECT_EQ(send(host, "echo", MethodCodec::encodeMethodCall({"fail", {}})),
              MethodCodec::encodeError("bad", "went wrong", {}));
    // A result dropped without a reply still answers: "not implemented".
    EXPECT_EQ(send(host, "echo", MethodCodec::encodeMethodCall({"other", {}})), Bytes{});
    EXPECT_FALSE(send(host, "nobody", MethodCodec::encodeMethodCall({"echo", {}})));
}

TEST(PluginHost, aReplyKeptByTheHandlerArrivesOnceLater)
{
    PluginHost host;
    PluginRegistry registry(host.registrar("Later"));
    std::unique_ptr<MethodResult> kept;
    // The channel object is a temporary and gone after this statement, yet the message sent below
    // still reaches the handler: the registration belongs to the host's side, not to the channel
    // object.
    MethodChannel(registry.messenger(), "later")
        .setMethodCallHandler([&kept](const MethodCall&, std::unique_ptr<MethodResult> result) {
            kept = std::move(result);
        });
    int replies = 0;
    Bytes reply;
    host.send("later", MethodCodec::encodeMethodCall({"x", {}}), [&](std::span<const std::uint8_t> r) {
        ++replies;
        reply.assign(r.begin(), r.end());
    });
    EXPECT_EQ(replies, 0);
    kept->success(true);
    // The first answer wins. Neither this second one nor the destruction of the result, which
    // would otherwise answer "not implemented", may call the callback again.
    kept->success(false);
    kept.reset();
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(reply, MethodCodec::encodeSuccess(true));
}

TEST(PluginHost, aMessageThatIsNoMethodCallIsReportedAndNotImplemented)
{
    PluginHost host;
    PluginRegistry registry(host.registrar("Strict"));
    bool called = false;
    MethodChannel(registry.messenger(), "strict").setMethodCallHandler([&](const MethodCall&, auto) { called = true; });

    testing::internal::CaptureStderr();
    EXPECT_EQ(send(host, "strict", {0xff, 0x00}), Bytes{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to construct method call from message on channel strict\n");

    testing::internal::CaptureStderr();
    // The bytes decode, but the first value is a list instead of a name, so a line about the name
    // comes before the general one. The undecodable message above gives only the general line.
    EXPECT_EQ(send(host, "strict", MethodCodec::encodeValue(EncodableList{"name", {}})), Bytes{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Invalid method call; method name is not a string.\n"
              "Unable to construct method call from message on channel strict\n");
    EXPECT_FALSE(called);
}

TEST(PluginHost, keepsPluginsUntilItEndsAndDestroysTheLastFirst)
{
    std::vector<int> destroyed;
    {
        PluginHost host;
        EXPECT_EQ(host.registrar("A"), host.registrar("A"));
        // Ids follow the order of adding, 1 then 2, under two registrars of one host. The expected
        // {2, 1} therefore shows that the reverse order holds across registrars, not just within
        // one.
        PluginRegistryManager::instance().registryFor(host.registrar("A")).addPlugin(std::make_unique<Counted>(destroyed, 1));
        PluginRegistryManager::instance().registryFor(host.registrar("B")).addPlugin(std::make_unique<Counted>(destroyed, 2));
        EXPECT_EQ(host.pluginCount(), 2u);
        EXPECT_TRUE(destroyed.empty());
    }
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1}));
}

TEST(PluginHost, anEmptyChannelNameIsRefusedAndAForgedReplyTokenIgnored)
{
    PluginHost host;
    const ZarvMessenger* messenger = host.messenger();
    int released = 0;
    auto release = [](void* counter) { ++*static_cast<int*>(counter); };
    EXPECT_EQ(messenger->set_message_handler(messenger->context, "", [](void*, const uint8_t*, size_t, ZarvReplyToken*) {},
                                             &released, release),
              0);
    // A refused registration still releases the caller's data, exactly once, so the caller must
    // not free it again after the 0.
    EXPECT_EQ(released, 1);
    // No such token was ever handed out. The host has to recognise that from the pointer value
    // alone, since reading through it would touch memory that is not its own.
    EXPECT_EQ(messenger->send_reply(messenger->context, reinterpret_cast<ZarvReplyToken*>(0x1234), nullptr, 0), 0);
}

TEST(ApplicationArguments, leaveOutTheProgramNameAndKeepTheOrder)
{
    EXPECT_EQ(applicationArguments(std::vector<std::string>{}), std::vector<std::string>{});
    EXPECT_EQ(applicationArguments(std::vector<std::string>{"zarvposv2.exe"}), std::vector<std::string>{});
    EXPECT_EQ(applicationArguments(std::vector<std::string>{"zarvposv2", "secondary_display"}),
              std::vector<std::string>{"secondary_display"});
    const char* argv[] = {"/opt/zarvposv2", "Сайн", "", "b"};
    // Only the first entry goes. The empty argument in the middle is kept, so later arguments do
    // not move up a place.
    EXPECT_EQ(applicationArguments(4, argv), (std::vector<std::string>{"Сайн", "", "b"}));
}

TEST(ScaleToPhysical, scalesTheLogicalWindowByDpiOver96AndTruncates)
{
    const WindowRect logical{10, 10, 1280, 720};
    EXPECT_EQ(ScaleToPhysical(logical, 96), (WindowRect{10, 10, 1280, 720}));
    // 120 / 96 is 1.25: 10 becomes 12.5 and is cut to 12, while 1280 and 720 give exactly 1600 and
    // 900.
    EXPECT_EQ(ScaleToPhysical(logical, 120), (WindowRect{12, 12, 1600, 900}));
    EXPECT_EQ(ScaleToPhysical(logical, 144), (WindowRect{15, 15, 1920, 1080}));
    // 10 × 1.75 = 17.5 and 720 × 1.75 = 1260: truncated, not rounded.
    EXPECT_EQ(ScaleToPhysical(logical, 168), (WindowRect{17, 17, 2240, 1260}));
    // Truncation goes towards zero, so -12.5 becomes -12 and not -13, which a floor would give;
    // 3.75 becomes 3 and 1.25 becomes 1.
    EXPECT_EQ(ScaleToPhysical({-10, 3, 1, 1}, 120), (WindowRect{-12, 3, 1, 1}));
}

} // namespace
} // namespace zarv::engine
