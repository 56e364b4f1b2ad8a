/*
 * Wraps the C messenger table so that handlers are C++ callables and each reply token is answered
 * once. An installed handler travels through the table as a heap pair of table and callable, which
 * callHandler unpacks for each message and releaseHandler deletes. A MessageReply destroyed with
 * its token unused sends the empty reply.
 */
#include "engine/messenger.h"

#include <utility>

namespace zarv::engine {

MessageReply::MessageReply(MessageReply&& other) noexcept
    : m_messenger(other.m_messenger), m_token(std::exchange(other.m_token, nullptr))
{
}

MessageReply& MessageReply::operator=(MessageReply&& other) noexcept
{
    if (this != &other) {
        // The token held so far is answered before it is overwritten, or its sender would never
        // hear back.
        send({});
        m_messenger = other.m_messenger;
        m_token = std::exchange(other.m_token, nullptr);
    }
    return *this;
}

MessageReply::~MessageReply()
{
    send({});
}

void MessageReply::send(std::span<const std::uint8_t> reply)
{
    if (!m_token)
        return;
    // The token is cleared before the call runs, so a nested or later send does nothing.
    m_messenger->send_reply(m_messenger->context, std::exchange(m_token, nullptr), reply.data(), reply.size());
}

namespace {

void callHandler(void* userData, const uint8_t* message, size_t size, ZarvReplyToken* token)
{
    auto* entry = static_cast<std::pair<const ZarvMessenger*, Messenger::MessageHandler>*>(userData);
    entry->second(std::span<const std::uint8_t>(message, size), MessageReply(entry->first, token));
}

void releaseHandler(void* userData)
{
    delete static_cast<std::pair<const ZarvMessenger*, Messenger::MessageHandler>*>(userData);
}

} // namespace

bool Messenger::setMessageHandler(const std::string& channel, MessageHandler handler) const
{
    if (!handler)
        return m_table->set_message_handler(m_table->context, channel.c_str(), nullptr, nullptr, nullptr) != 0;
    auto* entry = new std::pair<const ZarvMessenger*, MessageHandler>(m_table, std::move(handler));
    // The messenger owns the entry from here on, and releases it even when it refuses.
    return m_table->set_message_handler(m_table->context, channel.c_str(), &callHandler, entry, &releaseHandler) != 0;
}

} // namespace zarv::engine
