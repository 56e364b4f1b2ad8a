// The contract acceptance screen against the fake back-office on loopback, a real store and
// real widgets offscreen: the document fetch per kind, the confirm rule, the acceptance body,
// the sign-in step that opens the due documents, and the route.
#include "features/privacy/presentation/zarv_privacy_screen.h"

#include "backend/domain/contract_confirm_service.h"
#include "backend/domain/domain_fixture.h"
#include "backend/domain/pos_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/zarv_router.h"

#include "backend/network/backoffice_writes.h"
#include "pos_info_changes.h"
#include "support/dialog_driver.h"
#include "support/lost_reply_arrange.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>

namespace zarv::test {
namespace {

// Both paths serve twice: to set the fake back-office's answer and to pick out its recorded
// requests.
const QString kDocumentPath = QStringLiteral("/b01/company/document_html/");
const QString kAcceptPath = QStringLiteral("/b01/company/accept_contract/");

// The values are repeated literally in the expected body of TheAcceptanceBodyKeepsItsKeyOrder, so
// a change here must be made there too. The two confirmation flags stay at their defaults, which
// the later sign-in cases count on as neither document being confirmed.
InfoModel company()
{
    InfoModel info;
    info.pk = QStringLiteral("5");
    info.prc = QStringLiteral("P-77");
    info.companyTaxpayerNo = QStringLiteral("5012345");
    info.companyName = QStringLiteral("Говь Трейд ХХК");
    info.phone = QStringLiteral("99112233");
    info.email = QStringLiteral("info@gobi.mn");
    info.companyOwnerFirstName = QStringLiteral("Бат");
    info.companyOwnerLastName = QStringLiteral("Дорж");
    info.address = QStringLiteral("Улаанбаатар, СБД 1-р хороо");
    return info;
}

/// A paired terminal with its POS information stored, the contract service and a dialog
/// service over the fixture's window, all in the service locator.
class PrivacyScreenTest : public DomainFixture {
protected:
    // Builds the state a screen expects before it is created: theme, services in the locator, a
    // dialog service bound to the window, and stored POS information.
    PrivacyScreenTest()
    {
        AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
        // Presets that fail to load leave the theme as it was; the case still runs.
        if (const ThemePresetsResult presets = ThemePlugin::loadPresets(); presets.presets)
            applyTheme(ThemePlugin::getThemeData(presets.presets->lightTheme));
        getIt.registerSingleton<ApiService>(api);
        getIt.registerSingleton<PosService>(pos);
        getIt.registerSingleton<ContractConfirmService>(contracts);
        dialogs.initialize(&window);
        // The dialog service is a member of the fixture, so the shared pointer gets a deleter that
        // does nothing. With the default one, dropping the registration would delete an object
        // that was not allocated on its own.
        getIt.registerSingleton<DialogService>(std::shared_ptr<DialogService>(&dialogs, [](DialogService*) {}));
        window.resize(1280, 800);
        EXPECT_TRUE(pos->setPosInfo(company()).ok());
        // Forgets whatever the setup sent, so a case counts its own requests from zero.
        backend.clearRequests();
    }
    // Open dialogs are closed and drained first, while the services their screens may use are
    // still registered and the window still exists. The registrations then go in the reverse order
    // of the constructor.
    ~PrivacyScreenTest() override
    {
        for (DialogRoute* route : dialogs.openDialogs())
            route->close();
        DialogWindow::drain();
        getIt.unregister<DialogService>();
        getIt.unregister<ContractConfirmService>();
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
    }

    /// A screen of `kind` on the window, shown (which starts the fetch).
    std::unique_ptr<ZarvPrivacyScreen> showScreen(const QString& kind)
    {
        // The window is the Qt parent, yet the returned pointer owns the screen. That works
        // because the pointer is destroyed before the window: deleting a child removes it from its
        // parent, so it is not deleted twice.
        auto screen = std::make_unique<ZarvPrivacyScreen>(ZarvPrivacyExtra{QString(), kind, QString()}, &window);
        screen->setGeometry(0, 0, 800, 700);
        screen->show();
        return screen;
    }
    // Waits until the fetch has ended, whether or not it brought a document. False means the
    // screen was still loading after 5 seconds.
    static bool loaded(const ZarvPrivacyScreen& screen)
    {
        return QTest::qWaitFor([&screen] { return !screen.isLoading(); }, 5000);
    }
    // Each call toggles the box through a real click, so a second call on the same screen takes
    // the tick away again.
    static void tick(ZarvPrivacyScreen& screen)
    {
        QTest::mouseClick(screen.checkBox(), Qt::LeftButton, Qt::NoModifier, screen.checkBox()->rect().center());
    }
    static QWidget* shownDocumentPage(const ZarvPrivacyScreen& screen)
    {
        // Finds the stack by its object name and uses it without a null check, so renaming the box
        // in the screen crashes here instead of failing an expectation.
        return screen.findChild<QStackedWidget*>(QStringLiteral("privacyDocumentBox"))->currentWidget();
    }
    // The button counts as enabled when it has a tap handler. Each call also checks that the style
    // agrees, main with a handler and second without, so a button that looks active but does
    // nothing fails wherever this is used.
    static bool confirmEnabled(const ZarvPrivacyScreen& screen)
    {
        const QirDynamicButtonSettings& button = screen.confirmButton()->settings();
        const bool enabled = bool(button.onTap);
        EXPECT_EQ(button.buttonStyle, enabled ? QirButtonStyle::main : QirButtonStyle::second);
        return enabled;
    }
    // Without an id the document is D-7, the id that the submission case expects back in the
    // acceptance body.
    void serveDocument(const std::string& html, const Json& id = "D-7")
    {
        answer(kDocumentPath, okReply(Json{{"terms_html", html}, {"document_id", id}}));
    }

    // The declaration order matters: contracts is initialized from pos, so pos must stand before
    // it.
    std::shared_ptr<PosService> pos = std::make_shared<PosService>(api, storage);
    std::shared_ptr<ContractConfirmService> contracts = std::make_shared<ContractConfirmService>(api, pos);
    DialogService dialogs;
};

// The kind is compared exactly, with case. "contract" asks for the contract, while "Contract" and
// the empty kind fall back to the terms, in the request as well as in the label beside the box.
TEST_F(PrivacyScreenTest, OnlyTheExactKindContractFetchesTheContract)
{
    struct Case {
        QString kind;
        const char* sentType;
        QString label;
    };
    const Case cases[] = {
        {QStringLiteral("contract"), "contract", ZarvPrivacyScreen::contractConfirmationText()},
        {QStringLiteral("terms"), "terms", ZarvPrivacyScreen::termsConfirmationText()},
        {QStringLiteral("Contract"), "terms", ZarvPrivacyScreen::termsConfirmationText()},
        {QStringLiteral(""), "terms", ZarvPrivacyScreen::termsConfirmationText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        // The fake keeps its log across the rows, so without this the count of one request would
        // fail from the second row on.
        backend.clearRequests();
        auto screen = showScreen(c.kind);
        ASSERT_TRUE(loaded(*screen));
        const QList<fake::RecordedRequest> sent = backend.requestsTo(kDocumentPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(bodyOf(sent[0])["hdr"]["document_type"], c.sentType);
        EXPECT_EQ(screen->checkLabel()->text(), c.label);
        // The seeded back-office's document, shown as formatted text.
        EXPECT_EQ(shownDocumentPage(*screen), screen->documentView());
        EXPECT_TRUE(screen->documentView()->toPlainText().contains(QStringLiteral("Говь Трейд ХХК")));
        // The seeded documents have id 11 for the terms and 12 for the contract. Wrapping one side
        // in std::string makes this a comparison of contents; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(screen->documentId(), QString::fromLatin1(c.sentType == std::string("terms") ? "11" : "12"));
    }
}

TEST_F(PrivacyScreenTest, ConfirmNeedsTheTickAndTheLoadedDocument)
{
    fake::Reply slow = okReply(Json{{"terms_html", "<h1>Гэрээ</h1><p>Нөхцөл</p>"}, {"document_id", "D-7"}});
    // The delay leaves time to tick the box and try to submit while the document is still on its
    // way.
    slow.delay = std::chrono::milliseconds(300);
    answer(kDocumentPath, slow);
    auto screen = showScreen(QStringLiteral("contract"));

    EXPECT_TRUE(screen->isLoading());
    EXPECT_NE(shownDocumentPage(*screen), screen->documentView()) << "a spinner while loading";
    tick(*screen);
    EXPECT_TRUE(screen->isAccepted());
    EXPECT_FALSE(confirmEnabled(*screen)) << "ticked, but the document has not arrived";
    // Called directly, past the button that has no handler yet: submit() must itself refuse to
    // send before the document is there.
    screen->submit();
    EXPECT_TRUE(backend.requestsTo(kAcceptPath).isEmpty());

    ASSERT_TRUE(loaded(*screen));
    EXPECT_TRUE(confirmEnabled(*screen));
    // The second toggle withdraws the acceptance, and the confirmation must go with it although
    // the document stays loaded.
    tick(*screen);
    EXPECT_FALSE(screen->isAccepted());
    EXPECT_FALSE(confirmEnabled(*screen)) << "unticked again";
    QTest::mouseClick(screen->checkLabel(), Qt::LeftButton);
    EXPECT_TRUE(screen->isAccepted()) << "the label ticks the box too";
    EXPECT_TRUE(confirmEnabled(*screen));
}

TEST_F(PrivacyScreenTest, WithoutADocumentNothingCanBeAccepted)
{
    struct Case {
        const char* name;
        fake::Reply reply;
    };
    // Three ways to end up without a document. The blank row is a successful reply with a valid
    // id, so the id alone must not make the screen acceptable: HTML of nothing but white space
    // counts as missing.
    const Case cases[] = {
        {"blank HTML", okReply(Json{{"terms_html", "  \n\t "}, {"document_id", "D-7"}})},
        {"refused", refusedReply(QStringLiteral("Баримт олдсонгүй"))},
        {"server error", fake::Reply::json("{}", 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(kDocumentPath, c.reply);
        backend.clearRequests();
        auto screen = showScreen(QStringLiteral("contract"));
        ASSERT_TRUE(loaded(*screen));
        EXPECT_EQ(shownDocumentPage(*screen), screen->emptyLabel());
        EXPECT_EQ(screen->emptyLabel()->text(), QStringLiteral("Мэдээлэл олдсонгүй"));
        // The tick itself is not prevented; what must stay off is the confirmation.
        tick(*screen);
        EXPECT_FALSE(confirmEnabled(*screen));
        screen->submit();
        DialogWindow::drain();
        EXPECT_TRUE(backend.requestsTo(kAcceptPath).isEmpty());
        // A submit that is turned down must not close the screen either.
        EXPECT_TRUE(screen->isVisible());
    }
}

TEST_F(PrivacyScreenTest, TheAcceptanceBodyKeepsItsKeyOrder)
{
    struct Case {
        const char* name;
        InfoModel info;
        std::optional<QString> documentId;
        QString kind;
        const char* body;
    };
    // Only the taxpayer number and the name are set. Absent phone, e-mail and document id are
    // expected as null, but absent first name, last name and address as empty strings.
    InfoModel bare;
    bare.companyTaxpayerNo = QStringLiteral("AA99112233");
    bare.companyName = QStringLiteral("Хүнс");
    const Case cases[] = {
        {"every field", company(), QStringLiteral("D-7"), QStringLiteral("contract"),
         R"({"hdr":{"register_no":"5012345","document":"D-7","name":"Говь Трейд ХХК","document_type":"contract",)"
         R"("phone":"99112233","email":"info@gobi.mn","first_name":"Бат","last_name":"Дорж",)"
         R"("address":"Улаанбаатар, СБД 1-р хороо"}})"},
        {"absent names, phone, e-mail and id", bare, std::nullopt, QStringLiteral("terms"),
         R"({"hdr":{"register_no":"AA99112233","document":null,"name":"Хүнс","document_type":"terms",)"
         R"("phone":null,"email":null,"first_name":"","last_name":"","address":""}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as dumped text, not as JSON values, so the order of the keys and the difference
        // between null and "" count.
        EXPECT_EQ(ZarvPrivacyScreen::acceptanceBody(c.info, c.documentId, c.kind).dump(), std::string(c.body));
    }
}

// The confirm click closes the dialog while the request is still open. The pending result is left
// in the shared submission, which outlives the screen, and the test runs it to its end to see the
// toast and the one request.
TEST_F(PrivacyScreenTest, SubmitClosesAtOnceAndTheOutcomeArrivesAsAToast)
{
    struct Case {
        const char* name;
        fake::Reply reply;
        QString toast;
    };
    fake::Reply accepted = okReply(Json{{"accepted", true}});
    // Both replies are held back for 300 ms, so that the checks right after the click see the
    // state before the answer.
    accepted.delay = std::chrono::milliseconds(300);
    fake::Reply refused = refusedReply(QStringLiteral("Гэрээ баталгаажуулах боломжгүй"));
    refused.delay = std::chrono::milliseconds(300);
    const Case cases[] = {
        {"accepted", accepted, QStringLiteral("Гэрээ амжилттай баталгаажсан")},
        {"refused", refused, QStringLiteral("Гэрээ баталгаажуулах боломжгүй")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        serveDocument("<p>Гэрээний нөхцөл</p>");
        answer(kAcceptPath, c.reply);
        auto submission = std::make_shared<PrivacySubmission>();
        // Created without a parent and handed to the dialog. Once the confirm click has closed the
        // dialog the pointer is not used again; the later checks go through submission and
        // closing.
        auto* screen = new ZarvPrivacyScreen(ZarvPrivacyExtra{QString(), QStringLiteral("contract"), QString()}, nullptr,
                                             submission);
        auto closing = follow(dialogs.showDialogBox(screen, QStringLiteral("Гэрээ")));
        DialogWindow::settle(dialogs.topDialog());
        ASSERT_TRUE(loaded(*screen));
        tick(*screen);
        QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
        DialogWindow::drain();

        EXPECT_TRUE(closing->done) << "closed before the back-office answered";
        EXPECT_FALSE(closing->value.has_value()) << "the screen closes with no value";
        ASSERT_TRUE(submission->sending.has_value());
        EXPECT_TRUE(toastTexts().empty());

        // The task is moved out of the submission, so it can be awaited just once.
        const bool outcome = runTask(std::move(*submission->sending));
        // The expected outcome is derived from the row's toast: true for the row whose text is the
        // service's accepted message, false for the refusal.
        EXPECT_EQ(outcome, c.toast == ContractConfirmService::acceptedMessage());
        EXPECT_EQ(toastTexts(), std::vector<QString>{c.toast});
        const QList<fake::RecordedRequest> sent = backend.requestsTo(kAcceptPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(bodyOf(sent[0]), ZarvPrivacyScreen::acceptanceBody(company(), QStringLiteral("D-7"), QStringLiteral("contract")));
        // Toasts left standing would join the next row's list, which must hold exactly one text.
        for (QWidget* toast : toasts->activeToasts())
            delete toast;
    }
}

// The screen is destroyed with its fetch still running. The main check is that the late reply does
// no harm when it reaches a screen that no longer exists.
TEST_F(PrivacyScreenTest, AnAnswerAfterTheScreenClosedIsDropped)
{
    fake::Reply slow = okReply(Json{{"terms_html", "<p>Нөхцөл</p>"}, {"document_id", "D-7"}});
    slow.delay = std::chrono::milliseconds(200);
    answer(kDocumentPath, slow);
    auto screen = showScreen(QStringLiteral("terms"));
    ASSERT_TRUE(screen->isLoading());
    screen.reset();
    // Makes sure the request did reach the back-office; otherwise no reply would be under way and
    // the case would prove nothing.
    ASSERT_TRUE(waitForRequests(backend, 1));
    QTest::qWait(400); // the reply arrives after the screen is gone
    EXPECT_TRUE(backend.requestsTo(kAcceptPath).isEmpty());
}

TEST_F(PrivacyScreenTest, TheDocumentIsInertText)
{
    // The address points at the fake back-office itself, so an attempt to load the picture would
    // show up among its recorded requests.
    const std::string tracker = backend.baseUrl().toString().toStdString() + "/tracker.png";
    serveDocument("<h1>Гэрээ</h1><img src=\"" + tracker + "\"><img src=\"file:///etc/hostname\">"
                  "<script>document.title='x'</script><a href=\"" + tracker + "\">холбоос</a>");
    auto screen = showScreen(QStringLiteral("contract"));
    ASSERT_TRUE(loaded(*screen));
    (void)screen->grab();
    // The grab before this forces a paint, where a picture would be needed; the wait gives a
    // request time to arrive.
    QTest::qWait(100);
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/tracker.png")).isEmpty());
    // A local file leaves no trace in the back-office's log, so the view is asked for it directly
    // and must return nothing.
    EXPECT_FALSE(screen->documentView()->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname"))).isValid());
    EXPECT_FALSE(screen->documentView()->openLinks());
    EXPECT_FALSE(screen->documentView()->openExternalLinks());
    // The script's source must not turn up as readable text either.
    EXPECT_FALSE(screen->documentView()->toPlainText().contains(QStringLiteral("document.title")));
}

// Each row stores a different pair of flags. With both due, the terms lie over the contract, so
// they are confirmed first and the requests arrive as terms, contract: the reverse of the titles.
TEST_F(PrivacyScreenTest, TheSignInStepOpensWhatIsDueTermsOverContract)
{
    struct Case {
        const char* name;
        bool contractConfirmed;
        bool termsConfirmed;
        std::vector<QString> titles; // bottom first
    };
    const Case cases[] = {
        {"both due", false, false, {QStringLiteral("Гэрээ"), QStringLiteral("Үйлчилгээний нөхцөл")}},
        {"contract due", false, true, {QStringLiteral("Гэрээ")}},
        {"terms due", true, false, {QStringLiteral("Үйлчилгээний нөхцөл")}},
        {"nothing due", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoModel info = company();
        info.isContractConfirmed = c.contractConfirmed;
        info.isTermConfirmed = c.termsConfirmed;
        ASSERT_TRUE(pos->setPosInfo(info).ok());
        backend.clearRequests();

        auto outcome = follow(ZarvPrivacyScreen::showDueDocuments());
        // A copy of the list, taken before anything closes, so the loop below can go down the
        // indices while the dialogs disappear.
        const QList<DialogRoute*> open = dialogs.openDialogs();
        ASSERT_EQ(open.size(), qsizetype(c.titles.size()));
        for (qsizetype i = 0; i < open.size(); ++i)
            EXPECT_EQ(open[i]->frame()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), c.titles[size_t(i)]);

        // The cashier accepts each, top first.
        for (qsizetype i = open.size() - 1; i >= 0; --i) {
            auto* screen = open[i]->frame()->findChild<ZarvPrivacyScreen*>();
            ASSERT_NE(screen, nullptr);
            ASSERT_TRUE(loaded(*screen));
            tick(*screen);
            QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
            DialogWindow::drain();
        }
        // With nothing due no dialog opens, the loop above does nothing, and the step must still
        // finish with true and without a request.
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
        EXPECT_TRUE(outcome->value);
        const QList<fake::RecordedRequest> accepted = backend.requestsTo(kAcceptPath);
        ASSERT_EQ(accepted.size(), qsizetype(c.titles.size()));
        std::vector<std::string> acceptedKinds;
        for (const fake::RecordedRequest& request : accepted)
            acceptedKinds.push_back(bodyOf(request)["hdr"]["document_type"].get<std::string>());
        std::vector<std::string> expectedKinds; // top first, as the cashier confirmed them
        for (auto title = c.titles.rbegin(); title != c.titles.rend(); ++title)
            expectedKinds.push_back(*title == QStringLiteral("Гэрээ") ? "contract" : "terms");
        EXPECT_EQ(acceptedKinds, expectedKinds);
        for (QWidget* toast : toasts->activeToasts())
            delete toast;
    }
}

// Goes through the ways a reply can be lost or refused. Where toldAtOnce holds, the first offer
// settles it; otherwise the first reports false and a second offer succeeds. The number of
// acceptance requests shows whether the second offer sent the acceptance again.
TEST_F(PrivacyScreenTest, AnAcceptanceIsMadeOnceWhateverBecomesOfItsReply)
{
    const QString posInfoPath = QStringLiteral("/m25_new/inventory_pos_info/");
    serveDocument("<p>Гэрээний нөхцөл</p>");
    for (const Lost lost : kLosses) {
        SCOPED_TRACE(nameOf(lost));
        // The back-office starts with the contract not accepted as well, so the till and the
        // server agree before each row. The terms are confirmed on both sides, which leaves one
        // dialog to open.
        fake::posInfoChanges(backend) = {.contractConfirmed = false, .termConfirmed = true};
        InfoModel info = company();
        info.isTermConfirmed = true;
        ASSERT_TRUE(pos->setPosInfo(info).ok());
        backend.clearRequests();
        arrangeLost(backend, lost, kAcceptPath, posInfoPath);
        // The sign-in step offers the contract while the till holds it not accepted.
        int offers = 0;
        bool accepted = false;
        // Two offers are the most a row should need. The limit of three ends the loop if the
        // acceptance never succeeds, and the count below then fails.
        while (!accepted && offers < 3) {
            ++offers;
            auto outcome = follow(ZarvPrivacyScreen::showDueDocuments());
            const QList<DialogRoute*> open = dialogs.openDialogs();
            ASSERT_EQ(open.size(), 1) << "offer " << offers;
            auto* screen = open[0]->frame()->findChild<ZarvPrivacyScreen*>();
            ASSERT_NE(screen, nullptr);
            ASSERT_TRUE(loaded(*screen));
            tick(*screen);
            QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
            DialogWindow::drain();
            // Just the first offer has its reply held. The request must have arrived before the
            // clock moves; then 46 seconds pass at once on the test's clock, and the reply is
            // released after that.
            if (lost == Lost::heldPastTimeOut && offers == 1) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(kAcceptPath) >= 1; }, 5000));
                clock.advance(std::chrono::seconds(46));
                backend.releaseHeld(kAcceptPath);
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
            accepted = outcome->value;
            // For a row that is not told at once this expects false on offer 1 and true on offer
            // 2.
            EXPECT_EQ(accepted, offers > 1 || toldAtOnce(lost)) << "offer " << offers;
            if (!accepted && lost == Lost::droppedAndLookupFails)
                EXPECT_EQ(toastTexts().back(), writeOutcomeNotKnownText());
        }
        EXPECT_TRUE(accepted);
        EXPECT_EQ(offers, toldAtOnce(lost) ? 1 : 2);
        // A refusal is a definite answer, so the second offer rightly sends again, which makes two
        // requests. In the other rows the acceptance may already have been made, so there must be
        // no more than the first request.
        EXPECT_EQ(backend.requestsTo(kAcceptPath).size(), lost == Lost::refused ? 2 : 1) << "never sent again blind";
        if (lost != Lost::refused)
            EXPECT_EQ(toastTexts().back(), writeFoundDoneText());
        EXPECT_TRUE(pos->posInfo().value().isContractConfirmed) << "the till holds it accepted: not offered again";
        // One more sign-in step must return true without opening a dialog.
        EXPECT_TRUE(runTask(ZarvPrivacyScreen::showDueDocuments()));
        EXPECT_TRUE(dialogs.openDialogs().isEmpty());
        for (QWidget* toast : toasts->activeToasts())
            delete toast;
    }
}

// The step's result covers the documents together: it stays open while one dialog remains, and one
// document closed without confirming makes it false although the other was accepted.
TEST_F(PrivacyScreenTest, TheSignInStepReportsADocumentLeftUnaccepted)
{
    ASSERT_TRUE(pos->setPosInfo(company()).ok()); // neither confirmed
    auto outcome = follow(ZarvPrivacyScreen::showDueDocuments());
    QList<DialogRoute*> open = dialogs.openDialogs();
    ASSERT_EQ(open.size(), 2);
    // The list runs from the bottom up, so index 1 is the terms on top and index 0 the contract
    // beneath.
    auto* terms = open[1]->frame()->findChild<ZarvPrivacyScreen*>();
    ASSERT_TRUE(loaded(*terms));
    tick(*terms);
    QTest::mouseClick(terms->confirmButton(), Qt::LeftButton);
    DialogWindow::drain();
    EXPECT_FALSE(outcome->done) << "the contract is still open";

    open[0]->close(); // closed without confirming
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
    EXPECT_FALSE(outcome->value);
    const QList<fake::RecordedRequest> accepted = backend.requestsTo(kAcceptPath);
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(bodyOf(accepted[0])["hdr"]["document_type"], "terms");
}

TEST_F(PrivacyScreenTest, TheRouteNeedsItsExtra)
{
    // The registry is shared beyond this case, so it is emptied before the screens are registered
    // and again at the end.
    ScreenRegistry::resetForTests();
    ZarvPrivacyScreen::registerScreens();
    ProviderScope scope;
    QWidget host;
    const PageRoute good = ZarvRouter::generateRoute(
        RouteSettings{QStringLiteral("privacy"), QVariant::fromValue(ZarvPrivacyExtra{QString(), QStringLiteral("terms"), QString()})});
    // The widgets are built with host as parent but owned by these pointers. They are declared
    // after host and so destroyed before it, which keeps each from being deleted twice.
    std::unique_ptr<QWidget> built(good.build(scope, &host));
    auto* screen = qobject_cast<ZarvPrivacyScreen*>(built.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->extra().documentKind, QStringLiteral("terms"));

    // Here the extra is a plain string instead of a ZarvPrivacyExtra. The check below accepts a
    // null result or another widget, as long as it is not the privacy screen.
    const PageRoute bad = ZarvRouter::generateRoute(RouteSettings{QStringLiteral("privacy"), QStringLiteral("contract")});
    std::unique_ptr<QWidget> refused(bad.build(scope, &host));
    EXPECT_EQ(qobject_cast<ZarvPrivacyScreen*>(refused.get()), nullptr);
    ScreenRegistry::resetForTests();
}

TEST_F(PrivacyScreenTest, Screenshots)
{
    ASSERT_TRUE(pos->setPosInfo(company()).ok());
    auto outcome = follow(ZarvPrivacyScreen::showDueDocuments());
    QList<DialogRoute*> open = dialogs.openDialogs();
    ASSERT_EQ(open.size(), 2);
    // Closes the terms on top so that the contract is the dialog in the picture.
    open[1]->close();
    DialogWindow::drain();
    auto* contract = open[0]->frame()->findChild<ZarvPrivacyScreen*>();
    DialogWindow::settle(open[0]);
    ASSERT_TRUE(loaded(*contract));
    DialogWindow::drain();
    // What the pictures show: the contract's document with the box unticked and the
    // confirmation refused, then ticked with the confirmation on offer.
    EXPECT_EQ(shownDocumentPage(*contract), contract->documentView());
    EXPECT_TRUE(contract->documentView()->isVisible());
    EXPECT_EQ(contract->checkLabel()->text(), ZarvPrivacyScreen::contractConfirmationText());
    EXPECT_FALSE(contract->isAccepted());
    EXPECT_FALSE(confirmEnabled(*contract));
    ASSERT_FALSE(saveScreenshot(window, QStringLiteral("privacy_contract_unticked")).isEmpty());
    tick(*contract);
    EXPECT_TRUE(contract->isAccepted());
    EXPECT_TRUE(confirmEnabled(*contract));
    // The contract dialog is still open at this point; the fixture's destructor closes it.
    ASSERT_FALSE(saveScreenshot(window, QStringLiteral("privacy_contract_ticked")).isEmpty());
}

} // namespace
} // namespace zarv::test
