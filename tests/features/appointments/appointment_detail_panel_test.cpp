// The appointment detail panel as the cashier sees it in the details dialog: the sections the
// order calls for and the service-started lock, the booking date and time picked into one
// pending time on the process clock, the save with its question and its three sends in
// turn (the draft lines one after another), the payment customer staged by a pick or a
// clear, the discount card with its refresh-and-close, the invoices and credit notes, and
// the delivery with its validation; over the fake back-office and the feature's registration.
#include "create_order_fixture.h"
#include "draft_lines_driver.h"

#include "backend/domain/appointment_customer_repository.h"
#include "backend/domain/user_service.h"
#include "features/appointments/appointments_feature.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/presentation/appointment_detail_content.h"
#include "features/appointments/presentation/appointment_detail_header.h"
#include "features/appointments/presentation/appointment_detail_invoices_section.h"
#include "features/appointments/presentation/appointment_detail_looks.h"
#include "features/appointments/presentation/appointment_detail_order_lines_section.h"
#include "features/appointments/presentation/appointment_detail_payment_customer_section.h"
#include "features/appointments/presentation/appointment_detail_sale_order_discount_section.h"
#include "features/appointments/presentation/appointment_row_actions.h"
#include "features/appointments/presentation/appointment_screen_hooks.h"
#include "features/appointments/presentation/partner_select_dialog_content.h"
#include "features/authentication/domain/initial_sequence_state.h"
#include "features/authentication/domain/session_exit.h"
#include "features/home/home_feature.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/controls/time_slot_picker.h"
#include "kit/controls/wheel_date_picker.h"
#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/theme/theme_data.h"
#include "utilities/format.h"
#include "utilities/password_digest.h"

#include "support/screenshot.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

// Request paths of the fake back-office used only by some tests below, to override an answer or to
// read what was sent. The list and upsert paths come from the fixture.
constexpr const char* kPartnerList = "/m25_new/odoo/partner/list/";
constexpr const char* kPickingValidate = "/m25_new/sale_order_picking_validate/";
/// A seeded order of the fake's first page: booked, confirmed, scheduled, without invoices
/// or pickings.
constexpr qint64 kSeededOrder = 124;

// Gives the dialog's task a result, so that a test can follow it and see when it ended: the
// co_return is reached only once the dialog has closed. The order is taken by value because the
// coroutine outlives the call that starts it; the scope is a reference and has to live until the
// dialog is closed.
QCoro::Task<bool> openingDetails(ProviderScope& scope, AppointmentRecord order, QPointer<QWidget> row)
{
    co_await AppointmentRowActions::showAppointmentDetailDialog(scope, std::move(order), row);
    co_return true;
}

/// The texts of the visible labels under `in`.
QStringList labelTexts(const QWidget* in)
{
    // Visibility is asked relative to the window, so a label inside a hidden parent is left out,
    // while a window that is not shown itself does not empty the list. A null widget gives an
    // empty list, and the checks on it then fail instead of crashing.
    QStringList texts;
    if (in)
        for (const QLabel* label : in->findChildren<QLabel*>())
            if (label->isVisibleTo(in->window()))
                texts.append(label->text());
    return texts;
}

/// The text of the value labelled `caption` (object name `objectName`) under `in`.
QString shownValue(const QWidget* in, const QString& objectName, const QString& caption)
{
    if (in)
        for (const QLabel* label : in->findChildren<QLabel*>(objectName))
            if (label->accessibleName() == caption)
                return label->text();
    return QStringLiteral("<none>");
}

/// The details dialog and the panel over the list of the fake's orders, with a small offered
/// catalogue. Draft rows keep their product's own price: the process clock is a manual one, so
/// no pricing runs unless a test moves it.
class AppointmentDetailPanelTest : public CreateOrderFixture {
protected:
    AppointmentDetailPanelTest()
    {
        // The page registry, the service locator and the hooks outlive a single test. The registry
        // is emptied before the feature registers itself and again in the destructor, so that no
        // test sees the pages of the one before.
        HomePages::resetForTests();
        registerAppointments(scope);
        getIt.registerSingleton<ErpPartnerDirectory>(std::make_shared<CustomerPartnerDirectory>());
        // The offered catalogue: the pk is the back-office id, so that saved lines find it.
        const auto typed = [](ItemModel product, const char* type) {
            product.itemType = QString::fromLatin1(type);
            return product;
        };
        // One product of each item type. Their prices are what a draft row sends when no pricing
        // runs: a draft of 503 goes out with a unit price of 20000.
        storeProducts({typed(item("501", "Үс засалт", "501", 15000), "service"), typed(item("502", "Шампунь", "502", 8000), "consu"),
                       typed(item("503", "Маникюр", "503", 20000), "product")});
    }
    ~AppointmentDetailPanelTest() override
    {
        // Dialogs and the direct panel go first, while the scope they were built over still
        // exists: it is a member and is destroyed only after this body. The registrations and
        // hooks are undone after that, since widgets still alive could call on them.
        for (DialogRoute* open : kit.dialogs.openDialogs())
            delete open;
        delete direct;
        drain();
        getIt.unregister<ErpPartnerDirectory>();
        appointmentScreenHooks() = {};
        sessionExitHooks().invalidateSessionLists.erase(QStringLiteral("appointments"));
        pairingListInvalidations().erase(QStringLiteral("appointments"));
        HomePages::resetForTests();
    }

    /// The list holds the fake's seeded orders (the first page loaded).
    void loadSeeded()
    {
        // The scope is made to hand out this very notifier, so an order replaced through it in a
        // test reaches the open panel like a refreshed list would.
        notifier = loadedNotifier();
        scope.overrideWith(appointmentListProvider, notifier);
    }
    /// The list holds exactly `orders`.
    void loadOrders(const Json& orders)
    {
        // Drops all earlier overrides of the fake before setting the list's answer. A test that
        // needs another canned reply therefore sets it after this call, as the picking validation
        // does.
        backend.clearOverrides();
        answer(kListPath, listOf(orders, static_cast<qint64>(orders.size())));
        loadSeeded();
    }
    // Reads the list as it is now, not as it was when a panel was opened, so calls before and
    // after a save can differ. The order must be in the list: there is no fallback for an unknown
    // id.
    AppointmentRecord listed(qint64 id) const { return findAppointment(notifier->state(), QString::number(id)).value(); }

    /// Opens the details dialog of the listed order `id` as its row does; the panel comes from
    /// the feature's registration.
    AppointmentDetailContent* openDetails(qint64 id)
    {
        // The task stays unfinished while the dialog is open, and `opened` tells when it ends. The
        // panel is looked up in the dialog instead of being made here, so a null result means that
        // the registration did not fill the dialog.
        opened = follow(openingDetails(scope, listed(id), QPointer<QWidget>(&kit.window)));
        route = kit.dialogs.topDialog();
        DialogWindow::settle(route);
        drain();
        return panel();
    }
    AppointmentDetailContent* panel() const { return route ? route->findChild<AppointmentDetailContent*>() : nullptr; }
    /// The details dialog is still shown (a closed one may be gone already).
    bool dialogOpen() const { return route && route->isOpen(); }
    /// The panel made directly over the listed order `id`; its booking-time save answers
    /// `bookingAnswer`, and it and the refresh-and-close are noted in `sends`.
    AppointmentDetailContent* makeDirect(qint64 id, QSize size = QSize(880, 840))
    {
        // Takes the place of the dialog around the panel. Booking save, delivery validation and
        // refresh-and-close are answered here, so a test sees that the panel asked for them
        // without a booking request being sent or anything closing. The cancelling flag is shared
        // with the test, which can switch it while the panel is shown.
        AppointmentDetailPanelInputs inputs{
            .order = listed(id),
            .onCancel = [] {},
            .cancelling = cancelling = std::make_shared<AppointmentCancellingFlag>(),
            .onSaveBookingTime = [this](QString at) -> QCoro::Task<bool> {
                // Puts the number of upserts already sent into the note, so a single string proves
                // both the moment that was passed and that the booking time went before the lines
                // and the payment customer, which do send upserts.
                sends.append(QStringLiteral("booking %1 after %2 upserts").arg(at).arg(requestsTo(kUpsertPath)));
                co_return bookingAnswer;
            },
            .onValidateDelivery = []() -> QCoro::Task<bool> { co_return true; },
            .onRefreshAndClose = [this]() -> QCoro::Task<> {
                sends.append(QStringLiteral("refresh and close"));
                co_return;
            },
        };
        // The panel is remembered in `direct` and deleted by the destructor. A test that makes
        // several in a loop deletes each one and sets the pointer to null before the next, or the
        // earlier panel would stay on the window.
        direct = kit.place(new AppointmentDetailContent(scope, std::move(inputs), nullptr), size);
        drain();
        return direct;
    }
    /// A draft row for the product coded `code`, added in the panel's order lines.
    InlineDraftOrderLineRow* addDraft(AppointmentDetailContent* content, const QString& code)
    {
        return addDraftLine(kit, content ? content->orderLinesSection() : nullptr, code);
    }
    /// Taps the panel's save and answers its question.
    void saveAndAnswer(AppointmentDetailContent* content, const QString& answerText = QStringLiteral("Тийм"))
    {
        // A failed ASSERT in a helper leaves only the helper, not the test. Callers therefore go
        // on to wait for the save and check the requests themselves.
        ASSERT_NE(content->header()->saveButton(), nullptr);
        content->header()->saveButton()->click();
        ASSERT_TRUE(eventually([this] { return topContent<ConfirmationDialog>() != nullptr; }));
        DialogWindow::settle(topDialog());
        clickButton(topDialog(), answerText);
    }
    /// Picks `time` in the panel's time-slot picker.
    void pickTime(AppointmentDetailContent* content, const QString& time)
    {
        // The tap only marks a slot; the choose button makes it pending. The wait ends as soon as
        // any booking time is pending, so this helper fits a panel that has none yet. The test
        // that picks a date first waits for the shown time instead.
        content->orderInfo()->timeBox()->click();
        ASSERT_TRUE(eventually([this] { return topContent<TimeSlotPickerDialog>() != nullptr; }));
        topContent<TimeSlotPickerDialog>()->tap(time);
        topContent<TimeSlotPickerDialog>()->chooseButton()->click();
        ASSERT_TRUE(eventually([&] { return content->pendingBookingTime().has_value(); }));
        drain();
    }
    // Counts all requests since the fake's record was last cleared, not since the last step. Tests
    // that look for one more request, such as a list reload, take the count before the action and
    // compare.
    int requestsTo(const char* path) const { return static_cast<int>(paramsSentTo(path).size()); }
    /// Waits until no save runs and the replies were applied.
    bool settled(AppointmentDetailContent* content)
    {
        // Draining inside the condition lets a reply be applied on each look. It is also true when
        // no save was ever started, so it means something only after the question was answered.
        return eventually([&] {
            drain();
            return !content->isSaving();
        });
    }
    /// Picks the company named `name` in the payment customer's picker.
    void pickCompany(AppointmentDetailContent* content, const QString& name)
    {
        content->paymentCustomer()->field()->click();
        // The list of companies is loaded after the picker opens, so it must be both finished and
        // not empty before a tile can be clicked.
        ASSERT_TRUE(eventually([this] {
            auto* picker = topContent<PartnerSelectDialogContent>();
            return picker && !picker->isLoading() && !picker->tiles().isEmpty();
        }));
        auto* picker = topContent<PartnerSelectDialogContent>();
        DialogWindow::settle(topDialog());
        for (qsizetype i = 0; i < picker->customers().size(); ++i)
            if (picker->customers()[i].name == name) {
                // Tiles and customers are in the same order, so the index found by name is also
                // the tile's. A real mouse click is sent, because the tiles react to the mouse
                // like at the till.
                QTest::mouseClick(picker->tiles()[i], Qt::LeftButton);
                drain();
                ASSERT_TRUE(eventually([this] { return topContent<PartnerSelectDialogContent>() == nullptr; }));
                drain();
                return;
            }
        FAIL() << "no company " << name.toStdString();
    }
    /// The discount card's percent field, retyped to `typed`.
    static void retypePercent(AppointmentDetailSaleOrderDiscountSection* discount, const QString& typed)
    {
        ASSERT_NE(discount, nullptr);
        QLineEdit* line = discount->findChild<QirInputField*>(QStringLiteral("discountPercentField"))->lineEdit();
        line->setFocus();
        // Selecting, deleting and typing go through key events, so the field's own handling of
        // input runs as it does for the cashier. Setting the text directly would skip the keys.
        line->selectAll();
        press(line, Qt::Key_Backspace);
        typeText(line, typed);
    }
    static QString percentShown(const AppointmentDetailSaleOrderDiscountSection* discount)
    {
        return discount->findChild<QirInputField*>(QStringLiteral("discountPercentField"))->text();
    }
    /// What a locked discount card shows: its note, its dimming and no apply.
    static bool lockedLook(const AppointmentDetailSaleOrderDiscountSection* discount)
    {
        // Note, dimming and apply button must tell the same story. Locked and open are worked out
        // separately, so a card with the note shown but the button still enabled is neither and
        // fails here, as does a card without the dimming effect. The returned value alone would
        // hide such a mix.
        const auto* note = discount->findChild<QLabel*>(QStringLiteral("discountLockNote"));
        const auto* dim = qobject_cast<QGraphicsOpacityEffect*>(discount->findChild<QFrame*>(QStringLiteral("discountCard"))->graphicsEffect());
        const auto* apply = discount->findChild<QPushButton*>(QStringLiteral("discountApplyButton"));
        const bool locked = note->isVisibleTo(discount) && dim && dim->isEnabled() && !apply->isEnabled();
        const bool open = !note->isVisibleTo(discount) && dim && !dim->isEnabled() && apply->isEnabled();
        EXPECT_TRUE(locked || open) << "a card half locked";
        return locked;
    }
    /// The names of the saved lines the order-lines card shows, top to bottom.
    static QStringList savedLineNames(const AppointmentDetailOrderLinesSection* lines)
    {
        QStringList names;
        for (QWidget* row : lines->savedLineRows())
            names.append(labelText(row, QStringLiteral("orderLineName")));
        return names;
    }

    // Declared first and therefore destroyed last of these members, after the followed task and
    // the shared flag.
    ProviderScope scope;
    // Ends when the details dialog does. Tests use it to tell a closed dialog from one that is
    // still waiting.
    std::shared_ptr<Outcome<bool>> opened;
    // Owned here: the destructor deletes it, so a test that deletes it earlier must set it to null
    // or it would be deleted twice.
    AppointmentDetailContent* direct = nullptr;
    // The same object the direct panel holds. Setting it plays a cancellation running outside the
    // panel, which the header has to show.
    std::shared_ptr<AppointmentCancellingFlag> cancelling;
    QStringList sends;
    // Read when the booking save is called, not when the panel is made, so a test may change it at
    // any time before the save.
    bool bookingAnswer = true;
};

// ---- Sections and the lock -----------------------------------------------------------------

TEST_F(AppointmentDetailPanelTest, AtTheTillsWidthsEveryButtonOfThePanelKeepsItsHeightAndShowsItsCaption)
{
    // The body is taller than the dialog and scrolls; its buttons (the discount's modes and
    // "Хөнгөлөлт бодох", "Мөр нэмэх", the delivery's) are never squeezed to a sliver.
    loadOrders(Json::array({order(kSeededOrder, {{"delivery_aggregate_state", "pending"}})}));
    for (const QSize window : {QSize(1280, 800), QSize(1200, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(window.width());
        kit.window.resize(window);
        AppointmentDetailContent* content = openDetails(kSeededOrder);
        ASSERT_NE(content, nullptr);
        ASSERT_NE(content->findChild<QPushButton*>(QStringLiteral("discountApplyButton")), nullptr);
        QStringList squeezed;
        int buttons = 0;
        for (QAbstractButton* button : content->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(content) || button->text().isEmpty())
                continue;
            ++buttons;
            // A button may be capped below its size hint on purpose; then the cap is the height it
            // has to reach. Otherwise it must get its full hint.
            const int wanted = std::min(button->sizeHint().height(), button->maximumHeight());
            // The least width that shows the whole caption: the text as the button's own font
            // measures it, plus the icon if there is one. Margins are not counted, so only a
            // caption that is really cut off is reported.
            const int caption = button->fontMetrics().horizontalAdvance(button->text()) + (button->icon().isNull() ? 0 : button->iconSize().width());
            if (button->height() < wanted || button->height() < button->fontMetrics().height() + 8 || button->width() < caption)
                squeezed << QStringLiteral("%1 %2x%3 (wants %4 high, %5 wide)")
                                .arg(button->text())
                                .arg(button->width())
                                .arg(button->height())
                                .arg(wanted)
                                .arg(caption);
        }
        // Without this an empty or half-built panel would pass, since there would be no button to
        // find squeezed.
        EXPECT_GE(buttons, 5);
        EXPECT_EQ(squeezed, QStringList());
        EXPECT_EQ(content->findChild<QPushButton*>(QStringLiteral("discountModeGeneral"))->height(), 36);
        EXPECT_EQ(content->findChild<QPushButton*>(QStringLiteral("discountApplyButton"))->height(), 44);
        if (auto* scroll = content->findChild<QScrollArea*>(QStringLiteral("appointmentDetailScroll"))) {
            // Scrolled to the end so that the picture shows the lower cards, which do not fit into
            // the dialog.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            drain();
        }
        EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_detail_buttons_%1").arg(window.width())).isEmpty());
        // Each window size gets a dialog built anew. The pointer is cleared at once so that
        // nothing below can reach the deleted dialog before the next one is opened.
        delete route;
        route = nullptr;
        drain();
    }
}

TEST_F(AppointmentDetailPanelTest, SectionsFollowTheOrderAndTheLockReachesDatesLinesAndDiscount)
{
    // The defaults describe an unlocked, scheduled order with lines and without delivery. Each
    // case then names only what differs from it, so a new case that says nothing about a section
    // still checks it against the default.
    struct Case {
        const char* name;
        Json changes = Json::object();
        bool locked = false;
        bool lines = true;
        bool addLine = true;
        bool discount = true;
        bool customerEditable = true;
        bool delivery = false;
    };
    // The lock ignores case and surrounding blanks: " Checked_In " and "COMPLETED" both lock.
    // Cancelling is a different rule: the order is not locked and its time can still be picked,
    // but new lines, the discount card and editing the customer are gone. A carrier alone is
    // enough for the delivery card, without any delivery state.
    const Case cases[] = {
        {.name = "scheduled", .changes = {{"appointment_status", "scheduled"}}},
        {.name = "checked in, in capitals with blanks", .changes = {{"appointment_status", " Checked_In "}}, .locked = true, .addLine = false},
        {.name = "completed", .changes = {{"appointment_status", "COMPLETED"}}, .locked = true, .addLine = false},
        {.name = "cancelled", .changes = {{"state", "cancel"}}, .addLine = false, .discount = false, .customerEditable = false},
        {.name = "no lines and no customer",
         .changes = {{"order_line", Json::array()}, {"order_line_count", 0}, {"partner_id", 0}},
         .lines = false,
         .discount = false,
         .customerEditable = false},
        {.name = "delivery none with a carrier", .changes = {{"carrier_id", 3}, {"carrier_name", "UB Cargo"}}, .delivery = true},
        {.name = "delivery pending", .changes = {{"delivery_aggregate_state", "pending"}}, .delivery = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadOrders(Json::array({order(kSeededOrder, c.changes)}));
        AppointmentDetailContent* content = makeDirect(kSeededOrder);
        EXPECT_EQ(content->serviceStartedLock(), c.locked);
        for (QWidget* box : {content->orderInfo()->dateBox(), content->orderInfo()->timeBox()})
            EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("bookingChevron")) != nullptr, !c.locked) << "pick actions only while unlocked";
        // The box is clicked in the locked cases too. A missing chevron alone would not prove that
        // the click does nothing.
        content->orderInfo()->timeBox()->click();
        drain();
        EXPECT_EQ(topContent<TimeSlotPickerDialog>() != nullptr, !c.locked);
        // An opened picker is closed before the panel it belongs to is deleted, and before the
        // next case looks for a picker on top.
        for (DialogRoute* open : kit.dialogs.openDialogs())
            delete open;
        drain();

        AppointmentDetailOrderLinesSection* lines = content->orderLinesSection();
        EXPECT_EQ(lines != nullptr, c.lines);
        if (lines) {
            EXPECT_EQ(savedLineNames(lines), QStringList{QStringLiteral("Үс засалт")}) << "the live order's lines";
            // The section always has its add button; the lock and a cancelled order hide it
            // instead of removing it, so its visibility is asked and not whether it exists.
            EXPECT_EQ(lines->addLineButton()->isVisibleTo(lines), c.addLine) << "locked: no new lines";
        }
        AppointmentDetailSaleOrderDiscountSection* discount = content->discountSection();
        EXPECT_EQ(discount != nullptr, c.discount);
        if (discount) {
            EXPECT_EQ(lockedLook(discount), c.locked);
            EXPECT_EQ(labelText(discount, QStringLiteral("discountTotalValue")), QStringLiteral("100.00₮")) << "the live order's total";
        }
        EXPECT_EQ(content->paymentCustomer()->canEdit(), c.customerEditable);
        EXPECT_EQ(content->delivery() != nullptr, c.delivery);
        EXPECT_EQ(content->invoices() != nullptr, false);
        delete direct;
        direct = nullptr;
        drain();
    }
}

TEST_F(AppointmentDetailPanelTest, ARefreshedOrderReachesTheOpenPanelAndItsSectionsWithoutANewDiscountSection)
{
    loadOrders(Json::array({order(kSeededOrder)}));
    AppointmentDetailContent* content = makeDirect(kSeededOrder);
    // The guarded pointer turns null when the section is deleted. A section rebuilt at the same
    // address therefore cannot pass the later comparison as the old one.
    QPointer<AppointmentDetailSaleOrderDiscountSection> discount = content->discountSection();
    ASSERT_NE(discount, nullptr);
    QPointer<AppointmentDetailOrderLinesSection> lines = content->orderLinesSection();
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(addDraft(content, QStringLiteral("503")), nullptr);
    // The typed 10 is the witness: it is stored nowhere but in the field, so it survives only if
    // the section is kept and not filled again from the order.
    retypePercent(discount, QStringLiteral("10"));
    ASSERT_EQ(percentShown(discount), QStringLiteral("10"));

    // A copy of the listed order gets a new total, the status that locks, and a second line. One
    // replacement in the list thus has to reach the strip, the discount card and the lines card
    // together.
    AppointmentRecord refreshed = listed(kSeededOrder);
    refreshed.totalAmount = QStringLiteral("250.00₮");
    refreshed.totalAmountValue = 250;
    refreshed.appointmentStatus = QStringLiteral("checked_in");
    // The second line is a copy of the first with its own id and name, so the two rows can be told
    // apart in the card.
    OrderLineRecord second = refreshed.orderLines.first();
    second.id = second.id + 1;
    second.name = QStringLiteral("Шампунь");
    refreshed.orderLines.append(second);
    ASSERT_TRUE(notifier->replaceAppointment(refreshed));
    drain();
    EXPECT_EQ(shownValue(content->summaryStrip(), QStringLiteral("summaryValue"), QStringLiteral("Нийт дүн")), QStringLiteral("250.00₮"));
    EXPECT_EQ(content->discountSection(), discount.data()) << "the same order keeps its discount section";
    EXPECT_EQ(percentShown(discount), QStringLiteral("10")) << "and what was typed in it";
    EXPECT_EQ(labelText(discount, QStringLiteral("discountTotalValue")), QStringLiteral("250.00₮"));
    EXPECT_TRUE(lockedLook(discount)) << "checked in now: the discount is locked";
    EXPECT_EQ(content->orderLinesSection(), lines.data());
    EXPECT_EQ(savedLineNames(lines), (QStringList{QStringLiteral("Үс засалт"), QStringLiteral("Шампунь")}));
    EXPECT_EQ(lines->draftRows().size(), 1) << "the same order keeps its drafts";
    EXPECT_FALSE(lines->addLineButton()->isVisibleTo(lines)) << "checked in now: the lines are locked";

    // Only the count changes, the two line records stay in the order. The discount section follows
    // the count.
    refreshed.lineCount = 0;
    ASSERT_TRUE(notifier->replaceAppointment(refreshed));
    drain();
    EXPECT_EQ(content->discountSection(), nullptr) << "no lines: no discount section";
    // With the count back the section is made anew, so the 10 typed earlier is gone. The status
    // goes back to scheduled in the same step, and the new section has to start unlocked.
    refreshed.lineCount = 2;
    refreshed.appointmentStatus = QStringLiteral("scheduled");
    ASSERT_TRUE(notifier->replaceAppointment(refreshed));
    drain();
    ASSERT_NE(content->discountSection(), nullptr);
    EXPECT_EQ(percentShown(content->discountSection()), QString()) << "a section made again starts empty";
    EXPECT_FALSE(lockedLook(content->discountSection()));
}

TEST_F(AppointmentDetailPanelTest, ADraftRaisesTheSaveAndGoesOntoTheOrderAsTheListHoldsItAndThePanelStays)
{
    loadSeeded();
    AppointmentDetailContent* content = openDetails(kSeededOrder);
    ASSERT_NE(content, nullptr);
    AppointmentDetailOrderLinesSection* lines = content->orderLinesSection();
    ASSERT_NE(lines, nullptr);
    // Counted before anything is added, since the number of lines in the fake's order is not this
    // test's business. All later sizes are this number plus the one new line.
    const qsizetype linesBefore = listed(kSeededOrder).orderLines.size();
    ASSERT_GE(linesBefore, 1);
    EXPECT_EQ(content->header()->saveButton(), nullptr);

    InlineDraftOrderLineRow* row = addDraft(content, QStringLiteral("503"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(content->header()->saveButton(), nullptr) << "a draft with a product is pending";
    EXPECT_TRUE(content->hasUnsavedChanges());
    // The quantity is set after the product, so the row has to send the changed 2 and not the
    // quantity it began with.
    row->quantityText().setText(QStringLiteral("2"));
    drain();

    // The list now holds a later version of the order: the line goes onto that one.
    AppointmentRecord later = listed(kSeededOrder);
    // Changed only in the list, after the panel was opened and the draft begun. If the save used
    // the order the panel was opened with, the first line would go out without this 3.
    later.orderLines.first().quantity = 3;
    ASSERT_TRUE(notifier->replaceAppointment(later));
    drain();

    saveAndAnswer(content);
    ASSERT_TRUE(settled(content));
    const QList<Json> upserts = paramsSentTo(kUpsertPath);
    ASSERT_EQ(upserts.size(), 1);
    EXPECT_EQ(upserts[0]["id"], kSeededOrder);
    ASSERT_EQ(upserts[0]["order_line"].size(), std::size_t(linesBefore + 1)) << "the saved lines and the new one";
    EXPECT_EQ(upserts[0]["order_line"][0]["product_uom_qty"], 3.0) << "the order as the list holds it";
    // The new line has no id yet, so its item_id is null. Quantity 2 is the one typed and 20000 is
    // the catalogue price of product 503.
    EXPECT_EQ(upserts[0]["order_line"].back(),
              (Json{{"item_id", nullptr}, {"product_id", 503}, {"product_uom_qty", 2.0}, {"price_unit", 20000.0}, {"name", "Маникюр"}}));
    // A save sends only what is pending: without a picked time the booking key is absent, so the
    // booking on the order cannot be overwritten by it.
    EXPECT_FALSE(upserts[0].contains("qir_service_appointment_at"));
    // The end of the save is not yet the end of the refresh, so the longer order is waited for
    // separately before the rows are counted.
    ASSERT_TRUE(eventually([&] {
        drain();
        return listed(kSeededOrder).orderLines.size() == linesBefore + 1;
    }));
    EXPECT_TRUE(dialogOpen()) << "only lines: the panel stays";
    EXPECT_TRUE(lines->draftRows().isEmpty());
    EXPECT_EQ(lines->savedLineRows().size(), linesBefore + 1) << "the saved line came with the refreshed order";
    EXPECT_EQ(content->header()->saveButton(), nullptr);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Мөр амжилттай хадгалагдлаа")));
}

TEST_F(AppointmentDetailPanelTest, TwoDraftsAreSavedThroughThePanelOneAfterTheOtherAlsoWhenTheFirstIsRefused)
{
    loadSeeded();
    AppointmentDetailContent* content = openDetails(kSeededOrder);
    ASSERT_NE(content, nullptr);
    AppointmentDetailOrderLinesSection* lines = content->orderLinesSection();
    ASSERT_NE(lines, nullptr);
    const qsizetype linesBefore = listed(kSeededOrder).orderLines.size();
    ASSERT_NE(addDraft(content, QStringLiteral("503")), nullptr);
    ASSERT_NE(addDraft(content, QStringLiteral("502")), nullptr);

    // Holding the reply makes the moment between the two sends last, so that it can be looked at.
    // With immediate replies both would be out before the first check.
    backend.holdReplies(QString::fromLatin1(kUpsertPath));
    // Valid for one request: the first line is refused, and the second then meets the fake's
    // ordinary answer and is accepted.
    answer(kUpsertPath, Json{{"success", false}, {"error_message_mn", "Захиалга түгжигдсэн байна"}}, 1);
    saveAndAnswer(content);
    ASSERT_TRUE(eventually([&] { return backend.heldReplies(QString::fromLatin1(kUpsertPath)) == 1; }));
    // Gives a second send that does not wait for the first reply the chance to show itself. One
    // look right after the first request could come too early to catch it.
    for (int i = 0; i < 10; ++i)
        drain();
    EXPECT_EQ(requestsTo(kUpsertPath), 1) << "the second waits for the first reply";
    EXPECT_TRUE(lines->draftRows().value(0)->isSaving());
    EXPECT_TRUE(content->isSaving());

    backend.releaseHeld(QString::fromLatin1(kUpsertPath));
    ASSERT_TRUE(settled(content));
    const QList<Json> upserts = paramsSentTo(kUpsertPath);
    ASSERT_EQ(upserts.size(), 2) << "the second is sent after the refusal";
    EXPECT_EQ(upserts[0]["order_line"].back()["product_id"], 503);
    EXPECT_EQ(upserts[1]["order_line"].back()["product_id"], 502);
    // One more than before, not two. Had the refused line been put on the order before its reply,
    // the second request would carry it as well.
    EXPECT_EQ(upserts[1]["order_line"].size(), std::size_t(linesBefore + 1)) << "the refused line is not on the order";

    ASSERT_TRUE(eventually([&] {
        drain();
        return lines->savedLineRows().size() == linesBefore + 1;
    })) << "the saved line came with the refreshed order";
    ASSERT_EQ(lines->draftRows().size(), 1) << "the refused row stays";
    // The first draft was refused and the second accepted, so the row left over must be the one
    // for 503. A save that removed rows by position after the first reply would leave the wrong
    // one.
    EXPECT_EQ(lines->draftRows().first()->product()->pk, QStringLiteral("503"));
    EXPECT_FALSE(lines->draftRows().first()->isSaving());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Захиалга түгжигдсэн байна"))) << toasts().join(" | ").toStdString();
    EXPECT_TRUE(dialogOpen());
    EXPECT_NE(content->header()->saveButton(), nullptr) << "the refused draft can be saved again";
}

TEST_F(AppointmentDetailPanelTest, ADiscountAppliedInThePanelReloadsTheListAndClosesTheDialog)
{
    // The discount asks for a manager, so this test alone needs the user service and a stored
    // manager. Both are set up before the list is loaded and the dialog opened.
    initService();
    users = std::make_shared<UserService>(sharedService(), sharedHttp);
    getIt.registerSingleton<UserService>(users);
    // The box holds the digest of the password, not the password: the test types 4321 further
    // down, and the check has to arrive at the same digest.
    const UserModel manager{.pk = QStringLiteral("7"), .userLevel = QStringLiteral("manager"), .name = QStringLiteral("Сараа"),
                            .code = QStringLiteral("1001"), .pin = PasswordDigest::sha1Hex(QStringLiteral("4321"))};
    ASSERT_TRUE(service().userBox()->put(BoxKey(QStringLiteral("7")), manager).ok());
    loadSeeded();
    AppointmentDetailContent* content = openDetails(kSeededOrder);
    ASSERT_NE(content, nullptr);
    AppointmentDetailSaleOrderDiscountSection* discount = content->discountSection();
    ASSERT_NE(discount, nullptr);
    // Kept from before the discount, because the listed order is changed by the time the results
    // are compared.
    const double total = listed(kSeededOrder).totalAmountValue;
    ASSERT_GT(total, 0);

    retypePercent(discount, QStringLiteral("10"));
    const int listLoads = requestsTo(kListPath);
    tap(discount->findChild<QPushButton*>(QStringLiteral("discountApplyButton")));
    ASSERT_TRUE(eventually([this] { return topDialog() && qobject_cast<ManagerAuthDialog*>(topDialog()->frame()); })) << "the manager is asked";
    auto* check = qobject_cast<ManagerAuthDialog*>(topDialog()->frame());
    typeText(check->codeField()->lineEdit(), QStringLiteral("1001"));
    typeText(check->passwordField()->lineEdit(), QStringLiteral("4321"));
    check->submit();
    ASSERT_TRUE(eventually([this] { return opened->done; })) << "a discount closes the dialog";
    const QList<Json> sent = paramsSentTo("/m25_new/sale_order_discount_apply/");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["id"], kSeededOrder);
    // The percent typed is sent as an amount: 10 percent of the total, so a tenth of it.
    EXPECT_DOUBLE_EQ(sent[0]["value"].get<double>(), total / 10);
    EXPECT_GT(requestsTo(kListPath), listLoads) << "the list reloads";
    // Compared to within half a cent, because the new total may have been rounded to cents on its
    // way back.
    EXPECT_NEAR(listed(kSeededOrder).totalAmountValue, total - total / 10, 0.005);
}

// ---- Booking time --------------------------------------------------------------------------

TEST_F(AppointmentDetailPanelTest, TodaysSlotsBeforeTheClockAreTakenAndAFutureDayHasAll66)
{
    // The fixture's clock stands still until it is moved, so "today" is 5 March 2026 at 10:20 on
    // every machine and at every hour.
    clock.setNow(DateTime::local(2026, 3, 5, 10, 20, 0));
    struct Case {
        const char* name;
        const char* booked;
        int available;
    };
    // Eleven of the 66 slots are gone at 10:20, which leaves 55. Tomorrow's booking at 09:00 lies
    // earlier in the day than the clock, yet all slots stay free: only the booking's own day is
    // cut by the time.
    const Case cases[] = {{"today at 10:20", "2026-03-05 15:00:00", 66 - 11}, {"tomorrow", "2026-03-06 09:00:00", 66}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadOrders(Json::array({order(kSeededOrder, {{"service_appointment_at", c.booked}})}));
        AppointmentDetailContent* content = makeDirect(kSeededOrder);
        content->orderInfo()->timeBox()->click();
        ASSERT_TRUE(eventually([this] { return topContent<TimeSlotPickerDialog>() != nullptr; }));
        const QList<TimeSlot> slots = topContent<TimeSlotPickerDialog>()->slots();
        ASSERT_EQ(slots.size(), 66);
        int available = 0;
        bool has1504 = false;
        for (const TimeSlot& slot : slots) {
            available += slot.available ? 1 : 0;
            has1504 = has1504 || slot.time == QStringLiteral("15:04");
        }
        EXPECT_EQ(available, c.available);
        EXPECT_TRUE(has1504);
        if (c.available < 66) {
            // Comparing as text is enough, because hours and minutes are always written with two
            // digits: "09:08" sorts before "10:15".
            for (const TimeSlot& slot : slots)
                if (slot.time <= QStringLiteral("10:15"))
                    EXPECT_FALSE(slot.available) << slot.time.toStdString();
            // Together with the loop above this places the cut between 10:15 and 10:22, the slots
            // on either side of the clock.
            const auto at1022 = std::find_if(slots.begin(), slots.end(), [](const TimeSlot& s) { return s.time == QStringLiteral("10:22"); });
            ASSERT_NE(at1022, slots.end());
            EXPECT_TRUE(at1022->available);
        }
        clickButton(topDialog(), QStringLiteral("Болих"));
        delete direct;
        direct = nullptr;
        drain();
    }
}

TEST_F(AppointmentDetailPanelTest, ADateThenATimeMakeOneBookingTimeThatTheBackOfficeRecordsThenTheListReloadsAndTheDialogCloses)
{
    loadSeeded();
    AppointmentDetailContent* content = openDetails(kSeededOrder);
    ASSERT_NE(content, nullptr) << "the registration fills the details dialog with the panel";
    // Taken before anything is picked. Later the header has to show this date while the date box
    // already shows the chosen one.
    const QString recordDate = content->liveAppointment().date;
    EXPECT_EQ(content->header()->saveButton(), nullptr) << "nothing pending: no save";

    content->orderInfo()->dateBox()->click();
    ASSERT_TRUE(eventually([this] { return topContent<WheelDatePickerDialog>() != nullptr; }));
    auto* wheels = topContent<WheelDatePickerDialog>();
    // The wheels are set by position, not by value: the year wheel begins at 2020, so 2026 is at
    // 6, and March and the 5th are at 2 and 4 because both count from zero.
    wheels->yearWheel()->setCurrentIndex(2026 - 2020);
    wheels->monthWheel()->setCurrentIndex(2);
    wheels->dayWheel()->setCurrentIndex(4);
    drain();
    wheels->chooseButton()->click();
    ASSERT_TRUE(eventually([&] { return content->pendingBookingTime().has_value(); }));
    drain();
    EXPECT_EQ(content->displayDate(), QStringLiteral("2026-03-05"));
    EXPECT_EQ(content->orderInfo()->dateBox()->findChild<QLabel*>(QStringLiteral("bookingText"))->text(), QStringLiteral("2026-03-05"));
    EXPECT_TRUE(content->header()->findChild<QLabel*>(QStringLiteral("detailSubtitle"))->text().contains(recordDate))
        << "the header keeps the order's own booking";

    // The second pick starts from a booking time that is already pending. It must replace the
    // clock time and keep the day, so both parts are checked again after it.
    content->orderInfo()->timeBox()->click();
    ASSERT_TRUE(eventually([this] { return topContent<TimeSlotPickerDialog>() != nullptr; }));
    topContent<TimeSlotPickerDialog>()->tap(QStringLiteral("09:08"));
    topContent<TimeSlotPickerDialog>()->chooseButton()->click();
    // A pending time exists since the date was chosen, so waiting for one would end at once. The
    // shown time is what changes now.
    ASSERT_TRUE(eventually([&] { return content->displayTime() == QStringLiteral("09:08"); }));
    drain();
    EXPECT_EQ(content->displayDate(), QStringLiteral("2026-03-05")) << "the time keeps the chosen day";
    EXPECT_EQ(content->orderInfo()->timeBox()->findChild<QLabel*>(QStringLiteral("bookingText"))->text(), QStringLiteral("09:08"));

    const int listLoads = requestsTo(kListPath);
    saveAndAnswer(content);
    ASSERT_TRUE(eventually([this] { return !dialogOpen(); })) << "a saved booking time closes the dialog";
    const QList<Json> upserts = paramsSentTo(kUpsertPath);
    ASSERT_EQ(upserts.size(), 1);
    // The expected text is made by the same conversion for the local time, so the test holds in
    // whatever time zone the machine runs.
    EXPECT_EQ(upserts[0]["qir_service_appointment_at"], toOdooDatetime(QDate(2026, 3, 5), QTime(9, 8)).toStdString())
        << "the picked moment with the till's own offset";
    EXPECT_GT(requestsTo(kListPath), listLoads) << "the list reloads";
    // The fake really recorded the new moment: the date comes back with the reloaded list, not
    // from the panel's pending value, since the panel is gone.
    EXPECT_TRUE(eventually([&] { return listed(kSeededOrder).date == QStringLiteral("2026-03-05"); }));
    EXPECT_TRUE(eventually([this] { return opened->done; }));
}

// ---- Save ----------------------------------------------------------------------------------

TEST_F(AppointmentDetailPanelTest, NothingPendingAsksNothingAndTheQuestionHasItsTextsAndNoKeepsEverything)
{
    loadSeeded();
    AppointmentDetailContent* content = openDetails(kSeededOrder);
    ASSERT_NE(content, nullptr);
    // Called directly, because the header has no save button while nothing is pending.
    runTask(content->save());
    EXPECT_EQ(topContent<ConfirmationDialog>(), nullptr) << "nothing pending: no question";

    pickCompany(content, QStringLiteral("Алтан Говь ХХК"));
    content->header()->saveButton()->click();
    ASSERT_TRUE(eventually([this] { return topContent<ConfirmationDialog>() != nullptr; }));
    const QStringList texts = labelTexts(topDialog());
    EXPECT_TRUE(texts.contains(QStringLiteral("Өөрчлөлт хадгалах")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Хийсэн өөрчлөлтүүдийг хадгалах уу?")));
    DialogWindow::settle(topDialog());
    // Answering no must leave everything as it was: nothing is sent, and the picked company stays
    // staged so that the cashier can go on and save later.
    clickButton(topDialog(), QStringLiteral("Үгүй"));
    drain();
    EXPECT_EQ(requestsTo(kUpsertPath), 0);
    EXPECT_TRUE(content->paymentCustomer()->isStaged());
    EXPECT_TRUE(content->hasUnsavedChanges());
}

TEST_F(AppointmentDetailPanelTest, OnlyAPickedPaymentCustomerIsSavedAndThePanelStays)
{
    loadSeeded();
    AppointmentDetailContent* content = openDetails(kSeededOrder);
    ASSERT_NE(content, nullptr);
    AppointmentDetailPaymentCustomerSection* customer = content->paymentCustomer();
    EXPECT_FALSE(customer->note()->isVisible());

    pickCompany(content, QStringLiteral("Алтан Говь ХХК"));
    EXPECT_TRUE(customer->note()->isVisible());
    EXPECT_EQ(customer->note()->text(), QStringLiteral("Хадгалах товч дарж хадгална"));
    EXPECT_EQ(customer->nameLabel()->text(), QStringLiteral("Алтан Говь ХХК"));
    // The id belongs to the chosen company in the fake's partner list; it is what the save has to
    // send, while the name is only shown.
    EXPECT_EQ(customer->stagedPartnerId(), 8803);
    ASSERT_NE(content->header()->saveButton(), nullptr);

    saveAndAnswer(content);
    ASSERT_TRUE(settled(content));
    const QList<Json> upserts = paramsSentTo(kUpsertPath);
    ASSERT_EQ(upserts.size(), 1);
    EXPECT_EQ(upserts[0]["partner_invoice_id"], 8803);
    EXPECT_FALSE(upserts[0].contains("qir_service_appointment_at")) << "no booking time was pending";
    // Only a booking time closes the dialog after a save. With a payment customer alone the panel
    // stays and has to show the refreshed order by itself.
    EXPECT_TRUE(dialogOpen()) << "only a payment customer: the panel stays";
    EXPECT_FALSE(customer->isStaged());
    EXPECT_FALSE(customer->note()->isVisible());
    EXPECT_EQ(content->header()->saveButton(), nullptr);
    EXPECT_EQ(content->liveAppointment().paymentCustomerId, 8803) << "the panel shows the refreshed order";
    // Once nothing is staged, the name comes from the order again. An order without a name would
    // compare as an empty text here.
    EXPECT_EQ(customer->nameLabel()->text(), content->liveAppointment().paymentCustomerName.value_or(QString()).trimmed());
}

/// What a save sends after the booking time and the back-office refuses.
enum class RefusedPart { paymentCustomer, line };

// Adds a parameter to the same fixture, so both refusals run through one test body and have to end
// in the same state: the booking time saved, the other part still pending.
class ABookingTimeSavedWhileALaterPartIsRefused : public AppointmentDetailPanelTest, public ::testing::WithParamInterface<RefusedPart> {};

TEST_P(ABookingTimeSavedWhileALaterPartIsRefused, ReloadsTheListAndKeepsThePanelWithThatPartPending)
{
    const bool line = GetParam() == RefusedPart::line;
    loadSeeded();
    AppointmentDetailContent* content = openDetails(kSeededOrder);
    ASSERT_NE(content, nullptr);
    if (line)
        ASSERT_NE(addDraft(content, QStringLiteral("503")), nullptr);
    else
        pickCompany(content, QStringLiteral("Алтан Говь ХХК"));
    // Picked last, although it is sent first: the order of the sends does not follow the order in
    // which the cashier made the changes.
    pickTime(content, QStringLiteral("16:30"));

    // The booking time goes through; what follows is refused.
    const QString refusal = line ? QStringLiteral("Захиалга түгжигдсэн байна") : QStringLiteral("Харилцагч түгжигдсэн");
    // Two replies for one request each, used up in this order: the booking time succeeds, and the
    // request after it is refused. The dialog would close after the first if the panel did not
    // wait for the rest of the save.
    answer(kUpsertPath, Json{{"success", true}, {"sale_order", order(kSeededOrder)}, {"created", false}}, 1);
    backend.overrideReply("POST", QString::fromLatin1(kUpsertPath),
                          fake::okReply(Json{{"success", false}, {"error", "order_locked"}, {"error_message_mn", refusal.toStdString()}}), 1);
    const int listLoads = requestsTo(kListPath);
    saveAndAnswer(content);
    ASSERT_TRUE(settled(content));
    // Waits for the reload to be asked for and also to be finished. Checked earlier, the panel
    // might still show the state from before the new list arrived, and a reload that drops the
    // pending part would go unseen.
    ASSERT_TRUE(eventually([&] { return requestsTo(kListPath) > listLoads && !notifier->state().isLoading; })) << "the list reloads";
    drain();

    const QList<Json> upserts = paramsSentTo(kUpsertPath);
    ASSERT_EQ(upserts.size(), 2);
    // No date was picked, so the day is that of the order's own booking, 13 March 2025, with only
    // the time replaced.
    EXPECT_EQ(upserts[0]["qir_service_appointment_at"], toOdooDatetime(QDate(2025, 3, 13), QTime(16, 30)).toStdString());
    if (line)
        EXPECT_EQ(upserts[1]["order_line"].back()["product_id"], 503);
    else
        EXPECT_EQ(upserts[1]["partner_invoice_id"], 8803);
    EXPECT_TRUE(dialogOpen()) << "the refused part keeps the panel open";
    // The parts are settled one by one: the saved booking time is cleared even though the save as
    // a whole did not succeed, so saving again sends only the refused part.
    EXPECT_FALSE(content->pendingBookingTime()) << "the saved booking time is no longer pending";
    if (line) {
        ASSERT_NE(content->orderLinesSection(), nullptr);
        const QList<InlineDraftOrderLineRow*> drafts = content->orderLinesSection()->draftRows();
        ASSERT_EQ(drafts.size(), 1) << "the refused draft stays";
        EXPECT_EQ(drafts.first()->product()->pk, QStringLiteral("503"));
        // A refused row must be free again. If it stayed marked as saving, the cashier could not
        // send it a second time.
        EXPECT_FALSE(drafts.first()->isSaving());
    } else {
        EXPECT_TRUE(content->paymentCustomer()->isStaged());
        EXPECT_TRUE(content->paymentCustomer()->note()->isVisible());
    }
    EXPECT_TRUE(toasts().contains(refusal)) << toasts().join(" | ").toStdString();
    EXPECT_TRUE(content->hasUnsavedChanges());
    ASSERT_NE(content->header()->saveButton(), nullptr) << "the refused part can be saved again";
}

INSTANTIATE_TEST_SUITE_P(AppointmentDetailPanel, ABookingTimeSavedWhileALaterPartIsRefused,
                         ::testing::Values(RefusedPart::paymentCustomer, RefusedPart::line),
                         [](const ::testing::TestParamInfo<RefusedPart>& info) {
                             return std::string(info.param == RefusedPart::line ? "TheLine" : "ThePaymentCustomer");
                         });

TEST_F(AppointmentDetailPanelTest, TheSaveSendsBookingLinesAndCustomerInTurnEachWhateverTheOneBefore)
{
    loadSeeded();
    AppointmentDetailContent* content = makeDirect(kSeededOrder);
    // Staged in the order line, customer, time, which is not the order in which they have to be
    // sent.
    ASSERT_NE(addDraft(content, QStringLiteral("503")), nullptr);
    pickCompany(content, QStringLiteral("Алтан Говь ХХК"));
    pickTime(content, QStringLiteral("11:15"));

    // The direct panel's own booking callback answers no, so this refusal never reaches the fake
    // and both upserts below belong to the line and the customer.
    bookingAnswer = false;
    saveAndAnswer(content);
    ASSERT_TRUE(settled(content));
    // The list holds exactly one note. That also proves that refresh-and-close was not called,
    // because it would have added a second.
    EXPECT_EQ(sends, QStringList{QStringLiteral("booking ") + toOdooDatetime(QDate(2025, 3, 13), QTime(11, 15)) + QStringLiteral(" after 0 upserts")})
        << "the order's day with the chosen time, first; a refused one neither closes nor refreshes";
    const QList<Json> upserts = paramsSentTo(kUpsertPath);
    ASSERT_EQ(upserts.size(), 2) << "a refused booking time stops neither the lines nor the payment customer";
    EXPECT_EQ(upserts[0]["order_line"].back()["product_id"], 503) << "the lines second";
    // A missing key reads as null here, so the check holds whether the line's request leaves the
    // payment customer out or sends the order's present one. Only the newly picked 8803 would be
    // wrong, as it has its own request.
    EXPECT_NE(upserts[0].value("partner_invoice_id", Json()), Json(8803));
    EXPECT_EQ(upserts[1]["partner_invoice_id"], 8803) << "the payment customer last";
    EXPECT_TRUE(content->orderLinesSection()->draftRows().isEmpty());
    EXPECT_FALSE(content->paymentCustomer()->isStaged());
    EXPECT_TRUE(content->pendingBookingTime()) << "a refused booking time stays pending";
    ASSERT_NE(content->header()->saveButton(), nullptr);
}

// ---- Payment customer ----------------------------------------------------------------------

TEST_F(AppointmentDetailPanelTest, APartnerWithoutAUsableIdIsRefused)
{
    loadSeeded();
    AppointmentDetailContent* content = makeDirect(kSeededOrder);
    Customer partner;
    // Not a number, and the additional data is empty, so there is no id that could be sent as the
    // payment customer. The choice has to be turned down when it is made, not when it is saved.
    partner.id = QStringLiteral("abc");
    partner.name = QStringLiteral("Нэргүй");
    partner.additionalData = Json::object();
    content->paymentCustomer()->stageSelection(partner);
    drain();
    EXPECT_FALSE(content->paymentCustomer()->isStaged());
    EXPECT_FALSE(content->hasUnsavedChanges());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Харилцагчийн мэдээлэл буруу байна")));
}

TEST_F(AppointmentDetailPanelTest, AClearStagesTheCompanyNamedTezo000IgnoringCaseAndBlanksButNotOneDigitMore)
{
    struct Case {
        const char* name;
        Json partners;
        std::optional<qint64> staged;
    };
    // "Tezo0001" comes first in the list, so a search by beginning would stop at 8850. The name
    // must match as a whole once blanks are cut and case is ignored, which only 8851 does. Without
    // such a company nothing is staged and a toast says so.
    const Case cases[] = {
        {"capitals and blanks",
         Json::array({Json{{"id", 8850}, {"name", "Tezo0001"}, {"is_company", true}},
                      Json{{"id", 8851}, {"name", "  TEZO000 "}, {"is_company", true}}}),
         8851},
        {"one digit more", Json::array({Json{{"id", 8850}, {"name", "Tezo0001"}, {"is_company", true}}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadSeeded();
        // The partner list is replaced after the orders were loaded, so the seeded order with its
        // payment customer stays in the list while the search finds only the companies of this
        // case.
        backend.clearOverrides();
        answer(kPartnerList, Json{{"success", true}, {"partners", c.partners}, {"total", c.partners.size()}, {"limit", 100}});
        AppointmentDetailContent* content = makeDirect(kSeededOrder);
        AppointmentDetailPaymentCustomerSection* customer = content->paymentCustomer();
        ASSERT_TRUE(customer->clearButton()->isVisible()) << "the order has a payment customer";
        customer->clearButton()->click();
        // The clear has to ask the back-office for the company first, so its outcome is there only
        // after the section has stopped being busy.
        ASSERT_TRUE(eventually([&] {
            drain();
            return !customer->isBusy();
        }));
        EXPECT_EQ(customer->stagedPartnerId(), c.staged);
        if (c.staged) {
            // To the cashier the customer looks cleared: the placeholder is shown and not the
            // company's name, although an id is staged and will be sent.
            EXPECT_EQ(customer->nameLabel()->text(), QStringLiteral("Төлбөрийн харилцагч сонгох (заавал биш)"));
            EXPECT_TRUE(customer->note()->isVisible());
            EXPECT_TRUE(content->hasUnsavedChanges());
            // The section's own save, without the panel's question. It sends the staged id and
            // then clears it, which is why nothing is unsaved afterwards.
            runTask(customer->savePendingCustomer());
            ASSERT_EQ(paramsSentTo(kUpsertPath).size(), 1);
            EXPECT_EQ(paramsSentTo(kUpsertPath)[0]["partner_invoice_id"], *c.staged);
            EXPECT_FALSE(content->hasUnsavedChanges());
        } else {
            EXPECT_TRUE(toasts().contains(QStringLiteral("Үндсэн төлбөрийн харилцагч (Tezo000) олдсонгүй")));
            EXPECT_FALSE(content->hasUnsavedChanges());
        }
        // The requests are counted from the start of each case, so the record is emptied before
        // the next one.
        backend.clearRequests();
        delete direct;
        direct = nullptr;
        drain();
    }
}

TEST_F(AppointmentDetailPanelTest, AnOrderWithoutAPaymentCustomerShowsThePlaceholderAndADownArrow)
{
    // The plain order carries no payment customer, unlike the seeded one that the clear is tested
    // with. There is nothing to clear, so that button and the note are hidden.
    loadOrders(Json::array({order(kSeededOrder)}));
    AppointmentDetailContent* content = makeDirect(kSeededOrder);
    AppointmentDetailPaymentCustomerSection* customer = content->paymentCustomer();
    EXPECT_EQ(customer->nameLabel()->text(), QStringLiteral("Төлбөрийн харилцагч сонгох (заавал биш)"));
    EXPECT_FALSE(customer->clearButton()->isVisible());
    EXPECT_FALSE(customer->note()->isVisible());
}

// ---- Header, strip and cards ---------------------------------------------------------------

TEST_F(AppointmentDetailPanelTest, HeaderOffersCancelWhileTheOrderMayBeCancelledAndCloseClosesWithoutAResult)
{
    struct Case {
        const char* name;
        Json changes;
        bool cancel;
    };
    // Cancelling ends with the order being done or cancelled, or with a completed service; a
    // service that has only been checked in can still be cancelled. The status is compared without
    // blanks and case, as the lock does it.
    const Case cases[] = {
        {"confirmed", {{"state", "sale"}}, true},
        {"checked in", {{"appointment_status", "checked_in"}}, true},
        {"done", {{"state", "done"}}, false},
        {"cancelled", {{"state", "cancel"}}, false},
        {"completed in capitals with blanks", {{"appointment_status", " Completed "}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadOrders(Json::array({order(kSeededOrder, c.changes)}));
        AppointmentDetailContent* content = makeDirect(kSeededOrder);
        EXPECT_EQ(content->header()->cancelButton() != nullptr, c.cancel);
        EXPECT_EQ(content->header()->saveButton(), nullptr);
        if (c.cancel) {
            cancelling->set(true);
            drain();
            // The header is drawn anew when the flag changes, so the button is fetched again each
            // time. A pointer taken before the flag was set could point to a deleted button.
            ASSERT_NE(content->header()->cancelButton(), nullptr);
            EXPECT_EQ(content->header()->cancelButton()->text(), QStringLiteral("Цуцлаж байна..."));
            EXPECT_FALSE(content->header()->cancelButton()->isEnabled());
        }
        delete direct;
        direct = nullptr;
        drain();
    }
    loadOrders(Json::array({order(kSeededOrder)}));
    AppointmentDetailContent* content = openDetails(kSeededOrder);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->header()->closeButton()->toolTip(), QStringLiteral("Хаах"));
    // Counted after opening, so that loads made while the dialog opened do not matter. Closing
    // without a result must add none, unlike a saved booking time or a discount.
    const int listLoads = requestsTo(kListPath);
    content->header()->closeButton()->click();
    ASSERT_TRUE(eventually([this] { return opened->done; }));
    EXPECT_FALSE(dialogOpen());
    drain();
    EXPECT_EQ(requestsTo(kListPath), listLoads) << "closed without a result: no reload";
}

TEST_F(AppointmentDetailPanelTest, TheHeaderDrawnAnewUnderThePressedCancelLeavesTheBodyWhereItWas)
{
    // Cancel pressed (its button holds the focus), the header is drawn anew with
    // "Цуцлаж байна...": the body stays where the cashier had it, at each scroll position (the
    // focus handed on from the old button into the body scrolled it to the next control).
    loadOrders(Json::array({order(kSeededOrder, {{"delivery_aggregate_state", "pending"}})}));
    // Lower than the usual direct panel, so the body is taller than the space it has and can be
    // scrolled at all; the maximum is checked below for that reason.
    AppointmentDetailContent* content = makeDirect(kSeededOrder, QSize(880, 728));
    auto* scroll = content->findChild<QScrollArea*>(QStringLiteral("appointmentDetailScroll"));
    ASSERT_NE(scroll, nullptr);
    // A widget has the keyboard focus only in an active window. Without this the focus check in
    // the loop would fail for a reason that has nothing to do with the header.
    kit.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&kit.window));
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (const int at : {0, bar->maximum() / 2, bar->maximum()}) {
        SCOPED_TRACE(at);
        // Puts the enabled cancel button back before each round, so that setting the flag to true
        // is a change again and redraws the header.
        cancelling->set(false);
        drain();
        bar->setValue(at);
        ASSERT_NE(content->header()->cancelButton(), nullptr);
        content->header()->cancelButton()->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(content->header()->cancelButton()->hasFocus());
        cancelling->set(true);
        drain();
        // The top, the middle and the end are each tried, because a jump to the next control can
        // go unnoticed where that control is already in view.
        EXPECT_EQ(bar->value(), at);
    }
}

TEST_F(AppointmentDetailPanelTest, WhileSavingTheSaveButtonStaysDimmedAndTheCardsShowTheOrder)
{
    // Three values at the edge of being shown: a note of blanks only, a status with a capital
    // letter that the status table does not know, and a discount of one cent.
    loadOrders(Json::array({order(kSeededOrder, {{"note", "   "}, {"appointment_status", "Scheduled"}, {"discount_amount", 0.01}})}));
    AppointmentDetailContent* content = makeDirect(kSeededOrder);
    EXPECT_EQ(content->orderInfo()->findChild<QLabel*>(QStringLiteral("detailNote")), nullptr) << "a blank note shows no block";
    EXPECT_EQ(content->orderInfo()->findChild<QWidget*>(QStringLiteral("detailAppointmentStatus")), nullptr)
        << "\"Scheduled\" is not in the table";
    EXPECT_EQ(shownValue(content->orderInfo(), QStringLiteral("detailFieldValue"), QStringLiteral("Нэр")), QStringLiteral("Бат-Эрдэнэ"));
    EXPECT_EQ(content->amounts()->findChild<QLabel*>(QStringLiteral("detailTotal"))->text(), QStringLiteral("100.00₮"));
    for (QWidget* box : {content->orderInfo()->dateBox(), content->orderInfo()->timeBox()})
        EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("bookingText"))->text(), QStringLiteral("-")) << "no booking time";

    // A save answered late keeps its button shown, dimmed, until it returns.
    backend.holdReplies(QString::fromLatin1(kUpsertPath));
    // A line and a customer are pending, so the save has two requests to make. With replies held
    // only the first is out, and the panel counts as saving for all of that time.
    ASSERT_NE(addDraft(content, QStringLiteral("503")), nullptr);
    pickCompany(content, QStringLiteral("Алтан Говь ХХК"));
    saveAndAnswer(content);
    ASSERT_TRUE(eventually([this] { return requestsTo(kUpsertPath) == 1; }));
    drain();
    ASSERT_TRUE(content->isSaving());
    QPushButton* saving = content->header()->saveButton();
    // The button must stay while the save runs. Removing it would leave the cashier without a sign
    // that something is still on its way.
    ASSERT_NE(saving, nullptr);
    EXPECT_EQ(saving->text(), QStringLiteral("Хадгалж байна..."));
    EXPECT_FALSE(saving->isEnabled());
    backend.releaseHeld(QString::fromLatin1(kUpsertPath));
    EXPECT_TRUE(settled(content));
}

/// The colour a label of `in` named `objectName` and captioned `caption` is drawn in.
bool drawnIn(const QWidget* in, const QString& objectName, const QString& caption, QRgb colour)
{
    // Reads the colour from the label's style sheet and not from drawn pixels, so fonts and
    // screens do not matter. The first label with the caption decides; if there is none the answer
    // is false, which also fails a check for a value that is not shown.
    if (in)
        for (const QLabel* label : in->findChildren<QLabel*>(objectName))
            if (label->accessibleName() == caption)
                return label->styleSheet().contains(cssColour(colour));
    return false;
}

TEST_F(AppointmentDetailPanelTest, DiscountAndRemainingTakeTheirColoursAboveTheirThresholds)
{
    struct Case {
        const char* name;
        double discount;
        double remaining;
        QRgb discountColour;
        QRgb stripRemaining;
        QRgb cardRemaining;
    };
    // The discount colour begins above one cent: 0.01 keeps the plain ink and 0.011 turns amber.
    // With nothing left to pay, the strip shows grey and the card ink, while an open amount is red
    // in both; the two places keep separate rules.
    const Case cases[] = {
        {"a cent of discount, nothing left", 0.01, 0, DetailColour::ink, DetailColour::lightGrey, DetailColour::ink},
        {"a little more discount, something left", 0.011, 5, DetailColour::amber, DetailColour::red, DetailColour::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadOrders(Json::array({order(kSeededOrder, {{"discount_amount", c.discount}, {"remaining_balance", c.remaining}})}));
        AppointmentDetailContent* content = makeDirect(kSeededOrder);
        EXPECT_TRUE(drawnIn(content->amounts(), QStringLiteral("detailFieldValue"), QStringLiteral("Хямдрал"), c.discountColour));
        EXPECT_TRUE(drawnIn(content->amounts(), QStringLiteral("detailFieldValue"), QStringLiteral("Үлдэгдэл"), c.cardRemaining));
        EXPECT_TRUE(drawnIn(content->summaryStrip(), QStringLiteral("summaryValue"), QStringLiteral("Үлдэгдэл"), c.stripRemaining));
        delete direct;
        direct = nullptr;
        drain();
    }
}

TEST(AppointmentDetailLookTest, EachCardKeepsItsOwnStatusTable)
{
    using namespace AppointmentDetailLook;
    EXPECT_EQ(orderState(QStringLiteral("sale")), (DetailStatusLook{QStringLiteral("Баталгаажсан"), 0xFF10B981}));
    EXPECT_EQ(orderState(QStringLiteral("cancel")), (DetailStatusLook{QStringLiteral("Цуцлагдсан"), 0xFFEF4444}));
    EXPECT_EQ(orderState(QStringLiteral("done")), (DetailStatusLook{QStringLiteral("Түгжигдсэн"), 0xFF9CA3AF}));
    EXPECT_EQ(orderState(QStringLiteral("odd")), (DetailStatusLook{QStringLiteral("odd"), 0xFF9CA3AF}));
    EXPECT_EQ(appointmentStatus(QStringLiteral(" checked_in ")), (DetailStatusLook{QStringLiteral("Үйлчилгээ авч байгаа"), 0xFFF59E0B}));
    // Here the case matters, while the service lock ignores it. An order with "Checked_In" is
    // therefore locked but shows no status block.
    EXPECT_EQ(appointmentStatus(QStringLiteral("Scheduled")), std::nullopt) << "trimmed, not lower-cased";
    EXPECT_EQ(appointmentStatus(std::nullopt), std::nullopt);
    EXPECT_EQ(paymentStatusColour(QStringLiteral("Төлбөрт")), 0xFF9CA3AFu);
    // The strip and the card use different words for one state. "pending" has its own wording in
    // each, and "internal" is passed through as it is by the strip but has a label in the card.
    // Merging the two tables would change what is shown.
    EXPECT_EQ(summaryDeliveryLabel(QStringLiteral("pending")), QStringLiteral("Хүлээгдэж буй"));
    EXPECT_EQ(summaryDeliveryLabel(QStringLiteral("internal")), QStringLiteral("internal"));
    EXPECT_EQ(summaryDeliveryLabel(QStringLiteral("none")), QStringLiteral("—"));
    EXPECT_EQ(summaryDeliveryLabel(QStringLiteral("assigned")), QStringLiteral("Бэлэн"));
    EXPECT_EQ(deliveryState(QStringLiteral("assigned")), (DetailStatusLook{QStringLiteral("Бэлэн"), 0xFF3B82F6}));
    EXPECT_EQ(deliveryState(QStringLiteral("pending")), (DetailStatusLook{QStringLiteral("Хүлээгдэж байна"), 0xFFF59E0B}));
    EXPECT_EQ(deliveryState(QStringLiteral("internal")), (DetailStatusLook{QStringLiteral("Бэлтгэгдэж байна"), 0xFF3B82F6}));
    EXPECT_EQ(pickingState(QStringLiteral("confirmed")), (DetailStatusLook{QStringLiteral("Батлагаажсан"), 0xFFF59E0B}));
    // A state that the table does not know is shown as it came, in grey, so a new state of the
    // back-office is visible instead of blank.
    EXPECT_EQ(pickingState(QStringLiteral("odd")), (DetailStatusLook{QStringLiteral("odd"), 0xFF9CA3AF}));
    EXPECT_EQ(shippingWeightText(2), QStringLiteral("2.0 кг"));
    // At least one decimal is shown, so 2 becomes "2.0", but further ones are kept, as in 2.25.
    // Zero counts as no weight and gives the dash.
    EXPECT_EQ(shippingWeightText(2.25), QStringLiteral("2.25 кг"));
    EXPECT_EQ(shippingWeightText(0), QStringLiteral("—"));
}

// ---- Invoices and delivery -----------------------------------------------------------------

TEST(OrderRefundInvoiceUtilsTest, CreditNotesAreTheTrimmedOutRefundsAndTheirSumsOffset)
{
    const auto invoice = [](const char* moveType, double total) {
        return InvoiceRecord{.moveType = QString::fromUtf8(moveType), .amountTotalValue = total};
    };
    // Blanks around the type are ignored, its case is not, and a refund from a supplier
    // ("in_refund") is no credit note for the customer.
    EXPECT_TRUE(OrderRefundInvoiceUtils::isRefundInvoice(invoice(" out_refund ", 0)));
    EXPECT_FALSE(OrderRefundInvoiceUtils::isRefundInvoice(invoice("OUT_REFUND", 0)));
    EXPECT_FALSE(OrderRefundInvoiceUtils::isRefundInvoice(invoice("in_refund", 0)));
    struct Case {
        const char* name;
        QList<InvoiceRecord> invoices;
        double magnitude;
    };
    // The credit notes are added with their signs, and only the sum loses its sign: 100 and -40
    // give 60, not 140, and a single -150 gives 150. Ordinary invoices are left out, and a total
    // that is not a number is skipped, since it would turn the whole sum into one.
    const Case cases[] = {
        {"+100 and -40", {invoice("out_refund", 100), invoice("out_invoice", 500), invoice("out_refund", -40)}, 60},
        {"one of -150", {invoice("out_refund", -150)}, 150},
        {"none", {invoice("out_invoice", 500)}, 0},
        {"not finite", {invoice("out_refund", std::numeric_limits<double>::quiet_NaN()), invoice("out_refund", 5)}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(OrderRefundInvoiceUtils::refundDiscountMagnitude(c.invoices), c.magnitude);
    }
    const QList<InvoiceRecord> mixed = cases[0].invoices;
    // Both lists keep the order in which the invoices came, which the panel's rows rely on.
    EXPECT_EQ(OrderRefundInvoiceUtils::refundInvoices(mixed), (QList<InvoiceRecord>{mixed[0], mixed[2]}));
    EXPECT_EQ(OrderRefundInvoiceUtils::normalInvoices(mixed), QList<InvoiceRecord>{mixed[1]});
}

Json invoiceJson(qint64 id, const char* moveType, double total, double residual, bool dated = true)
{
    Json invoice{{"id", id},
                 {"name", QStringLiteral("INV/2026/%1").arg(id).toStdString()},
                 {"move_type", moveType},
                 {"state", "posted"},
                 {"amount_total", total},
                 {"amount_residual", residual}};
    // An undated invoice lacks the key altogether, it does not carry an empty text. The panel must
    // then leave out the date line.
    if (dated)
        invoice["invoice_date"] = "2026-03-05";
    return invoice;
}

TEST_F(AppointmentDetailPanelTest, ACancelledOrRefundedOrderShowsNothingLeftToCollect)
{
    struct Case {
        const char* name;
        Json changes;
        bool owes;
    };
    // The whole sum was invoiced, paid and credited again. The orders built with it still report
    // 225000 as remaining, so the panel cannot simply show the figure it is given.
    const Json paidAndRefunded =
        Json::array({invoiceJson(1, "out_invoice", 225000, 0), invoiceJson(2, "out_refund", 225000, 0)});
    const Case cases[] = {
        {"cancelled and refunded",
         Json{{"state", "cancel"}, {"amount_total", 225000.0}, {"remaining_balance", 225000.0}, {"invoices", paidAndRefunded}}, false},
        {"refunded whole", Json{{"amount_total", 225000.0}, {"remaining_balance", 225000.0}, {"invoices", paidAndRefunded}}, false},
        {"cancelled before any invoice", Json{{"state", "cancel"}, {"remaining_balance", 100.0}}, false},
        {"still owing", Json{{"remaining_balance", 40.0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadOrders(Json::array({order(kSeededOrder, c.changes)}));
        AppointmentDetailContent* content = makeDirect(kSeededOrder);
        const QString remaining = shownValue(content->summaryStrip(), QStringLiteral("summaryValue"), QStringLiteral("Үлдэгдэл"));
        // Compares two truths, so it fails in both directions: when an order that owes nothing
        // shows an amount, and when one that still owes 40 shows zero.
        EXPECT_EQ(remaining == Format::formatCurrency(0.0), !c.owes) << remaining.toStdString();
        // Strip and card must agree on the figure; one of them reading the raw balance would show
        // here.
        EXPECT_EQ(shownValue(content->amounts(), QStringLiteral("detailFieldValue"), QStringLiteral("Үлдэгдэл")), remaining);
        EXPECT_EQ(drawnIn(content->summaryStrip(), QStringLiteral("summaryValue"), QStringLiteral("Үлдэгдэл"), DetailColour::red), c.owes);
        EXPECT_EQ(drawnIn(content->amounts(), QStringLiteral("detailFieldValue"), QStringLiteral("Үлдэгдэл"), DetailColour::red), c.owes);
        const AppointmentRecord shown = content->liveAppointment();
        if (!c.owes)
            EXPECT_NE(shown.shownPaymentStatus(), QStringLiteral("Төлсөн")) << "a paid pill on an order that owes nothing";
        int paidPills = 0;
        // Recognises a pill by its shape: a label with the paid text, without a caption in its
        // accessible name, alone in its frame. Captioned values and labels that share their frame
        // with others are not counted, so the word may appear elsewhere in the panel.
        for (const QLabel* label : content->findChildren<QLabel*>())
            paidPills += label->text() == QStringLiteral("Төлсөн") && label->accessibleName().isEmpty()
                                 && label->parentWidget() && label->parentWidget()->inherits("QFrame")
                                 && label->parentWidget()->findChildren<QLabel*>().size() == 1
                             ? 1
                             : 0;
        EXPECT_EQ(paidPills, 0) << "a \"Төлсөн\" pill is shown";
        delete direct;
        direct = nullptr;
        drain();
    }
}

TEST_F(AppointmentDetailPanelTest, InvoicesSplitIntoInvoicesAndCreditNotesWithTheirPaymentStatus)
{
    // The residual decides the status. 0.005 is below a cent and counts as paid, even on a total
    // of 0; 99.995 of 100 counts as untouched and so unpaid; 0.5 of 100 is paid in part. The two
    // credit notes of 100 and -40 give the 60 in the strip.
    const Json invoices = Json::array({invoiceJson(1, "out_invoice", 0, 0.005), invoiceJson(2, "out_invoice", 100, 99.995, false),
                                       invoiceJson(3, "out_invoice", 100, 0.5), invoiceJson(4, "out_refund", 100, 0),
                                       invoiceJson(5, "out_refund", -40, 0)});
    loadOrders(Json::array({order(kSeededOrder, {{"invoices", invoices}, {"delivery_aggregate_state", "internal"}})}));
    AppointmentDetailContent* content = makeDirect(kSeededOrder);
    ASSERT_NE(content->invoices(), nullptr);
    EXPECT_EQ(shownValue(content->summaryStrip(), QStringLiteral("summaryValue"), QStringLiteral("Буцаалт")), QStringLiteral("60.00₮"));
    EXPECT_EQ(shownValue(content->summaryStrip(), QStringLiteral("summaryValue"), QStringLiteral("Хүргэлт")), QStringLiteral("internal"));
    // The badge counts all five, credit notes included, although they are listed in two groups.
    EXPECT_EQ(content->invoices()->findChild<QLabel*>(QStringLiteral("invoiceCount"))->text(), QStringLiteral("5"));
    QStringList sections;
    for (QLabel* label : content->invoices()->findChildren<QLabel*>(QStringLiteral("invoiceSectionLabel")))
        sections.append(label->text());
    EXPECT_EQ(sections, (QStringList{QStringLiteral("Нэхэмжлэх"), QStringLiteral("Буцаалт")}));
    EXPECT_NE(content->invoices()->findChild<QWidget*>(QStringLiteral("invoiceGroupDivider")), nullptr);

    const QList<QWidget*> rows = content->invoices()->findChildren<QWidget*>(QStringLiteral("invoiceRow"));
    ASSERT_EQ(rows.size(), 5);
    const QStringList statuses{QStringLiteral("Төлсөн"), QStringLiteral("Төлөөгүй"), QStringLiteral("Хэсэгчлэн"), QStringLiteral("Төлсөн"),
                               QStringLiteral("Төлсөн")};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->findChild<QLabel*>(QStringLiteral("invoiceStatus"))->text(), statuses[i]);
        // The invoices come first and the credit notes after them, so rows 3 and 4 are the ones
        // that carry the refund tag.
        EXPECT_EQ(rows[i]->findChild<QLabel*>(QStringLiteral("refundTag")) != nullptr, i >= 3);
    }
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("invoiceDate")), nullptr) << "no invoice date: no date line";
    EXPECT_NE(rows[0]->findChild<QLabel*>(QStringLiteral("invoiceDate")), nullptr);

    // Only credit notes: no "Нэхэмжлэх" and no divider between the groups.
    delete direct;
    // The order is replaced in the list and the panel made again, so that the sections are built
    // for credit notes alone and not updated from the earlier five.
    direct = nullptr;
    loadOrders(Json::array({order(kSeededOrder, {{"invoices", Json::array({invoiceJson(6, "out_refund", -250, 0)})}})}));
    content = makeDirect(kSeededOrder);
    sections.clear();
    for (QLabel* label : content->invoices()->findChildren<QLabel*>(QStringLiteral("invoiceSectionLabel")))
        sections.append(label->text());
    EXPECT_EQ(sections, QStringList{QStringLiteral("Буцаалт")});
    EXPECT_EQ(content->invoices()->findChild<QWidget*>(QStringLiteral("invoiceGroupDivider")), nullptr);
    EXPECT_EQ(shownValue(content->summaryStrip(), QStringLiteral("summaryValue"), QStringLiteral("Буцаалт")), QStringLiteral("250.00₮"));
}

Json pickingJson(qint64 id, const char* state)
{
    return Json{{"id", id},
                {"name", QStringLiteral("WH/OUT/%1").arg(id).toStdString()},
                {"state", state},
                {"partner_name", "Бат-Эрдэнэ"},
                {"scheduled_date", "2026-03-05 10:00:00"}};
}

TEST_F(AppointmentDetailPanelTest, TheValidateButtonFollowsThePickingsAndValidatesTheFirstOpenOne)
{
    struct Case {
        const char* name;
        const char* state;
        Json pickings;
        bool button;
    };
    // Done, cancelled and draft pickings are not open, a waiting one is. In the last case the
    // picking itself is open, but the delivery as a whole is done, and that alone takes the button
    // away.
    const Case cases[] = {
        {"an open picking", "assigned", Json::array({pickingJson(1, "done"), pickingJson(2, "draft"), pickingJson(3, "waiting")}), true},
        {"none open", "assigned", Json::array({pickingJson(1, "done"), pickingJson(2, "cancel"), pickingJson(3, "draft")}), false},
        {"delivered", "done", Json::array({pickingJson(1, "assigned")}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadOrders(Json::array({order(kSeededOrder, {{"delivery_aggregate_state", c.state}, {"pickings", c.pickings}, {"shipping_weight", 2},
                                                     {"picking_count", c.pickings.size()}})}));
        AppointmentDetailContent* content = makeDirect(kSeededOrder);
        ASSERT_NE(content->delivery(), nullptr);
        EXPECT_EQ(content->delivery()->validateButton() != nullptr, c.button);
        EXPECT_EQ(shownValue(content->delivery(), QStringLiteral("deliveryChipValue"), QStringLiteral("Ачааны жин")), QStringLiteral("2.0 кг"));
        delete direct;
        direct = nullptr;
        drain();
    }

    // Through the details dialog: the third picking is sent, then the success toast.
    loadOrders(Json::array({order(kSeededOrder, {{"delivery_aggregate_state", "assigned"}, {"pickings", cases[0].pickings}})}));
    // Set after the orders are loaded, because loading them clears every override. The dialog's
    // own validation is tested here, which the direct panel replaces by a callback that only says
    // yes.
    answer(kPickingValidate, Json{{"success", true}, {"picking_id", 3}, {"state", "done"}});
    AppointmentDetailContent* content = openDetails(kSeededOrder);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->delivery()->validateButton(), nullptr);
    content->delivery()->validateButton()->click();
    drain();
    // The request runs on after the click, so the checks wait until the panel says that it is no
    // longer validating.
    ASSERT_TRUE(eventually([&] {
        drain();
        return !content->isValidatingDelivery();
    }));
    const QList<Json> sent = paramsSentTo(kPickingValidate);
    ASSERT_EQ(sent.size(), 1);
    // Of the pickings 1 (done), 2 (draft) and 3 (waiting) the third is the first open one. Its
    // position in the list is not what is sent, but its id, together with the order's.
    EXPECT_EQ(sent[0]["picking_id"], 3);
    EXPECT_EQ(sent[0]["id"], kSeededOrder);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Хүргэлт амжилттай баталгаажлаа")));
    EXPECT_TRUE(dialogOpen());
}

TEST_F(AppointmentDetailPanelTest, ScreenshotOfThePanelWithInvoicesACreditNoteADeliveryAndADraftLine)
{
    // The figures fit together like those of a real order: the invoices of 85000 and 120000 make
    // the total of 205000, and the 60000 left on the second is the remaining balance. The credit
    // note adds a second group to the invoices card.
    const Json invoices = Json::array({invoiceJson(7101, "out_invoice", 85000, 0), invoiceJson(7102, "out_invoice", 120000, 60000),
                                       invoiceJson(7103, "out_refund", -25000, 0)});
    // The first line is priced 5000 below its list price, which is the order's discount. The
    // second has a long name, to show how the row copes with text that may not fit.
    const Json lines = Json::array({Json{{"id", 9101}, {"product_id", 501}, {"name", "Үс засалт"}, {"product_uom_qty", 1.0},
                                         {"price_unit", 85000.0}, {"list_price", 90000.0}, {"price_total", 85000.0}},
                                    Json{{"id", 9102}, {"product_id", 503}, {"name", "Маникюр, гель будаг, урт нэртэй үйлчилгээ"},
                                         {"product_uom_qty", 2.0}, {"price_unit", 60000.0}, {"list_price", 60000.0}, {"price_total", 120000.0}}});
    loadOrders(Json::array({order(kSeededOrder, {{"invoices", invoices},
                                                 {"order_line", lines},
                                                 {"order_line_count", 2},
                                                 {"pricelist_name", "VIP үнэ"},
                                                 {"amount_total", 205000.0},
                                                 {"amount_untaxed", 186363.64},
                                                 {"amount_tax", 18636.36},
                                                 {"discount_amount", 5000.0},
                                                 {"remaining_balance", 60000.0},
                                                 {"partner_last_name", "Дорж"},
                                                 {"partner_phone", "99112233"},
                                                 {"validity_date", "2026-03-01"},
                                                 {"order_source", "zarvpos"},
                                                 {"appointment_status", "scheduled"},
                                                 {"service_appointment_at", "2026-03-05 10:30:00"},
                                                 {"note", "Үсээ богиносгох"},
                                                 {"partner_invoice", Json{{"id", 8803}, {"name", "Алтан Говь ХХК"}}},
                                                 {"partner_invoice_id", 8803},
                                                 {"delivery_aggregate_state", "pending"},
                                                 {"shipping_weight", 2},
                                                 {"picking_count", 2},
                                                 {"carrier_id", 3},
                                                 {"carrier_name", "UB Cargo"},
                                                 {"pickings", Json::array({pickingJson(4101, "done"), pickingJson(4102, "assigned")})}})}));
    AppointmentDetailContent* content = openDetails(kSeededOrder);
    ASSERT_NE(content, nullptr);
    // A company is staged, a draft added and a percent typed before the pictures are taken, so
    // that they show the notes, the save button and the filled fields, which an untouched panel
    // would not have.
    pickCompany(content, QStringLiteral("Алтан Говь ХХК"));
    InlineDraftOrderLineRow* row = addDraft(content, QStringLiteral("502"));
    ASSERT_NE(row, nullptr);
    row->quantityText().setText(QStringLiteral("3"));
    retypePercent(content->discountSection(), QStringLiteral("5"));
    drain();
    auto* scroll = content->findChild<QScrollArea*>(QStringLiteral("appointmentDetailScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_detail_panel_top")).isEmpty());
    // The lines and discount cards at the width the dialog gives them.
    EXPECT_FALSE(saveScreenshot(*content->orderLinesSection(), QStringLiteral("appointment_detail_panel_lines")).isEmpty());
    EXPECT_FALSE(saveScreenshot(*content->discountSection(), QStringLiteral("appointment_detail_panel_discount")).isEmpty());

    // The draft's options list over the panel, its row scrolled into view.
    scroll->ensureWidgetVisible(row);
    // The scrolling has to be applied before the options are opened, as the list is placed by
    // where its row is at that moment.
    drain();
    row->searchField()->lineEdit()->setFocus();
    row->searchField()->lineEdit()->selectAll();
    typeText(row->searchField()->lineEdit(), QStringLiteral("а"));
    ASSERT_TRUE(row->optionsList() && row->optionsList()->isVisible());
    // The list floats over the panel in the window's coordinates. Near the lower edge it has to
    // find room inside the window, and the height check below keeps it from doing so by shrinking
    // to almost nothing.
    EXPECT_TRUE(kit.window.rect().contains(row->optionsList()->geometry())) << "the list fits in the window";
    EXPECT_GE(row->optionsList()->height(), 100);
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_detail_panel_options")).isEmpty());
    // Choosing the product that the row already has still closes the list, so it does not lie over
    // the picture of the whole body that follows.
    row->chooseProduct(QStringLiteral("502"));
    EXPECT_FALSE(row->optionsList()->isVisible());

    QWidget* body = scroll->widget();
    // Gives the body its full height, beyond what the scroll area shows, so one picture holds all
    // the cards. The width stays that of the viewport, so that the texts wrap as they do in the
    // dialog.
    body->resize(scroll->viewport()->width(), body->sizeHint().height());
    drain();
    EXPECT_FALSE(saveScreenshot(*body, QStringLiteral("appointment_detail_panel_body")).isEmpty());
}

} // namespace
} // namespace zarv::test
