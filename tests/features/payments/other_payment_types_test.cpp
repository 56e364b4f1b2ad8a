// The other payment types panel: which tiles it shows, what a tap books on the cart, and
// which flow it starts.
#include "qr_fixture.h"

#include "support/screenshot.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// Checks the panel on two levels: first buildEntries as a plain function from settings to an
// ordered list of entries, then real tiles that are shown and clicked. entries() and tile() share
// one index, which is how the tests find the button for a bank number. A tap runs on after the
// click returns, so the tests wait for isTapRunning() to fall, or for the QR to appear, before
// they read the cart, the toasts and the requests.
class OtherPaymentTypesTest : public QrFixture {};

// A null name leaves the name unset, which is not the same as an empty name. The name is read as
// UTF-8 because it may be Cyrillic.
BankListModel bankOf(const char* name, const char* number, bool selected = true)
{
    BankListModel bank;
    if (name)
        bank.name = QString::fromUtf8(name);
    bank.mbBankNo = QString::fromLatin1(number);
    bank.isSelected = selected;
    return bank;
}

// An entry without a number becomes an empty string instead of being skipped, so it still shows up
// as a difference.
QStringList numbersOf(const QList<BankListModel>& entries)
{
    QStringList numbers;
    for (const BankListModel& entry : entries)
        numbers.append(entry.mbBankNo.value_or(QString()));
    return numbers;
}

TEST(OtherPaymentTypesRules, TheShownEntries)
{
    // Bank 15 is unselected and must be absent from each list built from these two. The selected
    // 05 opens the way for Pass: with usePass on, 90 is added, and 80 joins it for "MPM_1" or an
    // empty mode but not for "CPM".
    const QList<BankListModel> terminalBank{bankOf("Хаан банк", "05"), bankOf("Голомт", "15", false)};
    struct Case {
        const char* what;
        OtherPaymentTypesInput input;
        QStringList numbers;
    };
    // The order of the numbers counts as well as their presence: stored banks come first, then 70,
    // then the Pass entries. 70 is added unless a stored bank already has it, and it is dropped
    // only when qpayConfigured and connectToOdoo are both false. An absent value does not count as
    // false, so the empty input still gives 70.
    const std::vector<Case> cases{
        {"no bank, QPay configured", {.qpayConfigured = true}, {"70"}},
        {"no POS information", {}, {"70"}},
        {"QPay not configured, not linked to the ERP", {.qpayConfigured = false, .connectToOdoo = false}, {}},
        {"QPay not configured, ERP link absent", {.qpayConfigured = false, .connectToOdoo = std::nullopt}, {"70"}},
        {"QPay not configured, linked to the ERP", {.qpayConfigured = false, .connectToOdoo = true}, {"70"}},
        {"a stored QPay bank keeps its place", {.banks = {bankOf("QPay", "70"), bankOf("ХХБ", "04")}, .qpayConfigured = true},
         {"70", "04"}},
        {"unselected banks are left out", {.banks = {bankOf("ХХБ", "04", false)}, .qpayConfigured = true}, {"70"}},
        {"05 with Pass on, MPM_1", {.banks = terminalBank, .qpayConfigured = true, .usePass = true, .passValue = "MPM_1"},
         {"05", "70", "90", "80"}},
        {"05 with Pass on, empty mode", {.banks = terminalBank, .qpayConfigured = true, .usePass = true}, {"05", "70", "90", "80"}},
        {"05 with Pass on, CPM", {.banks = terminalBank, .qpayConfigured = true, .usePass = true, .passValue = "CPM"},
         {"05", "70", "90"}},
        {"05 with Pass off", {.banks = terminalBank, .qpayConfigured = true, .passValue = "MPM_1"}, {"05", "70"}},
        {"Pass on without 05", {.banks = {bankOf("ХХБ", "04")}, .qpayConfigured = true, .usePass = true}, {"04", "70"}},
        {"other card outside invoice mode", {.qpayConfigured = true, .otherCardEnabled = true}, {"70"}},
        {"other card in invoice mode", {.qpayConfigured = true, .invoiceMode = true, .otherCardEnabled = true}, {"70", "OC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(numbersOf(PaymentTypeOther::buildEntries(c.input)), c.numbers);
    }
    // The list is 05, 70, 90, 80, so index 1 is the added QPay entry and index 2 the added Pass
    // entry. The table above compares numbers only; these lines check the other fields.
    const QList<BankListModel> added = PaymentTypeOther::buildEntries({.banks = terminalBank, .usePass = true});
    EXPECT_EQ(added.at(1).name, QStringLiteral("Qpay"));
    EXPECT_TRUE(added.at(2).isSelected);
    EXPECT_FALSE(added.at(2).IsDeviceConnected);
}

TEST_F(OtherPaymentTypesTest, TheTilesOfTheSettings)
{
    InfoModel info = testPosInfo();
    info.qpayConfigured = true;
    setPosInfo(info);
    storeBank(QStringLiteral("Хаан банк"), "05");
    // Stored second and without a name, yet expected as the first tile: the tiles do not follow
    // the order of storing, and an absent name gets a substitute text.
    storeBank(std::nullopt, "04");
    setPass(true, QStringLiteral("MPM_1"));
    cartOf(30000);
    EXPECT_EQ(tileNames(), (QStringList{"Unknown Bank", "Хаан банк", "Qpay", "Pass", "DiGi-Pay"}));
    PaymentTypeOther* shown = panel();
    ASSERT_NE(shown, nullptr);
    // Heights and positions are read below, so the layout has to be finished first.
    DialogWindow::settle(window.dialogs.topDialog());
    EXPECT_EQ(shown->tile(0)->height(), PaymentTypeOther::kTileHeight);
    // Index 4 is the fifth tile and so the first of the second row: one tile height plus a gap of
    // 2 below the first.
    EXPECT_EQ(shown->tile(4)->y(), shown->tile(0)->y() + PaymentTypeOther::kTileHeight + 2) << "four tiles a row";
    saveScreenshot(window.window, QStringLiteral("other_payment_types"));

    setPass(true, QStringLiteral("CPM"));
    EXPECT_EQ(tileNames(), (QStringList{"Unknown Bank", "Хаан банк", "Qpay", "Pass"})) << "the panel follows the Pass mode";
}

TEST_F(OtherPaymentTypesTest, WithCpmAPassTapBooksTheAmountAndStartsNothing)
{
    storeBank(QStringLiteral("Хаан банк"), "05");
    setPass(true, QStringLiteral("CPM"));
    cartOf(30000);
    tapTile("90");
    ASSERT_TRUE(settle([this] { return !panel()->isTapRunning(); }));
    EXPECT_EQ(selected()->bankPaymentAmount, 30000.0);
    EXPECT_EQ(selected()->metadata.value_or(nlohmann::ordered_json()).value("mb_bank_no", ""), "90");
    // The money is booked and the bank noted on the cart, but the flow stays on the types page and
    // no order goes out.
    EXPECT_EQ(paymentState(), PaymentState::type);
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/m25/pass_order/")).isEmpty());
}

TEST_F(OtherPaymentTypesTest, ACoveredCartIsPaidWhollyByTheQpayTile)
{
    InfoModel info = testPosInfo();
    info.qpayConfigured = true;
    setPosInfo(info);
    cartOf(30000);
    ASSERT_NE(panel(), nullptr);
    // The cart is fully covered by cash before the tap, so nothing remains to be paid. An amount
    // taken from the remainder would be 0 instead of 30000.
    bh().setCashPaymentAmount(30000);
    drain();
    PaymentTypeOther* shown = panel();
    // No events are processed on purpose between the two rounds of clicks, so the second tap
    // arrives while the first is still at work.
    for (int tap = 0; tap < 2; ++tap) // a double tap
        for (int i = 0; i < shown->entries().size(); ++i)
            if (shown->entries().at(i).mbBankNo == QLatin1String("70"))
                qobject_cast<QAbstractButton*>(shown->tile(i))->click();
    // Until the QR is shown: the QR invoice was created for the whole total.
    ASSERT_TRUE(settle([this] { return !selected()->qrCode.value_or(QString()).isEmpty(); }));
    // While the QR is shown the payment still counts as running.
    EXPECT_EQ(paymentState(), PaymentState::loading);
    EXPECT_EQ(backend.requestsTo(QString::fromLatin1(kInvoicePath)).size(), 1) << "one QR invoice for a double tap";
    EXPECT_EQ(selected()->bankPaymentAmount, 30000.0);
    EXPECT_EQ(selected()->cashPaymentAmount, 0.0) << "the cash booked before would record the sale twice";
    const auto body = nlohmann::ordered_json::parse(backend.requestsTo(QString::fromLatin1(kInvoicePath)).first().body.toStdString());
    EXPECT_EQ(body["hdr"]["amount"], 30000.0);
}

TEST_F(OtherPaymentTypesTest, AnMpmAmountOfZeroIsRefused)
{
    storeBank(QStringLiteral("Хаан банк"), "05");
    setPass(true, QStringLiteral("MPM_2"));
    cartOf(0);
    cartOf(0, QStringLiteral("water"));
    // The panel is placed straight on the window, without a payment dialog, so the test owns it
    // and deletes it at the end, while the flows it was given still exist.
    auto* shown = window.place(new PaymentTypeOther(scope, &window.window, {qpay, mpm, transfer}));
    for (int i = 0; i < shown->entries().size(); ++i)
        if (shown->entries().at(i).mbBankNo == QLatin1String("90"))
            qobject_cast<QAbstractButton*>(shown->tile(i))->click();
    ASSERT_TRUE(settle([&] { return !shown->isTapRunning(); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Төлбөрийн дүн буруу байна")));
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/m25/pass_order/")).isEmpty());
    // No handler means the amount was refused before an order was created, not cancelled
    // afterwards.
    EXPECT_EQ(mpm->handler(), nullptr);
    delete shown;
}

} // namespace
