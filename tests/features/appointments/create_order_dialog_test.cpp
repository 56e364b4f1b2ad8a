/*
 * Drives the create-order dialog against a fake back-office and compares what the form shows with
 * the requests the backend recorded. A test usually opens the dialog, makes its choices by calling
 * the dialog's own methods, moves the test clock past the pricing delay, waits for the request,
 * and then reads texts and params. Canned replies override the backend's own behaviour, so they
 * have to be registered before the step that sends the request they answer. Because replies arrive
 * asynchronously, checks on their effects are preceded by a wait such as eventually(), settle() or
 * drain(). The later tests go through the nested pickers, the close question and a real booking.
 */
#include "create_order_fixture.h"

#include "kit/dialogs/confirmation_dialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace zarv;
using namespace zarv::test;

namespace {

using Json = nlohmann::ordered_json;

// googletest builds a new object of this class for each test, so products, dialog and recorded
// requests don't carry over from one test to the next. Within one test they do, which is why the
// loops over cases reset the backend themselves.
class CreateOrderDialogTest : public CreateOrderFixture {
protected:
    // Runs before the test body, so the default products are in the store by the time a test calls
    // open(). A test that needs more items adds them with storeProducts() before it opens the
    // dialog.
    CreateOrderDialogTest() { storeDefaultProducts(); }

    /// A pricing reply with `fields` (and "success" true unless given).
    void answerPricing(const Json& fields, int times = -1)
    {
        // "success" is set first and the fields are written over it, so a caller that passes its
        // own "success" wins. With {"amount_total", 100} the reply becomes {"success": true,
        // "amount_total": 100}.
        Json ret{{"success", true}};
        for (const auto& [key, value] : fields.items())
            ret[key] = value;
        answer(kPricing, ret, times);
    }
};

// ---- The local estimate and the summary card ------------------------------------------------------

TEST_F(CreateOrderDialogTest, LocalEstimateWithoutPosInformationUsesTenPercent)
{
    // Emptied before the dialog opens, so the estimate has no stored POS information to take a tax
    // rate from and has to use its default.
    ASSERT_TRUE(service().infoBox()->clear().ok());
    ASSERT_NE(open(), nullptr);
    dialog->unitPriceText().setText(QStringLiteral("11000"));
    // The typed price includes the tax: 11,000 / 1.1 = 10,000 without tax, and the remaining 1,000
    // is the 10% tax. No customer or product is needed for this estimate.
    EXPECT_EQ(dialog->summaryTexts(), (QStringList{QStringLiteral("1  ×  11,000.00₮"), QStringLiteral("НӨАТ-гүй дүн"),
                                                   QStringLiteral("10,000.00₮"), QStringLiteral("НӨАТ (10%)"), QStringLiteral("1,000.00₮"),
                                                   QStringLiteral("Нийт дүн"), QStringLiteral("11,000.00₮")}));
    EXPECT_FALSE(dialog->totalCountsGiftCard()) << "blue without a gift card";
    EXPECT_NE(dialog->giftCardField(), nullptr);

    // A price of zero leaves nothing to estimate: the summary shrinks to the total label with a
    // dash, and the gift card field is taken away rather than disabled.
    dialog->unitPriceText().setText(QStringLiteral("0"));
    EXPECT_EQ(dialog->summaryTexts(), (QStringList{QStringLiteral("Нийт дүн"), QStringLiteral("—")}));
    EXPECT_EQ(dialog->giftCardField(), nullptr);
}

TEST_F(CreateOrderDialogTest, TheFormStartsAtItsOpeningMomentWithQuantityOneAndDisabledAmounts)
{
    ASSERT_NE(open(), nullptr);
    // The literal date and time can hold only while the form takes its opening moment from the
    // test setup and not from the machine's clock.
    EXPECT_EQ(dialog->dateDisplayText(), QStringLiteral("2025/03/07"));
    EXPECT_EQ(dialog->selectedTime(), QTime(10, 0));
    EXPECT_EQ(dialog->quantityText().text(), QStringLiteral("1"));
    // With no product chosen the user can't type into either amount. Tests still set a price at
    // this stage through unitPriceText(), which changes the text without going through the
    // disabled editor.
    EXPECT_FALSE(dialog->quantityField()->editor()->isEnabled());
    EXPECT_FALSE(dialog->unitPriceField()->editor()->isEnabled());
    EXPECT_EQ(dialog->products().size(), 2);
    EXPECT_TRUE(actionEnabled());
    saveScreenshot(kit.window, QStringLiteral("create_order_empty"));
}

// ---- Pricing at the back-office -----------------------------------------------------------------------

TEST_F(CreateOrderDialogTest, PricingAsksOnce400msAfterTheLastChoiceAndWritesTheBackOfficePrice)
{
    ASSERT_NE(open(), nullptr);
    dialog->selectCustomer(person());
    dialog->selectProduct(QStringLiteral("p1"));
    // The stored price of the product is written at once, before any request goes out; the
    // back-office price replaces it later.
    EXPECT_EQ(dialog->unitPriceText().text(), QStringLiteral("11000.00"));
    // The delay is checked from both sides: at 399 ms nothing may have been sent, and one more
    // millisecond makes 400 and releases the request. settle() gives a request sent too early the
    // chance to show up before the check.
    clock.advance(std::chrono::milliseconds(399));
    settle();
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kPricing)).isEmpty());
    // Registered before the last millisecond passes, so the reply is ready when the request
    // arrives. The amounts add up: 11,363.64 + 1,136.36 = 12,500.
    answerPricing({{"lines", Json::array({Json{{"price_unit", 12500}, {"price_total", 12500}}})},
                   {"amount_untaxed", 11363.64},
                   {"amount_tax", 1136.36},
                   {"amount_total", 12500}});
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(requestsReach(kPricing, 1));
    const Json first = fake::rpcParams(backend.requestsTo(QString::fromLatin1(kPricing)).front());
    // The order line carries item, product and quantity but no price_unit. That is what keeps a
    // price written by a reply from becoming a new question.
    EXPECT_EQ(first["order_line"], Json::array({Json{{"item_id", "p1"}, {"product_id", 501}, {"product_uom_qty", 1.0}}}));
    EXPECT_EQ(first["partner_id"], fake::seed::partnerId);
    EXPECT_EQ(first["company_id"], fake::seed::companyId);
    EXPECT_EQ(first["brc"], "B01");
    ASSERT_TRUE(eventually([&] { return dialog->unitPriceText().text() == QStringLiteral("12500.00"); }));
    // The price the reply wrote is not a new question (the pricing does not read it): one
    // product choice, one request.
    ASSERT_TRUE(quiet());
    // A request caused by the written price would itself wait out the delay, so the count is
    // meaningful only after the delay has passed again. The second round would also catch one set
    // off during the first.
    afterDebounce();
    settle();
    afterDebounce();
    settle();
    EXPECT_EQ(backend.requestsTo(QString::fromLatin1(kPricing)).size(), 1);
    // Another quantity is another question.
    dialog->quantityText().setText(QStringLiteral("2"));
    afterDebounce();
    ASSERT_TRUE(requestsReach(kPricing, 2));
    // A priced summary starts directly with the untaxed amount and names the tax without a
    // percentage, unlike the local estimate. The amounts are the reply's own: with quantity 2 the
    // total stays 12,500 and isn't multiplied to 25,000.
    EXPECT_EQ(dialog->summaryTexts().mid(0, 4), (QStringList{QStringLiteral("НӨАТ-гүй дүн"), QStringLiteral("11,363.64₮"),
                                                          QStringLiteral("НӨАТ"), QStringLiteral("1,136.36₮")}));
    EXPECT_EQ(dialog->summaryTexts().last(), QStringLiteral("12,500.00₮"));
    saveScreenshot(kit.window, QStringLiteral("create_order_priced"));
}

TEST_F(CreateOrderDialogTest, PricingRefusalsKeepTheirOwnTextsAndFallBackLocally)
{
    struct Case {
        const char* name;
        Json ret;
        QString error;
    };
    // The rows run through the order of preference for the message: the trimmed error_message_mn,
    // then message, then the bare error code behind a prefix. The last row has neither error nor
    // success and counts as a failure although it carries an amount.
    const Case cases[] = {
        {"an error code alone", Json{{"error", "x"}}, QStringLiteral("Алдаа: x")},
        {"the Mongolian text first", Json{{"error", "x"}, {"error_message_mn", " Үнэ алга "}, {"message", "m"}}, QStringLiteral("Үнэ алга")},
        {"then the message", Json{{"error", "x"}, {"message", "m"}}, QStringLiteral("m")},
        {"neither error nor success", Json{{"amount_total", 5}}, QStringLiteral("Үнийн мэдээлэл авахад алдаа гарлаа")},
    };
    ASSERT_NE(open(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One dialog serves all the cases, so the previous reply and the recorded requests are
        // dropped first. Otherwise the wait for one request below would be met by the request of
        // the case before.
        backend.clearOverrides();
        backend.clearRequests();
        answer(kPricing, c.ret);
        // From the second case on, this customer and product are already selected. Selecting them
        // again still has to ask for a price, and the loop relies on that.
        dialog->selectCustomer(person());
        dialog->selectProduct(QStringLiteral("p1"));
        afterDebounce();
        ASSERT_TRUE(requestsReach(kPricing, 1));
        ASSERT_TRUE(quiet());
        EXPECT_EQ(dialog->pricingError(), c.error);
        EXPECT_FALSE(dialog->pricingResult().has_value());
        // value(0) yields an empty string for an empty list, so a missing summary fails the
        // comparison instead of stopping the program. The first row says that the amounts are a
        // local estimate.
        EXPECT_EQ(dialog->summaryTexts().value(0), QStringLiteral("Локал тооцоолол"));
    }
}

TEST_F(CreateOrderDialogTest, LoyaltyDiscountsAndPromotionLinesAreShownGreen)
{
    // One discount is a number and the other a string, and both have to be counted: 1000 + 500 =
    // 1500, shown as -1,500.00₮. If the string were skipped, the row would read -1,000.00₮.
    answerPricing({{"amount_untaxed", 10000}, {"amount_tax", 1000}, {"amount_total", 9500},
                   {"loyalty_discounts", Json::array({Json{{"discount_amount", 1000}}, Json{{"discount_amount", "500"}}})},
                   {"promotion_lines", Json::array({Json{{"reward_program_name", "Хавар"}, {"price_total", -1500}}})}});
    ASSERT_NE(open(), nullptr);
    chooseCustomerAndProduct();
    const QStringList texts = dialog->summaryTexts();
    // The summary is a flat list in which an amount follows its label, so the row is found by
    // label and read at the next index. indexOf() gives -1 for a missing label, and at + 1 would
    // then point at the first entry, hence the assertion before it is used.
    const int at = int(texts.indexOf(QStringLiteral("Хөнгөлөлт")));
    ASSERT_GE(at, 0) << texts.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(texts.value(at + 1), QStringLiteral("-1,500.00₮"));
    EXPECT_EQ(dialog->promotionTexts(), (QStringList{QStringLiteral("Хавар"), QStringLiteral("-1,500.00₮")}));
}

TEST_F(CreateOrderDialogTest, OnlyTheLatestPricingReplyIsApplied)
{
    ASSERT_NE(open(), nullptr);
    // Replies are kept back from here on, so both pricing requests can be under way together and
    // the test decides the order in which they are answered.
    backend.holdReplies(QString::fromLatin1(kPricing));
    answerPricing({{"amount_total", 100}}, 1);
    dialog->selectCustomer(person());
    dialog->selectProduct(QStringLiteral("p1"));
    afterDebounce();
    ASSERT_TRUE(requestsReach(kPricing, 1));
    // Set only after the first request has arrived. Each answer is meant for one use, so the first
    // request gets 100 and the second gets 200.
    answerPricing({{"amount_total", 200}}, 1);
    // The partner id is unchanged and only the name differs, yet this selection still has to start
    // a second pricing request.
    dialog->selectCustomer(person(fake::seed::partnerId, "Сарангэрэл"));
    afterDebounce();
    ASSERT_TRUE(requestsReach(kPricing, 2));
    // Both replies must be waiting before the release, because with a single one held there would
    // be no order to reverse.
    ASSERT_TRUE(eventually([&] { return backend.heldReplies(QString::fromLatin1(kPricing)) == 2; }));
    // Reversed order delivers the 200 of the second request first and the 100 of the first request
    // after it, so applying whatever comes last would leave 100 in the form.
    backend.releaseHeld(QString::fromLatin1(kPricing), fake::FakeBackoffice::Hold::stop, fake::FakeBackoffice::ReleaseOrder::reversed);
    ASSERT_TRUE(eventually([&] { return dialog->pricingResult().has_value() && !dialog->isPricingLoading(); }));
    // The wait above can already end on the newer reply. This gives the older one time to arrive,
    // so the check below shows that it was ignored and not merely late.
    settle();
    drain();
    EXPECT_DOUBLE_EQ(dialog->pricingResult()->amountTotal, 200) << "the older reply came last and was dropped";
}

// ---- Gift card ------------------------------------------------------------------------------------------

TEST_F(CreateOrderDialogTest, GiftCardCheckNeedsACodeACustomerAndAProduct)
{
    ASSERT_NE(open(), nullptr);
    dialog->unitPriceText().setText(QStringLiteral("11000"));
    // The missing inputs are reported one at a time, in the order code, customer, product. Each
    // step below supplies just the one named before, and no gift card request is sent in any of
    // them.
    runTask(dialog->previewGiftCard());
    EXPECT_EQ(dialog->giftCardError(), QStringLiteral("Бэлгийн картын код оруулна уу"));
    dialog->giftCardText().setText(QStringLiteral("GC"));
    EXPECT_FALSE(dialog->giftCardError().has_value()) << "an edit drops the message";
    runTask(dialog->previewGiftCard());
    EXPECT_EQ(dialog->giftCardError(), QStringLiteral("Эхлээд харилцагч сонгоно уу"));
    dialog->selectCustomer(person());
    runTask(dialog->previewGiftCard());
    EXPECT_EQ(dialog->giftCardError(), QStringLiteral("Эхлээд бараа сонгоно уу"));
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kGiftCard)).isEmpty());
}

TEST_F(CreateOrderDialogTest, GiftCardPreviewTurnsTheTotalGreenUntilTheCodeIsEdited)
{
    answerPricing({{"amount_untaxed", 10000}, {"amount_tax", 1000}, {"amount_total", 11000}});
    ASSERT_NE(open(), nullptr);
    chooseCustomerAndProduct();
    // The reward is sent as a negative amount that already fits the total: 11,000 - 5,000 = 6,000.
    // The summary takes its last line from this reply while the preview is valid.
    answer(kGiftCard, Json{{"success", true}, {"reward_amount", -5000}, {"amount_total", 6000}});
    dialog->giftCardText().setText(fake::seed::giftCardCode);
    runTask(dialog->previewGiftCard());
    ASSERT_TRUE(dialog->giftCardPreview().has_value());
    const QStringList texts = dialog->summaryTexts();
    const int at = int(texts.indexOf(QStringLiteral("Бэлгийн карт")));
    ASSERT_GE(at, 0) << texts.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(texts.value(at + 1), QStringLiteral("-5,000.00₮"));
    EXPECT_EQ(texts.last(), QStringLiteral("6,000.00₮"));
    EXPECT_TRUE(dialog->totalCountsGiftCard());
    const Json sent = fake::rpcParams(backend.requestsTo(QString::fromLatin1(kGiftCard)).front());
    EXPECT_EQ(sent["gift_card_code"], fake::seed::giftCardCode.toStdString());
    // Unlike the pricing request, this one does send a unit price. The pricing reply here has no
    // lines, so the value is still the stored 11000 of the product.
    EXPECT_EQ(sent["order_line"][0]["price_unit"], 11000.0);
    // Serves the screenshot alone: the form is scrolled down to the summary. The first drain()
    // lets the layout finish, since maximum() is right only once the scroll range is known.
    if (auto* frame = qobject_cast<CustomDialog*>(route->frame())) {
        drain();
        frame->scrollArea()->verticalScrollBar()->setValue(frame->scrollArea()->verticalScrollBar()->maximum());
        drain();
    }
    saveScreenshot(kit.window, QStringLiteral("create_order_gift_card"));

    // One more character makes it a different code, so the preview no longer applies: the total
    // goes back from 6,000 to the priced 11,000 without another check.
    dialog->giftCardText().setText(fake::seed::giftCardCode + QLatin1Char('1'));
    EXPECT_FALSE(dialog->totalCountsGiftCard()) << "blue again";
    EXPECT_EQ(dialog->summaryTexts().last(), QStringLiteral("11,000.00₮"));
}

TEST_F(CreateOrderDialogTest, GiftCardPreviewOfTheFakeBackOfficeReadsItsReward)
{
    ASSERT_NE(open(), nullptr);
    chooseCustomerAndProduct();
    // No reply is registered here, so both codes are judged by the fake back-office itself: the
    // seeded one earns a reward, the other is reported as not found.
    dialog->giftCardText().setText(fake::seed::giftCardCode);
    runTask(dialog->previewGiftCard());
    ASSERT_TRUE(dialog->giftCardPreview().has_value());
    EXPECT_GT(dialog->giftCardPreview()->rewardAmount, 0);
    dialog->giftCardText().setText(QStringLiteral("NOPE"));
    runTask(dialog->previewGiftCard());
    EXPECT_EQ(dialog->giftCardError(), QStringLiteral("Бэлгийн карт олдсонгүй"));
}

// ---- Shipping -------------------------------------------------------------------------------------------

TEST_F(CreateOrderDialogTest, AServiceHidesShippingAndResetsTheChoice)
{
    ASSERT_NE(open(), nullptr);
    chooseCustomerAndProduct();
    ASSERT_TRUE(dialog->shippingBlockShown());
    EXPECT_EQ(dialog->carrierStatusText(), QStringLiteral("✓ Хүргэлт боломжтой"));
    // A mouse click on a disabled button does nothing, so a missing carrier approval should stop
    // the test here and not look like a failed choice below.
    ASSERT_TRUE(dialog->shippingSegment(AppointmentShippingChoice::ubDelivery)->isEnabled());
    QTest::mouseClick(dialog->shippingSegment(AppointmentShippingChoice::ubDelivery), Qt::LeftButton);
    EXPECT_EQ(dialog->shippingChoice(), AppointmentShippingChoice::ubDelivery);
    // The second default product is a service. Hiding the block isn't enough: the delivery clicked
    // above has to be dropped too, or the form would keep a choice the user can no longer see.
    dialog->selectProduct(QStringLiteral("p2"));
    EXPECT_FALSE(dialog->shippingBlockShown());
    EXPECT_EQ(dialog->shippingChoice(), AppointmentShippingChoice::none);
}

TEST_F(CreateOrderDialogTest, CarrierAnswersSetTheInCityDelivery)
{
    struct Case {
        const char* name;
        Json ret;
        QString status;
        bool inCity;
    };
    // A refusal with a known code gets its own text, an unknown code is shown as it came, and an
    // empty reply gets a general message. "Not applicable" is no error and leaves the status
    // empty, but it disables in-city delivery just as the others do.
    const Case cases[] = {
        {"not applicable", Json{{"success", true}, {"applicable", false}}, QString(), false},
        {"a code of the table", Json{{"success", false}, {"error", "weight"}}, QStringLiteral("⚠ Жингийн хязгаарт тохирохгүй"), false},
        {"an unknown code", Json{{"success", false}, {"error", "odd_code"}}, QStringLiteral("⚠ odd_code"), false},
        {"no answer", Json::object(), QStringLiteral("⚠ Хүргэлтийн мэдээлэл шалгахад алдаа гарлаа"), false},
    };
    ASSERT_NE(open(), nullptr);
    chooseCustomerAndProduct();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(eventually([&] { return dialog->carrierApplicable().has_value() || dialog->carrierError().has_value(); }));
        // In-city delivery chosen while it was applicable.
        backend.clearOverrides();
        // Selecting the same customer again repeats the carrier check, this time with the
        // backend's own answer, because the override of the previous case has just been removed.
        dialog->selectCustomer(person());
        // The optional equals true only when it holds a value and that value is true, so neither a
        // check still running nor a refusal ends this wait.
        ASSERT_TRUE(eventually([&] { return dialog->carrierApplicable() == true; }));
        dialog->selectShipping(AppointmentShippingChoice::ubDelivery);
        ASSERT_EQ(dialog->shippingChoice(), AppointmentShippingChoice::ubDelivery);
        answer(kCarrier, c.ret);
        dialog->selectCustomer(person());
        // This wait relies on the selection above having dropped the earlier approval. A leftover
        // true would end it at once, before the new answer had come.
        ASSERT_TRUE(eventually([&] { return dialog->carrierApplicable().has_value() || dialog->carrierError().has_value(); }));
        EXPECT_EQ(dialog->carrierStatusText(), c.status);
        EXPECT_EQ(dialog->shippingSegment(AppointmentShippingChoice::ubDelivery)->isEnabled(), c.inCity);
        // Only the first case contains "applicable"; for the others the default of true skips this
        // check. The reset of the choice is therefore tested for "not applicable" alone, while for
        // the errors the test looks at the status and the disabled button.
        if (c.ret.value("applicable", true) == false)
            EXPECT_EQ(dialog->shippingChoice(), AppointmentShippingChoice::none) << "back to Байхгүй";
    }
    // The requests aren't cleared in the loop, so front() is the check sent by
    // chooseCustomerAndProduct(). With no separate delivery partner chosen, the customer's id is
    // sent in both fields.
    const Json sent = fake::rpcParams(backend.requestsTo(QString::fromLatin1(kCarrier)).front());
    EXPECT_EQ(sent["partner_id"], fake::seed::partnerId);
    EXPECT_EQ(sent["partner_shipping_id"], fake::seed::partnerId);
    EXPECT_EQ(sent["carrier_name"], "УБ доторх хүргэлт");
}

TEST_F(CreateOrderDialogTest, TheDeliveryAddressJoinsTheCustomersAddressParts)
{
    ASSERT_NE(open(), nullptr);
    chooseCustomerAndProduct(person(fake::seed::partnerId, "Бат", Json{{"street", "Энхтайваны өргөн чөлөө"}}));
    dialog->selectShipping(AppointmentShippingChoice::ubDelivery);
    EXPECT_EQ(dialog->deliveryAddressText(), QStringLiteral("Энхтайваны өргөн чөлөө"));
    dialog->selectCustomer(person());
    // The new customer has no address parts and starts a new carrier check. In-city delivery is
    // chosen only after that check has approved it.
    ASSERT_TRUE(eventually([&] { return dialog->carrierApplicable() == true; }));
    dialog->selectShipping(AppointmentShippingChoice::ubDelivery);
    EXPECT_EQ(dialog->deliveryAddressText(), QStringLiteral("Хаяг бүртгэлгүй"));
}

// ---- Form and close guard --------------------------------------------------------------------------------

TEST_F(CreateOrderDialogTest, SubmitShowsTheFieldMessages)
{
    ASSERT_NE(open(), nullptr);
    runTask(dialog->submitOrder());
    EXPECT_EQ(dialog->fieldError(CreateOrderDialog::Field::customer), QStringLiteral("Харилцагч сонгоно уу"));
    EXPECT_EQ(dialog->fieldError(CreateOrderDialog::Field::product), QStringLiteral("Бараа сонгоно уу"));
    EXPECT_EQ(dialog->fieldError(CreateOrderDialog::Field::unitPrice), QStringLiteral("Үнэ зөв оруулна уу"));
    EXPECT_FALSE(dialog->fieldError(CreateOrderDialog::Field::date).has_value());
    // April has 30 days. The form accepts the impossible date when it is picked and reports it on
    // submit; the opening date above raised no message.
    dialog->selectDate(2026, 4, 31);
    runTask(dialog->submitOrder());
    EXPECT_EQ(dialog->fieldError(CreateOrderDialog::Field::date), QStringLiteral("Буруу огноо байна"));
    dialog->quantityText().setText(QStringLiteral("0"));
    runTask(dialog->submitOrder());
    EXPECT_EQ(dialog->fieldError(CreateOrderDialog::Field::quantity), QStringLiteral("Тоо хэмжээ оруулна уу"));
    drain();
    saveScreenshot(kit.window, QStringLiteral("create_order_errors"));
    // A form with field errors must stop before the back-office: neither the submit counter of the
    // fixture nor the recorded requests may show an attempt.
    EXPECT_EQ(submits, 0);
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kUpsertPath)).isEmpty());
}

TEST_F(CreateOrderDialogTest, ACompanyCustomerIsRefusedAndClearedAfterTheFrame)
{
    ASSERT_NE(open(), nullptr);
    dialog->selectProduct(QStringLiteral("p1"));
    dialog->selectCustomer(company());
    runTask(dialog->submitOrder());
    // The message is read before drain(), because the clearing of the customer is still pending at
    // this point and is done only when the events are processed.
    EXPECT_EQ(dialog->fieldError(CreateOrderDialog::Field::customer), QStringLiteral("Зөвхөн хувь хүн сонгоно уу"));
    drain();
    EXPECT_FALSE(dialog->selectedCustomer().has_value());
}

TEST_F(CreateOrderDialogTest, CloseAsksOnlyOnceSomethingThatCountsWasEntered)
{
    ASSERT_NE(open(), nullptr);
    // A date and a payment customer alone don't count as entered data, so confirmClose() finishes
    // with true and puts no question.
    dialog->selectDate(2026, 3, 5);
    dialog->selectPaymentCustomer(company());
    auto closes = follow(dialog->confirmClose());
    drain();
    ASSERT_TRUE(closes->done);
    EXPECT_TRUE(closes->value);

    // A gift card code does count. This time confirmClose() stays unfinished until its question is
    // closed, so the test follows it instead of running it to the end.
    dialog->giftCardText().setText(QStringLiteral("GC-1"));
    auto asked = follow(dialog->confirmClose());
    DialogWindow::settle(kit.dialogs.topDialog());
    auto* question = qobject_cast<ConfirmationDialog*>(kit.dialogs.topDialog()->frame());
    ASSERT_NE(question, nullptr);
    QStringList texts;
    for (QLabel* label : question->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Гарах уу?")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Оруулсан мэдээлэл хадгалагдахгүй.")));
    // Closing the question without choosing an answer counts as "no": the result is false and the
    // form stays open.
    kit.dialogs.topDialog()->close();
    drain();
    ASSERT_TRUE(asked->done);
    EXPECT_FALSE(asked->value);
}

// ---- Submit at the back-office ---------------------------------------------------------------------------

TEST_F(CreateOrderDialogTest, SubmitBooksTheChosenMomentWithInCityDeliveryAndCloses)
{
    ASSERT_NE(open(), nullptr);
    chooseCustomerAndProduct();
    dialog->selectDate(2026, 3, 5);
    dialog->selectTime(QTime(9, 8));
    dialog->selectShipping(AppointmentShippingChoice::ubDelivery);
    // The blanks around the id check the trimming: " T-7 " has to be sent as "T-7".
    dialog->tezoIdText().setText(QStringLiteral(" T-7 "));
    pressAction();
    ASSERT_TRUE(eventually([&] { return outcome->done; }));
    EXPECT_TRUE(outcome->value);
    const QList<Json> sent = paramsSentTo(kUpsertPath);
    ASSERT_EQ(sent.size(), 1);
    const Json& params = sent.front();
    // The expected value comes from toOdooDatetime() too, so this checks that the picked date and
    // time reach the request, not how that function converts them.
    EXPECT_EQ(params["qir_service_appointment_at"], toOdooDatetime(QDate(2026, 3, 5), QTime(9, 8)).toStdString());
    EXPECT_EQ(params["appointment_status"], "scheduled");
    // Asked with contains() because operator[] on a const json object requires the key to exist.
    // The missing id marks the request as a new booking and not a change to an existing one.
    EXPECT_FALSE(params.contains("id"));
    EXPECT_EQ(params["shipping_choice"], "ub_delivery");
    EXPECT_EQ(params["partner_shipping_id"], params["partner_id"]);
    EXPECT_EQ(params["tezo_appointment_id"], "T-7");
    EXPECT_FALSE(params.contains("partner_invoice_id"));
    // ordered_json keeps keys in the order they were inserted, so collecting them checks both
    // which keys an order line has and their sequence.
    std::vector<std::string> keys;
    for (const auto& entry : params["order_line"][0].items())
        keys.push_back(entry.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"item_id", "product_id", "product_uom_qty", "price_unit"}));
    EXPECT_EQ(kit.dialogs.openDialogs().size(), 0);
}

TEST_F(CreateOrderDialogTest, ARefusedCreationKeepsTheDialogWithItsValues)
{
    ASSERT_NE(open(), nullptr);
    chooseCustomerAndProduct();
    dialog->selectPaymentCustomer(company());
    answer(kUpsertPath, Json{{"success", false}, {"error", "nope"}, {"error_message_mn", "Болохгүй"}});
    pressAction();
    // isSubmitting() is also false before the submit has begun, so the request count is needed as
    // well to know that the attempt has been made and is over.
    ASSERT_TRUE(eventually([&] { return paramsSentTo(kUpsertPath).size() == 1 && !dialog->isSubmitting(); }));
    drain();
    EXPECT_FALSE(outcome->done);
    // A dialog that closed itself would be gone by now, so this has to hold before the form is
    // read again.
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->selectedCustomer().has_value());
    EXPECT_TRUE(actionEnabled());
    EXPECT_EQ(paramsSentTo(kUpsertPath).front()["partner_invoice_id"], 9901);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Болохгүй")));
}

TEST_F(CreateOrderDialogTest, ABookingWhoseReplyWasLostIsFoundInsteadOfBookedAgain)
{
    ASSERT_NE(open(), nullptr);
    chooseCustomerAndProduct();
    dialog->selectDate(2026, 3, 5);
    dialog->selectTime(QTime(9, 42));
    // The backend carries out the booking and then loses its reply. To the dialog this looks like
    // a failure, though the order exists, so sending it again would book the customer twice.
    backend.dropRepliesAfterActing(QString::fromLatin1(kUpsertPath));
    pressAction();
    ASSERT_TRUE(eventually([&] { return outcome->done; })) << "the dialog found the order and closed";
    EXPECT_TRUE(outcome->value);
    EXPECT_EQ(paramsSentTo(kUpsertPath).size(), 1) << "booked once";
    // The back-office holds one order for the customer at that moment, and the list shows it
    // at the time that was picked.
    const auto page = runTask(repository->getAppointments({.companyId = 2, .dateFrom = QStringLiteral("2026-03-05"),
                                                           .dateTo = QStringLiteral("2026-03-05")}));
    ASSERT_TRUE(page);
    // Read back from the backend and not from the form: a second booking would make this 2 even if
    // the dialog had reported success just once.
    ASSERT_EQ(page.value().appointments.size(), 1);
    EXPECT_EQ(page.value().appointments.first().time, QStringLiteral("09:42"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Захиалга амжилттай үүслээ")));
    EXPECT_FALSE(toasts().contains(QStringLiteral("Захиалга үүсгэхэд алдаа гарлаа")));
}

TEST_F(CreateOrderDialogTest, WithAProductChosenTheFormFitsTheDialogAt1280And1200Wide)
{
    for (const int width : {1280, 1200}) {
        SCOPED_TRACE(width);
        // Clears the dialogs left by the previous width. They are deleted, not closed, because the
        // gift card code typed in that pass is an entry confirmClose() asks about. The loop
        // variable hides the fixture's open() only inside this loop.
        for (DialogRoute* open : kit.dialogs.openDialogs())
            delete open;
        drain();
        kit.window.resize(width, 800);
        drain();
        ASSERT_NE(open(), nullptr);
        chooseCustomerAndProduct();
        dialog->giftCardText().setText(QStringLiteral("GC-1"));
        drain();
        ASSERT_TRUE(dialog->shippingBlockShown());
        QScrollArea* scroll = nullptr;
        // Climbs from the form through its parents and stops at the nearest scroll area, whose
        // viewport is the width the user really sees.
        for (QWidget* up = dialog->parentWidget(); up && !scroll; up = up->parentWidget())
            scroll = qobject_cast<QScrollArea*>(up);
        ASSERT_NE(scroll, nullptr);
        QWidget* viewport = scroll->viewport();
        // An ASSERT inside a lambda leaves only the lambda, so a missing control is reported and
        // the remaining ones are still measured.
        const auto whole = [&](QWidget* control, const char* name) {
            ASSERT_NE(control, nullptr) << name;
            // mapTo() requires the viewport to be an ancestor of the control, which holds for
            // widgets inside the form found above.
            const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
            // QRect::right() is left + width - 1. A control at x = 0 that is 600 wide ends at 599,
            // which just fits a viewport 600 wide.
            EXPECT_LE(shown.right(), viewport->width() - 1) << name << " is cut at the dialog's edge";
            EXPECT_GE(control->width(), control->minimumSizeHint().width()) << name << " is squeezed";
        };
        whole(dialog, "the form");
        whole(dialog->giftCardCheckButton(), "Шалгах");
        whole(dialog->shippingSegment(AppointmentShippingChoice::selfPickup), "Өөрөө ирж авах");
        // The total label is found by its text among the visible labels, since a hidden one may
        // never have been laid out and would give a meaningless size.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("Нийт дүн"))
                whole(label, "Нийт дүн");
        saveScreenshot(*dialog, QStringLiteral("create_order_form_%1").arg(width));
    }
}

// ---- The pickers through the dialog ----------------------------------------------------------------------

TEST_F(CreateOrderDialogTest, TheProductListOffersTheSaleableItemsByNameAndItsPickIsTheWholeStoredItem)
{
    ItemModel withBarcode = item("p3", "анар", "503", 2500);
    withBarcode.barcode = QStringLiteral("8650001");
    ItemModel notForSale = item("p4", "Бал", "504", 900);
    notForSale.isForSale = false;
    storeProducts({withBarcode, notForSale, item(" ", "Ваар", "505", 700)});
    ASSERT_NE(open(), nullptr);
    // The two default products and "p3" make three, so storeProducts() adds to the stock and
    // doesn't replace it.
    EXPECT_EQ(dialog->products().size(), 3) << "neither the item not for sale nor the one with a blank pk";
    auto picking = followDone(dialog->showProductSelectionDialog());
    auto* list = kit.window.findChild<DefaultCheckSelection*>();
    ASSERT_NE(list, nullptr);
    DialogWindow::drain();
    QStringList labels;
    for (QWidget* row : list->rows())
        labels << labelText(row, QStringLiteral("checkSelectionLabel"));
    // By plain character codes "Шампунь" would come before "анар", because capitals precede small
    // letters. Lower-cased, "а" comes before "ш", and "ү" has a higher code than both, so it stays
    // last.
    EXPECT_EQ(labels, (QStringList{"анар", "Шампунь", "Үс будалт"})) << "by lower-cased name";

    list->filter(QStringLiteral("8650001"));
    ASSERT_EQ(list->rows().size(), 1) << "the barcode is searched";
    tap(list->rows()[0]);
    DialogWindow::drain();
    // Tapping a row only marks it; the action button of the topmost dialog confirms the pick and
    // lets the task finish.
    tap(DialogWindow::find<QPushButton>(kit.dialogs.openDialogs().last(), QStringLiteral("dialogAction_1")));
    ASSERT_TRUE(eventually([&] { return *picking; }));
    ASSERT_TRUE(dialog->selectedProduct().has_value());
    EXPECT_EQ(dialog->selectedProduct()->toString(), withBarcode.toString()) << "the whole stored item, not the fields the list read";
    EXPECT_EQ(dialog->unitPriceText().text(), QStringLiteral("2500.00"));
}

TEST_F(CreateOrderDialogTest, TheCustomerPickerListsPersonsAndItsPickIsTaken)
{
    ASSERT_NE(open(), nullptr);
    auto picking = followDone(dialog->showCustomerSelectionDialog());
    // The list is loaded from the back-office, so the picker can exist for a while without
    // customers. Waiting for a non-empty list keeps the front() calls below valid.
    ASSERT_TRUE(eventually([&] {
        auto* picker = kit.window.findChild<PartnerSelectDialogContent*>();
        return picker && !picker->customers().isEmpty();
    }));
    auto* picker = kit.window.findChild<PartnerSelectDialogContent*>();
    EXPECT_EQ(fake::rpcParams(backend.requestsTo(QString::fromLatin1(kPartners)).front())["is_company"], false);
    saveScreenshot(kit.window, QStringLiteral("create_order_partner_picker"));
    // Copied before the click, because the picker closes with the pick and can't be asked
    // afterwards.
    const Customer first = picker->customers().front();
    QTest::mouseClick(picker->tiles().front(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return *picking; }));
    ASSERT_TRUE(dialog->selectedCustomer().has_value());
    EXPECT_EQ(dialog->selectedCustomer()->id, first.id);
    EXPECT_EQ(kit.dialogs.openDialogs().size(), 1) << "the picker closed, the form stays";
}

TEST_F(CreateOrderDialogTest, ThePaymentCustomerPickerListsCompaniesAndAsksNoPrice)
{
    ASSERT_NE(open(), nullptr);
    auto picking = followDone(dialog->showPaymentCustomerSelectionDialog());
    ASSERT_TRUE(eventually([&] {
        auto* picker = kit.window.findChild<PartnerSelectDialogContent*>();
        return picker && !picker->customers().isEmpty();
    }));
    auto* picker = kit.window.findChild<PartnerSelectDialogContent*>();
    EXPECT_EQ(fake::rpcParams(backend.requestsTo(QString::fromLatin1(kPartners)).front())["is_company"], true);
    QTest::mouseClick(picker->tiles().front(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return *picking; }));
    ASSERT_TRUE(dialog->paymentCustomer().has_value());
    // A pricing request would be sent only after the delay, so the empty list below says something
    // only once that time has passed.
    afterDebounce();
    settle();
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kPricing)).isEmpty());
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kCarrier)).isEmpty());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("paymentCustomerClear")), Qt::LeftButton);
    EXPECT_FALSE(dialog->paymentCustomer().has_value());
}

TEST_F(CreateOrderDialogTest, ACreatedCustomerIsTakenAsTheBackOfficeListsIt)
{
    ASSERT_NE(open(), nullptr);
    // The saved partner as the customer dialog hands it: the register number finds it.
    Customer saved;
    saved.id = QString::number(fake::seed::partnerId);
    // The blanks check that the name is trimmed before it is used as the search text.
    saved.name = QStringLiteral(" Болд ");
    saved.additionalData = Json{{"registerNo", "УБ91020233"}, {"isPerson", true}};
    runTask(dialog->takeCreatedCustomer(saved));
    ASSERT_TRUE(dialog->selectedCustomer().has_value());
    // The saved customer above has no "odooUserId", so finding it here shows that the partner from
    // the back-office list was taken and not the one passed in.
    EXPECT_EQ(dialog->selectedCustomer()->additionalData.value("odooUserId", Json()), fake::seed::partnerId) << "the listed partner";
    const Json asked = fake::rpcParams(backend.requestsTo(QString::fromLatin1(kPartners)).front());
    EXPECT_EQ(asked["limit"], 20);
    EXPECT_EQ(asked["search"], "Болд");
    EXPECT_EQ(asked["is_company"], false);
    ASSERT_TRUE(requestsReach(kCarrier, 1)) << "the delivery is checked for the new customer";

    // Not listed: the saved partner itself; a company is not taken.
    Customer unknown = person(7777, "Шинэ хүн");
    runTask(dialog->takeCreatedCustomer(unknown));
    EXPECT_EQ(dialog->selectedCustomer(), unknown);
    // The refused company must not clear the selection either: the customer taken before it stays.
    runTask(dialog->takeCreatedCustomer(company()));
    EXPECT_EQ(dialog->selectedCustomer(), unknown);
}

TEST_F(CreateOrderDialogTest, TheTimeBoxOffersTheDaysSlots)
{
    ASSERT_NE(open(), nullptr);
    dialog->selectDate(2025, 3, 8);
    auto picking = followDone(dialog->showWheelTimePicker());
    DialogWindow::settle(kit.dialogs.topDialog());
    auto* slots = qobject_cast<TimeSlotPickerDialog*>(kit.dialogs.topDialog()->frame());
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(slots->selected(), QStringLiteral("10:00")) << "the time of the opening is a free slot of that day";
    // Tapping a slot only marks it; the time reaches the form when the choose button is clicked.
    slots->tap(QStringLiteral("09:08"));
    QTest::mouseClick(slots->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return *picking; }));
    EXPECT_EQ(dialog->selectedTime(), QTime(9, 8));
}

} // namespace
