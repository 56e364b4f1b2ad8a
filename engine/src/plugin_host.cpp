/*
 * Connects native plugins with the application through C function tables. A plugin gets its table
 * from registrar(), adds itself and sets handlers by channel name. send() looks up the channel's
 * handler and calls it with a token, by which sendReply() later finds the waiting callback. The
 * tables hold the host's own address, so the host must not move while they are in use.
 */
#include "engine/plugin_host.h"

namespace zarv::engine {

PluginHost::PluginHost()
{
    m_messenger.struct_size = sizeof(ZarvMessenger);
    m_messenger.context = this;
    m_messenger.set_message_handler = &PluginHost::setMessageHandler;
    m_messenger.send_reply = &PluginHost::sendReply;
}

PluginHost::~PluginHost()
{
    // Newest first, and while the handler map is still whole, so a plugin's destroy function can
    // still remove its handlers.
    for (auto it = m_plugins.rbegin(); it != m_plugins.rend(); ++it)
        it->destroy(it->plugin);
    for (auto& [channel, handler] : m_handlers) {
        if (handler.release)
            handler.release(handler.userData);
    }
}

const ZarvPluginRegistrar* PluginHost::registrar(const std::string& name)
{
    auto& entry = m_registrars[name];
    if (!entry) {
        // Held by pointer because the handle and the returned table point into the Registrar,
        // which must stay put as the map grows.
        entry = std::make_unique<Registrar>();
        entry->host = this;
        entry->table.struct_size = sizeof(ZarvPluginRegistrar);
        entry->table.handle = reinterpret_cast<ZarvRegistrarHandle*>(entry.get());
        entry->table.messenger = &m_messenger;
        entry->table.add_plugin = &PluginHost::addPlugin;
    }
    return &entry->table;
}

bool PluginHost::send(const std::string& channel, std::span<const std::uint8_t> message, ReplyHandler onReply)
{
    const auto it = m_handlers.find(channel);
    if (it == m_handlers.end())
        return false;
    // A token is a number, never an address: an answered or forged token is simply unknown.
    auto* token = reinterpret_cast<ZarvReplyToken*>(static_cast<std::uintptr_t>(m_nextToken++));
    m_pendingReplies.emplace(token, std::make_unique<ReplyHandler>(std::move(onReply)));
    // Copied, since the handler may replace or remove its own channel while it runs. The callback
    // is stored before the call, so the answer may come from inside it.
    const Handler handler = it->second;
    handler.function(handler.userData, message.data(), message.size(), token);
    return true;
}

int PluginHost::setMessageHandler(void* context, const char* channel, ZarvMessageHandler handler, void* userData,
                                  ZarvReleaseUserData release)
{
    auto* self = static_cast<PluginHost*>(context);
    // User data belongs to the host from the call on, so it is released even when the channel is
    // refused.
    if (!channel || !*channel) {
        if (release)
            release(userData);
        return 0;
    }
    const auto it = self->m_handlers.find(channel);
    if (it != self->m_handlers.end()) {
        const Handler old = it->second;
        self->m_handlers.erase(it);
        if (old.release)
            old.release(old.userData);
    }
    if (handler)
        self->m_handlers.emplace(channel, Handler{handler, userData, release});
    return 1;
}

int PluginHost::sendReply(void* context, ZarvReplyToken* reply, const uint8_t* data, size_t size)
{
    auto* self = static_cast<PluginHost*>(context);
    const auto it = self->m_pendingReplies.find(reply);
    if (it == self->m_pendingReplies.end())
        return 0;
    // Taken out before it runs: a second answer with the same token finds nothing and returns 0.
    std::unique_ptr<ReplyHandler> onReply = std::move(it->second);
    self->m_pendingReplies.erase(it);
    if (*onReply)
        (*onReply)(std::span<const std::uint8_t>(data, size));
    return 1;
}

void PluginHost::addPlugin(ZarvRegistrarHandle* handle, void* plugin, void (*destroy)(void*))
{
    if (!plugin || !destroy)
        return;
    auto* registrar = reinterpret_cast<Registrar*>(handle);
    registrar->host->m_plugins.push_back({plugin, destroy});
}

} // namespace zarv::engine
