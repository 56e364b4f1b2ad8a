/*
 * Drives a ToastService through its public calls and reads the outcome back from the widgets it
 * creates, found by object name. Expiry runs on a ManualClock that the tests advance, while the
 * slides are waited for separately, in tops(). The fixture installs an OverlayLayer before it
 * initializes the service, which gives stacked toasts. The plain tests at the end build their own
 * setup, because they cover the service before initialize() and the dialog it falls back to in a
 * window with no overlay.
 */
#include "kit/overlay/toast_service.h"

#include "kit/overlay/overlay_layer.h"
#include "utilities/clock.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace zarv;
using namespace std::chrono_literals;

namespace {

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The positions checked in the tests follow from this size: a 600-wide toast centred in
        // 1200 stands at x = (1200 − 600) / 2 = 300.
        window.resize(1200, 800);
        OverlayLayer::install(&window);
        window.show();
        toasts.initialize(&window);
    }
    // Texts in the order of activeToasts(), oldest first. Each toast must hold a label named
    // "toastMessage", since the lookup result is used unchecked.
    std::vector<QString> messages() const
    {
        std::vector<QString> out;
        for (QWidget* t : toasts.activeToasts())
            out.push_back(t->findChild<QLabel*>(QStringLiteral("toastMessage"))->text());
        return out;
    }
    /// Where the toasts stand once every slide has ended.
    std::vector<int> tops() const
    {
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(test::toastsStopSliding(toasts)) << "the toasts are still sliding";
        std::vector<int> out;
        for (QWidget* t : toasts.activeToasts())
            out.push_back(t->y());
        return out;
    }

    // The order of the members matters: they are destroyed in reverse, so the service goes before
    // its window and the clock outlives both the service and the scope that installed it.
    ManualClock clock;
    ScopedClock installed{clock};
    QWidget window;
    ToastService toasts;
};

} // namespace

TEST_F(ToastTest, FifthToastDropsTheOldestAndSitsAtTheLastPlace)
{
    for (int i = 1; i <= 5; ++i)
        toasts.showToastMessage(QStringLiteral("Мэдэгдэл %1").arg(i));
    EXPECT_EQ(messages(), (std::vector<QString>{"Мэдэгдэл 2", "Мэдэгдэл 3", "Мэдэгдэл 4", "Мэдэгдэл 5"}));
    // The first place is at 20 and each next one 70 lower, so the fourth is at 20 + 3 × 70 = 230.
    // The fifth toast takes it after the others have moved up.
    EXPECT_EQ(tops(), (std::vector<int>{20, 90, 160, 230}));
    const QWidget* newest = toasts.activeToasts().back();
    EXPECT_EQ(newest->width(), 600);
    EXPECT_EQ(newest->x(), 300);
    EXPECT_GE(newest->height(), 50);
    test::saveScreenshot(window, QStringLiteral("toasts_stacked"));
}

TEST_F(ToastTest, ExpiryAndCloseMarkRemoveOnceAndTheRestMoveUp)
{
    toasts.showErrorToastMessage(QStringLiteral("Сервер хариу өгсөнгүй"), 10s);
    toasts.showSuccessToastMessage(QStringLiteral("Амжилттай"));
    toasts.showWarningToastMessage(QStringLiteral("Анхаар"));
    EXPECT_EQ(toasts.activeToasts()[0]->property("toastKind").toString(), QStringLiteral("error"));

    // Close the warning by hand; its own expiry later must not remove anything else.
    QWidget* warning = toasts.activeToasts()[2];
    QTest::mouseClick(warning->findChild<QToolButton*>(QStringLiteral("toastClose")), Qt::LeftButton);
    EXPECT_EQ(messages(), (std::vector<QString>{"Сервер хариу өгсөнгүй", "Амжилттай"}));

    clock.advance(3s); // success and the closed warning expire; the error stays 10 s
    EXPECT_EQ(messages(), (std::vector<QString>{"Сервер хариу өгсөнгүй"}));
    toasts.showToastMessage(QStringLiteral("Дахин"));
    toasts.showToastMessage(QStringLiteral("Дахин")); // the same text twice gives two toasts
    // The error is still first at 20, and the two new toasts follow at 90 and 160.
    EXPECT_EQ(tops(), (std::vector<int>{20, 90, 160}));
    // This brings the clock to 10 s, the end of the error's time. The two new toasts are then 7 s
    // old, past their default duration.
    clock.advance(7s);
    EXPECT_EQ(messages(), (std::vector<QString>{}));
}

TEST_F(ToastTest, LongMessagesKeepFourLinesEndedByAnEllipsis)
{
    toasts.showToastMessage(QStringLiteral("мөр 1\nмөр 2\nмөр 3\nмөр 4\nмөр 5"));
    const QString shown = messages().at(0);
    // Five lines go in and four stay, which leaves three line breaks. The ellipsis belongs to the
    // fourth line, so only the first three are compared whole.
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 3);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("мөр 1\nмөр 2\nмөр 3\n")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
}

TEST_F(ToastTest, ATallToastPushesTheNextOneBelowIt)
{
    // The upload's kept-sale notice, then the receipt's success: both readable whole.
    const QString kept = QStringLiteral("Борлуулалтыг и-баримт руу илгээхэд алдаа гарсан тул 'АМЖИЛТГҮЙ ТАСАЛБАРУУД' хэсэгт "
                                        "мэдээллийг хадгаллаа. Цэснээс сонгож дахин илгээх эсвэл буцаана уу.");
    toasts.showErrorToastMessage(kept, 10s);
    toasts.showSuccessToastMessage(QStringLiteral("Баримт хэвлэгдлээ"));
    // Taken before the heights are read, because tops() waits for the slides to end and the
    // geometry is final only then.
    const std::vector<int> at = tops();
    ASSERT_EQ(at.size(), 2u);
    const QWidget* first = toasts.activeToasts()[0];
    EXPECT_GT(first->height(), 70) << "the case needs a toast taller than one step";
    EXPECT_GE(at[1], first->y() + first->height()) << "the second toast covers the first";
    EXPECT_FALSE(messages().at(0).endsWith(QStringLiteral("…"))) << "the notice is cut";
    test::saveScreenshot(window, QStringLiteral("toasts_tall_then_short"));
}

TEST(ToastService, NothingShowsWithoutAWindowOrAMessage)
{
    ToastService toasts;
    toasts.showErrorToastMessage(QStringLiteral("before initialize"));
    EXPECT_TRUE(toasts.activeToasts().empty());
    QWidget window;
    OverlayLayer::install(&window);
    toasts.initialize(&window);
    toasts.showToastMessage(QString());
    EXPECT_TRUE(toasts.activeToasts().empty());
}

TEST(ToastService, WithoutAnOverlayTheDialogFormClosesAfterFourSecondsOrOnAClickOutside)
{
    ManualClock clock;
    ScopedClock installed(clock);
    QWidget window;
    window.resize(800, 600);
    window.show();
    ToastService toasts;
    toasts.initialize(&window);

    toasts.showErrorToastMessage(QStringLiteral("Алдаа"), 10s);
    // A QPointer turns null when the dialog is deleted, so the later checks can be made whether it
    // is gone or only hidden.
    QPointer<QWidget> dialog = window.findChild<QWidget*>(QStringLiteral("toastDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(toasts.activeToasts().empty());
    clock.advance(3999ms);
    EXPECT_TRUE(dialog->isVisible());
    clock.advance(1ms); // the error's own duration does not apply here
    // Deferred deletes are normally carried out by the event loop, which does not run here, so
    // they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!dialog || !dialog->isVisible());

    toasts.showToastMessage(QStringLiteral("Мэдээлэл"));
    QPointer<QWidget> second = window.findChild<QWidget*>(QStringLiteral("toastDialog"));
    ASSERT_TRUE(second);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5)); // outside the box
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    // Goes past the four seconds the second dialog would have had; its pending close must cope
    // with a dialog that is already deleted.
    clock.advance(5s); // nothing left to close, nothing breaks
}
