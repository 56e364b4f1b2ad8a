// The e-receipt customer dialog over the fake back-office's register lookup: the three tabs,
// the payment customer's number taken and looked up at once, what the lookup sends (and
// refuses to send), the split amounts and the selection "Үргэлжлүүлэх" gives.
#include "appointments_fixture.h"

#include "features/appointments/presentation/vatps_customer_dialog.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;
namespace seed = zarv::fake::seed;

namespace {

// Serves both to filter the recorded requests and to override the reply, so the two can't drift
// apart.
constexpr const char* kLookupPath = "/m25_new/vatps_register_info/";

// Runs the dialog in the fixture's window against the fake back-office. A test calls open() first,
// because the helpers for buttons, fields and names all search inside the dialog that it stores.
class VatpsCustomerDialogTest : public AppointmentsFixture {
protected:
    // Leaving out the registry number gives an order without a payment customer's number, so the
    // register fields start empty and opening a tab looks nothing up.
    static AppointmentRecord orderOf(std::optional<QString> registry = std::nullopt)
    {
        AppointmentRecord order;
        order.id = QStringLiteral("42");
        order.orderNo = QStringLiteral("S00042");
        // The split tests depend on this total: the person's part must stay below 100000 and the
        // organisation gets the rest.
        order.totalAmountValue = 100000;
        // What its single receipt registers, and so what a split shares out.
        order.orderLines = {OrderLineRecord{.name = QStringLiteral("Үс засалт"), .quantity = 1, .priceSubtotal = 100000, .priceTotal = 100000}};
        order.paymentCustomerRegistry = std::move(registry);
        return order;
    }
    /// Opens the dialog for `order`; its outcome fills in when it closes.
    std::shared_ptr<Outcome<std::optional<VatpsCustomerSelection>>> open(const AppointmentRecord& order)
    {
        // The question stays open after this call. The returned outcome is marked done once the
        // dialog closes, so tests act first and wait for it afterwards.
        auto outcome = follow(VatpsCustomerDialog::ask(kit.dialogs, order, sharedApi));
        DialogWindow::settle(kit.dialogs.topDialog());
        // The call above hands back just the outcome, so the dialog itself has to be found among
        // the window's children.
        dialog = kit.window.findChild<VatpsCustomerDialog*>();
        EXPECT_NE(dialog, nullptr);
        return outcome;
    }
    QPushButton* button(const char* name) const { return DialogWindow::find(dialog, QString::fromLatin1(name)); }
    QLineEdit* field(const char* name) const { return DialogWindow::find<QLineEdit>(dialog, QString::fromLatin1(name)); }
    bool canContinue() const { return button("vatpsCustomerContinue")->isEnabled(); }
    QList<fake::RecordedRequest> lookups() const { return backend.requestsTo(QString::fromLatin1(kLookupPath)); }
    /// Waits for the lookups to answer.
    bool settled(const char* search) const
    {
        // A search button is disabled while its lookup runs, so being enabled again means the
        // answer has arrived. It is also enabled when no lookup was started, which is why tests
        // check the number of requests as well.
        return eventually([&] { return button(search)->isEnabled(); });
    }
    QString shownName(const char* name) const
    {
        const auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        // A hidden label reads as empty even if it still holds an old name, so the check is on
        // what the user can see. A missing label reads the same.
        return label && label->isVisible() ? label->text() : QString();
    }

    // A guarded pointer: it becomes null when the dialog is destroyed, instead of dangling after
    // the dialog closes.
    QPointer<VatpsCustomerDialog> dialog;
};

} // namespace

TEST_F(VatpsCustomerDialogTest, APersonReceiptNeedsNothingMore)
{
    auto outcome = open(orderOf());
    EXPECT_EQ(labelText(dialog, QStringLiteral("vatpsCustomerAmount")), QStringLiteral("S00042 - 100,000₮"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("vatpsCustomerPaymentNo")), QStringLiteral("Төлбөрийн дугаар: S00042"));
    saveScreenshot(kit.window, QStringLiteral("appointment_vatps_customer_person"));
    EXPECT_TRUE(canContinue());
    tap(button("vatpsCustomerContinue"));
    ASSERT_TRUE(eventually([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->value.has_value());
    // A default selection stands for a person receipt: no number, no company name and no split.
    EXPECT_EQ(*outcome->value, VatpsCustomerSelection{});
    EXPECT_TRUE(lookups().isEmpty());
}

TEST_F(VatpsCustomerDialogTest, TheOrganisationTabLooksUpThePaymentCustomersNumberAtOnce)
{
    // The number is given blanks on both sides, and the field must show it without them.
    auto outcome = open(orderOf(QStringLiteral(" ") + seed::companyRegisterNo + QStringLiteral(" ")));
    tap(button("vatpsCustomerTab1"));
    EXPECT_EQ(field("vatpsOrgRegNo")->text(), seed::companyRegisterNo);
    // Wait for the answer before counting and reading the name, as both depend on a lookup that
    // runs in the background.
    ASSERT_TRUE(settled("vatpsOrgSearch"));
    ASSERT_EQ(lookups().size(), 1) << "looked up without a tap on Хайх";
    EXPECT_EQ(shownName("vatpsOrgCompanyName"), QStringLiteral("Байгууллагын нэр: Номин Трейд ХХК"));
    DialogWindow::drain();
    saveScreenshot(kit.window, QStringLiteral("appointment_vatps_customer_organisation"));
    EXPECT_TRUE(canContinue());

    // An edit drops the name until it is looked up again.
    typeText(field("vatpsOrgRegNo"), QStringLiteral("9"));
    // The old name no longer belongs to the number in the field, so it goes and continuing is
    // blocked. Otherwise a receipt could carry one company's name with another's number.
    EXPECT_EQ(shownName("vatpsOrgCompanyName"), QString());
    EXPECT_FALSE(canContinue());
    // Select the text first so that the typing replaces it instead of adding to it.
    field("vatpsOrgRegNo")->selectAll();
    typeText(field("vatpsOrgRegNo"), seed::companyRegisterNo);
    tap(button("vatpsOrgSearch"));
    ASSERT_TRUE(settled("vatpsOrgSearch"));
    tap(button("vatpsCustomerContinue"));
    ASSERT_TRUE(eventually([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->value.has_value());
    EXPECT_EQ(*outcome->value, (VatpsCustomerSelection{.isPerson = false, .customerNo = seed::companyRegisterNo,
                                                       .companyName = QStringLiteral("Номин Трейд ХХК")}));
}

TEST_F(VatpsCustomerDialogTest, TheLookupSendsTrimmedCapitalsWithoutAuthenticationAndNothingElse)
{
    open(orderOf());
    tap(button("vatpsCustomerTab1"));
    // Opening the tab starts a lookup when the field is filled from the order; here there is no
    // number, so nothing may be sent.
    EXPECT_TRUE(lookups().isEmpty()) << "an empty field looks nothing up";
    // Blanks and small letters are tidied on the way out: " ab123 " is sent as "AB123".
    typeText(field("vatpsOrgRegNo"), QStringLiteral(" ab123 "));
    tap(button("vatpsOrgSearch"));
    ASSERT_TRUE(settled("vatpsOrgSearch"));
    ASSERT_EQ(lookups().size(), 1);
    const fake::RecordedRequest sent = lookups().first();
    EXPECT_EQ(sent.query.queryItemValue(QStringLiteral("register_no")), QStringLiteral("AB123"));
    // The register lookup carries no session header, although the dialog uses the same shared API
    // as the rest.
    EXPECT_TRUE(sent.header("authorization").isEmpty());
    EXPECT_EQ(shownName("vatpsOrgCompanyName"), QString()) << "an unknown number shows no name";
    EXPECT_FALSE(canContinue());

    // These hold a query separator, a path step and a blank in the middle. Trimming can't repair
    // them, so they are refused rather than altered.
    for (const QString& unsafe : {QStringLiteral("12&x=1"), QStringLiteral("../5123456"), QStringLiteral("УБ 1234")}) {
        SCOPED_TRACE(unsafe.toStdString());
        field("vatpsOrgRegNo")->selectAll();
        typeText(field("vatpsOrgRegNo"), unsafe);
        tap(button("vatpsOrgSearch"));
        DialogWindow::drain();
        // The count stays at the one request for AB123, so a request sent for any of these would
        // show up as a second.
        EXPECT_EQ(lookups().size(), 1) << "nothing but letters and digits is sent";
        EXPECT_FALSE(canContinue());
    }
    field("vatpsOrgRegNo")->selectAll();
    // Capitals must work beyond ASCII too: the Cyrillic "уб" is sent as "УБ".
    typeText(field("vatpsOrgRegNo"), QStringLiteral("уб12345678"));
    tap(button("vatpsOrgSearch"));
    ASSERT_TRUE(settled("vatpsOrgSearch"));
    ASSERT_EQ(lookups().size(), 2) << "Cyrillic letters are sent";
    EXPECT_EQ(lookups().last().query.queryItemValue(QStringLiteral("register_no")), QStringLiteral("УБ12345678"));
}

TEST_F(VatpsCustomerDialogTest, TheSplitTabTakesAPlainPersonAmountBelowTheTotal)
{
    auto outcome = open(orderOf(seed::companyRegisterNo));
    // The split tab fills in the payment customer's number and looks it up by itself, just as the
    // organisation tab does.
    tap(button("vatpsCustomerTab2"));
    ASSERT_TRUE(settled("vatpsSplitSearch"));
    EXPECT_EQ(shownName("vatpsSplitCompanyName"), QStringLiteral("Байгууллагын нэр: Номин Трейд ХХК"));
    QLineEdit* amount = field("vatpsSplitPersonAmount");
    // The person's part must lie strictly between 0 and the total: 100000 would leave the
    // organisation nothing, and 0 would leave the person nothing. "30,000" is refused for its
    // separator, as the field takes plain digits.
    for (const QString& refused : {QStringLiteral("100000"), QStringLiteral("0"), QStringLiteral("30,000"), QStringLiteral("-5"),
                                   QStringLiteral("150000")}) {
        SCOPED_TRACE(refused.toStdString());
        amount->selectAll();
        typeText(amount, refused);
        EXPECT_FALSE(canContinue());
        // An amount of 150000 would leave -50000, so the label must not show the bare difference.
        EXPECT_FALSE(labelText(dialog, QStringLiteral("vatpsSplitOrgAmount")).contains(QLatin1Char('-'))) << "never a negative amount";
    }
    amount->selectAll();
    typeText(amount, QStringLiteral(" 30000 "));
    // The blanks around the amount are accepted, and the organisation's part is 100000 - 30000 =
    // 70000.
    EXPECT_EQ(labelText(dialog, QStringLiteral("vatpsSplitOrgAmount")), QStringLiteral("Байгууллагын дүн: 70,000₮"));
    DialogWindow::drain();
    saveScreenshot(kit.window, QStringLiteral("appointment_vatps_customer_split"));
    ASSERT_TRUE(canContinue());

    // The person tab keeps the split's fields; the organisation tab empties them.
    tap(button("vatpsCustomerTab0"));
    tap(button("vatpsCustomerTab2"));
    // The field keeps the text exactly as typed, blanks included; trimming happens when the amount
    // is read.
    EXPECT_EQ(amount->text(), QStringLiteral(" 30000 "));
    EXPECT_TRUE(canContinue());
    tap(button("vatpsCustomerContinue"));
    ASSERT_TRUE(eventually([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->value.has_value());
    // A split still counts as an organisation selection, with the number and name of the company,
    // and the two parts add up to the order's total.
    EXPECT_EQ(*outcome->value, (VatpsCustomerSelection{.isPerson = false,
                                                       .customerNo = seed::companyRegisterNo,
                                                       .companyName = QStringLiteral("Номин Трейд ХХК"),
                                                       .isSplit = true,
                                                       .personAmount = 30000.0,
                                                       .orgAmount = 70000.0}));
}

TEST_F(VatpsCustomerDialogTest, SwitchingToTheOrganisationTabEmptiesTheSplit)
{
    // The order has no number, so whatever is in the split's fields was typed by this test and
    // must be gone after the switch.
    open(orderOf());
    tap(button("vatpsCustomerTab2"));
    typeText(field("vatpsSplitPersonAmount"), QStringLiteral("30000"));
    typeText(field("vatpsSplitRegNo"), QStringLiteral("7654321"));
    tap(button("vatpsCustomerTab1"));
    EXPECT_EQ(field("vatpsSplitPersonAmount")->text(), QString());
    EXPECT_EQ(field("vatpsSplitRegNo")->text(), QString());
}

TEST_F(VatpsCustomerDialogTest, ALookupAnsweringAfterTheDialogClosedIsDropped)
{
    // The answer is a valid company, held back for 400 ms so that the dialog can be closed while
    // the lookup is still running.
    fake::Reply late = fake::okReply(Json{{"found", true}, {"name", "Номин Трейд ХХК"}});
    late.delay = std::chrono::milliseconds(400);
    backend.overrideReply("GET", QString::fromLatin1(kLookupPath), late, 1);
    auto outcome = open(orderOf(seed::companyRegisterNo));
    tap(button("vatpsCustomerTab1"));
    ASSERT_FALSE(button("vatpsOrgSearch")->isEnabled()) << "the lookup runs";
    // Closing by the window's own button answers the question without a selection, unlike
    // continuing with a person receipt, which gives a default one.
    tap(DialogWindow::find<QToolButton>(dialog, QStringLiteral("vatpsCustomerClose")));
    ASSERT_TRUE(eventually([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->value.has_value());
    // Waits longer than the 400 ms delay, so the late answer arrives after the dialog has closed.
    // Handling it with a destroyed dialog would fail here.
    QTest::qWait(600);
    EXPECT_EQ(lookups().size(), 1);
}
