#pragma once

#include "engine/method_codec.h"
#include "engine/zarv_plugin_api.h"

#include <functional>
#include <span>
#include <string>

namespace zarv::engine {

/// The one reply to a message. Move-only; one left unanswered answers "not implemented"
/// when it is destroyed, so the sender always hears back.
class MessageReply {
public:
    MessageReply(const ZarvMessenger* messenger, ZarvReplyToken* token) : m_messenger(messenger), m_token(token) {}
    MessageReply(MessageReply&& other) noexcept;
    MessageReply& operator=(MessageReply&& other) noexcept;
    MessageReply(const MessageReply&) = delete;
    MessageReply& operator=(const MessageReply&) = delete;
    ~MessageReply();

    /// Sends the reply; later calls do nothing.
    void send(std::span<const std::uint8_t> reply);
    bool answered() const { return m_token == nullptr; }

private:
    const ZarvMessenger* m_messenger;
    ZarvReplyToken* m_token;
};

/// The plugin's view of the host's messenger (a `ZarvMessenger` table, which outlives it).
class Messenger {
public:
    using MessageHandler = std::function<void(std::span<const std::uint8_t> message, MessageReply reply)>;

    explicit Messenger(const ZarvMessenger* table) : m_table(table) {}

    /// Installs `handler` for `channel`, replacing an earlier one; an empty handler removes it.
    /// The handler stays installed until replaced or the messenger ends.
    bool setMessageHandler(const std::string& channel, MessageHandler handler) const;

private:
    const ZarvMessenger* m_table;
};

} // namespace zarv::engine
