/*
 * Joins the method codec to a channel: incoming bytes become a MethodCall, and the handler's
 * answer becomes reply bytes. The reply moves into a MethodResult the handler owns, so it can
 * answer after the handler returns.
 */
#include "engine/method_channel.h"

#include <iostream>

namespace zarv::engine {

void MethodResult::success(const EncodableValue& result)
{
    // Checked first so that a late answer is not encoded for nothing.
    if (!m_reply.answered())
        m_reply.send(MethodCodec::encodeSuccess(result));
}

void MethodResult::error(const std::string& code, const std::optional<std::string>& message,
                         const EncodableValue& details)
{
    if (!m_reply.answered())
        m_reply.send(MethodCodec::encodeError(code, message, details));
}

void MethodResult::notImplemented()
{
    m_reply.send({});
}

bool MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!handler)
        return m_messenger.setMessageHandler(m_name, nullptr);
    // The lambda copies the name and takes over the handler because it can outlive this channel
    // object.
    return m_messenger.setMessageHandler(
        m_name, [name = m_name, handler = std::move(handler)](std::span<const std::uint8_t> message, MessageReply reply) {
            Decoded<MethodCall> call = MethodCodec::decodeMethodCall(message);
            if (!call) {
                if (call.failure == DecodeFailure::methodNameNotString)
                    std::cerr << "Invalid method call; method name is not a string." << std::endl;
                std::cerr << "Unable to construct method call from message on channel " << name << std::endl;
                // Answers at once, without calling the handler.
                reply.send({});
                return;
            }
            handler(*call.value, std::make_unique<MethodResult>(std::move(reply)));
        });
}

} // namespace zarv::engine
