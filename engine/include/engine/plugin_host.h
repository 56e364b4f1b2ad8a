#pragma once

#include "engine/zarv_plugin_api.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zarv::engine {

/// The host's side of the plugin boundary: the messenger that plugins install their channel
/// handlers on, the registrars handed to their registration functions, and the plugin objects
/// they hand back. Single-threaded: everything runs on the host's main thread.
class PluginHost {
public:
    using ReplyHandler = std::function<void(std::span<const std::uint8_t> reply)>;

    PluginHost();
    /// Destroys the plugins (the last registered first), then releases the channel handlers.
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    /// The registrar for the plugin registered under `name` (the same one for the same name).
    const ZarvPluginRegistrar* registrar(const std::string& name);
    const ZarvMessenger* messenger() const { return &m_messenger; }

    /// Sends `message` to the handler of `channel`; `onReply` runs once with its reply (which
    /// may come later, while the handler keeps its reply token). False, and `onReply` is never
    /// called, when no handler listens on the channel.
    bool send(const std::string& channel, std::span<const std::uint8_t> message, ReplyHandler onReply);

    std::size_t pluginCount() const { return m_plugins.size(); }

private:
    struct Handler {
        ZarvMessageHandler function = nullptr;
        void* userData = nullptr;
        ZarvReleaseUserData release = nullptr;
    };
    struct Registrar {
        PluginHost* host = nullptr;
        ZarvPluginRegistrar table{};
    };
    struct OwnedPlugin {
        void* plugin;
        void (*destroy)(void*);
    };

    static int setMessageHandler(void* context, const char* channel, ZarvMessageHandler handler, void* userData,
                                 ZarvReleaseUserData release);
    static int sendReply(void* context, ZarvReplyToken* reply, const uint8_t* data, size_t size);
    static void addPlugin(ZarvRegistrarHandle* handle, void* plugin, void (*destroy)(void*));

    ZarvMessenger m_messenger{};
    std::map<std::string, Handler> m_handlers;
    std::map<std::string, std::unique_ptr<Registrar>> m_registrars;
    std::vector<OwnedPlugin> m_plugins;
    std::map<ZarvReplyToken*, std::unique_ptr<ReplyHandler>> m_pendingReplies;
    std::uint64_t m_nextToken = 1;
};

} // namespace zarv::engine
