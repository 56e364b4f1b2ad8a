// The customer window's screen, in this process on a manual clock: its start sequence, the
// states it takes, the pages it shows (with a screenshot of each), and the lines of its
// channel.
#include "backend/customer_display/child_window_channel.h"
#include "backend/customer_display/display_cart_rows.h"
#include "backend/customer_display/secondary_display_content.h"
#include "backend/customer_display/secondary_display_splash_screen.h"
#include "utilities/app_paths.h"
#include "utilities/clock.h"

#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

namespace zarv {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Malformed text makes the parser throw, so a typo in a test's literal fails that test instead of
// sending an empty state.
Json parsed(const char* text)
{
    return Json::parse(text);
}

// Gives the label texts first and the painted cart rows after them, so the order is not the one on
// screen. A null page gives an empty list. The search takes in nested widgets and does not ask
// whether a label is visible.
QStringList shownTexts(const QWidget* page)
{
    QStringList texts;
    if (!page)
        return texts;
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    // The cart's lines are painted, not labels.
    for (const DisplayCartRows* rows : page->findChildren<DisplayCartRows*>())
        texts.append(rows->texts());
    return texts;
}

/// The screen at 700 × 600 on a manual clock that starts with it.
class DisplayContentTest : public ::testing::Test {
protected:
    // The manual clock is in force before the body runs, so the screen built there begins its
    // timing on it.
    DisplayContentTest() : m_scoped(m_clock)
    {
        // The asset directory is shared by the whole process: it is set before the screen is built
        // and cleared again by the destructor.
        AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
        content = std::make_unique<SecondaryDisplayContent>();
        content->resize(700, 600);
        content->show();
    }
    ~DisplayContentTest() override
    {
        // The screen goes first, while the asset directory is still set and the manual clock is
        // still in force.
        content.reset();
        AppPaths::setAssetDir(QString());
    }
    /// Moves the clock to `at` from the screen's start.
    void advanceTo(std::chrono::milliseconds at)
    {
        // `at` counts from the screen's start but the clock takes a step, so advanceTo(12999ms)
        // after advanceTo(3000ms) moves it by 9999 ms. Calls have to come in rising order, or the
        // step turns negative.
        m_clock.advance(at - m_elapsed);
        m_elapsed = at;
    }
    // Calls updateState directly, which has the page ready on return: the tests read texts() right
    // after it. Calls through handleMethodCall are drawn later, from the event loop.
    void send(const char* state) { content->updateState(parsed(state)); }
    QStringList texts() const { return shownTexts(content->page()); }
    QString screenshot(const QString& name)
    {
        // Pending layout and paint events are worked off first, so the picture shows the page in
        // its final geometry. The returned path is empty when no picture was saved.
        QCoreApplication::processEvents();
        return test::saveScreenshot(*content, name);
    }

    // Members are destroyed in reverse order, so the clock outlives both the scope that installs
    // it and the screen that runs on it.
    ManualClock m_clock;
    ScopedClock m_scoped;
    // Time since the start of the current screen, not of the clock. A test that builds another
    // screen has to set it back to zero.
    std::chrono::milliseconds m_elapsed{0};
    std::unique_ptr<SecondaryDisplayContent> content;
};

TEST_F(DisplayContentTest, TheStartSequenceLeavesOnlyTheSplashForThePromotions)
{
    // sentAt counts from the start of that case's screen, and a null state means that nothing is
    // sent.
    struct Case {
        const char* name;
        std::chrono::milliseconds sentAt{0};
        const char* state = nullptr;
        const char* shownAt3s;
        const char* shownAt4s;
    };
    const Case cases[] = {
        {"nothing sent", 0ms, nullptr, "promotional", "promotional"},
        {"a splash at 2 s is still replaced at 3 s", 2000ms, R"({"mode":"splash","title":"ZarvPOS","subtitle":"x"})",
         "promotional", "promotional"},
        {"a cart at 1 s stays", 1000ms, R"({"mode":"cart","cartData":{"items":[],"total":0.0}})", "cart", "cart"},
        {"a payment at 0.2 s stays", 200ms, R"({"mode":"payment","amount":5.0})", "payment", "payment"},
        {"a QR at 3.2 s stays past 3.5 s", 3200ms, R"({"mode":"qr","qrData":"q","title":"Scan to Pay"})", "promotional",
         "qr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a screen of its own, because the start sequence runs from construction.
        // The clock is not turned back: the second case starts with it 4000 ms on, so its send at
        // 2000 ms falls 6000 ms after the fixture began.
        content = std::make_unique<SecondaryDisplayContent>();
        m_elapsed = 0ms;
        EXPECT_EQ(content->contentType(), QStringLiteral("splash"));
        EXPECT_EQ(content->subtitle(), QStringLiteral("Customer Display Ready"));
        // States due before 3 s go out ahead of the first check and later ones after it. The QR at
        // 3.2 s therefore expects promotions at the first check and its own page at the second.
        if (c.state && c.sentAt < 3000ms) {
            advanceTo(c.sentAt);
            send(c.state);
        }
        advanceTo(3000ms);
        EXPECT_EQ(content->contentType(), QString::fromLatin1(c.shownAt3s));
        if (c.state && c.sentAt >= 3000ms) {
            advanceTo(c.sentAt);
            send(c.state);
        }
        // The second look shows that nothing later in the start sequence takes the place of a
        // cart, payment or QR page.
        advanceTo(4000ms);
        EXPECT_EQ(content->contentType(), QString::fromLatin1(c.shownAt4s));
    }
}

// The turns fall at 13, 21, 29, 37 and 45 s: the rotation starts at 5 s and each image stays for 8
// s.
TEST_F(DisplayContentTest, TheImagesTurnEverySlideIntervalFromFiveSeconds)
{
    advanceTo(3000ms);
    ASSERT_EQ(content->contentType(), QStringLiteral("promotional"));
    // No state has been sent yet, so these four are the screen's own default images.
    EXPECT_EQ(content->promotionImages().size(), 4);
    screenshot(QStringLiteral("customer_display_promotional"));
    // One millisecond before the first turn, so a rotation counted from the promotions' appearance
    // at 3 s would already have moved on at 11 s.
    advanceTo(12999ms);
    EXPECT_EQ(content->currentImageIndex(), 0) << "the rotation starts at 5 s, the first turn comes at 13 s";
    advanceTo(13000ms);
    EXPECT_EQ(content->currentImageIndex(), 1);
    // Three more turns, at 21, 29 and 37 s, go through indexes 2 and 3 and wrap to 0.
    advanceTo(13000ms + 3 * 8000ms);
    EXPECT_EQ(content->currentImageIndex(), 0) << "from the last image back to the first";

    // The same list keeps the image; another list starts over; a new interval restarts the turn.
    advanceTo(13000ms + 4 * 8000ms);
    // The turn at 45 s leaves index 1. From index 0, a kept image could not be told from a
    // restarted list.
    ASSERT_EQ(content->currentImageIndex(), 1);
    // Names the same four images in the same order as the defaults, with the interval in whole
    // seconds, so the index has nothing to reset for.
    send(R"({"mode":"promotional","promotionImages":["assets/images/img1.png","assets/images/img2.png",)"
         R"("assets/images/img3.png","assets/images/img4.png"],"interval":8})");
    EXPECT_EQ(content->currentImageIndex(), 1);
    // A different list resets the index from 1 to 0, and the interval 5 is read as seconds, giving
    // 5000 ms.
    send(R"({"mode":"promotional","promotionImages":["assets/images/promo.png"],"interval":5})");
    EXPECT_EQ(content->currentImageIndex(), 0);
    EXPECT_EQ(content->slideInterval(), 5000ms);
    // Twenty seconds are four of the new 5 s intervals, enough for several turns if a single image
    // could turn.
    advanceTo(13000ms + 4 * 8000ms + 20000ms);
    EXPECT_EQ(content->currentImageIndex(), 0) << "one image never changes";
    const auto dots = content->page()->findChild<QWidget*>(QStringLiteral("display_promotion_dots"));
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(dots->width(), 20) << "one dot";
    EXPECT_TRUE(texts().contains(QStringLiteral("Special Offers & Promotions")));
}

TEST_F(DisplayContentTest, TheCartPageShowsLinesCountAndWholeAmounts)
{
    // "2 items" counts the lines, not the quantities, which add up to 3. Amounts lose their
    // decimals, so 1000.0 shows as ₮1000, while the quantity 2.0 keeps its own and shows as x2.0.
    send(R"({"mode":"cart","cartData":{"items":[{"name":"Талх","quantity":2.0,"price":500.0,"total":1000.0},)"
         R"({"name":"Сүү","quantity":1.0,"price":500.0,"total":500.0}],"total":1500.0,"currency":"₮"}})");
    ASSERT_EQ(content->contentType(), QStringLiteral("cart"));
    const QStringList shown = texts();
    // contains() compares whole entries, so each text must be a label or a painted cell by itself,
    // not part of a longer one.
    for (const char* text : {"Your Order", "2 items", "Талх", "x2.0", "₮1000", "x1.0", "₮500", "Total Amount", "₮1500"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << " in " << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(screenshot(QStringLiteral("customer_display_cart")).isEmpty());

    // This cart names no currency, yet the total still reads ₮0: the sign has a default.
    send(R"({"mode":"cart","cartData":{"items":[],"total":0.0}})");
    for (const char* text : {"0 items", "No items in cart", "₮0"})
        EXPECT_TRUE(texts().contains(QString::fromUtf8(text))) << text;
    screenshot(QStringLiteral("customer_display_cart_empty"));
}

TEST_F(DisplayContentTest, FieldsOfTheWrongKindReadAsTheirDefaults)
{
    // The text "2" is not converted to a number, so the first line shows x0, and the total "1500"
    // reads as 0.0. The second line has no name and is still listed.
    send(R"({"mode":"cart","cartData":{"items":[{"name":7,"quantity":"2"},{"quantity":3}],"total":"1500"}})");
    const QStringList shown = texts();
    EXPECT_EQ(content->totalAmount(), 0.0);
    EXPECT_TRUE(shown.contains(QStringLiteral("x0")));
    EXPECT_TRUE(shown.contains(QStringLiteral("x3")) ) << "an integer quantity shows as it came";
    // An object in place of the items array counts as an empty cart, not as one line.
    send(R"({"mode":"cart","cartData":{"items":{"a":1}}})");
    EXPECT_TRUE(texts().contains(QStringLiteral("No items in cart")));
    // A number is not turned into text either: the payment number 12 reads as an empty string and
    // the amount "abc" as zero.
    send(R"({"mode":"payment","paymentNumber":12,"amount":"abc"})");
    EXPECT_EQ(content->paymentAmount(), 0.0);
    EXPECT_EQ(content->paymentNumber(), QString());
}

TEST_F(DisplayContentTest, ThePaymentPageRoundsAndGroupsTheAmount)
{
    struct Case {
        double amount;
        const char* text;
    };
    // Halves round up. The 2.5 row is the one that proves it, because rounding halves to the even
    // number would give 2, while 999.5 becomes 1,000 under both rules.
    for (const Case& c : {Case{1234567.6, "1,234,568₮"}, Case{999.5, "1,000₮"}, Case{0.0, "0₮"}, Case{2.5, "3₮"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SecondaryDisplayContent::paymentAmountText(c.amount), QString::fromUtf8(c.text));
    }
    // A payment number made of blanks counts as absent, so the memo widget is not created at all
    // rather than shown empty.
    send(R"({"mode":"payment","title":"Төлбөр төлөх","currentPromotionIndex":0,"paymentNumber":"   ","amount":1234567.6})");
    EXPECT_TRUE(texts().contains(QStringLiteral("Төлбөр төлөх")));
    EXPECT_TRUE(texts().contains(QStringLiteral("1,234,568₮")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Төлөх дүн")));
    EXPECT_EQ(content->page()->findChild<QWidget*>(QStringLiteral("display_payment_memo")), nullptr) << "a blank memo";

    // The same page with a real number has the memo and its caption, so the null result above was
    // due to the blanks.
    send(R"({"mode":"payment","paymentNumber":"Захиалга #42","amount":999.5})");
    EXPECT_NE(content->page()->findChild<QWidget*>(QStringLiteral("display_payment_memo")), nullptr);
    EXPECT_TRUE(texts().contains(QStringLiteral("Гүйлгээний утга")));
    EXPECT_TRUE(texts().contains(QStringLiteral("1,000₮")));
    screenshot(QStringLiteral("customer_display_payment"));
}

TEST_F(DisplayContentTest, TheQrPageShowsItsTitleOverAScannableCode)
{
    const QString text = QStringLiteral("00020101021226370016A000000677010111011300669000000005204000053034965802MN");
    // Built as a value instead of parsed from a literal, so the same string goes into the code and
    // into the comparison at the end.
    content->updateState(Json{{"mode", "qr"}, {"title", "Scan to Pay"}, {"currentPromotionIndex", 0}, {"qrData", text.toStdString()}});
    ASSERT_EQ(content->contentType(), QStringLiteral("qr"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Scan to Pay")));
    // The layout has to run before the code's width and height mean anything.
    QCoreApplication::processEvents();
    const auto* code = content->page()->findChild<QWidget*>(QStringLiteral("display_qr_code"));
    ASSERT_NE(code, nullptr);
    // The screen is 700 × 600, so the code must measure at least 360 pixels both ways.
    EXPECT_GE(std::min(code->width(), code->height()), 0.6 * 600) << "at least 60 % of the shorter side";
    const QString path = screenshot(QStringLiteral("customer_display_qr"));
    ASSERT_FALSE(path.isEmpty());

    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // The skip ends the test here, after the checks on title, size and screenshot have already
    // run. Only the decoding depends on the installed tool.
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed: the QR was drawn but not decoded";
    QProcess decode;
    // --raw leaves out the symbol type before the data and -q the status lines, so only the
    // closing line break has to be trimmed before comparing.
    decode.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // The process runs in real time, so this limit is 20 real seconds and the manual clock has no
    // part in it.
    ASSERT_TRUE(decode.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(decode.readAllStandardOutput()).trimmed(), text);
}

TEST_F(DisplayContentTest, UnknownModesAndNonMapsChangeNothing)
{
    // A payment page comes first, so falling back to some default page would show up as a change
    // of type.
    send(R"({"mode":"payment","paymentNumber":"A","amount":10.0})");
    const QWidget* page = content->page();
    // Two modes the screen does not take, an object without a mode, and two values that are not
    // objects.
    for (const char* state : {R"({"mode":"custom"})", R"({"mode":"banner"})", R"({})", R"([1,2])", R"("payment")"}) {
        SCOPED_TRACE(state);
        send(state);
        EXPECT_EQ(content->contentType(), QStringLiteral("payment"));
        // The same page pointer means the page was not rebuilt, which a comparison of texts could
        // not show.
        EXPECT_EQ(content->page(), page) << "not even redrawn";
    }
    // The arguments are a valid cart state, so it is the method name alone that gets the call
    // refused.
    EXPECT_FALSE(content->handleMethodCall(QStringLiteral("showCart"), parsed(R"({"mode":"cart"})")));
    EXPECT_EQ(content->contentType(), QStringLiteral("payment"));
}

TEST_F(DisplayContentTest, CallsThatArriveTogetherAreDrawnOnce)
{
    const QWidget* before = content->page();
    for (int total = 1; total <= 5; ++total) {
        // The totals run from 1.0 to 5.0, so each call carries a different state and the last one
        // can be recognised in the result.
        const std::string state = R"({"mode":"cart","cartData":{"items":[],"total":)" + std::to_string(total) + ".0}}";
        EXPECT_TRUE(content->handleMethodCall(QStringLiteral("updateState"), Json::parse(state)));
    }
    EXPECT_EQ(content->totalAmount(), 5.0) << "the state is taken at once";
    EXPECT_EQ(content->page(), before) << "and drawn from the event loop";
    // One pass of the event loop replaces the page once, with the last of the five states.
    QCoreApplication::processEvents();
    ASSERT_NE(content->page(), before);
    EXPECT_TRUE(texts().contains(QStringLiteral("₮5")));
    const QWidget* drawn = content->page();
    // A second pass would carry out any drawing still queued by the earlier calls, and the
    // unchanged pointer shows there was none.
    QCoreApplication::processEvents();
    EXPECT_EQ(content->page(), drawn) << "once";
}

TEST_F(DisplayContentTest, TheSplashAndTheFallbackPages)
{
    send(R"({"mode":"splash","title":"ZarvPOS","subtitle":"Customer Display"})");
    EXPECT_TRUE(texts().contains(QStringLiteral("ZarvPOS")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Customer Display")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Powered by ZarvPOS")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Version 2.1.18 | 2025")));
    screenshot(QStringLiteral("customer_display_splash"));

    SecondaryDisplaySplashScreen standalone(QStringLiteral("ZarvPOS Customer Display"));
    standalone.resize(700, 600);
    standalone.show();
    // The whole list is compared, so this screen shows its title and no other text.
    EXPECT_EQ(shownTexts(&standalone), QStringList{QStringLiteral("ZarvPOS Customer Display")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::saveScreenshot(standalone, QStringLiteral("customer_display_splash_screen")).isEmpty());
}

/// The channel's lines, handled in this process: what it answers and what it leaves alone.
TEST(ChildWindowChannelTest, CarriesOutKnownCallsAndIgnoresTheRest)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    // Declared before the channel, so it is destroyed after it. The window also owns the content,
    // which is why that is a plain pointer here.
    QWidget window;
    auto* content = new SecondaryDisplayContent(&window);
    QList<QByteArray> answers;
    int finished = 0;
    // State updates reach the screen through this callback. The title and the frame act on the
    // window that holds the content.
    ChildWindowChannel channel(content, [content](const QString& method, const Json& arguments) {
        return content->handleMethodCall(method, arguments);
    });
    // Answers are collected here in place of a real output, and the finish callback only counts,
    // so closing does not end the test process.
    channel.setAnswerSink([&](const QByteArray& line) { answers.append(line); });
    channel.setFinish([&] { ++finished; });

    EXPECT_TRUE(channel.handleLine(R"({"method":"setTitle","title":"ZarvPOS Customer Display"})"));
    // The frame arrives as fractional numbers, and its width and height become the window's whole
    // pixel size.
    EXPECT_TRUE(channel.handleLine(R"({"method":"setFrame","left":1220.0,"top":100.0,"width":700.0,"height":600.0})"));
    EXPECT_TRUE(channel.handleLine(R"({"method":"updateState","arguments":{"mode":"payment","amount":5.0}})"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ZarvPOS Customer Display"));
    EXPECT_EQ(window.size(), QSize(700, 600));
    EXPECT_EQ(content->contentType(), QStringLiteral("payment"));
    ASSERT_EQ(answers.size(), 3);
    // The closing line break belongs to the answer, since the channel works line by line.
    EXPECT_EQ(answers.first(), QByteArray("{\"success\":true}\n"));

    // Apart from its length this is a well-formed call that would switch the page to the cart. Its
    // 2 MiB of filler set it apart, and the payment page checked below shows it was not carried
    // out.
    const QByteArray huge = R"({"method":"updateState","arguments":{"mode":"cart","x":")" + QByteArray(2 * 1024 * 1024, 'a') + "\"}}";
    for (const QByteArray& line : {QByteArray("not json"), QByteArray("[1]"), QByteArray(R"({"method":"explode"})"),
                                   QByteArray(R"({"method":5})"), huge}) {
        // Only the first 40 bytes go into the trace, so a failure on the huge line does not print
        // megabytes.
        SCOPED_TRACE(line.left(40).toStdString());
        EXPECT_FALSE(channel.handleLine(line));
    }
    EXPECT_EQ(answers.size(), 3) << "nothing answered for what was ignored";
    EXPECT_EQ(content->contentType(), QStringLiteral("payment"));
    // None of the ignored lines may end the process, so the count stays at zero until the close
    // call.
    EXPECT_EQ(finished, 0);

    EXPECT_TRUE(channel.handleLine(R"({"method":"close"})"));
    EXPECT_EQ(finished, 1);
}

} // namespace
} // namespace zarv
