// The app service against the back-office: the bank list, the environment, the promotion
// images and the update check with its question and the auto-updater.
#include "backend/network/api_fixture.h"

#include "backend/domain/app_service.h"
#include "backend/network/image_cache.h"
#include "backend/services/auto_updater.h"
#include "support/kit_driver.h"

#include "erp_routes.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Both paths start with /updates because the fixture's update host ends in it. A test appends them
// to the bare backend address.
const QString kProductionFeed = QStringLiteral("/updates/pos/RavelinPosV2/windows/appcast.xml");
const QString kPreviewFeed = QStringLiteral("/updates/pos/RavelinPosV2-PreProd/windows/appcast.xml");

/// An appcast whose title elements hold `titles`, in order.
QByteArray feedWithTitles(const QStringList& titles)
{
    // Titles go in without XML escaping, so they must not contain markup characters. The channel
    // has no title of its own, and an empty list gives a valid feed without items.
    QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>";
    for (const QString& title : titles)
        feed += "<item><title>" + title.toUtf8() + "</title></item>";
    return feed + "</channel></rss>";
}

// Takes a JSON reply for its body and status and changes only the content type, so the feed
// arrives labelled as XML.
fake::Reply xml(const QByteArray& body, int status = 200)
{
    fake::Reply reply = fake::Reply::json(body, status);
    reply.contentType = "application/xml";
    return reply;
}

class AppServiceTest : public ApiFixture {
protected:
    // The deployment settings are pointed at the fake backend before the services are built. The
    // two buckets get different paths, so an address tells which one was used.
    AppServiceTest()
    {
        DeploymentSettings settings = DeploymentSettings::current();
        settings.updateHost = address(backend) + QStringLiteral("/updates");
        settings.productionAssetBucket = address(backend) + QStringLiteral("/assets");
        settings.stagingAssetBucket = address(backend) + QStringLiteral("/assets-staging");
        DeploymentSettings::setCurrent(settings);
        apiShared = std::make_shared<ApiService>();
        // The services are shared, not handed over, so a test can look into the image cache and
        // the updater after the app service has used them.
        app = std::make_unique<AppService>(AppServiceParts{.api = apiShared, .images = images, .updater = updater});
    }

    // Writes the stored setting directly instead of going through setApiType, for tests that need
    // only the mode.
    void storeMode(DevelopmentMode mode) { setApp(SettingsKey::apiType, Value(toString(mode))); }

    std::shared_ptr<ApiService> apiShared;
    // Initialised here, before the constructor's body runs, so the app service built there gets a
    // live cache and updater.
    std::shared_ptr<ImageCache> images = std::make_shared<ImageCache>();
    std::shared_ptr<FeedAutoUpdater> updater = std::make_shared<FeedAutoUpdater>();
    std::unique_ptr<AppService> app;
};

} // namespace

TEST_F(AppServiceTest, TheBankListIsFilledOnceWithTheBanksThatRunTerminals)
{
    // Only has_pos as a true boolean counts. A false value, the text "true" and a missing field
    // all leave the bank out, so two of the five remain.
    const Json banks = Json::array({
        Json{{"name", "Хаан банк"}, {"mb_bank_no", "05"}, {"has_pos", true}},
        Json{{"name", "Голомт банк"}, {"mb_bank_no", "15"}, {"has_pos", true}},
        Json{{"name", "Төрийн банк"}, {"mb_bank_no", "34"}, {"has_pos", false}},
        Json{{"name", "Капитрон банк"}, {"mb_bank_no", "30"}, {"has_pos", "true"}},
        Json{{"name", "Богд банк"}, {"mb_bank_no", "38"}},
    });
    backend.overrideReply("GET", QStringLiteral("/b01/bank_list/"), fake::okReply(banks));
    EXPECT_TRUE(runTask(app->syncBankList()));
    const auto box = service().bankListBox();
    ASSERT_EQ(box->count(), 2);
    // Banks are stored under mb_bank_no as text, so the leading zero of "05" belongs to the key.
    EXPECT_EQ(box->get(BoxKey(QStringLiteral("05")))->name, QStringLiteral("Хаан банк"));
    EXPECT_EQ(box->get(BoxKey(QStringLiteral("15")))->name, QStringLiteral("Голомт банк"));
    EXPECT_FALSE(box->get(BoxKey(QStringLiteral("15")))->isSelected);

    backend.clearRequests();
    // A filled box ends the call with false before any request is made. The recorded requests are
    // cleared just above, so the empty list speaks for this call alone.
    EXPECT_FALSE(runTask(app->syncBankList()));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AppServiceTest, ARefusedOrBrokenBankListStoresNothing)
{
    struct Case {
        const char* name;
        fake::Reply reply;
    };
    // The first reply is a refusal carried by HTTP status 200, so the status alone does not reveal
    // it. The second has a valid bank before the broken one, and that bank is not stored either:
    // the list is taken whole or not at all.
    const Case cases[] = {
        {"refused", fake::errorReply(QStringLiteral("Банкны жагсаалт олдсонгүй"), 200, "404")},
        {"a bank without its number", fake::okReply(Json::array({Json{{"name", "Хаан банк"}, {"mb_bank_no", "05"}, {"has_pos", true}},
                                                                  Json{{"name", "Нэргүй"}, {"has_pos", true}}}))},
    };
    // Gives the messages somewhere to appear, so the refusal's text can be looked for after the
    // loop.
    KitWindow screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.overrideReply("GET", QStringLiteral("/b01/bank_list/"), c.reply, 1);
        EXPECT_FALSE(runTask(app->syncBankList()));
        // Also keeps the cases independent, since a filled box would stop the next call before its
        // request.
        EXPECT_EQ(service().bankListBox()->count(), 0);
    }
    EXPECT_TRUE(screen.toastMessages().contains(QStringLiteral("Банкны жагсаалт олдсонгүй")));
}

TEST_F(AppServiceTest, TheEnvironmentSelectsItsClientPair)
{
    struct Case {
        const char* name;
        std::optional<DevelopmentMode> mode;
        const char* stored;
        bool developmentPair;
    };
    // No mode is stored as PRODUCTION. Only DEVELOPMENT uses the development pair, and the testing
    // case after it shows the switch back to the main pair.
    const Case cases[] = {
        {"none", std::nullopt, "PRODUCTION", false},
        {"staging", DevelopmentMode::STAGING, "STAGING", false},
        {"development", DevelopmentMode::DEVELOPMENT, "DEVELOPMENT", true},
        {"testing", DevelopmentMode::TESTING, "TESTING", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each case, so the count of one covers this call and not the earlier ones.
        QSignalSpy changed(app.get(), &AppService::changed);
        runTask(app->setApiType(c.mode));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(HiveManager::getKeyValue(service().appBox(), BoxKey(SettingsKey::apiType))->toString(), QString::fromLatin1(c.stored));
        const DeploymentSettings& deployment = DeploymentSettings::current();
        EXPECT_EQ(Config::currentClient(), c.developmentPair ? deployment.developmentClient : deployment.mainClient);
    }
}

TEST_F(AppServiceTest, PromotionImagesComeFromTheBucketOfTheEnvironment)
{
    struct Case {
        const char* name;
        DevelopmentMode mode;
        const char* bucket;
    };
    // Only TESTING reads from the staging bucket. STAGING uses the same bucket as PRODUCTION,
    // whatever its name suggests.
    const Case cases[] = {
        {"testing", DevelopmentMode::TESTING, "/assets-staging"},
        {"staging", DevelopmentMode::STAGING, "/assets"},
        {"production", DevelopmentMode::PRODUCTION, "/assets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeMode(c.mode);
        // The screen lives through the whole fetch, which is what allows the images to be
        // preloaded.
        QWidget screen;
        const QStringList addresses = runTask(app->fetchPromotionImages(&screen));
        const QString base = address(backend) + QString::fromLatin1(c.bucket);
        EXPECT_EQ(addresses, (QStringList{base + "/media/content/spring_sale.png", base + "/media/content/new_arrivals.png",
                                          base + "/media/content/qpay_cashback.png"}));
        // The images are already in the cache when the task ends, so the caller can show them
        // without another request.
        for (const QString& image : addresses)
            EXPECT_TRUE(images->contains(image)) << image.toStdString();
    }
}

TEST_F(AppServiceTest, PromotionImagesArePreloadedOnlyWhileTheScreenIsShown)
{
    // The text element and the object without a path are left out, and the one good element is
    // still used.
    backend.overrideReply("GET", QStringLiteral("/m25_new/c3/content_list/"),
                          fake::okReply(Json::array({Json{{"image_path", "/media/content/spring_sale.png"}}, Json("banner"),
                                                     Json{{"title", "no image"}}})));
    auto screen = std::make_unique<QWidget>();
    auto fetching = app->fetchPromotionImages(screen.get());
    // The screen is destroyed before the task is run to its end, so the fetch has to notice that
    // the pointer it was given is gone.
    screen.reset();
    const QStringList addresses = runTask(std::move(fetching));
    EXPECT_EQ(addresses, QStringList{address(backend) + "/assets/media/content/spring_sale.png"}) << "elements without a path are skipped";
    // value(0) gives an empty string for an empty list, so a failed comparison above does not turn
    // into an out-of-range access here.
    EXPECT_FALSE(images->contains(addresses.value(0)));
    // The address is returned but its image is never requested, so the preload was not even begun.
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/assets/media/content/spring_sale.png")).isEmpty());
}

TEST_F(AppServiceTest, PromotionImagesAreNoneWhenTheContentCannotBeRead)
{
    struct Case {
        const char* name;
        fake::Reply reply;
    };
    // A path of the wrong type is treated more strictly than a missing one: the number 12 empties
    // the whole result, including the good a.png before it.
    const Case cases[] = {
        {"refused", fake::errorReply(QStringLiteral("denied"), 403)},
        {"a path that is no text", fake::okReply(Json::array({Json{{"image_path", "/media/content/a.png"}}, Json{{"image_path", 12}}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.overrideReply("GET", QStringLiteral("/m25_new/c3/content_list/"), c.reply, 1);
        QWidget screen;
        EXPECT_TRUE(runTask(app->fetchPromotionImages(&screen)).isEmpty());
    }
}

TEST_F(AppServiceTest, TheFeedsNewestBuildDecides)
{
    const qint64 running = AppService::runningBuildNumber();
    // Without a positive number the older and newer versions built below would mean nothing.
    ASSERT_GT(running, 0) << "the test main sets the version of this build";
    const QString older = QStringLiteral("2.1.") + QString::number(running - 1);
    const QString same = QStringLiteral("2.1.") + QString::number(running);
    const QString newer = QStringLiteral("2.1.") + QString::number(running + 1);
    // No value for latest means the text could not be read as a feed. Zero means it could, but
    // held no usable build number.
    struct Case {
        const char* name;
        QStringList titles;
        std::optional<qint64> latest;
        bool update;
    };
    // Position decides, not size: with newer before older the result is running - 1 and there is
    // no update. In the "2.1.beta" case the last title still counts as the version, so the result
    // is 0 and the newer build before it is not used.
    const Case cases[] = {
        {"the last numbered title wins", {"ZARV POS", newer, older}, running - 1, false},
        {"a newer last title", {"ZARV POS", older, newer}, running + 1, true},
        {"the running build", {same}, running, false},
        {"a word before the version does not count", {"Хувилбар " + newer}, 0, false},
        {"only the build number", {QString::number(running + 1)}, running + 1, true},
        {"a version whose last part is no number", {newer, "2.1.beta"}, 0, false},
        {"no titles", {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppService::latestBuildInFeed(feedWithTitles(c.titles)), c.latest);
        backend.overrideReply("GET", kProductionFeed, xml(feedWithTitles(c.titles)), 1);
        // A fresh updater and service for each case, without a window, so no question can be
        // opened and no earlier case leaves a schedule behind.
        const auto quiet = std::make_shared<FeedAutoUpdater>();
        AppService checker(AppServiceParts{.api = apiShared, .images = images, .updater = quiet});
        backend.clearRequests();
        EXPECT_EQ(runTask(checker.checkApplicationUpdate()), c.update);
        // The single request is the check's own. A second one would mean the updater had started
        // without an answer.
        EXPECT_EQ(backend.requestsTo(kProductionFeed).size(), 1) << "unasked, the updater never reads the feed";
    }
    // The title can be read before the text breaks off, but broken XML gives no result at all, not
    // build 170.
    EXPECT_EQ(AppService::latestBuildInFeed("<rss><channel><title>2.1.170"), std::nullopt);
}

TEST_F(AppServiceTest, OnlyANewerBuildThanTheRunningOneOpensTheQuestion)
{
    const qint64 running = AppService::runningBuildNumber();
    ASSERT_GT(running, 0) << "the test main sets the version of this build";
    KitWindow screen;
    // Hands over the window for the question. Together with the prompts from KitWindow this makes
    // asking possible.
    app->init(&screen.window);
    // The equal build has to come first, because the dialog opened for the newer one stays open
    // and would be found by a later case.
    for (const qint64 build : {running, running + 1}) {
        SCOPED_TRACE(build);
        backend.overrideReply("GET", kProductionFeed, xml(feedWithTitles({QStringLiteral("2.1.") + QString::number(build)})), 1);
        const bool newer = build > running;
        // The result tells whether a newer build exists, and it comes back while the question is
        // still open.
        EXPECT_EQ(runTask(app->checkApplicationUpdate()), newer);
        EXPECT_EQ(screen.dialogs.topDialog() != nullptr, newer);
    }
    EXPECT_TRUE(updater->feedUrl().isEmpty()) << "nothing is handed over before the answer";
}

TEST_F(AppServiceTest, WithoutAWayToAskNoUpdateStarts)
{
    // Asking needs both a window and registered prompts, so each case lacks at least one of them.
    struct Case {
        const char* name;
        bool window;
        bool prompts;
    };
    const Case cases[] = {
        {"no window and no prompts", false, false},
        {"a window but no prompts", true, false},
        {"prompts but no window", false, true},
    };
    // With a running build of 170 or more the seeded feed would offer nothing new, and the test
    // would have nothing to ask about.
    ASSERT_LT(AppService::runningBuildNumber(), 170) << "the seeded feed names build 170";
    const QString unasked = QStringLiteral("[AppService] A newer build is out, but the update question cannot be asked");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Prompts exist only while the kit does. It ends with each pass, so one case does not hand
        // its prompts to the next.
        std::optional<KitWindow> kit;
        if (c.prompts)
            kit.emplace();
        // Created in every case, but the service learns of it only through init.
        QWidget window;
        const auto quiet = std::make_shared<FeedAutoUpdater>();
        AppService checker(AppServiceParts{.api = apiShared, .images = images, .updater = quiet});
        if (c.window)
            checker.init(&window);
        // Confirms the setup itself, so prompts left over from elsewhere cannot make a case pass
        // for the wrong reason.
        ASSERT_EQ(getIt.find<UserPrompts>() != nullptr, c.prompts);
        // Log lines pile up over the cases, so the difference is checked and not the total.
        const qsizetype before = logCount(unasked);
        backend.clearRequests();
        EXPECT_TRUE(runTask(checker.checkApplicationUpdate())) << "the newer build is still reported";
        EXPECT_EQ(logCount(unasked) - before, 1);
        EXPECT_TRUE(quiet->feedUrl().isEmpty());
        // A zero interval means no repeated check was scheduled.
        EXPECT_EQ(quiet->scheduledCheckInterval().count(), 0);
        EXPECT_EQ(backend.requestsTo(kProductionFeed).size(), 1) << "only the check read the feed";
        if (kit) {
            EXPECT_EQ(kit->dialogs.topDialog(), nullptr);
        }
    }
}

TEST_F(AppServiceTest, WithAScreenTheCashierIsAskedFirst)
{
    ASSERT_LT(AppService::runningBuildNumber(), 170) << "the seeded feed names build 170";
    // This mode reads the preview feed, so the requests further down also show that the production
    // feed is left alone.
    storeMode(DevelopmentMode::STAGING);
    KitWindow screen;
    app->init(&screen.window);
    EXPECT_TRUE(runTask(app->checkApplicationUpdate()));
    // The check has already finished here with the dialog unanswered, so it does not wait for the
    // cashier.
    DialogRoute* question = screen.dialogs.topDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(labelText(question, QStringLiteral("confirmationMessage")), AppService::updateQuestion());
    EXPECT_TRUE(updater->feedUrl().isEmpty()) << "nothing is handed over before the answer";
    EXPECT_EQ(backend.requestsTo(kPreviewFeed).size(), 1);

    auto* confirm = question->findChild<QPushButton*>(QStringLiteral("confirmation_dialog_button_confirm"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    // The click returns before the updater is set up, so the event loop runs for up to 5 real
    // seconds until the schedule appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->scheduledCheckInterval().count() > 0; }, 5000));
    EXPECT_EQ(updater->feedUrl(), address(backend) + kPreviewFeed);
    EXPECT_EQ(updater->scheduledCheckInterval(), std::chrono::seconds(3600));
    // Stops the test when nothing was found, because the next lines dereference the result.
    ASSERT_TRUE(updater->lastFound());
    EXPECT_EQ(updater->lastFound()->version, QStringLiteral("2.1.170"));
    EXPECT_TRUE(updater->lastFound()->signedPackage);
    // One read belongs to the check and one to the updater, which reads the feed for itself after
    // the confirmation.
    EXPECT_EQ(backend.requestsTo(kPreviewFeed).size(), 2);
    EXPECT_TRUE(backend.requestsTo(kProductionFeed).isEmpty());

    // Requests are counted from here, so the one waited for below comes from the schedule and not
    // from the confirmation.
    backend.clearRequests();
    // Exactly one interval passes, and it brings exactly one read.
    clock.advance(std::chrono::seconds(3600));
    EXPECT_TRUE(waitForRequests(backend, 1)) << "the schedule reads the feed every hour";
    EXPECT_EQ(backend.requestsTo(kPreviewFeed).size(), 1);
}

TEST_F(AppServiceTest, AFeedThatCannotBeReadAsksNothing)
{
    struct Case {
        const char* name;
        fake::Reply reply;
        bool logged;
    };
    // Build 999 would open the question if it were read, so only the time limit keeps this case
    // quiet.
    fake::Reply slow = xml(feedWithTitles({"2.1.999"}));
    slow.delay = std::chrono::minutes(1);
    // Only the timed-out request is logged as failed. The 404 page and the text that is not XML
    // did get a reply, and they end the check without that line.
    const Case cases[] = {
        {"not found", xml("<html/>", 404), false},
        {"not XML", xml("2.1.999 <title>"), false},
        {"slower than 10 s", slow, true},
    };
    KitWindow screen;
    app->init(&screen.window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.overrideReply("GET", kProductionFeed, c.reply, 1);
        // The text stops at the opening bracket, so the line is counted whatever reason follows
        // it.
        const qsizetype before = logCount(QStringLiteral("[AppService] Update check request failed ("));
        auto checking = app->checkApplicationUpdate();
        // The request has to reach the backend before the clock moves. The check is already under
        // way here, before runTask waits for its end.
        ASSERT_TRUE(waitForRequests(backend, 1));
        // Only the silent feed needs the 10 s limit to pass; moving the clock while a quick
        // reply is still on its way would time that one out as well.
        if (c.reply.delay.count() > 0)
            clock.advance(11s);
        EXPECT_FALSE(runTask(std::move(checking)));
        EXPECT_EQ(screen.dialogs.topDialog(), nullptr);
        EXPECT_EQ(logCount(QStringLiteral("[AppService] Update check request failed (")) - before, c.logged ? 1 : 0);
        // Clears the count for the next waitForRequests, which would otherwise be satisfied by
        // this case's request.
        backend.clearRequests();
        backend.clearOverrides();
    }
    EXPECT_TRUE(updater->feedUrl().isEmpty());
}
