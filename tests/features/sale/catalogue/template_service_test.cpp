// The template dispatcher over the real store, the kit's dialogs and toasts, and forms that
// stand in for the catalogue, customer and printing features' own.

#include "backend/domain/user_service.h"
#include "backend/state/sync_notifier.h"
#include "features/sale/presentation/catalogue/manager_gate.h"
#include "features/sale/sale_fixture.h"
#include "kit/dialogs/dialog_frames.h"

#include <QLabel>
#include <QTest>

namespace zarv::test {
namespace {

// Builds an event addressed to the "core" template. The flag and the payload are inserted only
// when given, so core("addProduct") carries exactly two keys. An absent isMobile is therefore
// different from false, and the malformed-event test depends on that difference.
QirTemplateEvent core(const char* command, std::optional<bool> isMobile = std::nullopt, std::optional<Value> ret = {})
{
    QirTemplateEvent event{{QStringLiteral("template"), QStringLiteral("core")},
                           {QStringLiteral("command"), QString::fromLatin1(command)}};
    if (ret)
        event.insert(QStringLiteral("ret"), *ret);
    if (isMobile)
        event.insert(QStringLiteral("isMobile"), *isMobile);
    return event;
}

/// One open dialog as the cashier sees it.
struct Shown {
    QString title;
    QString kind; // "standard", "fullscreen" or "custom"
    // Borrowed from the window's dialog list. Tests search its children and close it through this
    // pointer, and must not use it after the dialog has gone.
    DialogRoute* route = nullptr;
};

// Puts a manager in the user box, registers recording form factories and builds a dispatcher over
// the fixture's sale service. A test sends an event through handle(), then reads the result from
// shown(), productCalls, menuLabels() and toasts().
class TemplateServiceTest : public SaleFixture {
protected:
    TemplateServiceTest()
    {
        users = std::make_shared<UserService>(sharedService());
        getIt.registerSingleton<UserService>(users);
        dispatcher = std::make_unique<TemplateService>(scope, TemplateService::Services{sale, nullptr, nullptr});
        TemplateForms& forms = templateForms();
        // The factory captures this and is stored in the object that templateForms() hands out by
        // reference, outside the fixture. The destructor has to clear it, or a later call would
        // write into a destroyed fixture.
        forms.product = [this](std::optional<ItemModel> item, bool editable, bool isProduct,
                               std::shared_ptr<DialogHandler>, TemplateOptionsMenu options) {
            // A call without an item is recorded as "<new>", while an item without a pk gives an
            // empty string, so the two cases stay distinguishable.
            productCalls.append({item ? item->pk.value_or(QString()) : QStringLiteral("<new>"), editable, isProduct});
            menu = std::move(options);
            auto* form = new QLabel(QStringLiteral("product form"));
            form->setObjectName(QStringLiteral("product_form"));
            return form;
        };
        forms.category = [this](std::optional<ItemCategoryModel>, bool, std::shared_ptr<DialogHandler>,
                                TemplateOptionsMenu options) {
            menu = std::move(options);
            auto* form = new QLabel(QStringLiteral("category form"));
            form->setObjectName(QStringLiteral("category_form"));
            return form;
        };
        // Manager is the default, so that tests which aren't about rights don't meet the gate's
        // refusal. The assertion sits in signIn() because gtest's ASSERT macros return from the
        // function and can't be used directly in a constructor.
        signIn(QStringLiteral("manager"));
    }
    ~TemplateServiceTest() override
    {
        // Both hooks are replaced by empty ones, because their lambdas refer to this fixture or to
        // locals of the finished test.
        templateForms() = TemplateForms{};
        templateRestaurantRoute() = TemplateRestaurantRoute{};
        getIt.unregister<UserService>();
    }

    // Stores the user under the single current-user key, so a second call replaces the first user
    // rather than adding one. A failed put ends only this helper; the calling test goes on with
    // the failure recorded.
    void signIn(const QString& level)
    {
        UserModel user;
        user.pk = QStringLiteral("u1");
        user.userLevel = level;
        ASSERT_TRUE(service().userBox()->put(BoxKey(UserService::kCurrentUserKey), user).ok());
    }

    // Runs the dispatcher's task to its end, so an exception from onEvent reaches the caller and
    // EXPECT_THROW can see it. The event pass afterwards lets the opened dialog settle before
    // shown() looks at it; it is skipped when the task throws.
    void handle(QirTemplateEvent event)
    {
        runTaskOrThrow(dispatcher->onEvent(std::move(event)));
        QApplication::processEvents();
    }

    // Lists the dialogs that still count as open. The layout is read from the frame found inside
    // each route: a FullScreenDialog gives "fullscreen", a HalfScreenDialog gives "standard", and
    // neither gives "custom". A dialog without a title label gets an empty title.
    QList<Shown> shown() const
    {
        QList<Shown> out;
        for (DialogRoute* route : window.dialogs.openDialogs()) {
            // A route may still be listed after it has stopped being open; counting it would spoil
            // the checks for exactly one dialog.
            if (!route->isOpen())
                continue;
            const auto* title = route->findChild<QLabel*>(QStringLiteral("dialogTitle"));
            QString kind = QStringLiteral("custom");
            if (route->findChild<FullScreenDialog*>())
                kind = QStringLiteral("fullscreen");
            else if (route->findChild<HalfScreenDialog*>())
                kind = QStringLiteral("standard");
            out.append({title ? title->text() : QString(), kind, route});
        }
        return out;
    }

    // Builds the menu afresh from the builder that the last form received, in menu order. The
    // result is empty when no form has been created yet.
    QStringList menuLabels() const
    {
        QStringList labels;
        if (menu)
            for (const TemplateMenuEntry& entry : menu(formWidget()))
                labels.append(entry.label);
        return labels;
    }
    /// The stand-in form of the top dialog.
    QWidget* formWidget() const
    {
        const QList<DialogRoute*> routes = window.dialogs.openDialogs();
        if (routes.isEmpty())
            return nullptr;
        if (auto* form = routes.last()->findChild<QWidget*>(QStringLiteral("product_form")))
            return form;
        return routes.last()->findChild<QWidget*>(QStringLiteral("category_form"));
    }
    // Runs the entry whose label matches exactly; an unknown label runs nothing and reports
    // nothing. A form must have been created first, since menu is called here without the check
    // that menuLabels() makes.
    void runMenuEntry(const QString& label)
    {
        for (const TemplateMenuEntry& entry : menu(formWidget()))
            if (entry.label == label)
                entry.action();
    }

    struct ProductCall {
        QString pk;
        bool editable;
        bool isProduct;
    };
    // This second reference keeps the service alive after the destructor body unregisters it.
    // Members are destroyed in reverse order, so the dispatcher below goes before the service
    // does.
    std::shared_ptr<UserService> users;
    std::unique_ptr<TemplateService> dispatcher;
    QList<ProductCall> productCalls;
    // Holds the builder passed to the most recent form; each new form overwrites it.
    TemplateOptionsMenu menu;
};

// Checks that events reach the handler of their template, that one bus takes one subscriber, and
// that a throwing handler does not stop the events behind it.
TEST_F(TemplateServiceTest, RoutesByTemplateAndIsTheBusOnlySubscriber)
{
    MethodChannelQirTemplate bus;
    QStringList restaurant;
    templateRestaurantRoute().onEvent = [&](const QirTemplateEvent& event) {
        const QString command = event.value(QStringLiteral("command")).toText();
        restaurant.append(command);
        // The failure comes with the first event on purpose: "remove_item", sent last, arrives
        // only if the subscription survives it.
        if (command == QLatin1String("boom"))
            throw std::runtime_error("restaurant handler failed");
    };
    dispatcher->initEvent(bus);
    ASSERT_TRUE(dispatcher->isSubscribed());
    dispatcher->initEvent(bus); // a second start keeps the one subscription
    // The bus answers false to another subscriber, which shows that it already holds the
    // dispatcher's subscription.
    EXPECT_FALSE(bus.onEvent([](const QirTemplateEvent&) {}));

    // Of the five events only the first and the last are for the restaurant handler. An unknown
    // template, a missing template and the core command "sync" must pass without a dialog or a
    // toast.
    bus.addEvent({{QStringLiteral("template"), QStringLiteral("restaurant")}, {QStringLiteral("command"), QStringLiteral("boom")}});
    bus.addEvent({{QStringLiteral("template"), QStringLiteral("pharmacy")}, {QStringLiteral("command"), QStringLiteral("x")}});
    bus.addEvent({{QStringLiteral("command"), QStringLiteral("no addressee")}});
    bus.addEvent(core("sync"));
    bus.addEvent({{QStringLiteral("template"), QStringLiteral("restaurant")}, {QStringLiteral("command"), QStringLiteral("remove_item")}});
    QApplication::processEvents();
    QApplication::processEvents();

    EXPECT_EQ(restaurant, (QStringList{QStringLiteral("boom"), QStringLiteral("remove_item")}));
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(toasts().isEmpty());

    // Another service on a bus that already has its subscriber stays off it.
    TemplateService second(scope);
    second.initEvent(bus);
    EXPECT_FALSE(second.isSubscribed());
}

// Opens the detail view for each item type and layout. The type selects the title and the edit
// label, and the mobile layout adds the label-printing entry in front of the edit entry.
TEST_F(TemplateServiceTest, EditProductTitlesLayoutsAndMenus)
{
    struct Case {
        // An item without a type is expected to be presented as a service, as the third row shows.
        std::optional<QString> type;
        bool mobile;
        QString title;
        QString kind;
        QStringList menu;
    };
    const Case cases[] = {
        {QStringLiteral("product"), false, QStringLiteral("Барааны дэлгэрэнгүй"), QStringLiteral("standard"), {QStringLiteral("Бараа засах")}},
        {QStringLiteral("service"), false, QStringLiteral("Үйлчилгээний дэлгэрэнгүй"), QStringLiteral("standard"),
         {QStringLiteral("Үйлчилгээ засах")}},
        {std::nullopt, false, QStringLiteral("Үйлчилгээний дэлгэрэнгүй"), QStringLiteral("standard"), {QStringLiteral("Үйлчилгээ засах")}},
        {QStringLiteral("product"), true, QStringLiteral("Барааны дэлгэрэнгүй"), QStringLiteral("fullscreen"),
         {QStringLiteral("Шошго хэвлэх"), QStringLiteral("Бараа засах")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + (c.mobile ? " mobile" : " desktop"));
        ItemModel item = itemModelOf({QStringLiteral("p1")});
        item.itemTypeKey = c.type;
        handle(core("editProduct", c.mobile, Value::fromRecord(item)));
        const QList<Shown> open = shown();
        // One dialog exactly, which holds in later rounds only because each round closes its own.
        ASSERT_EQ(open.size(), 1);
        EXPECT_EQ(open[0].title, c.title);
        EXPECT_EQ(open[0].kind, c.kind);
        ASSERT_FALSE(productCalls.isEmpty());
        EXPECT_EQ(productCalls.last().pk, QStringLiteral("p1"));
        // The detail view asks for a read-only form; editing is a separate step taken through the
        // menu.
        EXPECT_FALSE(productCalls.last().editable);
        EXPECT_EQ(menuLabels(), c.menu);
        open[0].route->close();
        QApplication::processEvents();
    }
}

// A cashier still gets the dialog with its usual title and frame, but the gate inside shows a
// refusal in place of the form. The "Manager" row, with its capital letter, shows that the case of
// the level does not matter.
TEST_F(TemplateServiceTest, CreateFormsAreForManagersOnEveryLayout)
{
    struct Case {
        const char* command;
        QString level;
        bool mobile;
        QString title;
        bool formShown;
    };
    const Case cases[] = {
        {"addProduct", QStringLiteral("manager"), false, QStringLiteral("Бараа/Үйлчилгээ бүртгэх"), true},
        {"addProduct", QStringLiteral("cashier"), false, QStringLiteral("Бараа/Үйлчилгээ бүртгэх"), false},
        {"addProduct", QStringLiteral("cashier"), true, QStringLiteral("Бараа/Үйлчилгээ бүртгэх"), false},
        {"addService", QStringLiteral("cashier"), true, QStringLiteral("Үйлчилгээ бүртгэх"), false},
        {"addService", QStringLiteral("Manager"), true, QStringLiteral("Үйлчилгээ бүртгэх"), true},
        {"addCategory", QStringLiteral("cashier"), true, QStringLiteral("Ангилал бүртгэх"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.level.toStdString() + (c.mobile ? " mobile" : " desktop"));
        // The level is stored before the command is sent, so that the gate of the new dialog meets
        // this user and not the one from the previous round.
        signIn(c.level);
        handle(core(c.command, c.mobile));
        const QList<Shown> open = shown();
        ASSERT_EQ(open.size(), 1);
        EXPECT_EQ(open[0].title, c.title);
        EXPECT_EQ(open[0].kind, c.mobile ? QStringLiteral("fullscreen") : QStringLiteral("standard"));
        const auto* gate = open[0].route->findChild<ManagerGate*>();
        ASSERT_NE(gate, nullptr);
        // The gate holds content only when the form may be shown: for the cashier rows content()
        // is null and refusal() is set.
        EXPECT_EQ(gate->content() != nullptr, c.formShown);
        if (!c.formShown) {
            ASSERT_NE(gate->refusal(), nullptr);
            EXPECT_EQ(gate->refusal()->text(), QStringLiteral("Худалдагч бүртгэх үйлдэл хийх эрхгүй"));
        }
        open[0].route->close();
        QApplication::processEvents();
    }
}

// Follows a cashier from the detail form through both menu entries: printing leaves the form open,
// while editing replaces it with a gated one.
TEST_F(TemplateServiceTest, MenuEntriesCloseTheFormThenOpenTheNextBehindTheGate)
{
    signIn(QStringLiteral("cashier"));
    // Opened on the mobile layout because only that menu contains the label-printing entry used
    // first.
    handle(core("editProduct", true, Value::fromRecord(itemModelOf({QStringLiteral("p1")}))));
    ASSERT_EQ(shown().size(), 1);

    // Without a printer the label entry leaves the form open.
    runMenuEntry(QStringLiteral("Шошго хэвлэх"));
    // The toast may come after the entry's action has returned, so the test polls for up to 2000
    // ms instead of checking once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts().contains(QStringLiteral("Принтертэй холбогдоогүй байна!")); }, 2000));
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].title, QStringLiteral("Барааны дэлгэрэнгүй"));

    // The edit entry: the detail closes, the edit form follows, refused for a cashier even
    // though the detail was opened on the mobile layout.
    runMenuEntry(QStringLiteral("Бараа засах"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<Shown> open = shown();
            // Both conditions are needed. The detail alone also counts as one dialog, and the
            // title alone would accept an edit form opened on top of a detail that never closed.
            return open.size() == 1 && open[0].title == QStringLiteral("Бараа засах");
        },
        2000));
    const QList<Shown> open = shown();
    EXPECT_EQ(open[0].kind, QStringLiteral("standard"));
    const auto* gate = open[0].route->findChild<ManagerGate*>();
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(gate->refusal(), nullptr);
    EXPECT_EQ(gate->refusal()->text(), QStringLiteral("Худалдагч засах үйлдэл хийх эрхгүй"));
    // The detail call recorded false, so true here comes from the second request, the one for the
    // edit form.
    EXPECT_TRUE(productCalls.last().editable);
}

// Covers commands that must end without a dialog: one whose form is not registered, and two that
// lack a flag or carry the wrong payload.
TEST_F(TemplateServiceTest, FormsOfAbsentFeaturesAndMalformedEvents)
{
    // No unit form in this build: a clear toast, no dialog.
    handle(core("addUnitOfMeasure"));
    EXPECT_TRUE(shown().isEmpty());
    // The expected text comes from the service's own function, so the wording can change without
    // touching this test; only the form's name is fixed here.
    EXPECT_TRUE(toasts().contains(TemplateService::notAvailableMessage(QStringLiteral("Хэмжих нэгж"))));

    // A command without its flag, or with a payload of the wrong kind, opens nothing.
    EXPECT_THROW(handle(core("addProduct")), std::invalid_argument);
    // The payload is plain text where an item record is expected.
    EXPECT_THROW(handle(core("editProduct", false, Value(QStringLiteral("p1")))), std::invalid_argument);
    EXPECT_TRUE(shown().isEmpty());
    // No recorded call means that the events were rejected before the form factory was reached,
    // not merely before a dialog appeared.
    EXPECT_TRUE(productCalls.isEmpty());
}

// One old page is stored and two new ones are sent; afterwards the box must hold just the new two,
// in the order sent.
TEST_F(TemplateServiceTest, FavouritePagesReplaceTheStoredOnes)
{
    FavouriteItemTabModel old;
    old.tabId = 7;
    old.tabName = QStringLiteral("Хуучин");
    ASSERT_TRUE(service().favouriteItemBox()->put(BoxKey(qint64(0)), old).ok());

    ValueList tabs;
    for (int id : {2, 3}) {
        FavouriteItemTabModel tab;
        tab.tabId = id;
        // The ids 2 and 3 give the names ending in 1 and 2, which the final comparison expects.
        tab.tabName = QStringLiteral("Миний бараа %1").arg(id - 1);
        tabs.append(Value::fromRecord(tab));
    }
    handle(core("addToFavouriteProduct", std::nullopt, Value(tabs)));
    // The box starts with one page, so a count of 2 can't be met before the command has stored
    // something. The name check then rules out that the old page is one of the two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service().favouriteItemBox()->count() == 2; }, 2000));
    QStringList names;
    for (const FavouriteItemTabModel& tab : service().favouriteItemBox()->values())
        names.append(tab.tabName.value_or(QString()));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Миний бараа 1"), QStringLiteral("Миний бараа 2")}));
}

// The refresh is observed as a counter that grows by one for the command. The log check matters
// too, since a failure that is only logged would not make handle() throw.
TEST_F(TemplateServiceTest, RefreshProductsUiReloadsTheProductViews)
{
    // Also before the sale screen gave the sale service its context.
    const int before = scope.read(libraryRefreshProvider).state();
    handle(core("refreshProductsUI"));
    EXPECT_EQ(scope.read(libraryRefreshProvider).state(), before + 1);
    EXPECT_TRUE(logMessagesWith(QStringLiteral("Failed to refresh products UI")).isEmpty());
}

} // namespace
} // namespace zarv::test
