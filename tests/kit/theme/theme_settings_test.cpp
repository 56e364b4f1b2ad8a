/*
 * Pins how theme settings are read from JSON, written back, compared and hashed. Reading starts
 * from a set of JSON defaults that differ from the built-in presets, and one malformed value makes
 * the whole load fail with an error text. Writing covers a fixed, ordered list of keys, so some
 * fields do not survive a round trip. Equality and hash leave out certain fields and have to agree
 * on which, since settings are also used as keys of an unordered set.
 */
#include "kit/theme/theme_settings.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace zarv;
using json = nlohmann::ordered_json;

namespace {

// Reports a failed load as a test failure together with its error text, then goes on with default
// settings, so the caller's checks still run instead of reading an empty optional.
ThemeSettings parsed(const json& j)
{
    ThemeSettingsResult result = ThemeSettings::fromJson(j);
    EXPECT_TRUE(result.settings.has_value()) << result.error.toStdString();
    return result.settings.value_or(ThemeSettings());
}

} // namespace

TEST(ThemeSettings, AnEmptyObjectGivesEveryJsonDefault)
{
    // An empty object is a valid input: a missing key is no error, and each field checked below
    // takes its JSON default.
    const ThemeSettings s = parsed(json::object());
    EXPECT_FALSE(s.isDarkMode);
    EXPECT_EQ(s.zarvMainColor, 0xFF0B86F9u);
    // The JSON default for spacing is 16, while both built-in presets use 8, so loading an empty
    // object is not the same as taking a preset.
    EXPECT_EQ(s.spacing, 16);
    EXPECT_EQ(s.leftTextWeight, FontWeight::w400);
    EXPECT_EQ(s.rightTextWeight, FontWeight::w400);
    EXPECT_EQ(fontWeightValue(s.leftTextWeight), 400);
    EXPECT_EQ(s.primaryColor, MaterialColors::blue);
    EXPECT_EQ(s.secondaryColor, MaterialColors::blueAccent);
    EXPECT_EQ(s.backgroundColor, MaterialColors::white);
    EXPECT_EQ(s.secondaryBackgroundColor, 0xFF7A7A7Au);
    EXPECT_EQ(s.textBlueColor, 0xFF005AD9u);
    EXPECT_EQ(s.textColor, MaterialColors::black);
    EXPECT_EQ(s.secondaryButtonTextColor, MaterialColors::white);
    EXPECT_EQ(s.secondaryButtonBackgroundColor, MaterialColors::blue);
    EXPECT_EQ(s.borderRadius, 8);
    EXPECT_EQ(s.fontSize, 14);
    EXPECT_EQ(s.alertColor, MaterialColors::red);
    EXPECT_EQ(s.warningColor, MaterialColors::yellow);
    EXPECT_EQ(s.successColor, MaterialColors::green);
    EXPECT_EQ(s.disabledColor, MaterialColors::grey);
    EXPECT_FALSE(s.presetName.has_value());
}

// A leading # is optional, and six digits get an alpha of FF, so FF0000 becomes 0xFFFF0000, which
// is 4294901760 in decimal. Text of another length gets no alpha: F00 stays 0x00000F00. Integers
// keep their low 32 bits, so 0x1FFFF0000 becomes 0xFFFF0000 and -1 becomes 0xFFFFFFFF. Reals,
// lists, booleans and objects do not fail the load; they give the default of the field, here blue.
TEST(ThemeSettings, ColourRule)
{
    struct Case {
        const char* name;
        json value;
        QRgb expected;
    };
    const Case cases[] = {
        {"text with #", "#FF0000", 4294901760u},
        {"eight digits", "FFFF0000", 4294901760u},
        {"integer", 4294901760u, 4294901760u},
        {"own alpha", "80FF0000", 0x80FF0000u},
        {"three digits are taken as they are", "F00", 0x00000F00u},
        {"every # is removed", "#1E#88E5", 0xFF1E88E5u},
        {"lower case", "#1e88e5", 0xFF1E88E5u},
        {"low 32 bits of a wide integer", 0x1FFFF0000ull, 0xFFFF0000u},
        {"negative integer", -1, 0xFFFFFFFFu},
        {"real", 1.5, MaterialColors::blue},
        {"whole real is still a real", 4294901760.0, MaterialColors::blue},
        {"list", json::array({1, 2}), MaterialColors::blue},
        {"boolean", true, MaterialColors::blue},
        {"object", json::object(), MaterialColors::blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(json{{"primaryColor", c.value}}).primaryColor, c.expected);
    }
    // An explicit null gives the default as well, just like a missing key.
    EXPECT_EQ(parsed(json{{"primaryColor", nullptr}}).primaryColor, MaterialColors::blue);
}

TEST(ThemeSettings, LoadFailures)
{
    struct Case {
        const char* name;
        json value;
    };
    // These inputs reject the whole load, unlike a colour of the wrong JSON type, which falls back
    // to its default. Weights are indexes from 0 to 8 and must be JSON integers, so 9, -1 and even
    // 3.0 are refused. Colour text must consist of hexadecimal digits once # is removed, which
    // rules out empty text, a sign and a 0x prefix.
    const Case cases[] = {
        {"not an object", json::array()},
        {"isDarkMode as text", json{{"isDarkMode", "true"}}},
        {"isDarkMode as number", json{{"isDarkMode", 1}}},
        {"size as text", json{{"spacing", "16"}}},
        {"weight out of range", json{{"leftTextWeight", 9}}},
        {"negative weight", json{{"rightTextWeight", -1}}},
        {"weight as real", json{{"leftTextWeight", 3.0}}},
        {"weight as text", json{{"leftTextWeight", "3"}}},
        {"colour text not hexadecimal", json{{"textColor", "#GG0000"}}},
        {"empty colour text", json{{"textColor", ""}}},
        {"signed colour text", json{{"textColor", "-1"}}},
        {"colour text with a prefix", json{{"textColor", "0xFF0000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThemeSettingsResult result = ThemeSettings::fromJson(c.value);
        // Both halves of the result are checked: a failure carries no settings and has to say why.
        EXPECT_FALSE(result.settings.has_value());
        EXPECT_FALSE(result.error.isEmpty());
    }
}

TEST(ThemeSettings, SizesAndWeights)
{
    // Sizes accept integers and reals alike, while weights are indexes where index n stands for (n
    // + 1) * 100: 8 gives 900 and 0 gives 100, the two ends of the range.
    const ThemeSettings s = parsed(json{{"spacing", 12}, {"fontSize", 15.5}, {"leftTextWeight", 8}, {"rightTextWeight", 0},
                                        {"isDarkMode", true}});
    EXPECT_EQ(s.spacing, 12);
    EXPECT_EQ(s.fontSize, 15.5);
    EXPECT_EQ(fontWeightValue(s.leftTextWeight), 900);
    EXPECT_EQ(fontWeightValue(s.rightTextWeight), 100);
    EXPECT_TRUE(s.isDarkMode);
}

TEST(ThemeSettings, KeysThatAreNotReadKeepTheirFixedValues)
{
    // Values given for these keys are ignored without an error, so the fields keep red, black and
    // no preset name whatever the JSON says.
    const ThemeSettings s = parsed(json{{"errorButtonBackgroundColor", "#000000"},
                                        {"dialogHeaderTextColor", "#FFFFFF"},
                                        {"presetName", "custom"},
                                        {"errorButtonBackgroundColor", 5}});
    EXPECT_EQ(s.errorButtonBackgroundColor, MaterialColors::red);
    EXPECT_EQ(s.dialogHeaderTextColor, MaterialColors::black);
    EXPECT_FALSE(s.presetName.has_value());
    // Writing puts out the fixed colour held in the field and not the value from the input, so a
    // load followed by a save replaces what stood in the JSON.
    EXPECT_EQ(s.toJson()["errorButtonBackgroundColor"], json(std::uint32_t(MaterialColors::red)));
}

TEST(ThemeSettings, ToJsonWritesItsFortyThreeKeysInOrder)
{
    // The order matters as much as the names: the JSON type keeps insertion order, and the two
    // lists are compared element by element. A new key therefore has to be added here at the
    // position where it is written.
    const std::vector<std::string> expected = {
        "isDarkMode", "primaryColor", "secondaryColor", "backgroundColor", "textColor", "appBarColor", "borderRadius",
        "spacing", "buttonBorderRadius", "primaryButtonTextColor", "primaryButtonBackgroundColor",
        "secondaryButtonTextColor", "secondaryButtonBackgroundColor", "presetName", "fontSize", "headerTextColor",
        "alertColor", "shadowColor", "leftTextSize", "rightTextSize", "leftTextWeight", "rightTextWeight",
        "warningColor", "warningButtonTextColor", "warningButtonBackgroundColor", "successColor",
        "successButtonTextColor", "successButtonBackgroundColor", "errorColor", "errorButtonTextColor",
        "errorButtonBackgroundColor", "infoColor", "infoButtonTextColor", "infoButtonBackgroundColor",
        "dialogBackgroundColor", "dialogTitleColor", "dialogContentColor", "dialogButtonTextColor",
        "dialogCancelButtonTextColor", "dialogButtonBackgroundColor", "dialogCancelButtonBackgroundColor",
        "dialogHeaderTextColor", "dialogContentTextColor"};
    ThemeSettings s = ThemeSettings::builtInLight();
    s.presetName = QStringLiteral("Цайвар");
    const json j = s.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys.size(), 43u);
    EXPECT_EQ(keys, expected);
    // The first 70 characters end inside the third number, which is enough to show that colours
    // are written as unsigned decimal integers: 4280391411 is 0xFF2196F3.
    EXPECT_EQ(j.dump().substr(0, 70), R"({"isDarkMode":false,"primaryColor":4280391411,"secondaryColor":4288585)");
    // Sizes are written as reals even when whole, so 8 appears as 8.0; weights are written as
    // their index, so 400 appears as 3.
    EXPECT_EQ(j["spacing"].dump(), "8.0");
    EXPECT_EQ(j["leftTextWeight"], json(3));
    EXPECT_EQ(j["presetName"], json("Цайвар"));
    // A preset without a name still writes the key, with null as its value, so the number of keys
    // stays the same.
    EXPECT_TRUE(ThemeSettings::builtInDark().toJson()["presetName"].is_null());
}

TEST(ThemeSettings, ARoundTripKeepsWhatIsWrittenAndDefaultsTheRest)
{
    // The fields changed here differ from the preset, so the checks can tell a value that was
    // carried over from one that was merely defaulted.
    ThemeSettings original = ThemeSettings::builtInDark();
    original.primaryColor = 0x80123456;
    original.spacing = 10;
    original.leftTextWeight = FontWeight::w700;
    // This colour is set although it is not among the written keys: it has to be lost, and grey
    // comes back in its place.
    original.disabledColor = 0xFF010101;
    const ThemeSettings back = parsed(original.toJson());
    EXPECT_EQ(back.primaryColor, 0x80123456u);
    EXPECT_EQ(back.spacing, 10);
    EXPECT_EQ(back.leftTextWeight, FontWeight::w700);
    EXPECT_TRUE(back.isDarkMode);
    // Not written, so read back as the JSON defaults.
    EXPECT_EQ(back.zarvMainColor, 0xFF0B86F9u);
    EXPECT_EQ(back.secondaryBackgroundColor, 0xFF7A7A7Au);
    EXPECT_EQ(back.textBlueColor, 0xFF005AD9u);
    EXPECT_EQ(back.disabledColor, MaterialColors::grey);
    EXPECT_EQ(back.dividerColor, MaterialColors::grey);
}

TEST(ThemeSettings, EqualityAndHashIgnoreTheBrandAndSecondaryBackground)
{
    // The two inputs disagree on three colours, and the results must still be equal with equal
    // hashes. A field left out of the comparison must stay out of the hash too, or equal objects
    // could land in different buckets.
    const ThemeSettings a = parsed(json{{"zarvMainColor", "#111111"}, {"secondaryBackgroundColor", "#222222"},
                                        {"textBlueColor", "#333333"}});
    const ThemeSettings b = parsed(json{{"zarvMainColor", "#999999"}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // The preset name does not count either, so renaming a theme does not make it a different one.
    ThemeSettings named = a;
    named.presetName = QStringLiteral("other");
    EXPECT_EQ(named, a);
    EXPECT_EQ(named.hash(), a.hash());

    // From here one field is changed at a time, each time starting from a, so a failing check
    // points at the field that the comparison missed.
    ThemeSettings divider = a;
    divider.dividerColor = 0xFF000001;
    EXPECT_NE(divider, a);
    ThemeSettings spacing = a;
    spacing.spacing = 17;
    EXPECT_NE(spacing, a);
    ThemeSettings weight = a;
    weight.rightTextWeight = FontWeight::w500;
    EXPECT_NE(weight, a);
    ThemeSettings notANumber = a;
    // The copy holds the same NaN, so fields that are compared by value differ, while comparing an
    // object with itself must still give true.
    notANumber.fontSize = std::nan("");
    const ThemeSettings otherNotANumber = notANumber;
    EXPECT_NE(notANumber, otherNotANumber); // NaN is never equal …
    EXPECT_EQ(notANumber, notANumber);      // … but an object is equal to itself

    // a and b are equal and collapse into one entry, while the changed divider colour makes a
    // second one: three insertions, size 2.
    const std::unordered_set<ThemeSettings> set{a, b, divider};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ThemeSettings, BuiltInPresetsDifferWhereTheCallerChooses)
{
    const ThemeSettings light = ThemeSettings::builtInLight();
    const ThemeSettings dark = ThemeSettings::builtInDark();
    EXPECT_FALSE(light.isDarkMode);
    EXPECT_EQ(light.backgroundColor, MaterialColors::white);
    EXPECT_EQ(light.textColor, MaterialColors::black);
    EXPECT_EQ(light.secondaryButtonTextColor, MaterialColors::black);
    EXPECT_TRUE(dark.isDarkMode);
    EXPECT_EQ(dark.backgroundColor, MaterialColors::black);
    EXPECT_EQ(dark.textColor, MaterialColors::white);
    EXPECT_EQ(dark.secondaryButtonTextColor, MaterialColors::white);
    // These values are shared by both presets. The spacing of 8 and the blue zarvMainColor differ
    // from the JSON defaults of 16 and 0xFF0B86F9.
    for (const ThemeSettings* s : {&light, &dark}) {
        EXPECT_EQ(s->spacing, 8);
        EXPECT_EQ(s->secondaryColor, MaterialColors::grey);
        EXPECT_EQ(s->zarvMainColor, MaterialColors::blue);
        EXPECT_EQ(s->secondaryButtonBackgroundColor, MaterialColors::grey);
    }
    EXPECT_NE(light, dark);
}
