/*
 * Drives the printer plugin through the host's message channel and checks the text it answers for
 * the platform version. A fake version probe stands in for the system, so one machine can play
 * several Windows versions. Each call is encoded, sent by channel name and decoded again, so the
 * codec and the registration are exercised together with the plugin's own logic.
 */
#include "zarvpos_printer/zarvpos_printer_plugin.h"

#include "engine/plugin_host.h"

#include <gtest/gtest.h>

namespace zarvpos_printer {
namespace {

using namespace zarv::engine;

/// A system of the given version, as VerifyVersionInfo with greater-or-equal conditions
/// answers it (service packs left at 0).
VersionProbe system(unsigned major, unsigned minor)
{
    // A higher major version wins whatever the minor is; the minor counts only when the majors are
    // equal. So 6.3 satisfies a request for 6.2 but not one for 10.0. Both numbers are captured by
    // value, because the probe outlives this call.
    return [major, minor](unsigned wantMajor, unsigned wantMinor, unsigned) {
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    };
}

/// The plugin registered through the registrar as the host does it, and one call sent to it.
struct Registered {
    PluginHost host;

    explicit Registered(VersionProbe probe)
    {
        // The probe is handed over at registration, so a test that needs another system version
        // has to build a new object.
        ZarvposPrinterPlugin::AttachToRegistrar(PluginRegistryManager::instance().registryFor(host.registrar("ZarvposPrinterPlugin")),
                                                std::move(probe));
    }

    MethodReply call(const std::string& method, const EncodableValue& arguments = {})
    {
        // The buffer starts with one filler byte, so a handler that sends an empty reply can be
        // told from one that does not reply.
        Bytes reply{0xee};
        // The bytes are copied out of the span, which does not own them. The reply is decoded
        // right after this statement, so the handler has to answer before send returns.
        EXPECT_TRUE(host.send("zarvpos_printer", MethodCodec::encodeMethodCall({method, arguments}),
                              [&reply](std::span<const std::uint8_t> r) { reply.assign(r.begin(), r.end()); }));
        const Decoded<MethodReply> decoded = MethodCodec::decodeReply(reply);
        EXPECT_TRUE(decoded) << decoded.error;
        // After a failed decode the expectation above has already recorded the error; the empty
        // reply merely lets the test go on.
        return decoded.value.value_or(MethodReply{});
    }
};

TEST(ZarvposPrinterPlugin, answersThePlatformVersionOfTheSystem)
{
    struct Case {
        unsigned major;
        unsigned minor;
        const char* answer;
    };
    // Versions from 10 on share one answer, and 6.3 is reported like 6.2. Anything below 6.1 gets
    // the bare prefix, including its trailing space.
    const Case cases[] = {
        {10, 0, "Windows 10+"}, {11, 0, "Windows 10+"}, {6, 3, "Windows 8"}, {6, 2, "Windows 8"},
        {6, 1, "Windows 7"},    {6, 0, "Windows "},     {5, 1, "Windows "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        Registered plugin(system(c.major, c.minor));
        const MethodReply reply = plugin.call("getPlatformVersion");
        EXPECT_EQ(reply.kind, MethodReply::Kind::success);
        EXPECT_EQ(reply.result, EncodableValue(c.answer));
    }
}

TEST(ZarvposPrinterPlugin, argumentsDoNotChangeTheAnswer)
{
    Registered plugin(system(10, 0));
    EXPECT_EQ(plugin.call("getPlatformVersion", EncodableMap{{"printer", "kitchen"}}).result,
              EncodableValue("Windows 10+"));
}

TEST(ZarvposPrinterPlugin, otherMethodNamesAreNotImplemented)
{
    Registered plugin(system(10, 0));
    // Near misses on the one known name: different case, one letter more, one letter less, and
    // empty. Matching is exact, with no prefix match.
    for (const char* name : {"getplatformversion", "getPlatformVersionX", "getPlatformVersio", "", "print"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(plugin.call(name).kind, MethodReply::Kind::notImplemented);
    }
    // A name with a zero byte inside has 18 bytes before it, but is another name.
    EXPECT_EQ(plugin.call(std::string("getPlatformVersion\0", 19)).kind, MethodReply::Kind::notImplemented);
}

TEST(ZarvposPrinterPlugin, theHostKeepsOnePluginForItsLife)
{
    Registered plugin(system(6, 1));
    EXPECT_EQ(plugin.host.pluginCount(), 1u);
    EXPECT_EQ(plugin.call("getPlatformVersion").result, EncodableValue("Windows 7"));
    // The second call shows that the handler is still attached after the first one has been
    // answered.
    EXPECT_EQ(plugin.call("getPlatformVersion").result, EncodableValue("Windows 7"));
}

} // namespace
} // namespace zarvpos_printer
