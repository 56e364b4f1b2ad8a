/*
 * Checks how PosSectorModel, a sector holding a list of shared table records, is read from and
 * written to JSON and stored bytes. The two readers differ in strictness: JSON fills missing
 * required texts with empty ones, while stored reading refuses a record that lacks them. Tables
 * are handled by their own model on both routes, nested inside the sector's output. The final test
 * shows that a sector points to its tables and does not copy them, so its active state follows
 * later changes to a table.
 */
#include "catalogue_support.h"

#include "foundation/records/catalogue/pos_sector_model.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// Each test gets a new fixture and so a new registry.
class PosSectorModelTest : public ::testing::Test {
protected:
    // The table model is registered too because a stored sector contains complete table records,
    // which are encoded through the same registry.
    void SetUp() override { registerAll<KeyValuePair, TableHiveModel, PosSectorModel>(registry); }
    AdapterRegistry registry;
};

const std::vector<std::string> sectorKeys{"pk", "name", "description", "parent_id", "parent_name", "tab_lines", "flag"};

} // namespace

// The pk, name, description and flag are plain texts, so missing and null both become "". The
// parent fields and the tables are optional and stay null. An empty table list is kept as [],
// distinct from an absent one.
TEST_F(PosSectorModelTest, MissingAndNullTextsBecomeEmpty)
{
    struct Case {
        const char* json;
        const char* written;
    };
    const Case cases[] = {
        {R"({"pk": "s1", "description": "Гол танхим", "flag": "10"})",
         R"({"pk":"s1","name":"","description":"Гол танхим","parent_id":null,"parent_name":null,"tab_lines":null,"flag":"10"})"},
        {R"({"pk": null, "name": null, "tab_lines": null, "parent_id": "s0"})",
         R"({"pk":"","name":"","description":"","parent_id":"s0","parent_name":null,"tab_lines":null,"flag":""})"},
        {R"({})",
         R"({"pk":"","name":"","description":"","parent_id":null,"parent_name":null,"tab_lines":null,"flag":""})"},
        {R"({"tab_lines": []})",
         R"({"pk":"","name":"","description":"","parent_id":null,"parent_name":null,"tab_lines":[],"flag":""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto sector = PosSectorModel::fromJson(Json::parse(c.json));
        ASSERT_TRUE(sector.ok()) << sector.error().message.toStdString();
        EXPECT_EQ(sector.value().toJson().dump(), c.written);
        EXPECT_EQ(keysOf(sector.value().toJson()), sectorKeys);
    }
    // Ties the default-constructed sector to the result of reading {}. It picks that case by
    // position, so the index must be adjusted if the cases are reordered.
    EXPECT_EQ(PosSectorModel{}.toJson().dump(), Json::parse(cases[2].written).dump());
}

TEST_F(PosSectorModelTest, TablesAreReadByTheTableReader)
{
    const auto sector = PosSectorModel::fromJson(Json::parse(R"({
        "pk": "s1", "name": "Танхим", "flag": "10",
        "tab_lines": [{"pk": "t1", "name": "Ширээ 1", "sector": "s1"}, {"pk": "t2", "name": "Ширээ 2"}]})"));
    ASSERT_TRUE(sector.ok()) << sector.error().message.toStdString();
    // Guards the dereferences below, as tabs is optional.
    ASSERT_TRUE(sector.value().tabs);
    ASSERT_EQ(sector.value().tabs->size(), 2);
    EXPECT_EQ(sector.value().tabs->at(0)->name, "Ширээ 1");
    EXPECT_EQ(sector.value().tabs->at(1)->pk, "t2");
    // Neither table was given a status, and the sector counts as active.
    EXPECT_TRUE(sector.value().isActive());

    const Json written = sector.value().toJson();
    ASSERT_EQ(written["tab_lines"].size(), 2u);
    EXPECT_EQ(written["tab_lines"][0], sector.value().tabs->at(0)->toJson());

    // As with a name of the wrong kind, a bad element inside tab_lines fails the whole sector and
    // is not skipped.
    for (const char* json : {R"({"name": 5})", R"({"tab_lines": {"pk": "t1"}})", R"({"tab_lines": ["t1"]})",
                             R"({"flag": 10})", R"({"parent_name": false})"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(PosSectorModel::fromJson(Json::parse(json)).ok());
    }
}

// Numbering starts at 1 here, so the seven fields use 1 to 7 and index 0 is never written. The
// three optional fields are written as 00 when absent, while empty texts are written as 04 with a
// length of zero.
TEST_F(PosSectorModelTest, StoredBodyHasIndicesOneToSeven)
{
    const std::string emptySector = "53 07"
                                    "01 04 00000000"   // pk ""
                                    "02 04 00000000"   // name ""
                                    "03 04 00000000"   // description ""
                                    "04 00 05 00 06 00" // parentId, parentName, tabs
                                    "07 04 00000000";  // flag ""
    EXPECT_EQ(hexOf(storedBytes(PosSectorModel{}, registry)), hexOf(hexBytes(emptySector)));

    auto table = std::make_shared<TableHiveModel>(TableHiveModel{.pk = "t1", .sector = "s1", .name = "Ширээ 1"});
    const PosSectorModel hall{.pk = "s1", .name = "Т", .parentId = "s0", .tabs = QList<TableHiveModelPtr>{table},
                              .flag = "10"};
    const QByteArray bytes = storedBytes(hall, registry);
    // The table is encoded on its own and spliced into the expected bytes, so this test fixes
    // where the table goes without depending on the layout of its fields.
    const QByteArray tableBytes = storedBytes(*table, registry);
    const QByteArray expected = hexBytes("53 07"
                                         "01 04 02000000 7331"  // pk "s1"
                                         "02 04 02000000 d0a2"  // name "Т"
                                         "03 04 00000000"       // description ""
                                         "04 04 02000000 7330"  // parentId "s0"
                                         "05 00"                // parentName
                                         "06 0a 01000000")      // tabs: a list of one table record,
                                + tableBytes                    //   tag 32 + 38 and its own body
                                + hexBytes("07 04 02000000 3130"); // flag "10"
    EXPECT_EQ(hexOf(bytes), hexOf(expected));
    // The splice starts with the table's own record tag, 70, which lets the reader of an open list
    // recognise each element.
    EXPECT_EQ(quint8(tableBytes.at(0)), 32 + 38);

    const PosSectorModel back = readBack<PosSectorModel>(bytes, registry);
    EXPECT_EQ(back.toJson(), hall.toJson());
    ASSERT_TRUE(back.tabs);
    EXPECT_EQ(back.tabs->at(0)->name, "Ширээ 1");
}

// The four texts have no fallback when read from storage: leaving one out or storing it as absent
// (07 00) is an error. Optional fields may be left out altogether. An unknown index such as 0 is
// skipped, but its pair still counts towards the number at the front, which is why that case says
// 5.
TEST_F(PosSectorModelTest, StoredReadingRequiresTheTexts)
{
    struct Case {
        const char* name;
        const char* bytes;
        bool ok;
    };
    const Case cases[] = {
        {"all four texts", "53 04 01 04 00000000 02 04 00000000 03 04 00000000 07 04 00000000", true},
        {"an index 0 pair is ignored", "53 05 00 04 01000000 78 01 04 00000000 02 04 00000000 03 04 00000000 07 04 00000000",
         true},
        {"no name", "53 03 01 04 00000000 03 04 00000000 07 04 00000000", false},
        {"an absent flag", "53 04 01 04 00000000 02 04 00000000 03 04 00000000 07 00", false},
        {"a text where the tables are expected",
         "53 05 01 04 00000000 02 04 00000000 03 04 00000000 06 04 00000000 07 04 00000000", false},
        {"a list of texts where tables are expected",
         "53 05 01 04 00000000 02 04 00000000 03 04 00000000 06 09 01000000 00000000 07 04 00000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto back = decodeRecord<PosSectorModel>(hexBytes(c.bytes), registry);
        EXPECT_EQ(back.ok(), c.ok) << (back.ok() ? std::string() : back.error().message.toStdString());
        if (back.ok()) {
            // Each accepted case holds just empty texts, so it must match a default sector; this
            // also proves that the ignored "x" at index 0 did not end up in any field.
            EXPECT_EQ(back.value().toJson(), PosSectorModel{}.toJson());
        }
    }
}

// Even sectors with the same pk and the same table pointer are unequal, since equality is by
// identity.
TEST_F(PosSectorModelTest, ASectorEqualsOnlyItselfAndSharesItsTables)
{
    auto table = std::make_shared<TableHiveModel>(TableHiveModel{.pk = "t1", .name = "1"});
    PosSectorModel hall{.pk = "s1", .tabs = QList<TableHiveModelPtr>{table}};
    const PosSectorModel same{.pk = "s1", .tabs = QList<TableHiveModelPtr>{table}};
    EXPECT_EQ(hall, hall);
    EXPECT_NE(hall, same);

    // Changing the table through the outside pointer is visible in the sector at once. It also
    // turns isActive false, so that result is worked out from the tables on each call and should
    // not be cached across a status change.
    table->status = "occupied";
    EXPECT_EQ(hall.tabs->at(0)->status, "occupied");
    EXPECT_FALSE(hall.isActive());
    EXPECT_TRUE(hall.toString().startsWith("PosSectorModel(pk: s1, name: , description: , parentId: null, "
                                           "parentName: null, tabs: [TableHiveModel(pk: t1, "))
        << hall.toString().toStdString();
}
