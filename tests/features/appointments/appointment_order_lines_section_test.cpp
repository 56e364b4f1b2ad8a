/*
 * Drives the order-lines card of an appointment against a fake back-office, a hand-advanced clock
 * and a test window, and checks what the card shows and what it sends. Saved lines enter through
 * the order record; a draft row starts from a catalogue product, shows a local price, and asks for
 * pricing 400 ms after the last edit. Saving runs the function the card registered, which hands
 * each draft to the append action; with the list notifier bound, the refreshed order then comes
 * back to the card. A test opens the card before it adds drafts, and moves the clock itself, since
 * pricing waits on it.
 */
#include "create_order_fixture.h"
#include "draft_lines_driver.h"

#include "features/appointments/domain/appointment_list_state.h"
#include "features/appointments/presentation/appointment_detail_order_lines_section.h"
#include "features/appointments/presentation/appointment_item_type_groups.h"
#include "foundation/notifiers/subscription.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

using namespace zarv;
using namespace zarv::test;

namespace zarv {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of the
// summary type. In the anonymous namespace below it would not be found, and a failed comparison
// would print raw bytes instead of figures.
void PrintTo(const DraftOrderLineSummary& summary, std::ostream* out)
{
    *out << "{quantity " << summary.quantity << ", unit price " << summary.unitPrice << ", total " << summary.lineTotal << "}";
}
} // namespace zarv

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The offered catalogue: each product's pk is its back-office id, so that saved lines find it.
// "NOD" has a code without digits: it has no back-office id.
class OrderLinesSectionTest : public CreateOrderFixture {
protected:
    OrderLinesSectionTest()
    {
        // The types cover each way a product can be grouped: two known types, a known one padded
        // with blanks (" product " must still land in the product group), and "gift", which has no
        // label of its own. Search and addDraft go by the code, so "NOD" is picked as "SRV-A".
        storeProducts({typed(item("501", "Үс засалт", "501", 15000), "service"), typed(item("502", "Шампунь", "502", 8000), "consu"),
                       typed(item("503", "Маникюр", "503", 20000), " product "), typed(item("504", "Бэлгийн багц", "504", 5000), "gift"),
                       typed(item("NOD", "Зөвлөгөө", "SRV-A", 7000), "service")});
    }
    ~OrderLinesSectionTest() override
    {
        // The card was built on scope and its callbacks capture this fixture, so it goes while the
        // members still exist; members are destroyed only after this body. The drain then lets
        // work already queued run while the base fixture's backend is still there. In a test that
        // opened no card the pointer is null and the delete does nothing.
        delete section.data();
        drain();
    }

    static ItemModel typed(ItemModel product, const char* type)
    {
        product.itemType = QString::fromUtf8(type);
        return product;
    }
    // Builds a saved line as the back-office sends it. price_unit is derived as total / quantity,
    // so the quantity must not be 0, while list_price is free: quantity 2, list price 10,000 and
    // total 9,000 give a price_unit of 4,500, though the card shows 10,000 as the unit price.
    static Json line(qint64 id, qint64 productId, const char* name, double quantity, double listPrice, double total)
    {
        return Json{{"id", id},           {"product_id", productId}, {"name", name},         {"product_uom_qty", quantity},
                    {"price_unit", total / quantity}, {"list_price", listPrice}, {"price_total", total}};
    }

    /// The card for `record` as the panel hosts it, shown on the kit's window. Without an
    /// append action, lines go nowhere (refused).
    AppointmentDetailOrderLinesSection* open(const AppointmentRecord& record, bool locked = false)
    {
        // The append action is taken from the fixture's member at this moment, so a test that
        // wants another one has to set it before calling open, as openOnList does.
        AppointmentOrderLinesSectionInputs inputs{.appointment = record,
                                                  .appendLine = appendLine,
                                                  .pendingLines = pending,
                                                  .registerSave = [this](AppointmentPendingSave save) {
                                                      // Counting the registrations lets a test prove that
                                                      // later order changes do not register the save
                                                      // again.
                                                      ++registrations;
                                                      saveAll = std::move(save);
                                                  },
                                                  .serviceStartedLock = locked};
        section = kit.place(new AppointmentDetailOrderLinesSection(scope, std::move(inputs)), QSize(860, 520));
        drain();
        return section;
    }
    /// The card bound to the list notifier as the panel binds it: lines go through
    /// appendOrderLine for the live order, and the live order comes back to the card.
    AppointmentDetailOrderLinesSection* openOnList(const AppointmentRecord& record)
    {
        notifier = loadedNotifier();
        const QString id = record.id;
        auto keep = notifier;
        // The order is looked up anew for each line, so a second draft is sent on the order as the
        // first one left it; the opened record serves only when the list no longer holds it. The
        // captures live in the closure and not in the coroutine's frame, so they are read before
        // the co_await and not after it.
        appendLine = [keep, record](Json sent) -> QCoro::Task<AppendOrderLineResult> {
            const AppointmentRecord live = findAppointment(keep->state(), record.id).value_or(record);
            QCoro::Task<AppendOrderLineResult> appending = keep->appendOrderLine(live, std::move(sent));
            co_return co_await std::move(appending);
        };
        open(findAppointment(notifier->state(), id).value_or(record));
        // Subscribed after open, because the callback feeds the card. The section check covers a
        // card that is already deleted, and an order that has left the list leaves the card as it
        // was.
        live = notifier->listen([this, id](const AppointmentListState& state) {
            if (section)
                if (const std::optional<AppointmentRecord> order = findAppointment(state, id))
                    section->setAppointment(*order);
        });
        return section;
    }

    /// "Мөр нэмэх", the product whose code is `code` picked in its list, and the new row shown.
    InlineDraftOrderLineRow* addDraft(const QString& code) { return addDraftLine(kit, section, code); }

    int pricingRequests() const { return int(backend.requestsTo(QString::fromLatin1(kPricing)).size()); }
    Json lastPricedLine() const { return paramsSentTo(kPricing).last()["order_line"][0]; }
    /// The cells of the saved rows, one text per column.
    QList<QStringList> savedCells() const
    {
        // Rows come in the order the card lists them, which is the grouped order, and the first
        // cell holds the line's number. Comparing the whole list therefore checks sorting,
        // numbering and formatting together.
        QList<QStringList> rows;
        for (QWidget* row : section->savedLineRows()) {
            QStringList cells;
            for (const char* name : {"orderLineNumber", "orderLineName", "orderLineQuantity", "orderLineUnitPrice", "orderLineDiscount",
                                     "orderLineTotal"})
                cells << labelText(row, QString::fromLatin1(name));
            rows << cells;
        }
        return rows;
    }
    QStringList totals() const
    {
        return {labelText(section->totalsRow(), QStringLiteral("orderLinesTotalQuantity")),
                labelText(section->totalsRow(), QStringLiteral("orderLinesTotalDiscount")),
                labelText(section->totalsRow(), QStringLiteral("orderLinesTotalAmount"))};
    }
    /// Runs the save the card registered, to its end.
    void saveThroughThePanel()
    {
        // A failed ASSERT leaves this helper only, not the test that called it, so the caller's
        // later expectations still run.
        ASSERT_TRUE(saveAll);
        auto done = followDone(saveAll());
        ASSERT_TRUE(eventually([&] { return *done; }));
        drain();
    }

    ProviderScope scope;
    // Shared with the card, which sets it while a draft with a product is waiting to be saved; the
    // tests read it back as the panel would.
    std::shared_ptr<AppointmentPendingFlag> pending = std::make_shared<AppointmentPendingFlag>();
    std::function<QCoro::Task<AppendOrderLineResult>(Json)> appendLine = [](Json) -> QCoro::Task<AppendOrderLineResult> {
        co_return AppendOrderLineResult{.ok = false, .message = QStringLiteral("not bound")};
    };
    AppointmentPendingSave saveAll;
    int registrations = 0;
    // A QPointer turns null when the card is deleted, which the destructor and the list callback
    // both rely on.
    QPointer<AppointmentDetailOrderLinesSection> section;
    // Declared last and so destroyed first: the callback captures this fixture and must be gone
    // before the members it reads.
    Subscription live;
};

// ---- The order of item types -----------------------------------------------------------------------

TEST(AppointmentItemTypeGroups, KeysSortServiceConsuProductThenOtherTypesThenOther)
{
    // "other" stands here twice to show that equal keys may tie, and three unknown types show that
    // these sort by name between "product" and "other".
    QStringList keys{"other", "product", "zeta", "consu", "gift", "service", "other", "alpha"};
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return appointmentCompareItemTypeKeys(a, b) < 0; });
    EXPECT_EQ(keys, (QStringList{"service", "consu", "product", "alpha", "gift", "zeta", "other", "other"}));
    for (const QString& a : keys)
        for (const QString& b : keys)
        {
            // std::sort needs a consistent ordering: swapping the arguments must flip the sign,
            // and a tie is allowed only for the same key. Checking every pair catches a broken
            // rule that one sorted list could hide.
            SCOPED_TRACE(a.toStdString() + " / " + b.toStdString());
            EXPECT_EQ(appointmentCompareItemTypeKeys(a, b) < 0, appointmentCompareItemTypeKeys(b, a) > 0);
            EXPECT_EQ(appointmentCompareItemTypeKeys(a, b) == 0, a == b) << "only the same key ties";
        }
    // A blank or absent type counts as "other", and blanks around a type are cut before it is
    // compared.
    EXPECT_EQ(appointmentItemTypeKey(QStringLiteral("  ")), QStringLiteral("other"));
    EXPECT_EQ(appointmentItemTypeKey(std::nullopt), QStringLiteral("other"));
    EXPECT_EQ(appointmentItemTypeKey(QStringLiteral(" consu ")), QStringLiteral("consu"));

    for (QRgb accent : {0xFF3B82F6u, 0xFFF59E0Bu, 0xFF10B981u, 0xFF6B7280u})
        EXPECT_EQ(appointmentGroupTitleOnAccent(accent), QRgb(0xFFFFFFFF)) << std::hex << accent;
    EXPECT_EQ(appointmentGroupTitleOnAccent(0xFFFDE68A), QRgb(0xFF111827)) << "a light accent takes dark text";
    EXPECT_EQ(appointmentItemTypeGroupLook(QStringLiteral("consu")).label, QStringLiteral("Зарцуулагдах материал"));
    // A type without a label of its own is shown by its key.
    EXPECT_EQ(appointmentItemTypeGroupLook(QStringLiteral("gift")).label, QStringLiteral("gift"));
}

// ---- Saved lines, header and totals --------------------------------------------------------------------

TEST_F(OrderLinesSectionTest, SavedLinesAreGroupedByItemTypeAndKeepTheirNumbers)
{
    const Json lines = Json::array({line(1, 503, "Маникюр", 1, 20000, 20000), line(2, 999, "Хуучин бараа", 1, 3000, 3000),
                                    line(3, 501, "Үс засалт", 1, 15000, 15000), line(4, 504, "Бэлгийн багц", 2, 10000, 9000),
                                    line(5, 502, "Шампунь", 1, 0.005, 0), line(6, 501, "Үс засалт урт нэртэй үйлчилгээ", 1, 15000, 15000)});
    open(recordOf(order(fake::seed::saleOrderId, Json{{"order_line", lines}, {"pricelist_name", "Default"}})));
    EXPECT_EQ(registrations, 1);

    EXPECT_EQ(savedCells(), (QList<QStringList>{
                                {"3", "Үс засалт", "1", "15,000₮", "-", "15,000₮"},
                                {"6", "Үс засалт урт нэртэй үйлчилгээ", "1", "15,000₮", "-", "15,000₮"},
                                {"5", "Шампунь", "1", "0.01₮", "-", "0₮"},
                                {"1", "Маникюр", "1", "20,000₮", "-", "20,000₮"},
                                {"4", "Бэлгийн багц", "2", "10,000₮", "1,000₮", "9,000₮"},
                                {"2", "Хуучин бараа", "1", "3,000₮", "-", "3,000₮"},
                            }))
        << "service, consu, product, another type, then lines of no offered product; a discount of 0.005 is none";
    EXPECT_EQ(section->findChildren<QFrame*>(QStringLiteral("orderLinesGroupDivider")).size(), 4 + 1) << "between the 5 groups, and above the totals";
    // Quantities add up to 1+1+1+2+1+1 = 7. The discount sum keeps the 0.005 that its own row
    // shows as "-": 1,000 + 0.005 is printed as 1,000.01.
    EXPECT_EQ(totals(), (QStringList{"7", "1,000.01₮", "62,000₮"}));
    EXPECT_EQ(section->badge()->text(), QStringLiteral("6"));
    EXPECT_FALSE(section->pricelistChip()->isVisible()) << "the default price list has no chip";
    EXPECT_FALSE(section->emptyText()->isVisible());

    struct Case {
        const char* pricelist;
        bool chip;
    };
    // The default price list is recognised whatever its letter case, and an empty name counts as
    // no price list. The same card is reused, so a chip has to follow each new record.
    for (const Case& c : {Case{"DEFAULT", false}, Case{"", false}, Case{"VIP үнэ", true}}) {
        SCOPED_TRACE(c.pricelist);
        section->setAppointment(recordOf(order(fake::seed::saleOrderId, Json{{"order_line", lines}, {"pricelist_name", c.pricelist}})));
        EXPECT_EQ(section->pricelistChip()->isVisible(), c.chip);
        if (c.chip)
            EXPECT_EQ(section->pricelistChip()->text(), QString::fromUtf8(c.pricelist));
    }
}

TEST_F(OrderLinesSectionTest, AnEmptyOrderShowsItsTextUntilADraftComesAndTheAddButtonFollowsTheOrder)
{
    open(recordOf(order(fake::seed::saleOrderId, Json{{"order_line", Json::array()}})));
    EXPECT_TRUE(section->emptyText()->isVisible());
    EXPECT_EQ(section->emptyText()->text(), QStringLiteral("Одоогоор мөр байхгүй."));
    EXPECT_FALSE(section->totalsRow()->isVisible());
    EXPECT_EQ(section->badge()->text(), QStringLiteral("0"));

    // One draft is enough to replace the empty text by the totals row; its figures come from the
    // product's price, as the clock has not moved and no pricing has been asked for.
    ASSERT_NE(addDraft(QStringLiteral("501")), nullptr);
    EXPECT_EQ(section->badge()->text(), QStringLiteral("1"));
    EXPECT_FALSE(section->emptyText()->isVisible());
    EXPECT_TRUE(section->totalsRow()->isVisible());
    EXPECT_EQ(totals(), (QStringList{"1", "-", "15,000₮"}));
    EXPECT_TRUE(pending->state());

    struct Case {
        const char* name;
        Json changes;
        bool locked = false;
    };
    // Each case starts from the seed order with a single change, and the lock is set again every
    // time, so one reason alone has to hide the button.
    for (const Case& c : {Case{"cancelled", Json{{"state", "cancel"}}}, Case{"no customer", Json{{"partner_id", 0}}},
                          Case{"service started", Json::object(), true}}) {
        SCOPED_TRACE(c.name);
        section->setAppointment(recordOf(order(fake::seed::saleOrderId, c.changes)));
        section->setServiceStartedLock(c.locked);
        EXPECT_FALSE(section->addLineButton()->isVisible());
    }
    // Both reasons are lifted, which shows that hiding the button is not final.
    section->setServiceStartedLock(false);
    section->setAppointment(recordOf(order(fake::seed::saleOrderId)));
    EXPECT_TRUE(section->addLineButton()->isVisible());
}

// ---- A draft row's figures and pricing -----------------------------------------------------------------

TEST_F(OrderLinesSectionTest, ADraftShowsItsPriceAtOnceAndAsksTheBackOffice400msAfterTheLastEdit)
{
    open(recordOf(order(fake::seed::saleOrderId, Json{{"partner_id", 8802}})));
    // The reply differs from the product's price in both figures, so the tests below can tell the
    // local price (15,000) from the back-office's (14,000 a unit, 13,500 in total).
    answer(kPricing, Json{{"success", true}, {"lines", Json::array({Json{{"price_unit", 14000.0}, {"price_total", 13500.0}}})}});
    InlineDraftOrderLineRow* row = addDraft(QStringLiteral("501"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->unitPriceText(), QStringLiteral("15,000₮"));
    EXPECT_EQ(row->totalText(), QStringLiteral("15,000₮")) << "the product's own price, at once";
    EXPECT_EQ(row->searchText().text(), QStringLiteral("Үс засалт"));
    EXPECT_EQ(row->summary(), (DraftOrderLineSummary{.quantity = 1, .unitPrice = 15000, .lineTotal = 15000}));

    // One millisecond short of the delay nothing may go out; the next one completes the 400 ms.
    clock.advance(399ms);
    drain();
    EXPECT_EQ(pricingRequests(), 0);
    clock.advance(1ms);
    ASSERT_TRUE(requestsReach(kPricing, 1));
    const Json sent = paramsSentTo(kPricing).last();
    EXPECT_EQ(sent["partner_id"], 8802);
    EXPECT_EQ(sent["order_line"], (Json::array({Json{{"item_id", "501"}, {"product_id", 501}, {"product_uom_qty", 1.0}, {"price_unit", 15000.0}}})));
    ASSERT_TRUE(eventually([&] { return !row->isPricing() && row->totalText() == QStringLiteral("13,500₮"); }));
    EXPECT_EQ(row->unitPriceText(), QStringLiteral("14,000₮"));
    // The seed order has one saved line of 100, so the quantity is 1 + 1 and the total 100 +
    // 13,500. The discount is 1 × 14,000 − 13,500 = 500.
    EXPECT_EQ(totals(), (QStringList{"2", "500₮", "13,600₮"})) << "the draft's discount is quantity × unit price − total";

    // A burst of edits: the figures follow each at once, the back-office hears the last.
    row->quantityField()->lineEdit()->setFocus();
    // The old quantity is selected so that the typed "2" replaces it; the "5" typed later is
    // appended and makes 25.
    row->quantityField()->lineEdit()->selectAll();
    typeText(row->quantityField()->lineEdit(), QStringLiteral("2"));
    EXPECT_EQ(row->totalText(), QStringLiteral("28,000₮")) << "2 × the unit price in force";
    clock.advance(300ms);
    typeText(row->quantityField()->lineEdit(), QStringLiteral("5"));
    EXPECT_EQ(row->quantityText().text(), QStringLiteral("25"));
    // By now 699 ms have passed since the "2" but only 399 since the "5", so silence here proves
    // that each edit restarts the wait.
    clock.advance(399ms);
    drain();
    EXPECT_EQ(pricingRequests(), 1) << "no request inside the burst";
    clock.advance(1ms);
    ASSERT_TRUE(requestsReach(kPricing, 2));
    EXPECT_EQ(lastPricedLine()["product_uom_qty"], 25.0);
    EXPECT_EQ(lastPricedLine()["price_unit"], 14000.0) << "the unit price in force";
    ASSERT_TRUE(eventually([&] { return !row->isPricing(); }));

    // An emptied quantity: total 0, no request, and the row still counts with quantity 0.
    row->quantityText().setText(QString());
    EXPECT_EQ(row->totalText(), QStringLiteral("0₮"));
    clock.advance(1s);
    drain();
    EXPECT_EQ(pricingRequests(), 2);
    // The unit price from the last reply stays in force while the quantity is empty, so only the
    // quantity and the total drop to 0.
    EXPECT_EQ(row->summary(), (DraftOrderLineSummary{.quantity = 0, .unitPrice = 14000, .lineTotal = 0}));
    EXPECT_EQ(totals()[0], QStringLiteral("1"));
    EXPECT_TRUE(pending->state()) << "a row with a product is pending whatever its quantity";
}

TEST_F(OrderLinesSectionTest, AProductWithoutAnIdInItsCodeIsNeverPriced)
{
    open(recordOf(order(fake::seed::saleOrderId)));
    InlineDraftOrderLineRow* row = addDraft(QStringLiteral("SRV-A"));
    ASSERT_NE(row, nullptr);
    row->quantityText().setText(QStringLiteral("3"));
    // Far beyond the 400 ms, so a request that was merely delayed would have shown up. The figures
    // stay local: 3 × 7,000 = 21,000.
    clock.advance(2s);
    drain();
    EXPECT_EQ(pricingRequests(), 0);
    EXPECT_EQ(row->unitPriceText(), QStringLiteral("7,000₮"));
    EXPECT_EQ(row->totalText(), QStringLiteral("21,000₮"));
}

TEST_F(OrderLinesSectionTest, OnlyTheReplyToTheLatestPricingRequestIsApplied)
{
    open(recordOf(order(fake::seed::saleOrderId)));
    // Held replies keep the first request open while the quantity changes, so two requests are
    // under way at once.
    backend.holdReplies(QString::fromLatin1(kPricing));
    InlineDraftOrderLineRow* row = addDraft(QStringLiteral("501"));
    ASSERT_NE(row, nullptr);
    clock.advance(400ms);
    ASSERT_TRUE(requestsReach(kPricing, 1));
    row->quantityText().setText(QStringLiteral("2"));
    clock.advance(400ms);
    ASSERT_TRUE(requestsReach(kPricing, 2));
    // Both replies must be waiting before the release, or there would be nothing to reverse.
    ASSERT_TRUE(eventually([&] { return backend.heldReplies(QString::fromLatin1(kPricing)) == 2; }));

    // The fake prices each request as sent: 15,000 for one, 30,000 for two. The newer reply
    // comes first, the older one last.
    backend.releaseHeld(QString::fromLatin1(kPricing), fake::FakeBackoffice::Hold::stop, fake::FakeBackoffice::ReleaseOrder::reversed);
    ASSERT_TRUE(eventually([&] { return !row->isPricing(); }));
    // The row stops pricing on the newer reply while the older one may still be on its way. The
    // extra rounds give it time to arrive, so that a stale 15,000 would show up in the checks
    // below.
    for (int i = 0; i < 20; ++i)
        drain();
    EXPECT_EQ(row->totalText(), QStringLiteral("30,000₮"));
    EXPECT_EQ(row->summary(), (DraftOrderLineSummary{.quantity = 2, .unitPrice = 15000, .lineTotal = 30000}));
    EXPECT_EQ(totals().last(), QStringLiteral("30,100₮"));

    // A row removed while its request is out: the late reply changes nothing.
    backend.holdReplies(QString::fromLatin1(kPricing));
    row->quantityText().setText(QStringLiteral("3"));
    clock.advance(400ms);
    ASSERT_TRUE(requestsReach(kPricing, 3));
    // Removing the row may destroy it, so row is not used from here on; the checks go through the
    // card instead.
    tap(row->findChild<QToolButton*>(QStringLiteral("draftLineRemove")));
    EXPECT_TRUE(section->draftRows().isEmpty());
    EXPECT_FALSE(pending->state());
    backend.releaseHeld(QString::fromLatin1(kPricing));
    for (int i = 0; i < 20; ++i)
        drain();
    EXPECT_EQ(totals().last(), QStringLiteral("100₮"));
    EXPECT_EQ(section->badge()->text(), QStringLiteral("1"));
}

TEST_F(OrderLinesSectionTest, TheSearchOffersTwentyOrFifteenMatchesGroupedByItemType)
{
    QList<ItemModel> many;
    // Codes run from 601 to 640, odd ones typed "consu" and even ones without a type, which puts
    // them in "other". All forty names match one search word, far more than either limit.
    for (int i = 1; i <= 40; ++i)
        many.append(typed(item(QStringLiteral("6%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData(),
                               QStringLiteral("Тос %1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData(),
                               QStringLiteral("6%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData(), 1000 + i),
                          i % 2 ? "consu" : ""));
    storeProducts(many);
    open(recordOf(order(fake::seed::saleOrderId)));
    InlineDraftOrderLineRow* row = addDraft(QStringLiteral("503"));
    ASSERT_NE(row, nullptr);

    // The search text is trimmed and compared without regard to case. Forty products match, so 15
    // is the limit for a search; an empty search has its own limit of 20.
    EXPECT_EQ(row->filterProducts(QStringLiteral("  ТОС ")).size(), 15);
    EXPECT_EQ(row->filterProducts(QString()).size(), 20);
    EXPECT_EQ(row->filterProducts(QStringLiteral("srv-")).size(), 1) << "the code is searched";

    row->searchField()->lineEdit()->setFocus();
    row->searchField()->lineEdit()->selectAll();
    typeText(row->searchField()->lineEdit(), QStringLiteral("ма"));
    ASSERT_TRUE(row->optionsList() && row->optionsList()->isVisible());
    // The texts include the group headings, so a single match gives two entries. "ма" also occurs
    // in the heading of the consumables, which is not searched.
    EXPECT_EQ(row->optionTexts(), (QStringList{"Бараа", "Маникюр"}));
    EXPECT_EQ(row->product()->pk, QStringLiteral("503")) << "typing alone changes no product";

    // An emptied search offers the first 20, grouped.
    press(row->searchField()->lineEdit(), Qt::Key_Backspace);
    // Two presses, because the typed text has two letters.
    press(row->searchField()->lineEdit(), Qt::Key_Backspace);
    ASSERT_TRUE(row->searchText().text().isEmpty());
    const QStringList groupLabels{"Үйлчилгээ", "Зарцуулагдах материал", "Бараа", "gift", "Бусад"};
    QStringList texts = row->optionTexts();
    // Twenty products and one heading for each of the five groups; headings do not count towards
    // the limit.
    EXPECT_EQ(texts.size(), 20 + 5);
    QStringList labels;
    for (const QString& text : texts)
        if (groupLabels.contains(text))
            labels << text;
    EXPECT_EQ(labels, groupLabels);

    typeText(row->searchField()->lineEdit(), QStringLiteral("а"));
    EXPECT_EQ(row->optionTexts(), (QStringList{"Үйлчилгээ", "Үс засалт", "Зарцуулагдах материал", "Шампунь", "Бараа", "Маникюр", "gift",
                                               "Бэлгийн багц"}));

    // Down, Enter: the second option is taken and priced.
    backend.clearRequests();
    // The first option is already the current one, so a single Down moves to the second. Headings
    // are skipped: the options are Үс засалт, Шампунь, Маникюр and Бэлгийн багц, which makes
    // product 502 the second.
    press(row->searchField()->lineEdit(), Qt::Key_Down);
    press(row->searchField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(row->product().has_value());
    EXPECT_EQ(row->product()->pk, QStringLiteral("502")) << "the second option";
    EXPECT_EQ(row->searchText().text(), QStringLiteral("Шампунь"));
    EXPECT_FALSE(row->optionsList()->isVisible());
    EXPECT_EQ(row->unitPriceText(), QStringLiteral("8,000₮"));
    clock.advance(400ms);
    ASSERT_TRUE(requestsReach(kPricing, 1));
    EXPECT_EQ(lastPricedLine()["product_id"], 502);

    // A tap on an option takes it too.
    row->searchField()->lineEdit()->selectAll();
    typeText(row->searchField()->lineEdit(), QStringLiteral("бэлг"));
    ASSERT_TRUE(row->optionsList()->isVisible());
    const QList<QFrame*> options = row->optionsList()->findChildren<QFrame*>(QStringLiteral("draftLineOption"));
    ASSERT_EQ(options.size(), 1);
    tap(options.first());
    EXPECT_EQ(row->product()->pk, QStringLiteral("504"));
    EXPECT_EQ(row->unitPriceText(), QStringLiteral("5,000₮"));
}

// ---- Saving the drafts ------------------------------------------------------------------------------

TEST_F(OrderLinesSectionTest, TwoDraftsAreSentOneAfterTheOtherAlsoWhenTheFirstIsRefused)
{
    ASSERT_NE(openOnList(loadedNotifier()->state().appointments.first()), nullptr);
    const qsizetype savedBefore = section->savedLineRows().size();
    ASSERT_NE(addDraft(QStringLiteral("503")), nullptr);
    ASSERT_NE(addDraft(QStringLiteral("502")), nullptr);
    // Lets the pricing of both drafts go out first, so that the requests recorded afterwards
    // belong to the save.
    clock.advance(400ms);
    drain();

    backend.clearRequests();
    backend.holdReplies(QString::fromLatin1(kUpsertPath));
    // The refusal covers one request, so the first draft is turned down and the second gets the
    // fake's normal answer.
    answer(kUpsertPath, Json{{"success", false}, {"error_message_mn", "Захиалга түгжигдсэн байна"}}, 1);
    ASSERT_TRUE(saveAll);
    auto done = followDone(saveAll());
    ASSERT_TRUE(eventually([&] { return backend.heldReplies(QString::fromLatin1(kUpsertPath)) == 1; }));
    // Rounds enough for a second request to go out if the drafts were sent side by side; with the
    // first reply held, there must still be just one.
    for (int i = 0; i < 10; ++i)
        drain();
    EXPECT_EQ(paramsSentTo(kUpsertPath).size(), 1) << "the second waits for the first reply";
    EXPECT_TRUE(section->draftRows().value(0)->isSaving());

    backend.releaseHeld(QString::fromLatin1(kUpsertPath));
    ASSERT_TRUE(eventually([&] { return *done; }));
    drain();
    const QList<Json> sent = paramsSentTo(kUpsertPath);
    ASSERT_EQ(sent.size(), 2) << "the second is sent after the refusal";
    // The new line stands last in the order that is sent, hence back(). The drafts go in the order
    // they were added.
    EXPECT_EQ(sent[0]["order_line"].back()["product_id"], 503);
    EXPECT_EQ(sent[1]["order_line"].back()["product_id"], 502);

    ASSERT_EQ(section->draftRows().size(), 1) << "the refused row stays";
    InlineDraftOrderLineRow* kept = section->draftRows().first();
    EXPECT_EQ(kept->product()->pk, QStringLiteral("503"));
    EXPECT_FALSE(kept->isSaving());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Захиалга түгжигдсэн байна"))) << toasts().join(" | ").toStdString();
    EXPECT_TRUE(toasts().contains(QStringLiteral("Мөр амжилттай хадгалагдлаа")));
    EXPECT_TRUE(pending->state());
    EXPECT_EQ(section->savedLineRows().size(), savedBefore + 1) << "the saved line came with the refreshed order";

    // Saved again, the kept row goes too.
    saveThroughThePanel();
    // A refused draft stays a full draft: the same registered save sends it again, and the pending
    // flag clears once no draft is left.
    EXPECT_TRUE(section->draftRows().isEmpty());
    EXPECT_FALSE(pending->state());
    EXPECT_EQ(section->savedLineRows().size(), savedBefore + 2);
}

TEST_F(OrderLinesSectionTest, TheSavedLineTakesQuantityOneAndADiscountOnlyWhenTheyRead)
{
    ASSERT_NE(openOnList(loadedNotifier()->state().appointments.first()), nullptr);
    struct Case {
        const char* name;
        const char* quantity;
        const char* discount = "0";
        const char* search = "Үс засалт";
        Json expected{};
    };
    // A quantity of 0 or an empty one is saved as 1, although the row itself counts it as 0. A
    // discount of 0 or one that does not read is left out of the line instead of being sent as 0.
    // The name is the trimmed search text, so an edited name is saved while the product stays 501.
    // Unlike the pricing request, item_id is null here.
    const Case cases[] = {
        {"quantity 0", "0", "0", "Үс засалт",
         Json{{"item_id", nullptr}, {"product_id", 501}, {"product_uom_qty", 1.0}, {"price_unit", 15000.0}, {"name", "Үс засалт"}}},
        {"empty quantity", "", "0", "Үс засалт",
         Json{{"item_id", nullptr}, {"product_id", 501}, {"product_uom_qty", 1.0}, {"price_unit", 15000.0}, {"name", "Үс засалт"}}},
        {"a discount that is no number", "2.5", "арав", "  Үс засалт, богино  ",
         Json{{"item_id", nullptr}, {"product_id", 501}, {"product_uom_qty", 2.5}, {"price_unit", 15000.0}, {"name", "Үс засалт, богино"}}},
        {"a discount of 10", "2", "10", "Үс засалт",
         Json{{"item_id", nullptr}, {"product_id", 501}, {"product_uom_qty", 2.0}, {"price_unit", 15000.0}, {"discount", 10.0},
              {"name", "Үс засалт"}}},
    };
    // Pricing answers nothing usable here, so that the unit price stays the product's.
    answer(kPricing, Json{{"success", false}});
    // All cases run on one card and each save has to leave it without drafts, so the next case
    // starts with a single row again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InlineDraftOrderLineRow* row = addDraft(QStringLiteral("501"));
        ASSERT_NE(row, nullptr);
        row->quantityText().setText(QString::fromUtf8(c.quantity));
        row->discountText().setText(QString::fromUtf8(c.discount));
        row->searchText().setText(QString::fromUtf8(c.search));
        clock.advance(400ms);
        drain();
        // Drops the pricing requests and the previous case's save, so exactly one upsert may
        // remain.
        backend.clearRequests();
        saveThroughThePanel();
        ASSERT_EQ(paramsSentTo(kUpsertPath).size(), 1);
        EXPECT_EQ(paramsSentTo(kUpsertPath).first()["order_line"].back(), c.expected);
        EXPECT_TRUE(section->draftRows().isEmpty());
    }
}

TEST_F(OrderLinesSectionTest, AnotherOrderDropsTheDraftsAndTheSameOrderRenumbersThem)
{
    open(recordOf(order(fake::seed::saleOrderId)));
    ASSERT_NE(addDraft(QStringLiteral("501")), nullptr);
    InlineDraftOrderLineRow* second = addDraft(QStringLiteral("502"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(section->badge()->text(), QStringLiteral("3"));

    // The same order id with one saved line more, as after a refresh. The drafts move from numbers
    // 2 and 3 to 3 and 4, and the badge counts 2 saved + 2 drafts.
    const Json twoLines = Json::array({line(1, 501, "Үс засалт", 1, 100, 100), line(2, 501, "Үс засалт", 1, 100, 100)});
    section->setAppointment(recordOf(order(fake::seed::saleOrderId, Json{{"order_line", twoLines}})));
    ASSERT_EQ(section->draftRows().size(), 2) << "the same order keeps its drafts";
    EXPECT_EQ(section->badge()->text(), QStringLiteral("4"));
    EXPECT_EQ(labelText(section->draftRows()[1], QStringLiteral("draftLineNumber")), QStringLiteral("4")) << "numbered after the saved lines";
    EXPECT_TRUE(pending->state());

    // A different order id discards the drafts, and with them the pending flag; what remains is
    // the other order's one saved line.
    section->setAppointment(recordOf(order(fake::seed::saleOrderId + 1)));
    EXPECT_TRUE(section->draftRows().isEmpty());
    EXPECT_FALSE(pending->state());
    EXPECT_EQ(section->badge()->text(), QStringLiteral("1"));
    EXPECT_EQ(registrations, 1) << "the save is registered once, at the start";
}

// ---- A look at the card ---------------------------------------------------------------------------------

TEST_F(OrderLinesSectionTest, Screenshot)
{
    const Json lines = Json::array({line(1, 503, "Маникюр", 1, 20000, 20000), line(2, 501, "Үс засалт", 1, 15000, 15000),
                                    line(3, 502, "Шампунь", 2, 16000, 14400), line(4, 501, "Үс засалт, урт үс", 1, 18000, 18000)});
    open(recordOf(order(fake::seed::saleOrderId, Json{{"order_line", lines}, {"pricelist_name", "VIP үнэ"}})));
    InlineDraftOrderLineRow* row = addDraft(QStringLiteral("501"));
    ASSERT_NE(row, nullptr);
    row->quantityText().setText(QStringLiteral("2"));
    clock.advance(400ms);
    // Adding the product and changing the quantity fall into one 400 ms wait and so make one
    // request. Checking the count as well proves that it has gone out, so the picture shows a
    // priced row.
    ASSERT_TRUE(eventually([&] { return !row->isPricing() && pricingRequests() == 1; }));
    drain();
    // The card was placed at a fixed height of 520; taking its size hint fits the picture to the
    // rows it now holds.
    section->resize(860, section->sizeHint().height());
    drain();
    EXPECT_FALSE(saveScreenshot(*section, QStringLiteral("appointment_order_lines_section")).isEmpty());

    row->searchField()->lineEdit()->setFocus();
    row->searchText().setText(QString());
    typeText(row->searchField()->lineEdit(), QStringLiteral("а"));
    ASSERT_TRUE(row->optionsList()->isVisible());
    // Here the whole window is pictured, so the open options list is seen in place over the card.
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_order_lines_options")).isEmpty());
}

} // namespace
