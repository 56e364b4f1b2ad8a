/*
 * Exercises the free functions over the stored settings (API mode and target, developer mode,
 * pairing, shift data, favourites) and then the fixed lists and lookups of the constants. The
 * functions take no service argument and find the StorageService through the locator, so a test
 * seeds a box, calls the function and inspects the same box. Reads can end in a stored value, a
 * default or an error, and the tests keep these three apart. Storage tests that run a table of
 * cases clear their box before seeding a row, since the boxes outlive the loop.
 */
#include "backend/settings/constants.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/storage_settings.h"
#include "foundation/store/sqlite_database.h"
#include "utilities/clock.h"

#include "support/storage_fixture.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;

namespace {

class StorageSettingsTest : public StorageFixture {
protected:
    StorageSettingsTest()
    {
        registerService();
        initService();
    }
    SettingsBox& app() { return *service().appBox(); }
    SettingsBox& config() { return *service().configBox(); }

    // Members are built before the constructor body runs, so the manual clock is already installed
    // when the service is initialised. `m_clock` must stay declared ahead of `m_installed`, which
    // refers to it and has to be destroyed first. This instant reappears in the shift test as
    // "2025-03-07 09:05:01.250".
    ManualClock m_clock{DateTime::local(2025, 3, 7, 9, 5, 1, 250)};
    ScopedClock m_installed{m_clock};
};

TEST_F(StorageSettingsTest, ApiTypeIsTheExactlyNamedEnvironmentAndProductionOtherwise)
{
    struct Case {
        const char* name;
        // nullopt means the key is absent, which is a different case from a stored text that names
        // no environment.
        std::optional<Value> stored;
        DevelopmentMode expected = DevelopmentMode::PRODUCTION;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt},
        {"testing", Value("TESTING"), DevelopmentMode::TESTING},
        {"staging", Value("STAGING"), DevelopmentMode::STAGING},
        {"lower case is no name", Value("staging")},
        {"unknown name", Value("LOCAL")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(app().clear().ok());
        if (c.stored) {
            ASSERT_TRUE(app().put(QStringLiteral("api_type"), *c.stored).ok());
        }

        const SettingResult<DevelopmentMode> mode = getApiType();

        ASSERT_TRUE(mode.ok());
        EXPECT_EQ(mode.value(), c.expected);
        // This read can write. With nothing stored, getApiType() itself puts "PRODUCTION" into the
        // box; with "LOCAL" stored it also answers PRODUCTION, but the key keeps "LOCAL".
        EXPECT_EQ(app().get(QStringLiteral("api_type")), c.stored.value_or(Value("PRODUCTION")))
            << "an absent environment is stored as PRODUCTION, a stored one is left as it is";
    }
}

// Follows the same exact-name rule as getApiType() but has no side effect: with an empty box the
// answer is zarvApi and the key stays absent. "Tunnel" also falls back to zarvApi, because case
// counts.
TEST_F(StorageSettingsTest, ApiTargetIsTheExactlyNamedTargetAndZarvApiOtherwise)
{
    struct Case {
        const char* name;
        std::optional<Value> stored;
        ApiTarget expected = ApiTarget::zarvApi;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt},
        {"tunnel", Value("tunnel"), ApiTarget::tunnel},
        {"foreign", Value("foreign"), ApiTarget::foreign},
        {"another case", Value("Tunnel")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(config().clear().ok());
        if (c.stored) {
            ASSERT_TRUE(config().put(QStringLiteral("api_target"), *c.stored).ok());
        }
        const SettingResult<ApiTarget> target = getApiTarget();
        ASSERT_TRUE(target.ok());
        EXPECT_EQ(target.value(), c.expected);
        EXPECT_EQ(config().contains(QStringLiteral("api_target")), c.stored.has_value()) << "nothing is stored by reading";
    }
}

// An unknown text falls back to a default, but a value of the wrong kind must not: it comes back
// as an error, so that damaged settings are not taken for a fresh installation. The four keys
// cover both directions, an integer or a flag where a text belongs and a text or an integer where
// a flag belongs.
TEST_F(StorageSettingsTest, AValueOfAnotherKindThanTheKeyHoldsIsAnError)
{
    ASSERT_TRUE(app().put(QStringLiteral("api_type"), Value(3)).ok());
    ASSERT_TRUE(app().put(QStringLiteral("DEV_MODE_ENABLED"), Value("yes")).ok());
    ASSERT_TRUE(config().put(QStringLiteral("api_target"), Value(true)).ok());
    ASSERT_TRUE(config().put(QStringLiteral("MOBILE"), Value(1)).ok());

    const SettingResult<DevelopmentMode> mode = getApiType();
    ASSERT_FALSE(mode.ok());
    // The message names the box, the key, the kind found and the kind expected.
    EXPECT_EQ(mode.error().message, QStringLiteral("app: the value under \"api_type\" is an integer, not a text"));
    EXPECT_EQ(app().get(QStringLiteral("api_type")), Value(3)) << "nothing is overwritten";
    EXPECT_FALSE(inDevMode().ok());
    EXPECT_FALSE(getApiTarget().ok());
    EXPECT_FALSE(isMobile().ok());
}

TEST_F(StorageSettingsTest, DeveloperModeIsOffUntilSwitchedOn)
{
    // The fallback given to valueOr is the opposite of the expected answer throughout this test,
    // so a read that ends in an error fails the check instead of passing by luck.
    EXPECT_EQ(inDevMode().valueOr(true), false);
    runTask(enableDevMode());
    EXPECT_EQ(app().get(QStringLiteral("DEV_MODE_ENABLED")), Value(true));
    EXPECT_EQ(inDevMode().valueOr(false), true);
    runTask(disableDevMode());
    EXPECT_EQ(inDevMode().valueOr(true), false);
    EXPECT_EQ(isMobile().valueOr(true), false);
}

// Presence of a value decides, not its content. A stored null counts as absent, so the third row
// is false although all three keys exist, while three empty texts count as values and give true.
TEST_F(StorageSettingsTest, AuthenticatedMeansAllThreePairingKeysHoldAValue)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Value>> stored;
        bool expected;
    };
    const Case cases[] = {
        {"none", {}, false},
        {"branch code missing", {{"AUTH_USER", Value("pos")}, {"AUTH_PASS", Value("pw")}}, false},
        {"password stored as null", {{"AUTH_USER", Value("pos")}, {"AUTH_PASS", Value()}, {"BRC_CODE", Value("B1")}}, false},
        {"all three", {{"AUTH_USER", Value("pos")}, {"AUTH_PASS", Value("pw")}, {"BRC_CODE", Value("B1")}}, true},
        {"all three empty texts", {{"AUTH_USER", Value("")}, {"AUTH_PASS", Value("")}, {"BRC_CODE", Value("")}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(config().clear().ok());
        for (const auto& [key, value] : c.stored)
            ASSERT_TRUE(config().put(QString::fromLatin1(key), value).ok());
        EXPECT_EQ(isAuthenticated(), c.expected);
    }
}

TEST_F(StorageSettingsTest, InitializedMeansThePosInformationBoxHoldsARecord)
{
    const auto info = service().infoBox();
    EXPECT_FALSE(isInitialized());
    // A default-constructed record is enough: the answer depends on the box holding an entry, not
    // on what its fields say.
    ASSERT_TRUE(info->put(0, InfoModel{}).ok());
    EXPECT_TRUE(isInitialized());

    // A closed handle answers through the open box of its name, and false without one.
    info->close();
    EXPECT_FALSE(isInitialized());
    // No record is put again. The one written before close() is still in the store, so opening the
    // box by name is enough to make the answer true.
    auto reopened = runTask(service().ensureBoxOpen(info, QStringLiteral("pos_info")));
    ASSERT_TRUE(reopened.ok());
    EXPECT_TRUE(isInitialized());

    getIt.unregister<StorageService>();
    EXPECT_FALSE(isInitialized()) << "no service, no answer but false";
}

TEST_F(StorageSettingsTest, InitializedIsFalseBeforeTheFirstInit)
{
    getIt.unregister<StorageService>();
    // Takes the place of the fixture's service with one on the same store whose init has not been
    // run. The question must then be answered with false rather than fail.
    getIt.registerSingleton<StorageService>(std::make_shared<StorageService>(m_store, registry()));
    EXPECT_FALSE(isInitialized());
}

// A shift counts as changed when either its index or its date differs from the stored one, and
// LAST_BILL_NO is removed just then. SHIFT_INDEX and SHIFT_DATE are rewritten in both cases;
// without a date in the record, the current time of the clock is stored instead.
TEST_F(StorageSettingsTest, ShiftInfoRemovesTheBillNumberKeyOnlyWhenTheShiftChanged)
{
    struct Case {
        const char* name;
        std::optional<QString> storedIndex;
        std::optional<QString> storedDate;
        qint64 index;
        std::optional<QString> date;
        bool changed;
        QString storedAfter; // SHIFT_DATE afterwards
    };
    // Row one compares 3 with 4, so the bill number goes although the dates agree. In row four the
    // absent index reads as 0 and equals the new 0, and neither side has a date, so "77" stays
    // while SHIFT_DATE receives the clock's time. In the last row both indexes are 2, but a stored
    // date against none is a difference, so the bill number goes.
    const Case cases[] = {
        {"index moved on", "3", "2025-03-06", 4, "2025-03-06", true, "2025-03-06"},
        {"same index and date", "4", "2025-03-07", 4, "2025-03-07", false, "2025-03-07"},
        {"same index, new date", "4", "2025-03-06", 4, "2025-03-07", true, "2025-03-07"},
        {"nothing stored reads as shift 0", std::nullopt, std::nullopt, 0, std::nullopt, false, "2025-03-07 09:05:01.250"},
        {"an index that is no number reads as 0", "x", std::nullopt, 0, std::nullopt, false, "2025-03-07 09:05:01.250"},
        {"a stored date differs from none", "2", "2025-03-07", 2, std::nullopt, true, "2025-03-07 09:05:01.250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(config().clear().ok());
        // Seeded for every row, so that its absence afterwards can come only from
        // updateShiftInfo().
        ASSERT_TRUE(config().put(QStringLiteral("LAST_BILL_NO"), Value("77")).ok());
        if (c.storedIndex) {
            ASSERT_TRUE(config().put(QStringLiteral("SHIFT_INDEX"), Value(*c.storedIndex)).ok());
        }
        if (c.storedDate) {
            ASSERT_TRUE(config().put(QStringLiteral("SHIFT_DATE"), Value(*c.storedDate)).ok());
        }
        InfoModel info;
        info.shiftIndex = c.index;
        info.shiftDate = c.date;

        const StoreStatus updated = runTask(updateShiftInfo(info));

        ASSERT_TRUE(updated.ok());
        EXPECT_EQ(config().contains(QStringLiteral("LAST_BILL_NO")), !c.changed);
        // The index is kept as decimal text, not as an integer. That is why an integer under this
        // key counts as another kind in the next test.
        EXPECT_EQ(config().get(QStringLiteral("SHIFT_INDEX")), Value(QString::number(c.index)));
        EXPECT_EQ(config().get(QStringLiteral("SHIFT_DATE")), Value(c.storedAfter));
    }
}

// Both outcomes matter here: the call reports the error, and it does so before writing anything.
// The integer 3 stays in place and no SHIFT_DATE appears, so a failed update leaves no
// half-written shift.
TEST_F(StorageSettingsTest, ShiftInfoStoresNothingWhenAShiftKeyHoldsAnotherKind)
{
    ASSERT_TRUE(config().put(QStringLiteral("SHIFT_INDEX"), Value(3)).ok());
    const StoreStatus updated = runTask(updateShiftInfo(InfoModel{}));
    EXPECT_FALSE(updated.ok());
    EXPECT_EQ(config().get(QStringLiteral("SHIFT_INDEX")), Value(3));
    EXPECT_FALSE(config().contains(QStringLiteral("SHIFT_DATE")));
}

TEST_F(StorageSettingsTest, ClearLocalStorageDatasEmptiesTheConfigBox)
{
    ASSERT_TRUE(config().putMany({{QStringLiteral("BRC_CODE"), Value("B1")}, {QStringLiteral("AUTH_PASS"), Value("pw")}}).ok());
    clearLocalStorageDatas();
    EXPECT_TRUE(config().isEmpty());
    // The box looking empty is not enough; the stored rows must be gone as well by the time the
    // call returns.
    EXPECT_TRUE(rawEntries(QStringLiteral("config")).empty());
}

TEST_F(StorageSettingsTest, FavouritesHoldExactlyTheGivenTabsInOrder)
{
    const auto favourites = service().favouriteItemBox();
    // An earlier tab that is not in the new list. It must disappear, which tells replacing the
    // content from appending to it.
    ASSERT_TRUE(favourites->add(FavouriteItemTabModel{.tabId = 9, .tabName = QStringLiteral("old")}).ok());
    const auto item = std::make_shared<ItemModel>();
    item->pk = QStringLiteral("p1");
    const QList<FavouriteItemTabModel> tabs{
        {.tabId = 1, .tabName = QStringLiteral("Миний тохиргоо 1"), .models = QList<FavouriteItemModel>{{.item = item, .index = 0}}},
        {.tabId = 2, .tabName = QStringLiteral("Миний тохиргоо 2")},
    };

    ASSERT_TRUE(runTask(addFavouriteItem(tabs)).ok());

    QStringList names;
    for (const FavouriteItemTabModel& tab : favourites->values())
        names.append(*tab.tabName);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Миний тохиргоо 1"), QStringLiteral("Миний тохиргоо 2")}));
    // One stored row per tab; the favourite models are kept inside their tab's row and add none of
    // their own.
    EXPECT_EQ(rawEntries(QStringLiteral("FAVOURITE_ITEM")).size(), 2u);
    EXPECT_EQ(favourites->values().at(0).models->at(0).item->pk, QStringLiteral("p1"));

    // With its box closed, the function reports a failure and does not reopen the box by itself.
    favourites->close();
    EXPECT_FALSE(runTask(addFavouriteItem(tabs)).ok());
}

// Replacement is all or nothing. The old tab has to survive a failure on the second new tab, in
// what the box answers as well as in the stored rows.
TEST_F(StorageSettingsTest, FavouritesStayAsTheyWereWhenTheReplacementFailsPartWay)
{
    const auto favourites = service().favouriteItemBox();
    ASSERT_TRUE(favourites->add(FavouriteItemTabModel{.tabId = 9, .tabName = QStringLiteral("old")}).ok());
    // Keys and bytes are both kept for comparison, so putting "old" back under a new key would not
    // pass as unchanged.
    const std::map<BoxKey, QByteArray> before = rawEntries(QStringLiteral("FAVOURITE_ITEM"));
    // The file refuses the second tab's row, after the first one was written.
    {
        // A second connection to the same file. The trigger becomes part of the database schema,
        // so it also acts on the inserts made by the service, and the inner scope closes this
        // connection before the replacement starts.
        auto db = SqliteDatabase::open(store().filePaths(QStringLiteral("FAVOURITE_ITEM")).first());
        ASSERT_TRUE(db.ok());
        // The trigger searches the stored bytes for 'refused', so the tab "new" goes in and the
        // tab "refused" aborts. RAISE(ABORT) undoes just the failing statement and not earlier
        // ones in the same transaction; the first row vanishes only if the writer rolls back.
        ASSERT_TRUE(db.value()
                        .execute("CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN instr(NEW.v, CAST('refused' AS BLOB)) > 0"
                                 " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                        .ok());
    }

    const QList<FavouriteItemTabModel> tabs{{.tabId = 1, .tabName = QStringLiteral("new")},
                                            {.tabId = 2, .tabName = QStringLiteral("refused")}};
    const StoreStatus replaced = runTask(addFavouriteItem(tabs));
    ASSERT_FALSE(replaced.ok());
    EXPECT_TRUE(replaced.error().message.contains(QStringLiteral("refused by the test"))) << replaced.error().message.toStdString();

    ASSERT_EQ(favourites->count(), 1);
    EXPECT_EQ(favourites->values().at(0).tabName.value_or(QString()), QStringLiteral("old"));
    EXPECT_EQ(rawEntries(QStringLiteral("FAVOURITE_ITEM")), before);
}

// ---- Constants ------------------------------------------------------------------------------------

TEST(Constants, PosTypeFromTheActivityTextExactly)
{
    // Two texts differ from their enumerators: PETROL gives patrolStation and CAFE gives
    // restaurant. Anything else falls back to sale, including lower case, the empty text and
    // "RESTAURANT", which resembles the enumerator but is no activity text.
    const std::pair<const char*, QirPosType> cases[] = {
        {"SERVICE", QirPosType::service},
        {"SALE", QirPosType::sale},
        {"PHARMACY", QirPosType::pharmacy},
        {"PETROL", QirPosType::patrolStation},
        {"CAFE", QirPosType::restaurant},
        {"HOTEL", QirPosType::hotel},
        {"APPOINTMENT", QirPosType::appointment},
        {"cafe", QirPosType::sale},
        {"", QirPosType::sale},
        {"RESTAURANT", QirPosType::sale},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(qirPosTypeFromString(QString::fromLatin1(text)), expected) << text;
}

TEST(Constants, FixedListsOfTheUnitAndProductForms)
{
    // Turns a list into "key=value" texts, so that one comparison covers content and order. The
    // size check catches a map with a further field, which the joined text would hide.
    const auto entries = [](const QList<ValueMap>& list) {
        QStringList pairs;
        for (const ValueMap& entry : list) {
            EXPECT_EQ(entry.size(), 2);
            pairs.append(entry.value(QStringLiteral("key")).toText() + QLatin1Char('=')
                         + entry.value(QStringLiteral("value")).toText());
        }
        return pairs;
    };
    EXPECT_EQ(entries(uomCategoryList()),
              (QStringList{"unit=Ширхэг", "weight=Жин", "time=Хугацаа", "length=Урт", "volume=Эзлэхүүн"}));
    EXPECT_EQ(entries(uomTypeList()), (QStringList{"main_uom=Үндсэн хэмжих нэгж", "bigger=Үндсэн хэмжих нэгжээс их",
                                                   "smaller=Үндсэн хэмжих нэгжээс бага"}));
    EXPECT_EQ(entries(itemTypeList()), (QStringList{"product=Бараа", "service=Үйлчилгээ"}));
    EXPECT_EQ(&uomTypeList(), &uomTypeList()) << "built once";
}

TEST(Constants, MediumPanelPaddingByWidthAndActivity)
{
    struct Case {
        double width;
        std::optional<QString> activity;
        double expected;
    };
    // At 1200 and 1500 the padding is 40 whatever the activity. At 1600 the activity counts: HOTEL
    // and SERVICE get 200, SALE and no activity get 320. The rows place the switch above 1500 and
    // no higher than 1600, without fixing the exact width.
    const Case cases[] = {
        {1500, QStringLiteral("HOTEL"), 40}, {1200, std::nullopt, 40},          {1600, QStringLiteral("HOTEL"), 200},
        {1600, QStringLiteral("SERVICE"), 200}, {1600, QStringLiteral("SALE"), 320}, {1600, std::nullopt, 320},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(desktopMedContainerAxisPadding(c.width, c.activity), c.expected)
            << c.width << " " << c.activity.value_or(QStringLiteral("none")).toStdString();
}

} // namespace
