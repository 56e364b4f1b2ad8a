// The ERP country and state cache against the back-office.
#include "api_fixture.h"

#include "backend/network/odoo_geo_memory.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

const QString kCountries = QStringLiteral("/m25_new/odoo/geo/country/list/");
const QString kStates = QStringLiteral("/m25_new/odoo/geo/state/list/");

fake::Reply okRet(const Json& ret)
{
    return fake::okReply(ret);
}

class OdooGeoMemoryTest : public ApiFixture {
protected:
    QStringList countryNames() const
    {
        QStringList names;
        for (const OdooCountryRow& row : memory.countries())
            names << row.name;
        return names;
    }

    // GoogleTest builds a new fixture for each test, so this cache starts empty every time. Tests
    // that loop over cases make their own instance for each case instead.
    OdooGeoMemory memory;
};

} // namespace

TEST_F(OdooGeoMemoryTest, ConcurrentCallersShareOneRequestAndGetRowsSortedByCodeUnits)
{
    // Both tasks are created before either is waited for, so the second call comes while the first
    // load is still open. Waiting for the first one in between would test the filled cache instead
    // of the shared request.
    auto first = memory.ensureCountriesLoaded(*api, 2);
    auto second = memory.ensureCountriesLoaded(*api, 2);
    EXPECT_TRUE(runTask(std::move(first)).ok());
    EXPECT_TRUE(runTask(std::move(second)).ok());
    EXPECT_EQ(backend.requestsTo(kCountries).size(), 1);
    // Ө (U+04E8) comes after every letter from А to Я.
    EXPECT_EQ(countryNames(), (QStringList{"Монгол", "Орос", "Хятад", "Япон", "Өмнөд Солонгос"}));
    EXPECT_EQ(memory.countries().first(), (OdooCountryRow{146, QStringLiteral("Монгол"), QStringLiteral("MN")}));

    // Company 3 is asked for after a load for company 2, and the count stays at 1, so the
    // countries are not kept per company.
    EXPECT_TRUE(runTask(memory.ensureCountriesLoaded(*api, 3)).ok());
    EXPECT_EQ(backend.requestsTo(kCountries).size(), 1) << "a filled list is not asked again, whatever the company";
}

TEST_F(OdooGeoMemoryTest, ALoadThatLeavesTheListEmptyIsTriedAgain)
{
    struct Case {
        const char* name;
        fake::Reply reply;
    };
    // None of these replies counts as an error for the caller: even the refused envelope ends in
    // ok() with an empty list. The row inside the "success false" reply must be ignored as well.
    const Case cases[] = {
        {"an empty list", okRet(Json{{"success", true}, {"countries", Json::array()}})},
        {"success false", okRet(Json{{"success", false}, {"countries", Json::array({Json{{"id", 1}, {"name", "A"}}})}})},
        {"no list", okRet(Json{{"success", true}, {"countries", Json::object()}})},
        {"a refused envelope", fake::errorReply(QStringLiteral("ERP unreachable"), 502)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OdooGeoMemory fresh;
        // The reply is used up by the first load, so the second one reaches the server's own list
        // with its five rows.
        backend.overrideReply("POST", kCountries, c.reply, 1);
        backend.clearRequests();
        EXPECT_TRUE(runTask(fresh.ensureCountriesLoaded(*api, 2)).ok());
        EXPECT_TRUE(fresh.countries().isEmpty());
        EXPECT_TRUE(runTask(fresh.ensureCountriesLoaded(*api, 2)).ok());
        EXPECT_EQ(backend.requestsTo(kCountries).size(), 2);
        EXPECT_EQ(fresh.countries().size(), 5) << "the second request reads the seeded list";
    }
}

TEST_F(OdooGeoMemoryTest, RowsReadTheirFieldsLikeTheErpWritesThem)
{
    // The rows cover the loose cases: an id written as 7.0 is read as 7, a missing name becomes an
    // empty text, and a code of null becomes no value.
    backend.overrideReply("POST", kCountries,
                          okRet(Json{{"success", true},
                                     {"countries", Json::array({Json{{"id", 7.0}, {"code", "XX"}}, Json{{"id", 12}, {"name", "Бали"}, {"code", nullptr}},
                                                                Json{{"id", 3}, {"name", "Бали"}, {"code", "B2"}}})}}),
                          1);
    ASSERT_TRUE(runTask(memory.ensureCountriesLoaded(*api, 2)).ok());
    // Both rows named "Бали" keep the order of the reply, 12 before 3; a sort that also looked at
    // the id would turn them round.
    const QList<OdooCountryRow> expected{{7, QString(), QStringLiteral("XX")}, {12, QStringLiteral("Бали"), std::nullopt},
                                         {3, QStringLiteral("Бали"), QStringLiteral("B2")}};
    EXPECT_EQ(memory.countries(), expected) << "an empty name sorts first; equal names keep the reply order";
}

TEST_F(OdooGeoMemoryTest, AMalformedRowFailsTheLoadForEveryWaitingCaller)
{
    struct Case {
        const char* name;
        Json row;
    };
    // Unlike a missing name, which is accepted, a missing or textual id and a name of another type
    // break the row.
    const Case cases[] = {
        {"no id", Json{{"name", "Монгол"}}},
        {"a text id", Json{{"id", "146"}, {"name", "Монгол"}}},
        {"a name that is no text", Json{{"id", 146}, {"name", false}}},
        {"a row that is no object", Json("Монгол")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OdooGeoMemory fresh;
        // A good row stands before the broken one, so a load that stored rows while reading them
        // would leave one country behind.
        backend.overrideReply("POST", kCountries,
                              okRet(Json{{"success", true}, {"countries", Json::array({Json{{"id", 1}, {"name", "А"}}, c.row})}}), 1);
        backend.clearRequests();
        auto first = fresh.ensureCountriesLoaded(*api, 2);
        auto second = fresh.ensureCountriesLoaded(*api, 2);
        const Result<void, QString> a = runTask(std::move(first));
        const Result<void, QString> b = runTask(std::move(second));
        EXPECT_FALSE(a.ok());
        EXPECT_FALSE(b.ok());
        EXPECT_TRUE(fresh.countries().isEmpty()) << "nothing of a broken list is kept";
        // One request for two failed calls shows that the second caller shared the failing load
        // and did not start its own.
        EXPECT_EQ(backend.requestsTo(kCountries).size(), 1);

        // The failure is not remembered: the next call asks again and gets the full list.
        EXPECT_TRUE(runTask(fresh.ensureCountriesLoaded(*api, 2)).ok());
        EXPECT_EQ(backend.requestsTo(kCountries).size(), 2);
        EXPECT_EQ(fresh.countries().size(), 5);
    }
}

TEST_F(OdooGeoMemoryTest, StatesAreKeptPerCountryOnceAUsableReplyCame)
{
    // A reply with success false gives the caller an ok result with no states, so the result alone
    // does not tell a refusal from a country without states. The difference shows only in whether
    // the next call asks again.
    backend.overrideReply("POST", kStates, okRet(Json{{"success", false}, {"error", "erp_timeout"}}), 1);
    auto refused = runTask(memory.ensureStatesForCountry(*api, 2, 146));
    ASSERT_TRUE(refused.ok());
    EXPECT_TRUE(refused.value().isEmpty());

    auto states = runTask(memory.ensureStatesForCountry(*api, 2, 146));
    ASSERT_TRUE(states.ok());
    QStringList names;
    for (const OdooStateRow& row : states.value())
        names << row.name;
    EXPECT_EQ(names, (QStringList{"Дархан-Уул", "Дорноговь", "Улаанбаатар", "Өвөрхангай"}));
    EXPECT_EQ(backend.requestsTo(kStates).size(), 2) << "the refused reply stored nothing";

    // The same rows come back while the count stays at 2, so this answer was taken from the cache.
    EXPECT_EQ(runTask(memory.ensureStatesForCountry(*api, 2, 146)).value(), states.value());
    EXPECT_EQ(backend.requestsTo(kStates).size(), 2);

    // Country 48 has no states on the server. The first call adds the third request, and the
    // second call adds none, because the empty list is stored like a filled one.
    auto none = runTask(memory.ensureStatesForCountry(*api, 2, 48));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().isEmpty());
    EXPECT_TRUE(runTask(memory.ensureStatesForCountry(*api, 2, 48)).value().isEmpty());
    EXPECT_EQ(backend.requestsTo(kStates).size(), 3) << "an empty list that came whole is kept";
}

TEST_F(OdooGeoMemoryTest, AMalformedStateRowFailsAndStoresNothing)
{
    // The state has a name but no id, which fails the whole reply. The override covers one
    // request, so the call after it gets the server's four states and shows that the failure left
    // no entry for country 146.
    backend.overrideReply("POST", kStates, okRet(Json{{"success", true}, {"states", Json::array({Json{{"name", "Улаанбаатар"}}})}}), 1);
    EXPECT_FALSE(runTask(memory.ensureStatesForCountry(*api, 2, 146)).ok());
    const auto states = runTask(memory.ensureStatesForCountry(*api, 2, 146));
    ASSERT_TRUE(states.ok());
    EXPECT_EQ(states.value().size(), 4);
    EXPECT_EQ(backend.requestsTo(kStates).size(), 2);
}
