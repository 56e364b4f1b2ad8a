/*
 * Compares the request and reply texts made by http_trace with exact expected strings. The first
 * test passes long and short texts through limitRet and limitMsg under different paths, to show
 * how the path, the length and the parsed reply decide what survives. The second builds the text
 * of a GET and of a POST with the same headers and checks that the authorization value appears in
 * neither.
 */
#include "backend/network/http_trace.h"

#include <gtest/gtest.h>

using namespace zarv;
using Json = nlohmann::ordered_json;

TEST(HttpTrace, LongPayloadsAreShortenedByPath)
{
    // 300 characters lie above the 200 kept on a sync path and below the 10000 kept on other
    // paths, while 10050 passes both limits.
    const QString longText(300, QLatin1Char('a'));
    const QString hugeText(10050, QLatin1Char('b'));
    const Json withData = Json::parse(R"({"data":[1,2,3]})");
    const Json withResults = Json::parse(R"({"results":[1,2]})");
    struct Case {
        const char* name;
        QString path;
        QString text;
        Json ret;
        QString expected;
    };
    // The count is taken from ret and not from the text: the list [1,2,3] gives 3 although the
    // text holds only letters.
    const Case cases[] = {
        {"a sync page counts its data", "/m25_new/sync_items/", longText, withData, "{ ... 3 items synced ... }"},
        {"else its results", "/m25_new/public_inventory_item_category/", longText, withResults, "{ ... 2 items synced ... }"},
        {"no list: the first 200", "/m25_new/sync_items/", longText, Json::object(), longText.left(200) + "..."},
        {"a short sync page as it is", "/m25_new/sync_items/", "{}", withData, "{}"},
        {"other paths up to 10000", "/m25_new/other/", longText, withData, longText},
        {"other paths cut after 10000", "/m25_new/other/", hugeText, withData, hugeText.left(10000) + "... [truncated]"},
        {"the POS information whole", "/m25_new/inventory_pos_info/", hugeText, withData, hugeText},
    };
    for (const Case& c : cases)
        EXPECT_EQ(http_trace::limitRet(c.path, c.text, c.ret), c.expected) << c.name;
    EXPECT_EQ(http_trace::limitMsg("/m25_new/sync_items/", longText), longText.left(200) + "...");
    EXPECT_EQ(http_trace::limitMsg("/m25_new/other/", longText), longText);
}

TEST(HttpTrace, TheRequestTraceNeverShowsTheToken)
{
    HeaderMap headers{{QStringLiteral("brc"), QStringLiteral("B01")},
                      {QStringLiteral("Authorization"), QStringLiteral("Bearer  secret-token-value")}};
    const QString get = http_trace::requestText(ReqMethod::get, "http://127.0.0.1:1/x", 2, headers, std::nullopt);
    // An exact match shows that the authorization header is dropped together with its name, not
    // masked.
    EXPECT_EQ(get, QStringLiteral("[GET] http://127.0.0.1:1/x tryCount: 2\nheaders: {brc: B01}"));
    const QString post = http_trace::requestText(ReqMethod::post, "http://127.0.0.1:1/x", 1, headers, QStringLiteral(R"({"a":1})"));
    EXPECT_TRUE(post.endsWith(QStringLiteral("\nreq body: {\n  \"a\": 1\n}"))) << post.toStdString();
    EXPECT_FALSE(post.contains(QStringLiteral("secret-token-value")));
}
