// The feedback form against the fake back-office on loopback.
#include "others_fixture.h"

#include "features/others/presentation/feedback_send_screen.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/qir_page_route.h"

#include "backend/network/backoffice_writes.h"
#include "support/lost_reply.h"
#include "support/screenshot.h"

#include <QPlainTextEdit>
#include <QVariantAnimation>
#include <QPushButton>

namespace zarv::test {
namespace {


// Drives the feedback form with real clicks and typed text against the loopback back-office, and
// judges it by the requests recorded on the feedback path, the toasts on screen and what is left
// in the fields. Cases that only care about the form open it straight on the shell window; those
// about closing put it in a dialog through sendInDialog. A send is asynchronous, so a case
// presses, waits until isSending() turns false and only then looks at the outcome. The last cases
// leave sending aside and check the framed page, its nested navigator and the navigator observer.
class FeedbackTest : public OthersFixture {
protected:
    // The form is a child of the shell window, but the caller deletes it. It has to go before the
    // window does, or it would be destroyed twice.
    FeedBackSendScreen* openForm()
    {
        auto* form = new FeedBackSendScreen(&shell.window);
        form->resize(shell.window.size());
        form->show();
        settle();
        return form;
    }
    void type(FeedBackSendScreen& form, const QString& phone, const QString& text)
    {
        form.phone().setText(phone);
        form.feedbackField()->setPlainText(text);
    }
    void press(FeedBackSendScreen& form)
    {
        QTest::mouseClick(form.sendButton(), Qt::LeftButton, Qt::NoModifier, form.sendButton()->rect().center());
    }
    /// The form in its own dialog, as the menu opens it, typed in and sent.
    QPointer<DialogRoute> sendInDialog(FeedBackSendScreen* form, bool closeAfterSend)
    {
        // Set before the press below, so that the send already knows whether it should close the
        // dialog.
        form->setCloseAfterSend(closeAfterSend);
        DialogOptions options;
        options.handler = std::make_shared<DialogHandler>();
        // The route is watched through a QPointer, which turns null when the route is destroyed.
        // Callers therefore take both a null pointer and a route that is not open as closed.
        QPointer<DialogRoute> dialog = shell.dialogs.showCustomDialogBox(form, QStringLiteral("Санал хүсэлт"), options);
        settle();
        type(*form, QStringLiteral("99112233"), QStringLiteral("Санал"));
        press(*form);
        // The send may still be running here; callers wait for isSending() to end themselves.
        return dialog;
    }
    // Picks the feedback path out of everything the back-office recorded, in the order it arrived,
    // so that other traffic does not disturb the counts.
    QList<fake::RecordedRequest> feedbackRequests() const
    {
        QList<fake::RecordedRequest> sent;
        for (const fake::RecordedRequest& request : backend.requests())
            if (request.path == kFeedbackPath)
                sent << request;
        return sent;
    }
};

TEST_F(FeedbackTest, BlankFieldsSendNothingAndThePhoneIsCheckedFirst)
{
    struct Case {
        const char* name;
        QString phone;
        QString text;
        QString toast;
    };
    // With both fields empty only the phone message may appear, which proves the order of the
    // checks. The other two rows show that whitespace counts as blank: three spaces for the phone,
    // and a space, line break and tab for the text.
    const Case cases[] = {
        {"both empty", QString(), QString(), FeedBackSendScreen::missingPhoneMessage()},
        {"blank phone, a text", QStringLiteral("   "), QStringLiteral("Принтер гацаад байна"),
         QStringLiteral("Эргэн холбогдох утасны дугаараа оруулна уу !!!")},
        {"a phone, blank text", QStringLiteral("99112233"), QStringLiteral(" \n\t "),
         QStringLiteral("Санал хүсэлтээ оруулна уу !!!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FeedBackSendScreen> form(openForm());
        // Toasts and recorded requests outlive a round of this loop, so both are emptied before
        // the press; otherwise the exact comparisons below would see the previous case.
        freshToasts();
        backend.clearRequests();
        type(*form, c.phone, c.text);
        press(*form);
        settle();
        // Comparing the whole list also rules out a second toast, such as the missing text being
        // reported along with the missing phone.
        EXPECT_EQ(toastTexts(), QStringList{c.toast});
        EXPECT_TRUE(feedbackRequests().isEmpty());
        EXPECT_FALSE(form->isSending());
        EXPECT_EQ(form->phone().text(), c.phone) << "the texts stay";
    }
}

TEST_F(FeedbackTest, ASentFeedbackIsTrimmedAndEmptiesTheForm)
{
    std::unique_ptr<FeedBackSendScreen> form(openForm());
    // Whitespace stands at both ends of each field and one line break inside the text; only the
    // outer whitespace may disappear.
    type(*form, QStringLiteral("  99112233 "), QStringLiteral("\n  Баркод уншигч\nажиллахгүй байна.  \n"));
    saveScreenshot(*form, QStringLiteral("others_feedback_filled"));
    press(*form);
    // Checked right after the click, before waiting for the reply, since the loader and the hidden
    // button exist only while the send runs.
    EXPECT_TRUE(form->isSending());
    EXPECT_TRUE(form->loader()->isVisible());
    EXPECT_FALSE(form->sendButton()->isVisible()) << "no second send while one runs";
    EXPECT_EQ(form->loader()->shownCaption(), QStringLiteral("Санал хүсэлт илгээж байна ..."));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isSending(); }, 5000));
    const QList<fake::RecordedRequest> sent = feedbackRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().method, QByteArray("POST"));
    // Compared byte for byte, so the key order counts too. In the raw string the \n is a backslash
    // and a letter, the JSON escape of the inner line break that must survive the trimming.
    EXPECT_EQ(sent.first().body, QByteArray(R"({"hdr":{"phone":"99112233","body":"Баркод уншигч\nажиллахгүй байна."}})"));
    EXPECT_TRUE(form->phone().text().isEmpty());
    EXPECT_TRUE(form->feedbackField()->toPlainText().isEmpty());
    EXPECT_TRUE(form->sendButton()->isVisible());
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Санал илгээлээ")});
}

TEST_F(FeedbackTest, ARefusedFeedbackKeepsTheTextsAndShowsTheReplysMessage)
{
    struct Case {
        const char* name;
        fake::Reply reply;
        QStringList toasts;
    };
    const Case cases[] = {
        {"a message", fake::errorReply(QStringLiteral("Санал хүлээн авах боломжгүй"), 200, "400"),
         {QStringLiteral("Санал хүлээн авах боломжгүй")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal is in place before the form sends, so the first request already meets it.
        backend.overrideReply("POST", kFeedbackPath, c.reply);
        std::unique_ptr<FeedBackSendScreen> form(openForm());
        type(*form, QStringLiteral("99112233"), QStringLiteral("Санал"));
        press(*form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isSending(); }, 5000));
        // Both texts stay as typed, so the user can send again without writing them anew.
        EXPECT_EQ(form->phone().text(), QStringLiteral("99112233"));
        EXPECT_EQ(form->feedbackField()->toPlainText(), QStringLiteral("Санал"));
        EXPECT_EQ(toastTexts(), c.toasts);
    }
}

TEST_F(FeedbackTest, AFeedbackWhoseReplyWentWrongIsNeverSentAgainBlind)
{
    // Nothing reads a feedback back: one whose reply was lost is let go as sent, with the
    // outcome not known; only a refusal keeps the form for another send.
    for (const Lost lost : kLosses) {
        SCOPED_TRACE(nameOf(lost));
        // The same back-office serves each round, and the count at the end of the loop is exact,
        // so earlier requests must be gone.
        backend.clearRequests();
        switch (lost) {
        case Lost::droppedAfterActing:
        case Lost::droppedAndLookupFails: backend.dropRepliesAfterActing(kFeedbackPath); break; // nothing to look up
        case Lost::heldPastTimeOut: backend.holdReplies(kFeedbackPath); break;
        case Lost::refused: backend.refuseRequests(kFeedbackPath); break;
        }
        // A toast left from the previous round could satisfy the text checks below, so the old
        // ones are destroyed first.
        for (QWidget* toast : toasts->activeToasts())
            delete toast;
        auto* form = new FeedBackSendScreen;
        const QPointer<DialogRoute> dialog = sendInDialog(form, true);
        ASSERT_TRUE(dialog);
        // The request must have reached the back-office before the clock moves, so that the 46
        // seconds pass while it is waiting. The reply is released only after that and so arrives
        // late. No real time is spent, as the clock is advanced by hand.
        if (lost == Lost::heldPastTimeOut) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(kFeedbackPath) >= 1; }, 5000));
            clock.advance(std::chrono::seconds(46));
            backend.releaseHeld(kFeedbackPath);
        }
        const QPointer<FeedBackSendScreen> watched(form);
        // A form that is gone counts as finished, because closing the dialog can destroy it before
        // this wait looks again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !watched || !watched->isSending(); }, 5000));
        settle();
        ASSERT_FALSE(toastTexts().isEmpty());
        if (lost == Lost::refused) {
            ASSERT_TRUE(dialog && dialog->isOpen()) << "a refusal keeps the form for another send";
            EXPECT_EQ(form->feedbackField()->toPlainText(), QStringLiteral("Санал"));
            // The second press must get through, as the dialog is expected to be closed further
            // down in this round as well.
            press(*form);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !watched || !watched->isSending(); }, 5000));
            settle();
        } else {
            EXPECT_TRUE(toastTexts().contains(writeNotKnowableText())) << toastTexts().join(" | ").toStdString();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isOpen(); }, 5000))
            << "the form is not left offering the same message again";
        // A refused request is recorded too, so that round counts two: the refused one and the
        // resend. In the other rounds a second request would mean the same message was sent twice.
        EXPECT_EQ(feedbackRequests().size(), lost == Lost::refused ? 2 : 1);
    }
}

TEST_F(FeedbackTest, TheFormClosesItsDialogOnlyAfterASuccessfulSendWhenAskedTo)
{
    struct Case {
        const char* name;
        bool closeAfterSend;
        std::optional<fake::Reply> reply; // none: the back-office accepts
        bool closed;
    };
    const Case cases[] = {
        {"asked, sent", true, std::nullopt, true},
        {"asked, refused", true, fake::errorReply(QStringLiteral("Санал хүлээн авах боломжгүй"), 200, "400"), false},
        {"not asked, sent", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the refusal set for the second row would also answer the third, which
        // expects the back-office to accept.
        backend.clearOverrides();
        if (c.reply)
            backend.overrideReply("POST", kFeedbackPath, *c.reply);
        auto* form = new FeedBackSendScreen;
        const QPointer<DialogRoute> dialog = sendInDialog(form, c.closeAfterSend);
        ASSERT_TRUE(dialog);
        // The form goes with its dialog when a send closes it: it is watched, not read after.
        const QPointer<FeedBackSendScreen> watched(form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !watched || !watched->isSending(); }, 5000));
        settle();
        // One comparison covers both directions: the dialog has to close in the first row and has
        // to stay open in the other two.
        EXPECT_EQ(!dialog || !dialog->isOpen(), c.closed);
        // A dialog that stayed open must be the only one listed. It is then closed and waited for,
        // so that the next row starts without dialogs.
        if (dialog && dialog->isOpen()) {
            EXPECT_EQ(shell.dialogs.openDialogs(), QList<DialogRoute*>{dialog.data()});
            closeDialog(form);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shell.dialogs.openDialogs().isEmpty(); }, 3000));
        }
    }
}

TEST_F(FeedbackTest, AReplyAfterTheFormWentAwayIsDropped)
{
    auto* form = openForm();
    type(*form, QStringLiteral("99112233"), QStringLiteral("Санал"));
    press(*form);
    // The form is destroyed while its send is under way, so whatever handles the reply must not
    // touch it.
    delete form;
    // The request still arrives, which shows that the send outlives the form; the check for toasts
    // would prove little if nothing had been sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return feedbackRequests().size() == 1; }, 5000));
    // The absence of a toast cannot be waited for, so the event loop gets fifty rounds in which a
    // late one could appear.
    settle(50);
    EXPECT_TRUE(toastTexts().isEmpty());
}

TEST_F(FeedbackTest, TheFramedPageShowsOneEntryAndTheFormUnderItsHeader)
{
    FeedBackDesktopScreen page(&shell.window);
    page.resize(shell.window.size());
    page.show();
    settle();
    QList<QPushButton*> entries;
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Санал хүсэлт"))
            entries << button;
    // Buttons are matched by their exact text, so a second entry with the same caption anywhere in
    // the page would fail this.
    EXPECT_EQ(entries.size(), 1);
    auto* defaultPage = page.findChild<SplitDetailedDefaultScreen*>();
    ASSERT_NE(defaultPage, nullptr);
    EXPECT_EQ(defaultPage->header()->text(), QStringLiteral("Санал хүсэлт"));
    EXPECT_TRUE(defaultPage->form()->isVisible());
    saveScreenshot(page, QStringLiteral("others_feedback_page"));
}

TEST_F(FeedbackTest, TheRightPaneIsANavigatorOnTheDefaultPageThatAlsoKnowsTheFormAlone)
{
    FeedBackDesktopScreen page(&shell.window);
    page.resize(shell.window.size());
    page.show();
    settle();
    NestedNavigator* navigator = page.navigator();
    ASSERT_NE(navigator, nullptr);
    ASSERT_EQ(navigator->depth(), 1);
    QirPageRoute* first = navigator->top();
    EXPECT_EQ(first->name(), QStringLiteral("/"));
    EXPECT_TRUE(first->isSettled()) << "the default page is there at once";
    ASSERT_NE(qobject_cast<SplitDetailedDefaultScreen*>(first->screen()), nullptr);
    EXPECT_TRUE(first->screen()->isVisible());

    // Nothing in the system pushes the form route; pushed, it slides the form in alone.
    QirPageRoute* send = navigator->pushNamed(FeedBackDesktopScreen::sendRoute());
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->name(), QStringLiteral("/feedback_send"));
    EXPECT_NE(qobject_cast<FeedBackSendScreen*>(send->screen()), nullptr);
    EXPECT_EQ(send->transition()->duration(), QirPageRoute::kTransitionMs);
    // Jumps the slide animation to its end instead of waiting for it, which settles the route at
    // once.
    send->transition()->setCurrentTime(QirPageRoute::kTransitionMs);
    EXPECT_TRUE(send->isSettled());
    EXPECT_TRUE(send->screen()->isVisible());
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(navigator->pop());
    // The pop must uncover the same route object, not a newly built default page.
    EXPECT_EQ(navigator->top(), first);
    EXPECT_TRUE(first->screen()->isVisible());
}

TEST(FeedbackNavigatorObserver, RunsItsCallbackOnceAfterEachPushAndPopNeverDuringTheNotification)
{
    int runs = 0;
    MyNavigatorObserver observer([&runs] { ++runs; });
    // Null routes are enough here, as the case is only about when the callback runs.
    observer.didPush(nullptr, nullptr);
    observer.didPop(nullptr, nullptr);
    EXPECT_EQ(runs, 0) << "not while the navigator notifies";
    // Both notifications were given before the event loop ran, so reaching two shows that they are
    // not merged into one run.
    ASSERT_TRUE(QTest::qWaitFor([&runs] { return runs == 2; }, 2000));
    // One more turn of the event loop gives a surplus run the chance to show itself.
    QApplication::processEvents();
    EXPECT_EQ(runs, 2) << "once per notification";
}

} // namespace
} // namespace zarv::test
