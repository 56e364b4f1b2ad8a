// The peek at a sync page reply's next page, against what the reply reads as.
#include "backend/sync/sync_pages.h"

#include "foundation/responses/generic_response.h"

#include <gtest/gtest.h>

namespace zarv::test {
namespace {

// One reply body and the page the peek must report for it. The name becomes part of the generated
// test name, so it has to be unique in the table and hold only letters, digits and underscores.
struct PeekCase {
    const char* name;
    const char* body;
    std::optional<qint64> next;
};

class PeekNextPageTest : public ::testing::TestWithParam<PeekCase> {};

TEST_P(PeekNextPageTest, FindsWhatTheReplyReadsAsItsNextPageOrNothing)
{
    // A reference is enough, since the parameter outlives the test body.
    const PeekCase& c = GetParam();
    const QByteArray body(c.body);
    EXPECT_EQ(peekNextPage(body), c.next);
    // Where the peek finds a page, the reply read whole names the same one.
    if (c.next) {
        // This cross-check runs only where a page is expected. A body such as AReal does carry a
        // next_page of 2.0, yet the peek must still give nothing for it.
        const GenericResponse read = GenericResponse::fromResp(200, body);
        ASSERT_TRUE(read.ret.contains("next_page"));
        EXPECT_EQ(read.ret["next_page"].get<qint64>(), *c.next);
    }
}

// TextsThatLookLikeJson puts quotes, brackets and a fake next_page of 9 inside a name that ends in
// an escaped backslash. A scan that took its closing quote as escaped would run past the text and
// miss the real 4. In BrokenOff the 2 is readable, but both closing braces are missing, so the
// result is nothing.
const PeekCase kPeekCases[] = {
    {"AfterTheResults", R"({"status_code":"ok","ret":{"results":[{"pk":"1"}],"current_count":1,"next_page":2}})", 2},
    {"BeforeTheResults", R"({"ret":{"next_page":7,"results":[]},"status_code":"ok"})", 7},
    {"WithWhiteSpace", " {\n \"ret\" : { \"results\" : [ ] ,\r\n\t\"next_page\" : 12 } } ", 12},
    {"Negative", R"({"ret":{"next_page":-1}})", -1},
    {"TextsThatLookLikeJson",
     R"({"ret":{"results":[{"name":"a \"}]\" , \"next_page\": 9 \\","code":"{["}],"next_page":4}})", 4},
    {"TheLastRetCounts", R"({"ret":{"next_page":2},"ret":{"next_page":5}})", 5},
    {"Absent", R"({"status_code":"ok","ret":{"results":[],"current_count":3}})", std::nullopt},
    {"Null", R"({"ret":{"results":[],"next_page":null}})", std::nullopt},
    {"AReal", R"({"ret":{"next_page":2.0}})", std::nullopt},
    {"AnExponent", R"({"ret":{"next_page":2e1}})", std::nullopt},
    {"AText", R"({"ret":{"next_page":"2"}})", std::nullopt},
    {"InARecordOnly", R"({"ret":{"results":[{"next_page":3}]}})", std::nullopt},
    {"OutsideRet", R"({"next_page":3,"ret":{"results":[]}})", std::nullopt},
    {"RetIsNoObject", R"({"ret":[{"next_page":3}]})", std::nullopt},
    {"BrokenOff", R"({"ret":{"results":[{"pk":"1"}],"next_page":2)", std::nullopt},
    {"BrokenOffInAText", R"({"ret":{"next_page":2,"results":[{"pk":"1)", std::nullopt},
    {"NoObject", R"([{"ret":{"next_page":2}}])", std::nullopt},
    {"PlainText", "OK", std::nullopt},
    {"Empty", "", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Bodies, PeekNextPageTest, ::testing::ValuesIn(kPeekCases),
                         [](const ::testing::TestParamInfo<PeekCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zarv::test
