/*
 * Checks how a raw HTTP status and body become one response object with a success flag, a payload,
 * a message and the reply's text. A reply that can be read keeps its status and, when it fails,
 * its whole JSON as payload; one that cannot be read gets an empty payload and a message with code
 * 505. The later tests cover the message's fields, the choice of the backend's error text and the
 * JSON written back.
 */
#include "foundation/responses/generic_response.h"

#include <gtest/gtest.h>

using namespace zarv;
using Json = nlohmann::ordered_json;

TEST(GenericResponse, EnvelopeRules)
{
    // An unset msgBody or msgCode means that the case does not check it, not that it must be
    // absent. An unset http does count: it expects the response to carry no status.
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool success;
        Json ret;
        std::optional<QString> msgBody{};
        std::optional<QString> msgCode{};
        std::optional<int> http = 200;
    };
    const Json wholeReply = Json::parse(R"({"status_code":"error","msg":{"body":"x"},"ret":{"a":1}})");
    // Success needs HTTP 200 and a status code that is absent or exactly "ok", so "OK" in that
    // field fails while a bare OK body passes. On success ret becomes an object: [1,2] goes under
    // "list", 42 or "abc" under "value", and 4.5 or true leaves it empty. On failure ret holds the
    // entire reply, so no error detail is lost.
    const Case cases[] = {
        {"a list is wrapped", 200, R"({"status_code":"ok","ret":[1,2]})", true, Json::parse(R"({"list":[1,2]})")},
        {"an integer is wrapped", 200, R"({"ret":42})", true, Json::parse(R"({"value":42})")},
        {"a text is wrapped", 200, R"({"ret":"abc"})", true, Json::parse(R"({"value":"abc"})")},
        {"a real is dropped", 200, R"({"ret":4.5})", true, Json::object()},
        {"a flag is dropped", 200, R"({"ret":true})", true, Json::object()},
        {"an object is the payload", 200, R"({"ret":{"a":1}})", true, Json::parse(R"({"a":1})")},
        {"bare OK", 200, "OK", true, Json::object()},
        {"a failed status code keeps the whole reply", 200, wholeReply.dump().c_str(), false, wholeReply,
         QStringLiteral("x")},
        {"status code other than ok", 200, R"({"status_code":"OK"})", false, Json::parse(R"({"status_code":"OK"})")},
        {"another http status keeps the whole reply", 400, R"({"ret":{"a":1},"error_msg":"bad"})", false,
         Json::parse(R"({"ret":{"a":1},"error_msg":"bad"})"), std::nullopt, std::nullopt, 400},
        {"not JSON", 500, "Internal Server Error", false, Json::object(), std::nullopt, QStringLiteral("505"),
         std::nullopt},
        {"JSON but not an object", 200, "[1]", false, Json::object(), std::nullopt, QStringLiteral("505"), std::nullopt},
        {"status code not a text", 200, R"({"status_code":1})", false, Json::object(), std::nullopt,
         QStringLiteral("505"), std::nullopt},
        {"msg not an object", 200, R"({"msg":"x"})", false, Json::object(), std::nullopt, QStringLiteral("505"),
         std::nullopt},
        {"bytes that are not UTF-8", 200, "{\"ret\":\"\xff\"}", false, Json::object(), std::nullopt,
         QStringLiteral("505"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GenericResponse r = GenericResponse::fromResp(c.status, c.body);
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.ret, c.ret) << r.ret.dump();
        EXPECT_EQ(r.httpStatusCode, c.http);
        // The assertion comes first because the next line dereferences the message.
        if (c.msgBody) {
            ASSERT_TRUE(r.msg);
            EXPECT_EQ(r.msg->body, c.msgBody);
        }
        // These are the unreadable replies. Their message has a text to show, while the reply's
        // own body and status code are left empty.
        if (c.msgCode) {
            ASSERT_TRUE(r.msg);
            EXPECT_EQ(r.msg->code, c.msgCode);
            EXPECT_TRUE(r.msg->body && !r.msg->body->isEmpty());
            EXPECT_EQ(r.body, QString());
            EXPECT_FALSE(r.statusCode);
        }
    }
    // A reply without msg gets no message object, so callers must test for it before use.
    EXPECT_FALSE(GenericResponse::fromResp(200, R"({"status_code":"ok"})").msg);
    EXPECT_EQ(GenericResponse::fromResp(200, R"({"status_code":"ok"})").statusCode, QStringLiteral("ok"));
}

TEST(GenericResponse, MessageFieldsAreReadAsTexts)
{
    struct Case {
        const char* name;
        const char* json;
        Msg expected;
    };
    // The text is copied and not moved: body is filled from message, and message keeps its value.
    Msg fromMessage;
    fromMessage.body = QStringLiteral("m");
    fromMessage.message = QStringLiteral("m");
    Msg numericCode;
    numericCode.code = QStringLiteral("12");
    Msg formError;
    formError.formError = QStringLiteral(R"({"name":["required"]})");
    const Case cases[] = {
        {"body falls back to message", R"({"message":"m"})", fromMessage},
        {"a number becomes its text", R"({"code":12})", numericCode},
        {"an object becomes its JSON text", R"({"formError":{"name":["required"]}})", formError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Msg::fromJson(Json::parse(c.json)), c.expected);
    }
    // Unset fields are written as null. The last key is form_error here, although the case above
    // reads it as formError.
    EXPECT_EQ(Msg::withBody(QStringLiteral("b")).toJson().dump(),
              R"({"code":null,"level":null,"body":"b","message":null,"module":null,"form_error":null})");
}

TEST(GenericResponse, ErrorMessageOfTheBackendAndTheJsonForm)
{
    // A 400 keeps the whole reply as payload, which is where these error keys are found. A text of
    // blanks counts as absent, so the search goes on to "error".
    GenericResponse r = GenericResponse::fromResp(400, R"({"error_message_mn":"  ","error":"E"})");
    EXPECT_EQ(r.retErrorMessage(), QStringLiteral("E"));
    // The word "null" sent as a text also counts as no message, and the result is unset rather
    // than empty.
    r = GenericResponse::fromResp(400, R"({"error_message_mn":null,"error":"null"})");
    EXPECT_EQ(r.retErrorMessage(), std::nullopt);
    // Surrounding blanks are trimmed from the text that is returned.
    r = GenericResponse::fromResp(400, R"({"error_message_mn":" Алдаа "})");
    EXPECT_EQ(r.retErrorMessage(), QStringLiteral("Алдаа"));

    // The body keeps the reply as it was received, while ret shows the wrapped form: [1] becomes
    // {"list":[1]}.
    const GenericResponse ok = GenericResponse::fromResp(200, R"({"ret":[1]})");
    EXPECT_EQ(ok.toJson().dump(),
              R"({"success":true,"http_status_code":200,"status_code":null,"msg":null,"body":"{\"ret\":[1]}","ret":{"list":[1]}})");
    EXPECT_EQ(ok.messageOr(QStringLiteral("fallback")), QStringLiteral("fallback"));
}
