/*
 * Tests the Mongolian and English message tables, the lookup that chooses between them and the
 * handling of locale names. Loading a locale sets a process-wide default name and registers the
 * matching table, if there is one. Accessors on any AppLocalizations instance then answer from the
 * current table, next from the Mongolian one and at last from their built-in text, while text()
 * ends with the key itself. As this state is shared by the process, the fixture resets it around
 * each test, and loads inside a test build on each other.
 */
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/locale_notifier.h"
#include "kit/l10n/message_lookup.h"
#include "kit/l10n/message_tables.h"

#include "utilities/app_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <map>
#include <set>

using namespace zarv;

namespace {

// nullopt means that no country is given, while an empty QString is a country that is given but
// empty; the load test covers both.
AppLocale locale(const char* language, std::optional<QString> country = std::nullopt)
{
    return AppLocale{QString::fromLatin1(language), std::nullopt, std::move(country)};
}

/// The shipped tables, a fresh process-wide lookup, and the default QLocale put back.
class Localizations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before anything asks for a table, since tables are looked up below this directory.
        AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
        MessageLookup::resetForTests();
    }
    void TearDown() override
    {
        // Loading changes both the shared lookup and the default QLocale, so a later test would
        // otherwise start in the language of this one.
        MessageLookup::resetForTests();
        QLocale::setDefault(m_previous);
        AppPaths::setAssetDir(QString());
    }

private:
    // A default-constructed QLocale copies the current default; as a member it does so before
    // SetUp and before any load.
    QLocale m_previous;
};

/// Every accessor with its key and built-in Mongolian text.
struct Accessor {
    const char* key;
    const char* mongolian;
    QString (AppLocalizations::*read)() const;
};

// The header holds one ZARV_MESSAGE line per accessor, and this definition turns each line into a
// row. A new accessor thus joins the checks by itself, and only the expected count has to follow.
const Accessor kAccessors[] = {
#define ZARV_MESSAGE(accessor, key, mongolian) {key, mongolian, &AppLocalizations::accessor},
#include "kit/l10n/app_localizations_messages.h"
#undef ZARV_MESSAGE
};

// The ten keys with no English entry, which account for the difference between 316 and 306.
// Translating one means removing it here and raising the English count.
const std::set<QString> kMongolianOnly = {
    QStringLiteral("addRow"),     QStringLiteral("card"),           QStringLiteral("customer"),
    QStringLiteral("menuCensus"), QStringLiteral("menuPurchase"),   QStringLiteral("other"),
    QStringLiteral("refundCodeEmpty"), QStringLiteral("reportItem"), QStringLiteral("reportPaymentType"),
    QStringLiteral("reportSales")};

} // namespace

TEST_F(Localizations, TheTablesHoldTheirKeysOnceInOrderAsPlainTexts)
{
    const MessageTable* mn = MessageTables::find(QStringLiteral("mn"));
    const MessageTable* en = MessageTables::find(QStringLiteral("en"));
    ASSERT_NE(mn, nullptr);
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(mn->size(), 316);
    EXPECT_EQ(en->size(), 306);
    // Both directions are compared: what English lacks must be exactly the known set, and English
    // may hold no key that Mongolian does not.
    std::set<QString> missingInEnglish;
    for (auto it = mn->begin(); it != mn->end(); ++it) {
        if (!en->contains(it.key()))
            missingInEnglish.insert(it.key());
    }
    EXPECT_EQ(missingInEnglish, kMongolianOnly);
    for (auto it = en->begin(); it != en->end(); ++it)
        EXPECT_TRUE(mn->contains(it.key())) << it.key().toStdString();

    for (const char* name : {"mn", "en"}) {
        SCOPED_TRACE(name);
        QFile file(MessageTables::assetPath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // ordered_json keeps the keys in file order. The plain json type sorts them, and the order
        // check below would then pass for any file.
        const auto json = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
        // An empty string sorts before any other, so the first key passes.
        std::string previous;
        for (auto it = json.begin(); it != json.end(); ++it) {
            // The comparison goes by bytes, so capitals come before small letters.
            EXPECT_LT(previous, it.key()) << "keys in ascending order of character codes";
            previous = it.key();
            // Throws if the value is not a string, so a nested object or a number fails the test
            // as well.
            const std::string text = it.value().get<std::string>();
            EXPECT_FALSE(text.empty()) << it.key();
            EXPECT_EQ(text.find('{'), std::string::npos) << it.key() << ": no placeholders";
        }
    }
    // The Mongolian table itself holds this English text, so the accessor gives "Welcome back" in
    // both languages.
    EXPECT_EQ(mn->value(QStringLiteral("welcomeToApp")), QStringLiteral("Welcome back"));
    // An absent key gives an empty value, so this proves that the entry exists.
    EXPECT_EQ(mn->value(QStringLiteral("add_purchase")).isEmpty(), false);
}

TEST_F(Localizations, EveryAccessorsOwnTextIsTheMongolianTableEntry)
{
    const MessageTable* mn = MessageTables::find(QStringLiteral("mn"));
    ASSERT_NE(mn, nullptr);
    // Far fewer than the 316 keys; the rest can be read only by key through text().
    EXPECT_EQ(std::size(kAccessors), 123u);
    for (const Accessor& a : kAccessors) {
        SCOPED_TRACE(a.key);
        // The built-in text must equal the table entry, or the wording would change depending on
        // whether the table could be read.
        EXPECT_EQ(mn->value(QString::fromLatin1(a.key)), QString::fromUtf8(a.mongolian));
    }
}

TEST_F(Localizations, BeforeAnyLoadAccessorsAnswerInMongolian)
{
    const AppLocalizations texts;
    // No default name means nothing is loaded, so the accessors below give their built-in texts.
    EXPECT_FALSE(MessageLookup::defaultLocaleName().has_value());
    EXPECT_EQ(texts.addCategory(), QStringLiteral("Ангилал бүртгэх"));
    // The trailing underscore is needed because delete and register are C++ keywords.
    EXPECT_EQ(texts.delete_(), QStringLiteral("Устгах"));
    EXPECT_EQ(texts.register_(), QStringLiteral("Бүртгэл"));
}

TEST_F(Localizations, LoadingMongolianAnswersThroughAnyInstance)
{
    const AppLocalizations loaded = AppLocalizationDelegate::load(locale("mn"));
    EXPECT_EQ(MessageLookup::defaultLocaleName(), QStringLiteral("mn"));
    EXPECT_EQ(loaded.addCategory(), QStringLiteral("Ангилал бүртгэх"));
    // A new instance answers the same, because the loaded state belongs to the process and not to
    // the object.
    EXPECT_EQ(AppLocalizations().addCategory(), QStringLiteral("Ангилал бүртгэх"));
    EXPECT_EQ(AppLocalizations().selectedItem(), QStringLiteral("Сонгосон бараа"));
    // The load also moves Qt's default locale, which is why the fixture puts the old one back.
    EXPECT_EQ(QLocale().language(), QLocale::Mongolian);

    // Loading the same language again must not register it a second time.
    AppLocalizationDelegate::load(locale("mn"));
    EXPECT_EQ(MessageLookup::registeredNames(), QStringList{QStringLiteral("mn")});
    EXPECT_EQ(AppLocalizations().cash(), QStringLiteral("Бэлэн"));
}

TEST_F(Localizations, EnglishFallsBackToMongolianForMissingKeys)
{
    AppLocalizationDelegate::load(locale("en", QStringLiteral("US")));
    // The default name keeps the country, while the table behind it is registered under plain
    // "en", as checked further down.
    EXPECT_EQ(MessageLookup::defaultLocaleName(), QStringLiteral("en_US"));
    const AppLocalizations texts;
    EXPECT_EQ(texts.addCategory(), QStringLiteral("Add Category"));
    // One of the keys without an English entry, so the Mongolian text takes its place.
    EXPECT_EQ(texts.menuPurchase(), QStringLiteral("Худалдан авалт"));
    EXPECT_EQ(texts.addRow(), QStringLiteral("Мөр нэмэх"));
    EXPECT_EQ(texts.save(), QStringLiteral("Save"));
    EXPECT_EQ(texts.welcomeToApp(), QStringLiteral("Welcome back"));
    EXPECT_EQ(texts.delete_(), QStringLiteral("Delete"));
    // Keys without an accessor: the English entry, else the Mongolian one, else the key.
    EXPECT_EQ(texts.text(QStringLiteral("buttonCancel")), QStringLiteral("Cancel"));
    EXPECT_EQ(texts.text(QStringLiteral("menuCensus")), QStringLiteral("Тооллого"));
    // Keys are case-sensitive: "AddCategory" is in neither table, so the key itself comes back.
    EXPECT_EQ(texts.text(QStringLiteral("AddCategory")), QStringLiteral("AddCategory"));
    EXPECT_EQ(QStringList(MessageLookup::registeredNames()), (QStringList{QStringLiteral("en")}));

    AppLocalizationDelegate::load(locale("mn"));
    // The instance made under English now answers in Mongolian, as it asks the shared lookup on
    // each read; the English table stays registered beside the new one.
    EXPECT_EQ(texts.addCategory(), QStringLiteral("Ангилал бүртгэх"));
    EXPECT_EQ(MessageLookup::registeredNames(), (QStringList{QStringLiteral("en"), QStringLiteral("mn")}));
}

TEST_F(Localizations, LocaleNamesOfLoads)
{
    struct Case {
        const char* name;
        AppLocale locale;
        const char* defaultName;
        const char* addCategory;
    };
    // The country is put in capitals, so "en" as a country gives mn_EN and still the Mongolian
    // table, because only the language picks the table. An empty country leaves no trailing
    // underscore, and a script goes between language and country.
    const Case cases[] = {
        {"Mongolian with country en", locale("mn", QStringLiteral("en")), "mn_EN", "Ангилал бүртгэх"},
        {"empty country code", locale("en", QString()), "en", "Add Category"},
        {"Mongolian of Mongolia", locale("mn", QStringLiteral("MN")), "mn_MN", "Ангилал бүртгэх"},
        {"British English", locale("en", QStringLiteral("GB")), "en_GB", "Add Category"},
        {"with a script", AppLocale{QStringLiteral("mn"), QStringLiteral("Cyrl"), QStringLiteral("MN")}, "mn_Cyrl_MN",
         "Ангилал бүртгэх"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset a case could pass on the name or table left by the one before.
        MessageLookup::resetForTests();
        AppLocalizations::load(c.locale);
        EXPECT_EQ(MessageLookup::defaultLocaleName(), QString::fromLatin1(c.defaultName));
        EXPECT_EQ(AppLocalizations().addCategory().toStdString(), c.addCategory);
    }
}

TEST_F(Localizations, ALocaleWithoutATableStillLoadsAndAnswersInMongolian)
{
    // False reports that there is no table for the name; the load below nevertheless sets the
    // default name and does not fail.
    EXPECT_FALSE(MessageLookup::initializeMessages(QStringLiteral("de")));
    AppLocalizations::load(locale("de", QStringLiteral("DE")));
    EXPECT_EQ(MessageLookup::defaultLocaleName(), QStringLiteral("de_DE"));
    EXPECT_TRUE(MessageLookup::registeredNames().isEmpty());
    const AppLocalizations texts;
    EXPECT_EQ(texts.save(), QStringLiteral("Хадгалах"));
    EXPECT_EQ(texts.addCategory(), QStringLiteral("Ангилал бүртгэх"));
    // Comes from the Mongolian table although no table is registered, so the fallback does not
    // depend on a Mongolian load.
    EXPECT_EQ(texts.text(QStringLiteral("buttonCancel")), QStringLiteral("Цуцлах"));
    EXPECT_EQ(texts.text(QStringLiteral("nothingLikeThis")), QStringLiteral("nothingLikeThis"));
}

TEST_F(Localizations, WithoutTheTableFilesAccessorsStillAnswerInMongolian)
{
    QTemporaryDir empty;
    AppPaths::setAssetDir(empty.path());
    // Tables once read are kept for the life of the process, so changing the directory would have
    // no effect. The test means something only if it is the first to ask for them.
    if (MessageTables::find(QStringLiteral("en")))
        GTEST_SKIP() << "the tables were read earlier in this process (run this test alone)";
    AppLocalizations::load(locale("en"));
    EXPECT_EQ(MessageLookup::defaultLocaleName(), QStringLiteral("en"));
    EXPECT_TRUE(MessageLookup::registeredNames().isEmpty());
    // An accessor carries its own Mongolian text and needs no file, whereas text() below has
    // nothing left but the key.
    EXPECT_EQ(AppLocalizations().save(), QStringLiteral("Хадгалах"));
    EXPECT_EQ(AppLocalizations().text(QStringLiteral("buttonCancel")), QStringLiteral("buttonCancel"));
    // Once the files are there, the next load finds them.
    AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
    // The earlier miss must not be remembered, or this load would still find no English table.
    AppLocalizations::load(locale("en"));
    EXPECT_EQ(AppLocalizations().save(), QStringLiteral("Save"));
}

TEST_F(Localizations, ATableIsTheSameObjectOnEveryRequest)
{
    const MessageTable* first = MessageTables::find(QStringLiteral("mn"));
    ASSERT_NE(first, nullptr);
    // Callers may compare or keep the pointer, since a second request does not build a new table.
    EXPECT_EQ(MessageTables::find(QStringLiteral("mn")), first);
    // Tables are found by their exact name; neither the country is cut off nor the case changed
    // here. Reducing mn_MN to mn is the work of LocaleNames::match.
    EXPECT_EQ(MessageTables::find(QStringLiteral("mn_MN")), nullptr);
    EXPECT_EQ(MessageTables::find(QStringLiteral("MN")), nullptr);
    EXPECT_EQ(first->value(QStringLiteral("AddCategory")), QString());
}

TEST(AppLocalizationDelegate, SupportsMongolianAndEnglishByLanguageCodeAlone)
{
    struct Case {
        AppLocale locale;
        bool supported;
    };
    // Only the language code counts, and it must be in small letters: any country passes with mn
    // or en, but "MN" as a language is refused.
    const Case cases[] = {
        {locale("mn"), true},
        {locale("mn", QStringLiteral("MN")), true},
        {locale("en"), true},
        {locale("en", QStringLiteral("US")), true},
        {locale("en", QStringLiteral("GB")), true},
        {locale("ru"), false},
        {locale("de"), false},
        {locale("zh"), false},
        {locale("MN"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(AppLocalizationDelegate::isSupported(c.locale), c.supported);
    }
    const QList<AppLocale> supported = AppLocalizationDelegate::supportedLocales();
    ASSERT_EQ(supported.size(), 2);
    // The order is checked too, with Mongolian first.
    EXPECT_EQ(supported[0].name(), QStringLiteral("mn"));
    EXPECT_EQ(supported[1].name(), QStringLiteral("en"));
    EXPECT_FALSE(AppLocalizationDelegate::shouldReload());
}

TEST(LocaleNames, CanonicalFormsAndMatching)
{
    struct Case {
        const char* name;
        const char* canonical;
        const char* matched; // against {"en", "mn"}; "" for none
    };
    // A hyphen becomes an underscore and the country gets capitals, so en-us turns into en_US,
    // while a lone "MN" stays as it is. Matching compares whole language codes: eng_US does not
    // find en, and "C" finds nothing although its canonical form is en_ISO.
    const Case cases[] = {
        {"mn", "mn", "mn"},
        {"mn_MN", "mn_MN", "mn"},
        {"mn_en", "mn_EN", "mn"},
        {"MN", "MN", "mn"},
        {"en_US", "en_US", "en"},
        {"en-us", "en_US", "en"},
        {"en-GB", "en_GB", "en"},
        {"C", "en_ISO", ""},
        {"de", "de", ""},
        {"ru_RU", "ru_RU", ""},
        {"mn_Cyrl_MN", "mn_Cyrl_MN", "mn"},
        {"eng_US", "eng_US", ""},
        {"zh_Hans", "zh_Hans", ""},
    };
    const QStringList known{QStringLiteral("en"), QStringLiteral("mn")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocaleNames::canonicalized(QString::fromLatin1(c.name)).toStdString(), c.canonical);
        // No match turns into an empty string here, which is how the table writes it.
        EXPECT_EQ(LocaleNames::match(QString::fromLatin1(c.name), known).value_or(QString()).toStdString(), c.matched);
    }
    // The withdrawn/current language pairs.
    EXPECT_EQ(LocaleNames::match(QStringLiteral("iw"), {QStringLiteral("he")}), QStringLiteral("he"));
    EXPECT_EQ(LocaleNames::match(QStringLiteral("nb_NO"), {QStringLiteral("no")}), QStringLiteral("no"));
    // The script can be left out to reach a known name, as sr_Latn_RS finds sr_RS in the next
    // check, but not when a further part follows the country.
    EXPECT_EQ(LocaleNames::match(QStringLiteral("sr_Latn_RS_x"), {QStringLiteral("sr_RS_X")}), std::nullopt);
    EXPECT_EQ(LocaleNames::match(QStringLiteral("sr_Latn_RS"), {QStringLiteral("sr_RS")}), QStringLiteral("sr_RS"));
}

TEST(LocaleNotifier, TheApplicationLocaleIsAlwaysMongolian)
{
    ProviderScope scope;
    // Has to be asked before the first read, because currentLocale() creates the notifier within
    // the scope.
    EXPECT_FALSE(scope.contains(localeNotifierProvider));
    EXPECT_EQ(currentLocale(scope).name(), QStringLiteral("mn"));
    EXPECT_TRUE(scope.contains(localeNotifierProvider));
    EXPECT_EQ(scope.read(localeNotifierProvider).state().locale.name(), QStringLiteral("mn"));
    // Compares the fields and not just the name: script and country must be absent.
    EXPECT_EQ(currentLocale(scope), (AppLocale{QStringLiteral("mn"), std::nullopt, std::nullopt}));
}
