/*
 * Pins down the JSON text a bridge request is turned into, and what the desktop channel says when
 * no Android application can be called. Both tests work on plain values and need no fixture.
 */
#include "backend/payment_connectors/android_bridge/fl_droid_connection_platform.h"
#include "backend/payment_connectors/android_bridge/fl_droid_connection_request.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::fl_droid_connection;

TEST(FlDroidConnectionRequest, HoldsOnlyThePresentFieldsInOrder)
{
    // Presence decides, not content: an unset field is left out, while a field set to an empty
    // QString() is still written as "".
    const std::pair<FlDroidConnectionRequest, const char*> cases[] = {
        {{}, "{}"},
        {{.amount = QStringLiteral("1500")}, R"({"amount":"1500"})"},
        {{.traceNo = QStringLiteral("000123")}, R"({"trace_no":"000123"})"},
        {{.amount = QStringLiteral("1500"), .paymentToken = QStringLiteral("tok")}, R"({"amount":"1500","payment_token":"tok"})"},
        {{.amount = QString(), .traceNo = QStringLiteral("1"), .paymentToken = QString()},
         R"({"amount":"","trace_no":"1","payment_token":""})"},
    };
    for (const auto& [request, json] : cases)
        EXPECT_EQ(request.toRawJson().toStdString(), json);
    // Unlike toRawJson(), the readable form must not reveal the payment token.
    EXPECT_FALSE(FlDroidConnectionRequest{.paymentToken = QStringLiteral("tok-secret")}.toString().contains(QStringLiteral("tok-secret")));
}

TEST(DesktopFlDroidChannel, AnswersNoCallAndHasNothingInstalled)
{
    DesktopFlDroidChannel channel;
    const ChannelAnswer answer = test::runTask(channel.invokeMethod(QStringLiteral("mn.zarv.terminal.SALE"), QStringLiteral("{}")));
    // Stops here on an answer with a value, because the next check reads the error.
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), QStringLiteral("No implementation found for method mn.zarv.terminal.SALE on channel fl_droid_connection"));
    EXPECT_FALSE(test::runTask(channel.isApplicationInstalled(QStringLiteral("mn.zarv.terminal"))));
}
