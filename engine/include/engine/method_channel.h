#pragma once

#include "engine/messenger.h"
#include "engine/method_codec.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zarv::engine {

/// The one-shot answer to a method call. The first reply counts; one never given answers
/// "not implemented" when the result is destroyed.
class MethodResult {
public:
    explicit MethodResult(MessageReply reply) : m_reply(std::move(reply)) {}

    void success(const EncodableValue& result = {});
    void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
               const EncodableValue& details = {});
    void notImplemented();

private:
    MessageReply m_reply;
};

/// A named channel of method calls on a messenger, with the method codec. The channel object
/// may go away once its handler is installed; the handler stays installed.
class MethodChannel {
public:
    using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(Messenger messenger, std::string name) : m_messenger(messenger), m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }

    /// Decodes each message into a method call for `handler`. A message that is not a method
    /// call is reported on standard error and answered "not implemented".
    bool setMethodCallHandler(MethodCallHandler handler) const;

private:
    Messenger m_messenger;
    std::string m_name;
};

} // namespace zarv::engine
