// The customer registry through its real registration against the fake back-office: the
// hooks it fills, the list and its search, the detail, the manager-only and ERP-guarded
// controls and the actions behind them, the delete flow, a failed load and the mobile form.
#include "customer_registry_fixture.h"

#include "features/customer_registry/domain/customer_form.h"

#include "features/payments/payments_feature.h"
#include "kit/controls/custom_date_time_guest_picker.h"
#include "kit/controls/qir_loading.h"
#include "kit/theme/theme_data.h"
#include "support/tooltips.h"

#include <gtest/gtest.h>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;
using RegistryScreenTest = CustomerRegistryFixture;

// Drives the registry screen on the fixture's window. A test signs a user in where the role
// matters, opens the screen, which returns once the first list load has ended, and then acts by
// tap, typing or a direct call of the screen's methods. The outcome is read from the notifier's
// state, the built widgets, the toasts and dialogs, and the requests the fake back-office
// recorded. The search function also has a test of its own, which needs no window.
TEST_F(RegistryScreenTest, TheRegistrationFillsTheFormTheNoteFormAndThePickersCustomerLists)
{
    ASSERT_TRUE(templateForms().customer);
    auto handler = std::make_shared<DialogHandler>();
    // The form comes back without a parent, so the test owns it.
    std::unique_ptr<QWidget> form(templateForms().customer(true, handler, std::nullopt));
    EXPECT_NE(qobject_cast<AddCustomerScreen*>(form.get()), nullptr);

    // No screen is open here to load the list. Without this load listed("2001") would report a
    // failure and hand on an empty customer.
    runTask(customers().downloadCustomers());
    const auto sale = getIt.find<SaleService>();
    ASSERT_TRUE(sale && sale->screens().addCustomerNote);
    sale->screens().addCustomerNote(listed("2001"));
    DialogRoute* route = topDialog();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(labelText(route, QStringLiteral("dialogTitle")), QStringLiteral("Тэмдэглэл"));
    EXPECT_NE(route->findChild<CustomerNoteAdd*>(), nullptr);
    delete route;

    ASSERT_TRUE(bookingCustomerSource());
    // The picker's source has a load and a list of its own to call, while the sale completion hook
    // below returns the customers from its task.
    runTask(bookingCustomerSource()->downloadCustomers());
    EXPECT_EQ(pks(bookingCustomerSource()->customerList()),
              (QStringList{QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("2003")}));
    ASSERT_TRUE(saleCompletionHooks().loadCustomers);
    EXPECT_EQ(runTask(saleCompletionHooks().loadCustomers()).size(), 3);
}

TEST_F(RegistryScreenTest, TheListShowsAfterLoadingAndTheSearchTakesNameLastNameOrPhone)
{
    // A cashier is enough here: the list, the search and the way back do not need a manager.
    signIn("302");
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry());
    EXPECT_FALSE(screen->showsLoading());
    EXPECT_EQ(pks(screen->listedCustomers()), (QStringList{QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("2003")}));
    EXPECT_EQ(backend.requestsTo(kCustomerListPath).first().body, QByteArray("{}"));
    EXPECT_EQ(screen->detailTitle(), QStringLiteral("Харилцагч сонгоно уу"));
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("customer_input_search_desktop")), nullptr);
    struct Case {
        const char* typed;
        QStringList found;
    };
    const Case cases[] = {
        {"мөнх", {QStringLiteral("2001")}},                         // name
        {"БАТ", {QStringLiteral("2001")}},                          // last name, any case
        {"7011", {QStringLiteral("2002")}},                         // phone
        {"хк", {QStringLiteral("2002"), QStringLiteral("2003")}},   // "ХХК", "ХК": name again
        {"zzz", {}},                                                // no match: an empty list
        {"", {QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("2003")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Emptied before each case, so that the typed text stands alone and is not added to that
        // of the case before.
        screen->searchField()->setText(QString());
        typeText(screen->searchField()->lineEdit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(pks(screen->listedCustomers()), c.found);
        // With three customers at most every match gets its row at once. A long list builds its
        // rows in parts, and this equality would not hold there.
        EXPECT_EQ(screen->builtRows(), c.found.size());
    }
    tap(screen->findChild<QToolButton*>(QStringLiteral("customer_button_back_button")));
    // Counts calls of the callback that openRegistry hands to the screen; it sets the count back
    // to 0 each time.
    EXPECT_EQ(backs, 1);
}

// The rules of the text search, checked on filterCustomers alone. An empty text finds nobody here,
// although the screen lists everybody while its field is empty, so a caller has to treat the empty
// search itself.
TEST(CustomerSearch, FindsEachCustomerOnceInOrderWithinOneOfItsTexts)
{
    // The fixture's helper of this name is a protected member, which a plain TEST cannot reach. A
    // missing key gives an empty text here.
    const auto pks = [](const QList<PosCustomerModel>& list) {
        QStringList out;
        for (const PosCustomerModel& c : list)
            out.append(c.pk.value_or(QString()));
        return out;
    };
    // The texts are optional, so a case can have one missing as well as one that is empty:
    // customer 2 has no last name and an empty phone.
    const auto customer = [](const char* pk, std::optional<QString> name, std::optional<QString> lastName, std::optional<QString> phone) {
        PosCustomerModel c;
        c.pk = QString::fromLatin1(pk);
        c.name = std::move(name);
        c.lastName = std::move(lastName);
        c.phone = std::move(phone);
        return c;
    };
    // Chosen against a search that joins the texts. Put together with line feeds, customer 1 would
    // read "бат", "болд", "99112233" with a line feed after each, and "3\n" would wrongly match
    // over the end of the phone. The name of customer 4 holds a real line feed, which "ж\nс" has
    // to find.
    const QList<PosCustomerModel> all{
        customer("1", QStringLiteral("Бат"), QStringLiteral("Болд"), QStringLiteral("99112233")),
        customer("2", QStringLiteral("Болд-Бат"), std::nullopt, QStringLiteral("")),
        customer("3", std::nullopt, QStringLiteral("ИСМАИЛ İZMİR"), std::nullopt),
        customer("4", QStringLiteral("Дорж\nСүх"), QStringLiteral("Бат"), QStringLiteral("88001122")),
    };
    struct Case {
        const char* text;
        QStringList found;
    };
    const Case cases[] = {
        {"бат", {"1", "2", "4"}},        // any of its texts, each customer once
        {"БОЛД", {"1", "2"}},            // either case
        {"тбо", {}},                     // never across two texts ("Бат" then "Болд")
        {"233", {"1"}},                  // the phone
        {"3\n", {}},                     // nor over a text's end
        {"ж\nс", {"4"}},                 // a line feed of the text itself
        {"измир", {}},                   // "İ" lower-cases to two units: no "и"
        {"i̇zmi̇r", {"3"}},               // but to itself lower-cased
        {"исмаил", {"3"}},
        {"", {}},
    };
    // Lower-cased in one piece, and text by text once a letter changes its length.
    QList<PosCustomerModel> withoutLongerLetters = all;
    // Index 2 is customer "3", the one with "İ" in its last name.
    withoutLongerLetters.removeAt(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pks(filterCustomers(all, QString::fromUtf8(c.text))), c.found);
        // The same case on the shorter list expects the same customers without "3": "исмаил" finds
        // {"3"} in the full list and nobody here, while "бат" finds 1, 2 and 4 in both.
        QStringList without = c.found;
        without.removeAll(QStringLiteral("3"));
        EXPECT_EQ(pks(filterCustomers(withoutLongerLetters, QString::fromUtf8(c.text))), without);
    }
}

TEST_F(RegistryScreenTest, ATapSelectsTheCustomerAndTheDetailShowsItReadOnly)
{
    signIn("301");
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry());
    screen->onCustomerTap(listed("2001"));
    settle();
    // The tap also asks for the customer's notes, and this is the request it waits for.
    ASSERT_TRUE(received(kCustomerPath + QStringLiteral("2001/")));
    EXPECT_EQ(customers().state().selected->pk, QStringLiteral("2001"));
    EXPECT_EQ(screen->detailTitle(), QStringLiteral("Бат Мөнх-Эрдэнэ"));
    AddCustomerScreen* detail = screen->detailForm();
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(detail->editable());
    // Passes if either the widget or its settings say disabled, as one of them is enough to keep
    // the user from typing.
    EXPECT_FALSE(detail->field(QStringLiteral("first_name"))->isEnabled() && detail->field(QStringLiteral("first_name"))->settings().enabled);
    // The middle of a person's number is masked in the read-only detail. The mobile test below
    // expects a company's number in full.
    EXPECT_EQ(detail->field(QStringLiteral("register_no"))->text(), QStringLiteral("УБ8******5"));
    EXPECT_EQ(detail->field(QStringLiteral("user_code"))->text(), QStringLiteral("CUS000001"));
    ASSERT_NE(screen->editButton(), nullptr);
    EXPECT_EQ(screen->editButton()->objectName(), QStringLiteral("customer_button_edit_customer"));
    saveScreenshot(kit.window, QStringLiteral("customer_registry_selected"));

    // A tap on the selected one keeps it and asks for its notes again.
    screen->onCustomerTap(listed("2001"));
    // The 2 counts the requests on this path since the start of the test, the one of the first tap
    // included.
    ASSERT_TRUE(received(kCustomerPath + QStringLiteral("2001/"), 2));
    EXPECT_EQ(customers().state().selected->pk, QStringLiteral("2001"));

    screen->openEdit();
    DialogRoute* route = topDialog();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(labelText(route, QStringLiteral("dialogTitle")), QStringLiteral("Харилцагч засах"));
    // Looked for inside the dialog, since the detail pane has a form of the same type that is
    // read-only.
    auto* form = route->findChild<AddCustomerScreen*>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->editable());
    saveScreenshot(kit.window, QStringLiteral("customer_registry_edit_dialog"));
}

TEST_F(RegistryScreenTest, ACashierSeesNoAddEditOrSwipeAndTheActionsRefuse)
{
    signIn("302");
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry());
    // The button is not built at all for a cashier, which is more than being disabled.
    EXPECT_EQ(screen->addButton(), nullptr);
    ASSERT_NE(screen->rowOf(QStringLiteral("2001")), nullptr);
    EXPECT_FALSE(screen->rowOf(QStringLiteral("2001"))->swipeEnabled());
    screen->onCustomerTap(listed("2001"));
    settle();
    EXPECT_EQ(screen->editButton(), nullptr);

    // These calls go past the missing buttons, straight to the methods behind them, so each has to
    // check the role itself.
    screen->showAddCustomerDialog();
    screen->openEdit();
    // Can be run to its end in one go because it gives up before asking. A delete that does ask
    // needs its dialog answered first, as in the refused delete below.
    runTask(screen->onDelete(listed("2001")));
    settle();
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty());
    EXPECT_TRUE(toasted(QStringLiteral("Зөвхөн менежер энэ үйлдлийг зөвшөөрнө."))) << toastText().toStdString();
    // The path alone would not tell: the tap above loaded the notes of 2001 with GET from the path
    // a delete would use. So the method of each request is checked.
    for (const fake::RecordedRequest& request : backend.requests())
        EXPECT_NE(request.method, QByteArray("DELETE"));
}

TEST_F(RegistryScreenTest, WithTheErpLinkTheRegistryIsTheStoredPartnersAndCannotChange)
{
    // A manager, so that only the ERP link can be the reason for the missing controls and the
    // refusals.
    signIn("301");
    storePosInfo(true);
    CustomerSupplierModel supplier;
    supplier.pk = QStringLiteral("9");
    supplier.name = QStringLiteral("Говь Нийлүүлэгч");
    supplier.isSupplier = true;
    ASSERT_TRUE(m_service->supplierBox()->put(BoxKey(QStringLiteral("9")), supplier).ok());
    // What was recorded while preparing does not count. From here on a request for the list would
    // come from the screen.
    backend.clearRequests();
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry());
    EXPECT_EQ(pks(screen->listedCustomers()), QStringList{QStringLiteral("9")});
    EXPECT_TRUE(backend.requestsTo(kCustomerListPath).isEmpty());
    EXPECT_EQ(screen->addButton(), nullptr);
    // Searched by object name as well, which would also find a button left in the widget tree that
    // addButton() no longer reports.
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("customer_button_add_customer_desktop")), nullptr);
    EXPECT_FALSE(screen->rowOf(QStringLiteral("9"))->swipeEnabled());
    screen->onCustomerTap(listed("9"));
    settle();
    EXPECT_EQ(screen->editButton(), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("customer_button_edit_customer")), nullptr);
    saveScreenshot(kit.window, QStringLiteral("customer_registry_erp"));

    // The actions refuse where they run.
    runTask(screen->onDelete(listed("9")));
    screen->showAddCustomerDialog();
    settle();
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty());
    EXPECT_TRUE(toasted(QStringLiteral("Энэ үйлдэлийг хийх боломжгүй байна. (Odoo ERP холбогдсон байна)")));
    for (const fake::RecordedRequest& request : backend.requests())
        EXPECT_NE(request.method, QByteArray("DELETE"));
}

TEST_F(RegistryScreenTest, AManagersSwipeDeleteAsksThenDeletesToastsAndReloads)
{
    signIn("301");
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry());
    DialogRoute* route = swipeDelete(screen->rowOf(QStringLiteral("2001")));
    ASSERT_NE(route, nullptr);
    const QStringList texts = labelTexts(route);
    EXPECT_TRUE(texts.contains(QStringLiteral("\"Мөнх-Эрдэнэ\" харилцагчийг устгах уу?"))) << texts.join('|').toStdString();
    saveScreenshot(kit.window, QStringLiteral("customer_registry_delete_confirmation"));
    // Counted before the confirmation, so the reload can be told from the loads before it: with
    // one load so far, the wait below is for the second.
    const qsizetype loads = backend.requestsTo(kCustomerListPath).size();
    ASSERT_TRUE(pressButton(route, QStringLiteral("Устгах")));
    ASSERT_TRUE(received(kCustomerPath + QStringLiteral("2001/")));
    // No row was tapped, so no notes were loaded from this path and its first request is the
    // delete.
    EXPECT_EQ(backend.requestsTo(kCustomerPath + QStringLiteral("2001/")).first().method, QByteArray("DELETE"));
    EXPECT_TRUE(toasted(CustomerDesktopScreen::deletedMessage())) << toastText().toStdString();
    ASSERT_TRUE(received(kCustomerListPath, loads + 1)) << "the list is loaded again";
    // The request being received does not mean that its answer is shown, so this waits until the
    // list has gone from three customers to two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->listedCustomers().size() == 2; }, 5000));
    EXPECT_EQ(pks(screen->listedCustomers()), (QStringList{QStringLiteral("2002"), QStringLiteral("2003")}));
}

TEST_F(RegistryScreenTest, ACustomerWithoutKeyOrARefusedDeleteIsReportedAndTheListStays)
{
    signIn("301");
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry());
    PosCustomerModel keyless = listed("2002");
    // The key is present but empty, which is not the same as having none, so a check for a missing
    // key alone would let it through.
    keyless.pk = QString();
    runTask(screen->onDelete(keyless));
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty()) << "refused before any dialog";
    EXPECT_TRUE(toasted(QStringLiteral("Устгах боломжгүй")));

    // This refusal comes with 200 and the code "400", unlike the 500 of the failed loads. It still
    // counts as refused, and the message of the back-office itself is what the toast shows.
    backend.overrideReply("DELETE", kCustomerPath + QStringLiteral("2002/"),
                          fake::errorReply(QStringLiteral("Гүйлгээтэй харилцагч устгах боломжгүй"), 200, "400"));
    // Only started here: the task waits for its confirmation dialog, so the button has to be
    // pressed before runTask, which would otherwise wait for an answer nobody gives.
    auto deleting = screen->onDelete(listed("2002"));
    ASSERT_TRUE(pressButton(topDialog(), QStringLiteral("Устгах")));
    runTask(std::move(deleting));
    EXPECT_TRUE(toasted(QStringLiteral("Гүйлгээтэй харилцагч устгах боломжгүй")));
    EXPECT_EQ(screen->listedCustomers().size(), 3);
    // An empty key would have given the path "/b10/pos/customer//", so no request may have that
    // one.
    for (const fake::RecordedRequest& request : backend.requests())
        EXPECT_NE(request.path, kCustomerPath + QStringLiteral("/")) << "no request for the empty key";
}

TEST_F(RegistryScreenTest, TheSelectionFollowsANewerRecordOfItsKeyAcrossReloads)
{
    // No user is signed in: selecting a customer does not depend on the role.
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry());
    screen->onCustomerTap(listed("2002"));
    settle();
    // Changed at the back-office behind the screen's back, so the new name can only reach the
    // selection through the reload.
    runTask(users->editCustomer(Json{{"name", "Говь Групп ХХК"}}, QStringLiteral("2002")));
    runTask(customers().downloadCustomers());
    settle();
    EXPECT_EQ(customers().state().selected->name, QStringLiteral("Говь Групп ХХК"));
    EXPECT_EQ(screen->detailTitle(), QStringLiteral("Говь Групп ХХК"));
}

TEST_F(RegistryScreenTest, ARefusedListLoadToastsAndTheListShowsAgain)
{
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry());
    // Set after openRegistry, so the first load succeeds and there is a list to keep. The refusal
    // is used up by the one load that follows.
    backend.overrideReply("POST", kCustomerListPath, fake::errorReply(QStringLiteral("refused"), 500, "500"), 1);
    runTask(customers().downloadCustomers());
    settle();
    EXPECT_TRUE(toasted(QStringLiteral("Харилцагчийн мэдээлэл уншихад алдаа гарлаа")));
    EXPECT_FALSE(screen->showsLoading());
    EXPECT_EQ(screen->listedCustomers().size(), 3);
}

TEST_F(RegistryScreenTest, OnAMobileScreenTheListIsAloneAndATapOpensTheFormTitledWithTheName)
{
    signIn("301");
    // A width of 420 gives the mobile layout; the other tests open at 1024 or wider for the one
    // with the detail pane.
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry(QSize(420, 800)));
    ASSERT_TRUE(screen->isMobileLayout());
    EXPECT_EQ(screen->detailForm(), nullptr);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("customer_input_search")), nullptr);
    EXPECT_NE(screen->addButton(), nullptr);
    saveScreenshot(kit.window, QStringLiteral("customer_registry_mobile"));
    screen->onCustomerTap(listed("2002"));
    DialogRoute* route = topDialog();
    ASSERT_NE(route, nullptr);
    // The title is the customer's name, whereas the edit dialog of the wide layout says "Харилцагч
    // засах".
    EXPECT_EQ(labelText(route, QStringLiteral("dialogTitle")), QStringLiteral("Говь Трейд ХХК"));
    auto* form = route->findChild<AddCustomerScreen*>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->editable());
    EXPECT_EQ(form->field(QStringLiteral("register_no"))->text(), QStringLiteral("2754321")) << "a company's number in full";
    delete route;
    settle();
}

TEST_F(RegistryScreenTest, ResizedAcrossTheMobileWidthTheLayoutFollowsAndKeepsTheSearchAndTheSelection)
{
    signIn("301");
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry());
    screen->onCustomerTap(listed("2001"));
    settle();
    typeText(screen->searchField()->lineEdit(), QStringLiteral("мөнх"));
    // Sizes both the window and the screen, then lets the layout settle before anything is read.
    const auto resize = [&](QSize size) {
        kit.window.resize(size);
        screen->resize(size);
        settle();
    };
    resize(QSize(420, 800));
    ASSERT_TRUE(screen->isMobileLayout());
    // The pane goes with the wide layout, but the selection stays in the notifier, and from there
    // it is drawn again when the width returns.
    EXPECT_EQ(screen->detailForm(), nullptr);
    EXPECT_EQ(screen->searchField()->text(), QStringLiteral("мөнх"));
    // The list has to be filtered as well: a text carried over into a new search field without
    // being applied would show all three customers.
    EXPECT_EQ(pks(screen->listedCustomers()), QStringList{QStringLiteral("2001")});
    EXPECT_NE(screen->rowOf(QStringLiteral("2001")), nullptr);

    resize(QSize(1280, 800));
    ASSERT_FALSE(screen->isMobileLayout());
    EXPECT_EQ(screen->detailTitle(), QStringLiteral("Бат Мөнх-Эрдэнэ")) << "the selection drawn again in the new pane";
    ASSERT_NE(screen->detailForm(), nullptr);
    // Qt keeps a child added to an already visible parent hidden until it is shown, so a form that
    // exists is not yet one the user sees.
    EXPECT_TRUE(screen->detailForm()->isVisible());
    EXPECT_EQ(screen->searchField()->text(), QStringLiteral("мөнх"));
    EXPECT_EQ(pks(screen->listedCustomers()), QStringList{QStringLiteral("2001")});
    ASSERT_NE(screen->rowOf(QStringLiteral("2001")), nullptr);
    // The rows are built anew with the layout, and a manager's swipe has to be enabled on them
    // again.
    EXPECT_TRUE(screen->rowOf(QStringLiteral("2001"))->swipeEnabled());
}

TEST_F(RegistryScreenTest, TheTipsAreWordsNotAutomationIds)
{
    signIn("301");
    for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
        // Names the screenshot and the trace after the size, for example
        // "customer_registry_1280x800".
        const QString shot = QStringLiteral("customer_registry_%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(shot.toStdString());
        std::unique_ptr<CustomerDesktopScreen> screen(openRegistry(size));
        screen->onCustomerTap(listed("2001"));
        settle();
        ASSERT_NE(screen->addButton(), nullptr);
        ASSERT_NE(screen->editButton(), nullptr);
        // The "+" shows no word of its own; "Засах" says what it does.
        EXPECT_EQ(screen->addButton()->toolTip(), QStringLiteral("Нэмэх"));
        EXPECT_EQ(screen->editButton()->toolTip(), QString());
        // Looks through the whole screen, so an id shown as a tip on a row or in the detail fails
        // as well, not only one on the two buttons above.
        EXPECT_EQ(idTooltips(screen.get()), QStringList());
        saveScreenshot(kit.window, shot);
    }
}

TEST_F(RegistryScreenTest, TheManagersPlusInTheSearchIsAWhiteSignOnTheBrandColour)
{
    signIn("301");
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry(QSize(1024, 768)));
    settle();
    QWidget* add = screen->addButton();
    ASSERT_NE(add, nullptr);
    ASSERT_FALSE(screen->isMobileLayout());
    saveScreenshot(kit.window, QStringLiteral("customer_registry_search_add"));
    // The image is measured in device pixels, so the points below come from its own size and not
    // from that of the widget.
    const QImage drawn = add->grab().toImage();
    ASSERT_FALSE(drawn.isNull());
    const QColor brand(currentTheme().colorScheme.primary);
    // Allows a difference of up to 23 in each of red, green and blue: 255 against 232 is near, 255
    // against 231 is not.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
    };
    // The button's face, just inside its rounded corner, is the brand colour; its middle (the
    // plus sign) is white.
    const QPoint face(drawn.width() / 2, std::max(1, int(3 * drawn.devicePixelRatio())));
    EXPECT_TRUE(near(drawn.pixelColor(face), brand)) << drawn.pixelColor(face).name().toStdString();
    const QPoint middle(drawn.width() / 2, drawn.height() / 2);
    EXPECT_TRUE(near(drawn.pixelColor(middle), QColor(currentTheme().colorScheme.onPrimary))) << drawn.pixelColor(middle).name().toStdString();
}

TEST_F(RegistryScreenTest, TheAddButtonsOpenTheEmptyFormTitledHarilcagchBurtgeh)
{
    signIn("301");
    // The wide layout first, then the mobile one. Each has an add button with its own object name,
    // and both open the same form.
    for (const QSize size : {QSize(1280, 800), QSize(420, 800)}) {
        SCOPED_TRACE(size.width());
        std::unique_ptr<CustomerDesktopScreen> screen(openRegistry(size));
        QWidget* add = screen->addButton();
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->objectName(), screen->isMobileLayout() ? QStringLiteral("customer_button_add_customer")
                                                              : QStringLiteral("customer_button_add_customer_desktop"));
        tap(add);
        DialogRoute* route = topDialog();
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(labelText(route, QStringLiteral("dialogTitle")), QStringLiteral("Харилцагч бүртгэх"));
        auto* form = route->findChild<AddCustomerScreen*>();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->editable());
        // Empty shows that the form was opened for a new customer and not filled from a listed
        // one.
        EXPECT_TRUE(form->field(QStringLiteral("first_name"))->text().isEmpty());
        if (!screen->isMobileLayout())
            saveScreenshot(kit.window, QStringLiteral("customer_registry_add_dialog"));
        // Without this the dialog would still be open in the second round, where topDialog() could
        // return it in place of the new one.
        delete route;
        settle();
    }
}

TEST_F(RegistryScreenTest, RowsAreBuiltAsTheListScrolls)
{
    Json data = Json::array();
    // A hundred customers with the keys 5000 to 5099, far more than the window can show at once.
    for (int i = 0; i < 100; ++i)
        data.push_back(Json{{"pk", std::to_string(5000 + i)}, {"name", "Харилцагч " + std::to_string(i)}, {"is_active", true}});
    // Given without a count, unlike the one-time replies elsewhere, so a further load gets the
    // same hundred.
    backend.overrideReply("POST", kCustomerListPath, fake::okReply(Json{{"data", data}}));
    std::unique_ptr<CustomerDesktopScreen> screen(openRegistry());
    EXPECT_EQ(screen->listedCustomers().size(), 100);
    // The list itself already holds all hundred; only the row widgets are built in parts, at least
    // one batch of them at the start.
    EXPECT_GE(screen->builtRows(), CustomerDesktopScreen::kRowBatch);
    EXPECT_LT(screen->builtRows(), 100) << "only what fills the list and a little more";
    // A window taller than the rows built builds more until the list is filled.
    screen->resize(1280, 3000);
    settle();
    // Some 45 rows in 2,900 make about 64 for each row, so the bound of 40 leaves room for
    // slightly taller ones.
    EXPECT_GE(screen->builtRows(), 40) << "about 45 rows fill a list 2,900 high";
    EXPECT_LT(screen->builtRows(), 100);
    // Builds on until a call adds nothing: each round notes the count before the call, and the
    // loop ends when the count is still the same after it. The last call is made with all hundred
    // rows built and must not add any beyond the list.
    for (int built = 0; built != screen->builtRows();) {
        built = screen->builtRows();
        screen->buildMoreRows();
    }
    EXPECT_EQ(screen->builtRows(), 100);
}

} // namespace
} // namespace zarv::test
