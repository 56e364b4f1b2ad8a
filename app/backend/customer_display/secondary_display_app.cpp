/*
 * Creates the customer screen and connects it to standard input: the channel passes each method
 * call to the screen and gets back whether it was handled.
 */
#include "backend/customer_display/secondary_display_app.h"

#include "backend/customer_display/child_window_channel.h"
#include "backend/customer_display/secondary_display_content.h"

namespace zarv {

QWidget* createSecondaryDisplayApp(QWidget* parent)
{
    auto* content = new SecondaryDisplayContent(parent);
    auto* channel = new ChildWindowChannel(content, [content](const QString& method, const nlohmann::ordered_json& arguments) {
        return content->handleMethodCall(method, arguments);
    });
    channel->startReadingStandardInput();
    return content;
}

} // namespace zarv
