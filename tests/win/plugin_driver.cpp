// Calls the printer plugin through its export as the host does, sends "getPlatformVersion"
// and prints the text of the answer (or what went wrong) on standard output. For the host's
// test under wine only; built with and without the host's manifest.
#include "engine/method_codec.h"
#include "engine/plugin_host.h"
#include "zarvpos_printer/zarvpos_printer_plugin_c_api.h"

#include <cstdio>
#include <string>

int wmain()
{
    using namespace zarv::engine;
    PluginHost host;
    ZarvposPrinterPluginRegister(host.registrar("ZarvposPrinterPlugin"));
    std::string answer = "(no reply)";
    const Bytes call = MethodCodec::encodeMethodCall({"getPlatformVersion", {}});
    const bool listened = host.send("zarvpos_printer", call, [&answer](std::span<const std::uint8_t> reply) {
        const Decoded<MethodReply> decoded = MethodCodec::decodeReply(reply);
        const auto* text = decoded ? decoded.value->result.getIf<std::string>() : nullptr;
        answer = text ? *text : "(not a text)";
    });
    if (!listened)
        answer = "(no listener)";
    std::printf("%s\n", answer.c_str());
    return listened && host.pluginCount() == 1 ? 0 : 1;
}
