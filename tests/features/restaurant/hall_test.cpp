// The hall and table forms of the floor-plan editor (names, checks, the time charge, the
// hall limit), the hall form against the fake back-office, and the restaurant menu and
// category screen.
#include "restaurant_fixture.h"

#include "features/restaurant/domain/table_add_form.h"
#include "features/restaurant/presentation/editor/sector_add_dialog.h"
#include "features/restaurant/presentation/editor/table_add_dialog.h"
#include "features/restaurant/presentation/menu/restaurant_edit_category.h"
#include "features/restaurant/presentation/menu/restaurant_main_menu.h"
#include "features/sale/sale_feature.h"
#include "kit/controls/default_settings_button.h"
#include "kit/controls/one_line_label.h"
#include "kit/navigation/unbuilt_screen.h"

#include "support/lost_reply_arrange.h"
#include "support/screenshot.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

namespace zarv::restaurant {

using namespace zarv::test;

namespace {

// The accepted starting point for the form tests: five blank name fields, a base name and five
// seats. Each check then spoils or fills in one part, so the outcome can be put down to that part.
// The number of name fields is also the number of tables asked for.
TableAddInput defaults(const QString& base = QStringLiteral("Заал"))
{
    TableAddInput input;
    input.baseName = base;
    input.nameFields = syncTableNameFields({}, 5, {});
    input.seatText = QStringLiteral("5");
    return input;
}

// Sets just the name and pk, which is all the duplicate check and the table count need. It returns
// a shared pointer because registerTables takes the tables already in the hall in that form.
TableHiveModelPtr hallTable(const QString& name, const QString& pk)
{
    auto table = std::make_shared<TableHiveModel>();
    table->name = name;
    table->pk = pk;
    return table;
}

QStringList names(const QList<TableHiveModel>& records)
{
    QStringList out;
    for (const TableHiveModel& r : records)
        out << r.name;
    return out;
}

} // namespace

TEST(TableAddForm, NamesAndTheChecksInTheirOrder)
{
    // Blank fields get the base name plus their position counted from 1, and the seat text "5"
    // becomes a people count of 5. A new table has no sector and no position yet.
    const TableAddResult plain = registerTables(defaults(), {}, {});
    ASSERT_FALSE(plain.error);
    EXPECT_EQ(names(plain.records), (QStringList{"Заал 1", "Заал 2", "Заал 3", "Заал 4", "Заал 5"}));
    EXPECT_EQ(plain.records[0].peopleCount, 5);
    EXPECT_EQ(plain.records[0].status, QStringLiteral("notSaved"));
    EXPECT_EQ(plain.records[0].sector, QString());
    EXPECT_FALSE(plain.records[0].xPosition);

    // With the naming mode left at its default, a typed field wins over the generated name, and
    // its neighbours keep their own numbers: the table after VIP is still "Заал 3", not "Заал 2".
    TableAddInput vip = defaults();
    vip.nameFields[1] = QStringLiteral("VIP");
    EXPECT_EQ(names(registerTables(vip, {}, {}).records), (QStringList{"Заал 1", "VIP", "Заал 3", "Заал 4", "Заал 5"}));
    vip.namingMode = 1;
    EXPECT_EQ(names(registerTables(vip, {}, {}).records)[1], QStringLiteral("Заал 2")) << "generated names ignore the fields";

    // Reduces a result to its error text. An accepted input yields a marker string, so a check
    // that wrongly passes shows up as a readable mismatch instead of an access to an empty
    // optional.
    const auto refusal = [](TableAddInput input, const QList<TableHiveModelPtr>& hall = {}) {
        return registerTables(input, {}, hall).error.value_or(QStringLiteral("<accepted>"));
    };
    // Both the count and the base name are missing here, so the message that comes back shows
    // which check runs first.
    TableAddInput none = defaults();
    none.nameFields.clear();
    none.baseName.clear();
    EXPECT_EQ(refusal(none), QStringLiteral("Үүсгэх ширээний тоог оруулна уу.")) << "the count is checked first";
    // A base name of spaces alone counts as blank. The five name fields are still there, so the
    // count check passes and the name check is the one that answers.
    EXPECT_EQ(refusal(defaults(QStringLiteral("  "))), QStringLiteral("Ширээний нэрийг оруулна уу."));
    TableAddInput twins = defaults(QStringLiteral("A"));
    // The two names differ only in case and a trailing space, yet they count as duplicates of each
    // other.
    twins.nameFields = {QStringLiteral("A 1"), QStringLiteral("a 1 ")};
    EXPECT_EQ(refusal(twins), QStringLiteral("Ширээний нэрүүд давхардсан байна."));
    // The hall holds "заал 3" in lower case. The third generated name, "Заал 3", clashes with it
    // regardless of case, and the message quotes the new table's spelling.
    EXPECT_EQ(refusal(defaults(), {hallTable(QStringLiteral("заал 3"), QStringLiteral("9"))}), QStringLiteral("(Заал 3) нэртэй ширээ бүртгэлтэй байна!"));
    // The same input is filled in step by step: a paid table first lacks its minutes, then its
    // item, and is accepted once it has both.
    TableAddInput paid = defaults();
    paid.isPaid = true;
    EXPECT_EQ(refusal(paid), QStringLiteral("Төлбөрийн хугацааг оруулна уу."));
    paid.minutesText = QStringLiteral("15");
    EXPECT_EQ(refusal(paid), QStringLiteral("Бараа сонгоно уу."));
    paid.selectedItemId = QStringLiteral("2400");
    const TableAddResult charged = registerTables(paid, {}, {});
    ASSERT_FALSE(charged.error);
    EXPECT_EQ(charged.records[0].tableType, QStringLiteral("paid"));
    EXPECT_EQ(charged.records[0].timeRate, 15);
    EXPECT_EQ(charged.records[0].inventoryItemId, QStringLiteral("2400"));

    // A hall holds at most 150 tables.
    QList<TableHiveModelPtr> full;
    // With 147 tables there is room for 150 - 147 = 3 more, so the five that the defaults ask for
    // are refused. The "T n" names cannot clash with "Заал n", which leaves the limit as the
    // reason for the refusal.
    for (int i = 0; i < 147; ++i)
        full.append(hallTable(QStringLiteral("T ") + QString::number(i), QString::number(i)));
    EXPECT_EQ(tableCountLimit(full, {}), 3);
    EXPECT_EQ(refusal(defaults(), full), QStringLiteral("Grid-ийн хязгаар хэтэрсэн байна!"));
}

TEST(TableAddForm, EditingKeepsTheTablesAndTheTypedNames)
{
    QList<TableHiveModel> editing;
    // Three existing tables with pks 100 to 102, names "Заал 12" to "Заал 14" and x positions 10
    // to 12. The values differ per table so that a mix-up between records would show.
    for (int i = 0; i < 3; ++i) {
        TableHiveModel t;
        t.pk = QString::number(100 + i);
        t.name = QStringLiteral("Заал ") + QString::number(12 + i);
        t.xPosition = 10.0 + i;
        t.status = QStringLiteral("occupied");
        editing.append(t);
    }
    // The hall contains the very table being edited, under the same pk 100. Its own name must not
    // count as a duplicate.
    const QList<TableHiveModelPtr> hall{hallTable(QStringLiteral("Заал 12"), QStringLiteral("100"))};
    // The base name is the table name without its trailing number; a name with no number is
    // returned whole.
    EXPECT_EQ(tableBaseName(editing[0].name), QStringLiteral("Заал"));
    EXPECT_EQ(tableBaseName(QStringLiteral("Terrace")), QStringLiteral("Terrace"));

    // The fields start from the edited tables' names. After the second is typed over, raising the
    // count to 4 keeps it and appends a blank one, since there is no fourth edited table to take a
    // name from.
    QStringList fields = syncTableNameFields({}, 3, editing);
    fields[1] = QStringLiteral("Веранда");
    fields = syncTableNameFields(fields, 4, editing);
    EXPECT_EQ(fields, (QStringList{"Заал 12", "Веранда", "Заал 14", ""})) << "a changed count keeps what was typed";

    TableAddInput input = defaults();
    input.nameFields = fields;
    const TableAddResult result = registerTables(input, editing, hall);
    ASSERT_FALSE(result.error) << result.error->toStdString();
    ASSERT_EQ(result.records.size(), 4);
    EXPECT_EQ(result.records[0].pk, QStringLiteral("100")) << "editing a table under its own name is accepted";
    // Records line up with the edited tables by position, so the third keeps its x position of 12
    // and its status while its neighbour is renamed.
    EXPECT_EQ(result.records[2].xPosition, 12.0);
    EXPECT_EQ(result.records[2].status, QStringLiteral("occupied"));
    // The fourth record has no edited table behind it, so it is new and has no pk. Its blank field
    // is filled from the base name and its position, giving "Заал 4" rather than carrying on from
    // 14 to 15.
    EXPECT_FALSE(result.records[3].pk);
    EXPECT_EQ(result.records[3].name, QStringLiteral("Заал 4"));
    // Lowering the count works too: two fields against three edited tables give two records.
    EXPECT_EQ(registerTables(TableAddInput{.baseName = QStringLiteral("Заал"), .nameFields = syncTableNameFields({}, 2, editing)}, editing, hall)
                  .records.size(),
              2);
}

using HallForms = RestaurantFixture;

TEST_F(HallForms, TheHallFormRefusesBlanksAndAddsATrimmedName)
{
    auto handler = std::make_shared<DialogHandler>();
    QStringList saved;
    // No hall is passed, which makes this the adding form. The save callback collects the names,
    // and the form hands its buttons to the dialog handler.
    auto* form = window.place(new SectorAddDialog(std::nullopt, [&saved](QString name) { saved << name; }, handler), QSize(520, 120));
    ASSERT_TRUE(handler->actions());
    EXPECT_EQ(handler->actions()->first().label, QStringLiteral("Хадгалах"));
    saveScreenshot(*form, QStringLiteral("hall_dialog"));

    // A name of spaces is refused inside the form: the toast appears and no insert request reaches
    // the back-office.
    form->nameField()->setText(QStringLiteral("   "));
    runTask(form->handleSave());
    EXPECT_TRUE(toastsStopSliding(window.toasts));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Заалны нэр оруулна уу")));
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/m25_new/pos_sector_insert/")).isEmpty());

    // The outer spaces are cut and the inner one stays. The trimmed name must arrive both at the
    // callback and in the restaurant's own list of halls.
    form->nameField()->setText(QStringLiteral("  Дээд давхар "));
    runTask(form->handleSave());
    EXPECT_EQ(saved, QStringList{QStringLiteral("Дээд давхар")});
    ASSERT_EQ(restaurant->sectors().size(), 1);
    EXPECT_EQ(restaurant->sectors().first().name, QStringLiteral("Дээд давхар"));
}

TEST_F(HallForms, TheTableFormWarnsOfAnEmptyCatalogue)
{
    QList<QList<TableHiveModel>> registered;
    auto* form = window.place(new TableAddDialog({}, [&](QList<TableHiveModel> r) { registered << r; }, QList<ItemRef>{}, QList<TableHiveModelPtr>{}),
                              QSize(560, 720));
    form->nameField()->setText(QStringLiteral("Заал"));
    EXPECT_EQ(form->tableNameFields().size(), 5);
    saveScreenshot(*form, QStringLiteral("table_add_dialog"));
    // Ticking the paid box with no items to choose from brings up the empty catalogue notice. The
    // box is cleared again before registering, because a paid table without an item would be
    // refused.
    form->paidBox()->setChecked(true);
    EXPECT_TRUE(form->showsEmptyCatalogue());
    form->paidBox()->setChecked(false);
    form->onRegister();
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered[0].size(), 5);
}

TEST_F(HallForms, TheMenuListsElevenEntriesAndStandsInWithABackAction)
{
    auto* wrapper = window.place(new RestaurantMenuWrapper(scope), QSize(1200, 760));
    RestaurantMainMenu* menu = wrapper->menu();
    EXPECT_EQ(menu->entries().size(), 11);
    // Eleven entries at two to a row need six rows, the last one holding a single entry.
    EXPECT_EQ(menu->gridRows(), 6);
    EXPECT_EQ(menu->userLine(), QStringLiteral("Unknown"));
    EXPECT_EQ(labelText(menu, QStringLiteral("restaurantMenuProduct")), QStringLiteral("ZarvShop Ресторан"));
    saveScreenshot(*wrapper, QStringLiteral("restaurant_menu"));

    // The waiters screen is a placeholder, so the menu must supply its own way back to the main
    // screen.
    menu->updateScreen(RestaurantScreen::waiters);
    ASSERT_NE(menu->currentContent(), nullptr);
    EXPECT_NE(menu->currentContent()->findChild<UnbuiltScreen*>(), nullptr);
    auto* back = menu->currentContent()->findChild<QToolButton*>(QStringLiteral("restaurantMenuBack"));
    ASSERT_NE(back, nullptr);
    tap(back);
    EXPECT_EQ(menu->currentScreen(), RestaurantScreen::main);

    // This entry opens a real screen. Events are settled before its content is read, and the
    // return goes through the wrapper instead of the back button.
    menu->updateScreen(RestaurantScreen::sectorTab);
    KitWindow::settleEvents();
    EXPECT_EQ(menu->currentContent()->objectName(), QStringLiteral("restaurantTableEditScreen"));
    wrapper->showMainMenu();
    EXPECT_EQ(menu->currentScreen(), RestaurantScreen::main);
}

TEST_F(HallForms, AtTheSmallDesktopSizeEveryMenuEntryIsWholeOrEndsInAnEllipsis)
{
    for (const QSize size : {QSize(1024, 768), QSize(1200, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        auto* wrapper = window.place(new RestaurantMenuWrapper(scope), size);
        KitWindow::settleEvents();
        saveScreenshot(*wrapper, QStringLiteral("restaurant_menu_%1x%2").arg(size.width()).arg(size.height()));
        const QList<DefaultSettingsButton*> entries = wrapper->menu()->entries();
        ASSERT_EQ(entries.size(), 11);
        for (DefaultSettingsButton* entry : entries) {
            SCOPED_TRACE(entry->text().toStdString());
            auto* label = entry->findChild<OneLineLabel*>(QStringLiteral("settingsLabel"));
            ASSERT_NE(label, nullptr);
            // An entry's position is relative to its parent, so it is mapped to the wrapper's
            // coordinates before checking that the whole button lies inside the wrapper.
            EXPECT_TRUE(wrapper->rect().contains(QRect(entry->mapTo(wrapper, QPoint(0, 0)), entry->size())));
            EXPECT_TRUE(entry->rect().contains(label->geometry()));
            const QString shown = label->shownText();
            // A shortened label must end in the ellipsis character and otherwise be the beginning
            // of the full text; chopped(1) drops the ellipsis before the comparison.
            if (shown != entry->text()) {
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                EXPECT_TRUE(entry->text().startsWith(shown.chopped(1)));
            }
            // Catches a label that reports its full text but is too narrow to draw it.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        }
        // The menu of this size is removed before the next one is placed, so the two do not share
        // the window.
        delete wrapper;
        KitWindow::settleEvents();
    }
}

TEST_F(HallForms, TheCategoryButtonsPostTheirMenuEvents)
{
    // Static because the subscription below outlives this test body; a local list would leave the
    // callback writing to a destroyed object. It is cleared so that a repeated run in the same
    // process starts from zero.
    static QList<ValueMap> posted;
    posted.clear();
    // The static initialiser subscribes once per process, and its result records whether the bus
    // accepted the callback.
    static const bool subscribed = QirTemplatePlatform::instance().onEvent([](const QirTemplateEvent& event) { posted << event; });
    QList<ItemCategoryModel> categories(9);
    for (int i = 0; i < 9; ++i)
        categories[i].name = QStringLiteral("Ангилал ") + QString::number(i + 1);
    auto* page = window.place(new RestaurantEditCategory([categories] { return categories; }, {}), QSize(900, 700));
    KitWindow::settleEvents();
    EXPECT_EQ(page->tileCount(), 9);
    // The first eight tiles take the palette colours in order. For the ninth, the test asks only
    // that its colour comes from the palette.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(RestaurantEditCategory::tileColour(i), categoryColors[size_t(i)]);
    const QRgb ninth = RestaurantEditCategory::tileColour(8);
    EXPECT_NE(std::find(categoryColors.begin(), categoryColors.end(), ninth), categoryColors.end());

    auto* add = page->findChild<QAbstractButton*>(QStringLiteral("restaurant_edit_category_button_add_main_category"));
    ASSERT_NE(add, nullptr);
    tap(add);
    KitWindow::settleEvents();
    // The skip comes after the tile and button checks, so those still run when the bus did not
    // take this subscriber. Without a subscription the list would stay empty and the checks below
    // would fail for no fault of the screen.
    if (!subscribed)
        GTEST_SKIP() << "the bus has another subscriber in this process";
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].value(QStringLiteral("template")).toText(), QStringLiteral("restaurant"));
    EXPECT_EQ(posted[0].value(QStringLiteral("command")).toText(), QStringLiteral("menu"));
    EXPECT_EQ(posted[0].value(QStringLiteral("event")).toText(), QStringLiteral("onClick"));
    EXPECT_EQ(posted[0].value(QStringLiteral("ret")).toText(), QStringLiteral("add_category"));
}

} // namespace zarv::restaurant

namespace zarv::restaurant {

TEST_F(HallForms, ARefusedHallIsAnErrorAndAnUnchangedRenameSendsNothing)
{
    backend.overrideReply("POST", QStringLiteral("/m25_new/pos_sector_insert/"), fake::errorReply(QStringLiteral("Нэр давхардсан"), 200, "400"), 1);
    QStringList saved;
    auto* form = window.place(new SectorAddDialog(std::nullopt, [&saved](QString name) { saved << name; }), QSize(520, 120));
    form->nameField()->setText(QStringLiteral("Үндсэн"));
    runTask(form->handleSave());
    EXPECT_TRUE(toastsStopSliding(window.toasts));
    // The back-office's own message reaches the user, no success toast appears, and the callback
    // stays silent so the caller does not take the hall as added.
    EXPECT_TRUE(toasts().contains(QStringLiteral("Нэр давхардсан")));
    EXPECT_FALSE(toasts().contains(QStringLiteral("Амжилттай нэмэгдлээ")));
    EXPECT_TRUE(saved.isEmpty());

    // The hall is put in the local store and then loaded, because the rename form below takes it
    // from the restaurant's list.
    storeHall(QStringLiteral("43"), QStringLiteral("Үндсэн заал"));
    runTask(restaurant->loadFromDatabase());
    // Passing a hall turns the same dialog into a rename form with the current name filled in.
    // Saving it untouched sends no request for hall 43 and does not run the callback.
    auto* rename = window.place(new SectorAddDialog(restaurant->sectors().first(), [&saved](QString name) { saved << name; }), QSize(520, 120));
    EXPECT_EQ(rename->nameField()->text(), QStringLiteral("Үндсэн заал"));
    runTask(rename->handleSave());
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/m25_new/pos_sector_view/43/")).isEmpty());
    EXPECT_TRUE(saved.isEmpty()) << "the same name closes the form and reports nothing";
}

} // namespace zarv::restaurant

namespace zarv::restaurant {

TEST_F(HallForms, ARenamedOrDeletedHallWhoseReplyIsLostIsSentAgainToTheSameEnd)
{
    struct Case {
        const char* operation;
        bool remove = false;
    };
    const Case cases[] = {{"editSector"}, {"deleteSector", true}};
    // The rounds share one back-office and one restaurant, so the number gives each its own hall
    // name, such as "Заал 1" renamed to "VIP 1".
    int round = 0;
    for (const Case& c : cases) {
        for (const Lost lost : kLosses) {
            SCOPED_TRACE(std::string(c.operation) + ", " + nameOf(lost));
            ++round;
            // The hall is created through the API first, so the back-office knows the pk that the
            // later change is addressed to. The same hall is then stored and loaded on the till.
            const GenericResponse created = runTask(api->addSector(Json{{"name", QStringLiteral("Заал %1").arg(round).toStdString()}}));
            ASSERT_TRUE(created.success);
            const QString pk = QString::fromStdString(created.ret.value("pk", std::string()));
            storeHall(pk, QStringLiteral("Заал %1").arg(round));
            runTask(restaurant->loadFromDatabase());
            // Looks the hall up afresh on each call, since a rename or delete changes the list. It
            // returns a copy, or nothing once the hall is gone.
            const auto hall = [&]() -> std::optional<PosSectorModel> {
                for (const PosSectorModel& held : restaurant->sectors())
                    if (held.pk == pk)
                        return held;
                return std::nullopt;
            };
            const QString renamed = QStringLiteral("VIP %1").arg(round);
            QStringList saved;
            // The hall form's save, or the hall tile's confirmed delete.
            const auto act = [&]() -> QCoro::Task<bool> {
                if (c.remove)
                    co_return co_await restaurant->deleteSectorByPk(pk);
                // Each attempt opens a new form on the hall as the till now shows it. If that
                // already carried the new name, the form would treat the save as unchanged and
                // send nothing.
                auto* form = window.place(new SectorAddDialog(hall(), [&saved](QString name) { saved << name; }), QSize(520, 120));
                form->nameField()->setText(renamed);
                co_await form->handleSave();
                co_return !saved.isEmpty();
            };
            backend.clearRequests();
            const QString path = QStringLiteral("/m25_new/pos_sector_view/%1/").arg(pk);
            // Nothing is read back: a failed read is no different from a lost reply here.
            arrangeLost(backend, lost, path, QString());
            // The order matters: the loss is arranged first, the task starts and sends its
            // request, the time-out is then played out, and only after that is the result awaited.
            auto acting = act();
            passTimeOut(backend, clock, lost, path);
            bool done = runTask(std::move(acting));
            // A first attempt that reports failure must leave the hall on screen, so the user can
            // repeat the action. If the first attempt already ended in success, no second one is
            // made.
            if (!done) {
                ASSERT_TRUE(hall()) << "the hall is still shown to be changed again";
                done = runTask(act());
            }
            EXPECT_TRUE(done);
            // Counts both attempts together: one request whose reply was lost and one repeat,
            // whether the repeat came from within the first attempt or from the user's second.
            EXPECT_EQ(backend.requestsTo(path).size(), 2) << "the change is sent again, to the same end";
            if (c.remove) {
                EXPECT_FALSE(hall()) << "gone from the till as from the back-office";
            } else {
                ASSERT_TRUE(hall());
                EXPECT_EQ(hall()->name, renamed);
                // Both request bodies must carry the new name. If the first was applied and only
                // its reply was lost, the repeat then leaves the back-office with the same result.
                for (const fake::RecordedRequest& request : backend.requestsTo(path))
                    EXPECT_EQ(Json::parse(request.body.toStdString())["hdr"]["name"], renamed.toStdString()) << "a repeat sets the same name";
            }
        }
    }
}

} // namespace zarv::restaurant
