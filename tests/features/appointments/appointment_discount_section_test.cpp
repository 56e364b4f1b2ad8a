// The discount card of the appointment detail panel, offscreen, against the fake
// back-office with the real repository and list notifier: the grouped number fields, the
// percent and amount kept in step, the checks before the manager's authorisation, the
// discount and gift-card requests with their refresh-and-close, and the locked card.

#include "appointments_fixture.h"

#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/domain/thousands_grouped_decimal_input_formatter.h"
#include "features/appointments/presentation/appointment_detail_sale_order_discount_section.h"
#include "backend/domain/user_service.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "utilities/format.h"
#include "utilities/password_digest.h"
#include "utilities/qir_utils.h"

#include "backend/network/backoffice_writes.h"
#include "support/lost_reply_arrange.h"
#include "support/screenshot.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPushButton>

namespace zarv::test {
namespace {

using Section = AppointmentDetailSaleOrderDiscountSection;

// Both paths stay plain character constants because they go to paramsSentTo() and answer() as they
// are. Where a QString is wanted, as in holdReplies() and releaseHeld(), the tests convert them
// with fromLatin1.
constexpr const char* kDiscountPath = "/m25_new/sale_order_discount_apply/";
constexpr const char* kGiftPreviewPath = "/m25_new/sale_order_gift_card_preview/";

// Holds one section at a time. A test calls show() first, then works on the card through find(),
// edit(), text() and label(), which look up children of `section` by object name and so need a
// placed section. A press on apply is followed by authorise() where the manager is asked, and
// success is seen as a rise in `closed`, with the request bodies read back through paramsSentTo().
class DiscountSectionTest : public AppointmentsFixture {
protected:
    DiscountSectionTest()
    {
        initService();
        // The user service is registered and given one manager before any section exists. The code
        // 1001 and the SHA-1 digest of 4321 stored below must agree with what authorise() types in
        // the clear: change one side alone and the dialog no longer accepts the manager.
        users = std::make_shared<UserService>(sharedService(), sharedHttp);
        getIt.registerSingleton<UserService>(users);
        const UserModel manager{.pk = QStringLiteral("7"), .userLevel = QStringLiteral("manager"), .name = QStringLiteral("Сараа"),
                                .code = QStringLiteral("1001"), .pin = PasswordDigest::sha1Hex(QStringLiteral("4321"))};
        EXPECT_TRUE(service().userBox()->put(BoxKey(QStringLiteral("7")), manager).ok());
        // The scope hands out the fixture's own repository, so requests made by the section and by
        // a notifier from loadedNotifier() end up at the same fake back-office.
        scope.overrideWith(appointmentRepositoryProvider, std::make_shared<AppointmentRepositoryHandle>(AppointmentRepositoryHandle{repository}));
    }
    ~DiscountSectionTest() override
    {
        // The section was built on `scope`, a member that is destroyed only after this body, so
        // the section has to go first. drain() then runs what is still queued while the fixture is
        // whole. A null section is fine to delete.
        delete section;
        drain();
    }

    /// An order of 200,000 with one line, as the list maps it.
    static AppointmentRecord order200k(const Json& changes = Json::object())
    {
        // The total, the balance and the single line are all set to 200,000 so that they agree
        // with each other. `changes` is applied last and replaces whole top-level keys:
        // {"remaining_balance": 0.0} leaves the total at 200,000, while an "order_line" key would
        // replace the entire array.
        Json json = order(77, Json{{"amount_total", 200000.0}, {"remaining_balance", 200000.0}});
        json["order_line"][0]["price_unit"] = 200000.0;
        json["order_line"][0]["price_total"] = 200000.0;
        for (const auto& [key, value] : changes.items())
            json[key] = value;
        return recordOf(json);
    }

    /// Places a section for `appointment`; its refresh-and-close reloads `notifier` (when
    /// given) and counts.
    Section* show(const AppointmentRecord& appointment, std::shared_ptr<AppointmentListNotifier> notifier = nullptr, bool locked = false)
    {
        // show() may be called again within a test, as the loops do. The previous section is
        // deleted first, so widget pointers taken from it must not be used afterwards.
        delete section;
        section = new Section(scope,
                              {.appointment = appointment,
                               .locked = locked,
                               .refreshAndClose = [this, notifier]() -> QCoro::Task<> {
                                   // The reload is awaited before the count goes up. A test that
                                   // has seen `closed` rise can therefore read the notifier's
                                   // state at once and find the new totals. The lambda holds its
                                   // own shared pointer, which keeps the notifier alive as long as
                                   // the callback.
                                   if (notifier)
                                       co_await notifier->loadAppointments();
                                   ++closed;
                               }},
                              nullptr);
        return kit.place(section, QSize(460, 520));
    }

    template<typename W = QWidget>
    W* find(const char* name) const
    {
        // The search goes down through all descendants and gives null when no child has both this
        // name and this type. edit() and text() use the result without a check, so a misspelt name
        // crashes there instead of failing an expectation.
        return section->findChild<W*>(QString::fromLatin1(name));
    }
    QLineEdit* edit(const char* name) const { return find<QirInputField>(name)->lineEdit(); }
    QString text(const char* name) const { return find<QirInputField>(name)->text(); }
    QString label(const char* name) const { return labelText(section, QString::fromLatin1(name)); }
    void retype(const char* name, const QString& typed)
    {
        // Goes through the keyboard rather than setText(), so that the field's formatting and the
        // percent and amount coupling react as they do to a user. The old content is removed
        // first, and an empty `typed` therefore just clears the field.
        QLineEdit* line = edit(name);
        line->setFocus();
        line->selectAll();
        press(line, Qt::Key_Backspace);
        typeText(line, typed);
    }

    /// A picture of the section once its layout has settled.
    QString screenshot(const QString& name)
    {
        drain();
        return saveScreenshot(*section, name);
    }

    ManagerAuthDialog* managerDialog() const
    {
        // Null means either that no dialog is open or that the top one is of another kind. Tests
        // use it both to wait for the manager's dialog and to prove that it was never opened.
        DialogRoute* top = kit.dialogs.topDialog();
        return top ? qobject_cast<ManagerAuthDialog*>(top->frame()) : nullptr;
    }
    void authorise()
    {
        // The dialog opens some time after the press, so it is waited for. A failed ASSERT returns
        // from this helper only, and the calling test goes on to its own expectations.
        ASSERT_TRUE(eventually([this] { return managerDialog() != nullptr; })) << "the manager was not asked";
        ManagerAuthDialog* dialog = managerDialog();
        typeText(dialog->codeField()->lineEdit(), QStringLiteral("1001"));
        typeText(dialog->passwordField()->lineEdit(), QStringLiteral("4321"));
        dialog->submit();
        drain();
    }

    /// The first order of the loaded list with lines, not cancelled, not yet discounted.
    static AppointmentRecord listedOrder(const AppointmentListNotifier& notifier)
    {
        // The bound of 10,000 leaves room for the fixed discounts of 500 and 1,000 used below.
        // With no match the test is marked as failed but continues with an empty record, because
        // ADD_FAILURE does not return.
        for (const AppointmentRecord& record : notifier.state().filteredAppointments)
            if (!record.orderLines.isEmpty() && record.rawState != QLatin1String("cancel") && record.totalAmountValue > 10000)
                return record;
        ADD_FAILURE() << "no order to discount";
        return {};
    }

    ProviderScope scope;
    Section* section = nullptr;
    // Counts over the whole test and is not reset by show(), so a test with several sections
    // compares it with the value it had before.
    int closed = 0;
};

TEST(ThousandsGroupedDecimalInputFormatterTest, GroupsTheWholePartAndKeepsTheDecimalsItAllows)
{
    struct Case {
        const char* typed;
        const char* shown;
        // Applies to the rows that give no third value; the row with 2 shows that the limit is
        // taken from the constructor.
        int decimals = 8;
    };
    // Only digits and the first point survive: "1.2.3" keeps its first point and joins the rest
    // into 1.23, and "-12a 3" becomes 123. Surplus decimals are cut, not rounded, so 1.123456789
    // ends in 78 and not 79. A trailing point stays, or decimals could never be typed after it.
    // The twenty-digit row is beyond a signed 64-bit integer and a double's exact range, so the
    // whole part has to be grouped as text.
    const Case cases[] = {
        {"", ""},
        {"1500.5", "1,500.5"},
        {"1,2,3", "123"},
        {".", "0."},
        {".5", "0.5"},
        {"0005", "5"},
        {"00", "0"},
        {"1.2.3", "1.23"},
        {"1234567.", "1,234,567."},
        {"1.123456789", "1.12345678"},
        {"12.345", "12.34", 2},
        {"-12a 3", "123"},
        {"abc", ""},
        {"12345678901234567890", "12,345,678,901,234,567,890"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const ThousandsGroupedDecimalInputFormatter formatter(c.decimals);
        // The previous text is passed as empty, so each expectation depends on the new text alone.
        EXPECT_EQ(formatter.formatEditUpdate(QString(), QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown));
    }
    // The way back, for parsing a shown number: commas and blanks go, both inside the text and at
    // its ends.
    EXPECT_EQ(ThousandsGroupedDecimalInputFormatter::stripThousandsGrouping(QStringLiteral(" 1,234 567 ")), QStringLiteral("1234567"));
}

TEST_F(DiscountSectionTest, TheAmountFieldGroupsWhatTheCashierTypes)
{
    show(order200k());
    const std::pair<QString, QString> cases[] = {{"1500.5", "1,500.5"}, {"1,2,3", "123"}, {".", "0."}, {"0005", "5"}, {"1.2.3", "1.23"}};
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(typed.toStdString());
        retype("discountAmountField", typed);
        EXPECT_EQ(text("discountAmountField"), shown);
        // The wrapper's text() and the inner line edit are checked separately, because text()
        // hands out the grouped form too. Code that wants a number from it has to strip the commas
        // first.
        EXPECT_EQ(edit("discountAmountField")->text(), shown);
    }
}

TEST_F(DiscountSectionTest, PercentAndAmountFollowEachOtherOnTheOrderTotal)
{
    show(order200k());
    EXPECT_EQ(label("discountTotalValue"), QStringLiteral("200,000.00₮"));
    // 10 % of 200,000 is 20,000. The derived field is written in grouped form as well.
    retype("discountPercentField", QStringLiteral("10"));
    EXPECT_EQ(text("discountAmountField"), QStringLiteral("20,000"));
    // 250,000 would be 125 % of the order, so the percent stops at 100. The amount is left as
    // typed and is refused only when the discount is applied.
    retype("discountAmountField", QStringLiteral("250000"));
    EXPECT_EQ(text("discountAmountField"), QStringLiteral("250,000"));
    EXPECT_EQ(text("discountPercentField"), QStringLiteral("100"));
    // The other direction: 30,000 / 200,000 gives 15. Clearing the amount below clears the percent
    // too, instead of leaving a stale 15 or showing 0.
    retype("discountAmountField", QStringLiteral("30000"));
    EXPECT_EQ(text("discountPercentField"), QStringLiteral("15"));
    retype("discountAmountField", QString());
    EXPECT_EQ(text("discountPercentField"), QString());
    // A percent of a thousand is no percent: the amount goes.
    retype("discountPercentField", QStringLiteral("5"));
    EXPECT_EQ(text("discountAmountField"), QStringLiteral("10,000"));
    retype("discountPercentField", QStringLiteral("1000"));
    EXPECT_EQ(text("discountPercentField"), QStringLiteral("1,000"));
    EXPECT_EQ(text("discountAmountField"), QString());

    // The coupon's amount never touches the percent; the gift card empties both.
    retype("discountPercentField", QStringLiteral("5"));
    // The 10,000 that 5 % has just produced is carried over into the coupon's own amount field,
    // while the percent is emptied.
    tap(find<QPushButton>("discountModeCoupon"));
    EXPECT_EQ(text("discountPercentField"), QString());
    EXPECT_EQ(text("discountCouponAmountField"), QStringLiteral("10,000"));
    retype("discountCouponAmountField", QStringLiteral("4000"));
    EXPECT_EQ(text("discountPercentField"), QString());
    tap(find<QPushButton>("discountModeGiftCard"));
    EXPECT_EQ(section->mode(), Section::Mode::giftCard);
    EXPECT_EQ(text("discountAmountField"), QString());
}

TEST_F(DiscountSectionTest, AnOrderWithoutTotalTakesNoAmount)
{
    // With a total of 0 there is nothing to take a percent of. The percent field still accepts
    // typing, but the amount stays empty rather than becoming 0, and its field is disabled with
    // the note explaining why.
    show(recordOf(order(78, Json{{"amount_total", 0.0}, {"remaining_balance", 0.0}})));
    EXPECT_FALSE(find<QirInputField>("discountAmountField")->isEnabled());
    EXPECT_TRUE(find<QirInputField>("discountPercentField")->isEnabled());
    EXPECT_TRUE(find<QLabel>("discountZeroTotalNote")->isVisible());
    EXPECT_EQ(label("discountZeroTotalNote"), QStringLiteral("Хөнгөлөлт тооцохын тулд захиалгын нийт дүн 0-ээс их байх ёстой"));
    retype("discountPercentField", QStringLiteral("10"));
    EXPECT_EQ(text("discountPercentField"), QStringLiteral("10"));
    EXPECT_EQ(text("discountAmountField"), QString());
}

TEST_F(DiscountSectionTest, AmountsAreCheckedBeforeTheManagerIsAsked)
{
    show(order200k());
    // Nothing has been typed yet, and an empty amount gets the same answer as one that is not
    // above 0.
    tap(find<QPushButton>("discountApplyButton"));
    EXPECT_EQ(toasts().value(0), QStringLiteral("Дүн 0-ээс их байх ёстой"));
    retype("discountAmountField", QStringLiteral("250000"));
    tap(find<QPushButton>("discountApplyButton"));
    // Draining first gives a wrongly opened dialog or a wrongly sent request the time to appear,
    // which the two checks for their absence depend on.
    drain();
    EXPECT_EQ(toasts().last(), QStringLiteral("Хөнгөлөлт нийт дүнгээс (200,000.00₮) их байж болохгүй"));
    EXPECT_EQ(managerDialog(), nullptr);
    EXPECT_TRUE(paramsSentTo(kDiscountPath).isEmpty());
}

TEST_F(DiscountSectionTest, ACancelledManagerCheckSendsNothingInEitherMode)
{
    show(order200k());
    // Both modes run on the same section, so the second pass also shows that a cancelled check
    // leaves the card usable.
    for (const char* mode : {"discountModeGeneral", "discountModeCoupon"}) {
        SCOPED_TRACE(mode);
        tap(find<QPushButton>(mode));
        if (QByteArray(mode) == "discountModeCoupon")
            retype("discountCouponField", QStringLiteral("VIP"));
        retype(QByteArray(mode) == "discountModeCoupon" ? "discountCouponAmountField" : "discountAmountField", QStringLiteral("5000"));
        tap(find<QPushButton>("discountApplyButton"));
        ASSERT_TRUE(eventually([this] { return managerDialog() != nullptr; })) << "the manager was not asked";
        managerDialog()->cancel();
        // The dialog must be gone and its result processed before the checks below; otherwise an
        // empty request list would only mean that it is too early.
        ASSERT_TRUE(eventually([this] { return managerDialog() == nullptr; }));
        drain();
        EXPECT_TRUE(paramsSentTo(kDiscountPath).isEmpty());
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(text(QByteArray(mode) == "discountModeCoupon" ? "discountCouponAmountField" : "discountAmountField"), QStringLiteral("5,000"));
    }
}

TEST_F(DiscountSectionTest, ADiscountIsTakenOffTheOrderThenTheListReloadsAndTheDialogCloses)
{
    auto notifier = loadedNotifier();
    const AppointmentRecord target = listedOrder(*notifier);
    show(target, notifier);

    // General: 10 % as its amount, no reason.
    retype("discountPercentField", QStringLiteral("10"));
    const double off = target.totalAmountValue / 10;
    tap(find<QPushButton>("discountApplyButton"));
    authorise();
    ASSERT_TRUE(eventually([this] { return closed == 1; }));
    QList<Json> sent = paramsSentTo(kDiscountPath);
    ASSERT_EQ(sent.size(), 1);
    // The whole body is compared, so an extra key fails too: a general discount carries no
    // discount_reason. Although a percent was typed, the amount it made is sent as fixed_amount.
    // For an order of 100,000 that is a value of 10,000.
    EXPECT_EQ(sent[0], (Json{{"company_id", 2}, {"id", target.parsedOrderId().value()}, {"discount_mode", "fixed_amount"}, {"value", off},
                             {"brc", "B01"}}));
    const double lowered = target.totalAmountValue - off;
    EXPECT_TRUE(toasts().contains(QStringLiteral("Захиалгын дүн: ") + QirUtils::currency(lowered))) << toasts().join(" | ").toStdString();
    EXPECT_EQ(findAppointment(notifier->state(), target.id).value().totalAmountValue, lowered);
    EXPECT_EQ(text("discountPercentField"), QString());
    EXPECT_EQ(text("discountAmountField"), QString());

    // Coupon: the amount with the trimmed code as its reason, after the manager's yes too.
    section->setAppointment(findAppointment(notifier->state(), target.id).value());
    tap(find<QPushButton>("discountModeCoupon"));
    retype("discountCouponField", QStringLiteral("  VIP2025 "));
    retype("discountCouponAmountField", QStringLiteral("1000"));
    tap(find<QPushButton>("discountApplyButton"));
    authorise();
    ASSERT_TRUE(eventually([this] { return closed == 2; }));
    sent = paramsSentTo(kDiscountPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].value("value", Json()), Json(1000.0));
    EXPECT_EQ(sent[1].value("discount_reason", Json()), Json("VIP2025"));
    // The second discount comes off the already lowered total: 100,000 becomes 90,000 and then
    // 89,000.
    EXPECT_EQ(findAppointment(notifier->state(), target.id).value().totalAmountValue, lowered - 1000);
    EXPECT_EQ(text("discountCouponField"), QString());
    EXPECT_TRUE(find<QPushButton>("discountApplyButton")->isEnabled());
}

// Each pass loses the reply in another way, presses apply, and presses again only if the panel
// stayed open. However the pass went, the order must end up with exactly one new discount line and
// the panel must have closed once.
TEST_F(DiscountSectionTest, ADiscountIsTakenOffOnceWhateverBecomesOfItsReply)
{
    const QString path = QString::fromLatin1(kDiscountPath);
    auto notifier = loadedNotifier();
    for (const Lost lost : kLosses) {
        SCOPED_TRACE(nameOf(lost));
        // The request log is emptied for each pass, so the count of sent discounts below belongs
        // to this loss alone.
        backend.clearRequests();
        const AppointmentRecord target = listedOrder(*notifier);
        const int closedBefore = closed;
        show(target, notifier);
        arrangeLost(backend, lost, path, QString::fromLatin1(kListPath), 2); // by its number, then the first page
        retype("discountAmountField", QStringLiteral("1000"));
        auto* apply = find<QPushButton>("discountApplyButton");
        tap(apply);
        authorise();
        if (lost == Lost::heldPastTimeOut) {
            // The clock may move only once the back-office holds the request, or the time would
            // pass before the wait for its reply has begun. The late reply is released afterwards
            // and must not count as a second success.
            ASSERT_TRUE(eventually([&] { return backend.heldReplies(path) >= 1; }));
            clock.advance(std::chrono::seconds(61));
            backend.releaseHeld(path);
        }
        // A press can end in two ways: the panel closes, or the button comes back for another try.
        // Waiting for the close alone would hang on the second.
        ASSERT_TRUE(eventually([&] { return closed > closedBefore || apply->isEnabled(); }));
        drain();
        if (closed == closedBefore) {
            EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal, or an outcome not known yet, offers the discount again";
            if (lost == Lost::droppedAndLookupFails)
                EXPECT_TRUE(toasts().contains(writeOutcomeNotKnownText()));
            EXPECT_EQ(text("discountAmountField"), Format::groupedAmountForField(1000)) << "the amount is kept for the next press";
            tap(apply);
            authorise();
            ASSERT_TRUE(eventually([&] { return closed > closedBefore; }));
        }
        EXPECT_EQ(closed, closedBefore + 1) << "the panel refreshed and closed once";
        if (toldAtOnce(lost) || lost == Lost::droppedAndLookupFails)
            EXPECT_TRUE(toasts().contains(writeFoundDoneText()));
        // A refusal changed nothing, so the next press has to send again, which makes two. In the
        // other cases the order may already be lowered, and even a second press must find the
        // first write instead of repeating it, so the count stays at one.
        EXPECT_EQ(paramsSentTo(kDiscountPath).size(), lost == Lost::refused ? 2 : 1) << "never sent again blind";
        // One discount line of the amount at the back-office, and the list shows the total it made.
        ASSERT_TRUE(runTask(notifier->refreshAppointmentById(target.id)));
        const AppointmentRecord after = findAppointment(notifier->state(), target.id).value();
        // The same order can be picked again in a later pass and then already has lines of -1,000
        // from earlier ones. Remembering the line ids lets only the line of this pass be counted.
        QSet<qint64> before;
        for (const OrderLineRecord& line : target.orderLines)
            before.insert(line.id);
        int added = 0;
        for (const OrderLineRecord& line : after.orderLines)
            added += line.priceUnit == -1000 && !before.contains(line.id) ? 1 : 0;
        EXPECT_EQ(added, 1) << "one discount at the back-office";
        EXPECT_DOUBLE_EQ(after.totalAmountValue, target.totalAmountValue - 1000);
    }
}

TEST_F(DiscountSectionTest, ARunningApplyShowsItsRingAndAReplyAfterTheSectionIsGoneIsDropped)
{
    auto notifier = loadedNotifier();
    const AppointmentRecord target = listedOrder(*notifier);
    show(target, notifier);
    // The hold has to be in place before the press, otherwise the reply could arrive before the
    // ring is looked at.
    backend.holdReplies(QString::fromLatin1(kDiscountPath));
    retype("discountAmountField", QStringLiteral("1000"));
    tap(find<QPushButton>("discountApplyButton"));
    authorise();
    ASSERT_TRUE(eventually([this] { return !paramsSentTo(kDiscountPath).isEmpty(); }));
    auto* button = find<QPushButton>("discountApplyButton");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_NE(button->findChild<BusySpinner*>(), nullptr);
    EXPECT_EQ(button->text(), QString());
    // Releases the waiting reply but keeps holding later ones, so the second discount below is
    // held without another call to holdReplies().
    backend.releaseHeld(QString::fromLatin1(kDiscountPath), fake::FakeBackoffice::Hold::keep);
    ASSERT_TRUE(eventually([this] { return closed == 1; }));
    EXPECT_EQ(button->findChild<BusySpinner*>(), nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Хөнгөлөлт бодох"));
    EXPECT_TRUE(button->isEnabled());

    // The panel closed while the back-office was still answering.
    retype("discountAmountField", QStringLiteral("500"));
    tap(button);
    authorise();
    ASSERT_TRUE(eventually([this] { return paramsSentTo(kDiscountPath).size() == 2; }));
    const QStringList before = toasts();
    delete section;
    // The destructor deletes `section` again, so the pointer has to be cleared here.
    section = nullptr;
    backend.releaseHeld(QString::fromLatin1(kDiscountPath));
    drain();
    // That something does not happen can only be shown by giving it time: a late reply that still
    // reached the callback or a toast would do so in this wait.
    QTest::qWait(200);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(toasts().size(), before.size());
}

TEST_F(DiscountSectionTest, ARefusedDiscountShowsTheBackOfficeTextAndKeepsTheFields)
{
    struct Case {
        const char* name;
        Json ret;
        QString toast;
    };
    // The rows run in order of precedence. The code for the missing wizard has its own text and
    // wins even over error_message_mn; then come the trimmed Mongolian text, the bare error code,
    // the message, and last a general failure text.
    const Case cases[] = {
        {"wizard off", Json{{"success", false}, {"error", "sale_order_discount_unavailable"}, {"error_message_mn", "Өөр текст"}},
         QStringLiteral("Хөнгөлөлтийн wizard идэвхгүй (sale order discount) эсвэл борлуулалтын модуль дутуу.")},
        {"Mongolian text", Json{{"success", false}, {"error", "x"}, {"error_message_mn", "  Хаалттай захиалга "}}, QStringLiteral("Хаалттай захиалга")},
        {"code only", Json{{"success", false}, {"error", "order_locked"}}, QStringLiteral("order_locked")},
        {"message only", Json{{"success", false}, {"message", "Түр хүлээнэ үү"}}, QStringLiteral("Түр хүлээнэ үү")},
        {"nothing", Json{{"success", false}}, QStringLiteral("Хөнгөлөлт амжилтгүй")},
    };
    show(order200k());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(kDiscountPath, c.ret, 1);
        retype("discountAmountField", QStringLiteral("5000"));
        tap(find<QPushButton>("discountApplyButton"));
        authorise();
        // The toasts of earlier passes are still in the list. This works because the five texts
        // differ, so a new row needs a text of its own.
        ASSERT_TRUE(eventually([this, &c] { return toasts().contains(c.toast); })) << toasts().join(" | ").toStdString();
        EXPECT_EQ(text("discountAmountField"), QStringLiteral("5,000"));
        EXPECT_EQ(closed, 0);
    }
}

TEST_F(DiscountSectionTest, AGiftCardPreviewShowsItsRowsAndBelongsToItsCode)
{
    show(order200k());
    tap(find<QPushButton>("discountModeGiftCard"));
    EXPECT_FALSE(find<QPushButton>("giftCardApplyButton")->isEnabled());
    EXPECT_EQ(label("discountPayableValue"), QStringLiteral("200,000.00₮"));
    tap(find<QPushButton>("giftCardCheckButton"));
    // A check without a code is answered in the card itself, and typing a code hides that message
    // again.
    EXPECT_EQ(label("giftCardMessage"), QStringLiteral("Бэлгийн картын код оруулна уу"));

    // The figures belong together: 200,000 less the discount of 1,500 is 198,500, and less the
    // reward of 5,000 it is 193,500. The reward arrives negative and the discount positive, yet
    // both are shown with a minus.
    answer(kGiftPreviewPath, Json{{"success", true}, {"reward_amount", -5000}, {"amount_discount", 1500}, {"amount_total", 193500}}, 1);
    retype("giftCardCodeField", QStringLiteral(" GC-1 "));
    EXPECT_FALSE(find<QLabel>("giftCardMessage")->isVisible());
    tap(find<QPushButton>("giftCardCheckButton"));
    ASSERT_TRUE(eventually([this] { return find<QPushButton>("giftCardApplyButton")->isEnabled(); }));
    EXPECT_EQ(paramsSentTo(kGiftPreviewPath).value(0).value("gift_card_code", Json()), Json("GC-1"));
    EXPECT_EQ(label("giftCardRewardValue"), QStringLiteral("-5,000.00₮"));
    EXPECT_EQ(label("giftCardUndiscountedValue"), QStringLiteral("198,500.00₮"));
    EXPECT_EQ(label("giftCardDiscountValue"), QStringLiteral("-1,500.00₮"));
    EXPECT_EQ(label("giftCardTotalValue"), QStringLiteral("193,500.00₮"));
    EXPECT_EQ(label("discountPayableValue"), QStringLiteral("193,500.00₮"));
    EXPECT_FALSE(screenshot(QStringLiteral("appointment_discount_gift_card")).isEmpty());

    // An edited code must be checked again.
    typeText(edit("giftCardCodeField"), QStringLiteral("2"));
    // A preview counts only for the code it was made with. Any edit withdraws it, so apply is off
    // and the payable amount returns to the full 200,000; otherwise a card could be applied that
    // was not checked.
    EXPECT_FALSE(find<QPushButton>("giftCardApplyButton")->isEnabled());
    EXPECT_FALSE(find<QWidget>("giftCardTotalBox")->isVisible());
    EXPECT_EQ(label("discountPayableValue"), QStringLiteral("200,000.00₮"));

    // The fake knows no such card.
    tap(find<QPushButton>("giftCardCheckButton"));
    ASSERT_TRUE(eventually([this] { return label("giftCardMessage") == QStringLiteral("Бэлгийн карт олдсонгүй"); }));
    EXPECT_FALSE(find<QPushButton>("giftCardApplyButton")->isEnabled());
}

TEST_F(DiscountSectionTest, AGiftCardIsCheckedThenWrittenIntoTheOrder)
{
    auto notifier = loadedNotifier();
    const AppointmentRecord target = listedOrder(*notifier);
    show(target, notifier);
    tap(find<QPushButton>("discountModeGiftCard"));
    retype("giftCardCodeField", fake::seed::giftCardCode);
    tap(find<QPushButton>("giftCardCheckButton"));
    ASSERT_TRUE(eventually([this] { return find<QPushButton>("giftCardApplyButton")->isEnabled(); })) << label("giftCardMessage").toStdString();
    const Json preview = paramsSentTo(kGiftPreviewPath).value(0);
    EXPECT_EQ(preview.value("partner_id", Json()), Json(target.partnerId));
    // The preview sends the order's lines in the same form as the write below, so the amount shown
    // is worked out for the order that will be saved.
    EXPECT_EQ(preview.value("order_line", Json()), appointmentOrderLinesToUpsertPayload(target.orderLines));
    EXPECT_EQ(preview.value("pricelist_id", Json()), Json(1));
    // The card pays 50,000 at most and never more than the order: a total of 80,000 leaves 30,000
    // to pay, one of 30,000 leaves 0.
    const double reward = std::min(target.totalAmountValue, 50000.0);
    EXPECT_EQ(label("giftCardRewardValue"), QStringLiteral("-") + Format::formatCurrency(reward));
    EXPECT_EQ(label("discountPayableValue"), Format::formatCurrency(target.totalAmountValue - reward));

    tap(find<QPushButton>("giftCardApplyButton"));
    ASSERT_TRUE(eventually([this] { return closed == 1; }));
    // A gift card goes through the order's upsert and not the discount request, and no manager is
    // asked on the way. Customer and lines are sent along as they were, next to the code.
    const QList<Json> upserts = paramsSentTo(kUpsertPath);
    ASSERT_EQ(upserts.size(), 1);
    EXPECT_EQ(upserts[0], (Json{{"company_id", 2},
                                {"partner_id", target.partnerId},
                                {"order_source", "zarvpos"},
                                {"order_line", appointmentOrderLinesToUpsertPayload(target.orderLines)},
                                {"brc", "B01"},
                                {"id", target.parsedOrderId().value()},
                                {"gift_card_code", fake::seed::giftCardCode.toStdString()}}));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Бэлгийн карт захиалгад орлоо")));
    EXPECT_NEAR(findAppointment(notifier->state(), target.id).value().totalAmountValue, target.totalAmountValue - reward, 0.005);
    EXPECT_EQ(text("giftCardCodeField"), QString());
    // Success empties the code field, and without a checked code the button is off, so a second
    // press cannot write the card again.
    EXPECT_FALSE(find<QPushButton>("giftCardApplyButton")->isEnabled());
}

TEST_F(DiscountSectionTest, ALockedCardIsDimmedAndTakesNothing)
{
    struct Case {
        const char* paymentState;
        QString note;
    };
    const Case cases[] = {{"paid", QStringLiteral("Бүтэн төлсөн — хөнгөлөлт бодох боломжгүй")},
                          {"not_paid", QStringLiteral("Үйлчилгээ авч байгаа/аваад дууссан — хөнгөлөлт бодох боломжгүй")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paymentState);
        // The paid row needs the posted, settled invoice as well as the zero balance, and the
        // assertion below makes sure the record really came out as paid. The comparison goes
        // through std::string because two character pointers would be compared by address.
        const Json paid = c.paymentState == std::string("paid") ? Json{{"remaining_balance", 0.0}, {"payment_state", "paid"},
                                                                      {"invoices", Json::array({Json{{"id", 5}, {"amount_total", 200000.0},
                                                                                                     {"amount_residual", 0.0},
                                                                                                     {"payment_state", "paid"}, {"state", "posted"}}})}}
                                                                : Json::object();
        const AppointmentRecord record = order200k(paid);
        ASSERT_EQ(record.paymentStatus == PaymentLabel::paid, c.paymentState == std::string("paid")) << record.paymentStatus.toStdString();
        // Both rows are locked by the same flag; the text of the note follows from the record's
        // payment status.
        show(record, nullptr, true);
        EXPECT_EQ(label("discountLockNote"), c.note);
        EXPECT_TRUE(find<QLabel>("discountLockNote")->isVisible());
        const auto* dim = qobject_cast<QGraphicsOpacityEffect*>(find<QFrame>("discountCard")->graphicsEffect());
        ASSERT_NE(dim, nullptr);
        EXPECT_TRUE(dim->isEnabled());
        EXPECT_DOUBLE_EQ(dim->opacity(), 0.55);
        for (const char* name : {"discountModeGeneral", "discountModeCoupon", "discountModeGiftCard", "discountApplyButton"})
            EXPECT_FALSE(find<QPushButton>(name)->isEnabled()) << name;
        EXPECT_FALSE(find<QirInputField>("discountPercentField")->isEnabled());
        EXPECT_FALSE(find<QirInputField>("discountAmountField")->isEnabled());
        // These direct calls go past the disabled buttons: the section has to refuse by itself,
        // keeping its mode and opening no dialog.
        section->selectMode(Section::Mode::coupon);
        EXPECT_EQ(section->mode(), Section::Mode::general);
        runTask(section->applyDiscount());
        EXPECT_EQ(managerDialog(), nullptr);
    }
    EXPECT_FALSE(screenshot(QStringLiteral("appointment_discount_locked")).isEmpty());
    section->setLocked(false);
    EXPECT_FALSE(find<QLabel>("discountLockNote")->isVisible());
    // Unlocking switches the effect off but leaves it on the card, so graphicsEffect() is not null
    // here.
    EXPECT_FALSE(find<QFrame>("discountCard")->graphicsEffect()->isEnabled());
    EXPECT_TRUE(find<QPushButton>("discountApplyButton")->isEnabled());
}

TEST_F(DiscountSectionTest, ScreenshotsOfTheThreeModes)
{
    show(order200k());
    // 12.5 % of 200,000 fills the amount with 25,000, so the picture shows both fields in use.
    retype("discountPercentField", QStringLiteral("12.5"));
    EXPECT_FALSE(screenshot(QStringLiteral("appointment_discount_general")).isEmpty());
    tap(find<QPushButton>("discountModeCoupon"));
    retype("discountCouponField", QStringLiteral("VIP2025"));
    retype("discountCouponAmountField", QStringLiteral("15000"));
    EXPECT_FALSE(screenshot(QStringLiteral("appointment_discount_coupon")).isEmpty());
    tap(find<QPushButton>("discountModeGiftCard"));
    retype("giftCardCodeField", QStringLiteral("GC-0000"));
    tap(find<QPushButton>("giftCardCheckButton"));
    // The refusal arrives with the back-office's answer, and a picture taken earlier would miss
    // it. The expectation after it only proves that a picture was saved; nothing is compared with
    // a reference.
    ASSERT_TRUE(eventually([this] { return find<QLabel>("giftCardMessage")->isVisible(); }));
    EXPECT_FALSE(screenshot(QStringLiteral("appointment_discount_gift_card_refused")).isEmpty());
}

} // namespace
} // namespace zarv::test
