// The promotion list and detail: the detail's sections from raw records, and both pages
// against the fake back-office through the core service's downloads.

#include "backend/domain/pos_service.h"
#include "backend/network/api_fixture.h"
#include "features/sale/presentation/catalogue/qir_detail_page.h"
#include "features/sale/presentation/catalogue/qir_discount_page.h"
#include "features/sale/sale_feature.h"
#include "kit/controls/qir_loading.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QTest>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

/// "label: text" of every row of every section, in order.
QStringList rowsOf(const Json& detail)
{
    QStringList rows;
    // Since sections is a data member, binding the loop to it keeps a temporary Content alive
    // until the loop ends. A getter returning a reference would not give that guarantee.
    for (const QirDetailPage::Section& section : QirDetailPage::contentOf(detail).sections)
        for (const QirDetailPage::Row& row : section.rows)
            rows.append(row.describe());
    return rows;
}

// Returns the text of the first row with this label. The "<no row>" result keeps a missing row
// apart from one that is present with empty text.
QString rowNamed(const Json& detail, const QString& label)
{
    for (const QString& row : rowsOf(detail))
        if (row.startsWith(label + QStringLiteral(": ")))
            return row.mid(label.size() + 2);
    return QStringLiteral("<no row>");
}

// Each record carries just the fields its case is about, so the table also checks that contentOf
// copes with records where nearly everything is absent.
TEST(PromotionDetail, RowsFollowTheRecord)
{
    struct Case {
        const char* name;
        Json detail;
        QString label;
        // Holds "<no row>" where the row must be left out. That differs from a row shown with
        // "null", "[]" or "-" for a missing or empty value.
        QString shown;
    };
    // The switches outrank the values they govern: with is_limit_weekday false, monday is ignored
    // and the text stands for all days, while with it true, monday and friday give "[Даваа,
    // Баасан]". Likewise start_time gets a row when is_limit_time is set. Plain numbers keep the
    // form they were sent in, so 10.0 stays "10.0" and 50000 stays "50000".
    const Case cases[] = {
        {"weekday limit off", Json{{"is_limit_weekday", false}, {"monday", true}}, QStringLiteral("Гарагийн хязгаар"),
         QStringLiteral("[Бүх гараг]")},
        {"weekdays chosen", Json{{"is_limit_weekday", true}, {"monday", true}, {"friday", true}},
         QStringLiteral("Гарагийн хязгаар"), QStringLiteral("[Даваа, Баасан]")},
        {"weekend only", Json{{"is_limit_weekday", true}, {"saturday", true}, {"sunday", true}},
         QStringLiteral("Гарагийн хязгаар"), QStringLiteral("[]")},
        {"no platform", Json::object(), QStringLiteral("Хямдрал тооцох платформ"), QStringLiteral("[]")},
        {"platforms", Json{{"available_on_sales", true}, {"available_on_website", true}},
         QStringLiteral("Хямдрал тооцох платформ"), QStringLiteral("[Борлуулалт, WebSite]")},
        {"customers of any kind", Json{{"customer_type", "all"}, {"customers", Json::array()}},
         QStringLiteral("Урамшуулал тооцох үйлчлүүлэгч"), QStringLiteral("Бүх гүйлгээнд")},
        {"no customer type", Json{{"customers", Json::array({Json{{"customer_name", "Бат"}}})}},
         QStringLiteral("Урамшуулал тооцох үйлчлүүлэгч"), QStringLiteral("<no row>")},
        {"location without a name", Json{{"locations", Json::array({Json{{"location_name", "Төв"}}, Json::object()})}},
         QStringLiteral("Салбар байршил"), QStringLiteral("[Төв, -]")},
        {"numbers as sent", Json{{"priority", 10.0}}, QStringLiteral("Эрэмбэ"), QStringLiteral("10.0")},
        {"absent value", Json::object(), QStringLiteral("Хямдралын нэр"), QStringLiteral("null")},
        {"time limit", Json{{"is_limit_time", true}, {"start_time", "09:00"}}, QStringLiteral("Эхлэх цаг"), QStringLiteral("09:00")},
        {"no time limit", Json::object(), QStringLiteral("Эхлэх цаг"), QStringLiteral("<no row>")},
        {"amount without category", Json{{"condition_type", {{"key", "amount"}, {"value", "Дүн"}}}, {"condition_amount_qty", 50000}},
         QStringLiteral("Дүн / Тоо хэмжээ/ Хувь"), QStringLiteral("50000")},
        {"category without amount", Json{{"condition_type", {{"key", "category"}, {"value", "Ангилал"}}}},
         QStringLiteral("Дүн / Тоо хэмжээ/ Хувь"), QStringLiteral("null")},
        {"category chips", Json{{"condition_type", {{"key", "category"}, {"value", "Ангилал"}}}, {"category_ids", Json::array()}},
         QStringLiteral("Сонгогдсон ангилал"), QStringLiteral("-")},
        {"discount reward", Json{{"reward_type", {{"key", "discount"}, {"value", "Хөнгөлөлт"}}}, {"discount_percent", 12.5}},
         QStringLiteral("Хөнгөлөлтийн хувь"), QStringLiteral("12.5")},
        {"free product reward", Json{{"reward_type", {{"key", "free_product"}, {"value", "Бараа"}}}},
         QStringLiteral("Барааны хязгаартай эсэх"), QStringLiteral("Үгүй")},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, since all cases share one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowNamed(c.detail, c.label), c.shown);
    }
    // Without a category condition the row is missing altogether, whereas the "category chips"
    // case above has the condition with an empty list and shows "-".
    EXPECT_EQ(rowNamed(Json::object(), QStringLiteral("Сонгогдсон ангилал")), QStringLiteral("<no row>"));
}

TEST(PromotionDetail, ItemTables)
{
    // The second condition line has a quantity but no name. The reward line carries its limits
    // from the start, so the two halves of the test differ by one flag alone.
    const Json detail{{"condition_item_line", Json::array({Json{{"item_name", "Сүү"}, {"qty", 2}}, Json{{"qty", 4}},
                                                          Json{{"item_name", "Тараг"}, {"qty", 1.5}}})},
                      {"reward_item_line", Json::array({Json{{"item_name", "Ааруул"}, {"qty", 1}, {"qty_limit", 10}, {"available_limit", 2.5}}})}};
    const QirDetailPage::Content plain = QirDetailPage::contentOf(detail);
    // The nameless line is dropped and the order of the others kept. Whole quantities print
    // without decimals and others with two, so 2 becomes "2 ширхэг" and 1.5 becomes "1.50 ширхэг".
    EXPECT_EQ(plain.selected.entries, (QList<QStringList>{{QStringLiteral("Сүү"), QStringLiteral("2 ширхэг")},
                                                          {QStringLiteral("Тараг"), QStringLiteral("1.50 ширхэг")}}));
    // Without is_limit_free_product the table has two columns, even though the line contains
    // qty_limit and available_limit.
    EXPECT_EQ(plain.rewards.header.size(), 2);
    EXPECT_EQ(plain.rewards.entries, (QList<QStringList>{{QStringLiteral("Ааруул"), QStringLiteral("1")}}));

    // A copy with the flag added, so that the four-column result can be traced to the flag and not
    // to other data.
    Json limited = detail;
    limited["is_limit_free_product"] = true;
    const QirDetailPage::Content four = QirDetailPage::contentOf(limited);
    // The header order has to match the order of cells in each entry: name, quantity, limit,
    // remainder. The remainder of 2.5 follows the two-decimal rule and shows as "2.50".
    EXPECT_EQ(four.rewards.header, (QStringList{QStringLiteral("Барааны нэр"), QStringLiteral("Тоо хэмжээ"),
                                                QStringLiteral("Хязгаар"), QStringLiteral("Үлдэгдэл")}));
    EXPECT_EQ(four.rewards.entries.first(), (QStringList{QStringLiteral("Ааруул"), QStringLiteral("1"), QStringLiteral("10"),
                                                         QStringLiteral("2.50")}));

    // Lines without a name are skipped; none left is the text "-".
    const QirDetailPage::Content none = QirDetailPage::contentOf(Json{{"condition_item_line", Json::array({Json{{"qty", 1}}})}});
    // An empty header is how the content says there is no table to draw. It covers both a list
    // whose lines were all skipped and, below, a record with no reward_item_line at all.
    EXPECT_TRUE(none.selected.header.isEmpty());
    EXPECT_TRUE(none.rewards.header.isEmpty());
}

// confirmedOf takes the complete reply and looks for the list under ret and data. A promotion
// without a status is treated like a draft and left out, and the remaining ones keep the order of
// the reply.
TEST(PromotionList, OnlyConfirmedPromotions)
{
    const Json reply{{"success", true},
                     {"ret", {{"data", Json::array({Json{{"pk", "1"}, {"name", "A"}, {"status", {{"key", "confirmed"}}}},
                                                    Json{{"pk", "2"}, {"name", "B"}, {"status", {{"key", "draft"}}}},
                                                    Json{{"pk", "3"}, {"name", "C"}},
                                                    Json{{"pk", "4"}, {"name", "D"}, {"status", {{"key", "confirmed"}}}}})}}}};
    QStringList names;
    for (const DiscountPromotionItem& promotion : QirDiscountPage::confirmedOf(reply))
        names.append(promotion.name.value_or(QString()));
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("D")}));
    // Malformed replies give an empty list instead of an error: here ret is missing, and in the
    // next check data is a string where an array is expected.
    EXPECT_TRUE(QirDiscountPage::confirmedOf(Json{{"success", false}}).isEmpty());
    EXPECT_TRUE(QirDiscountPage::confirmedOf(Json{{"ret", {{"data", "none"}}}}).isEmpty());
}

/// Both pages against the fake back-office, through the core service.
class PromotionPagesTest : public ApiFixture {
protected:
    // Created in dependency order, as pos needs the api and core needs both. The pages receive no
    // service in their constructors, so core->init() has to run before a test creates one.
    PromotionPagesTest()
    {
        sharedApi = std::make_shared<ApiService>(sharedHttp, sharedService());
        pos = std::make_shared<PosService>(sharedApi, sharedService());
        core = std::make_shared<CoreService>(CoreService::Services{sharedService(), sharedApi, sharedHttp, pos});
        core->init();
    }
    // ControllerCore is a shared instance that outlives the fixture. What is set on it must be
    // emptied here, or it would carry over into the next test after this fixture's core has been
    // released.
    ~PromotionPagesTest() override
    {
        ControllerCore::instance().setSyncCategories({});
        ControllerCore::instance().setDownloadDiscounts({});
        ControllerCore::instance().setDownloadDiscountDetail({});
        ControllerCore::instance().setDownloadCustomers({});
        ControllerCore::instance().syncFavouriteItemTabs({});
    }
    // Gives the page a size, shows it and returns the same pointer, so that a caller can create
    // and show a page in one expression. Ownership stays with the caller.
    template<typename P>
    P* shown(P* page, QSize size)
    {
        page->resize(size);
        page->show();
        (void)QTest::qWaitForWindowExposed(page);
        return page;
    }

    // Members are destroyed in reverse order, so core goes first and the window last.
    KitWindow window;
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<PosService> pos;
    std::shared_ptr<CoreService> core;
};

TEST_F(PromotionPagesTest, ListsConfirmedPromotionsAndOpensTheirDetail)
{
    std::unique_ptr<QirDiscountPage> page(new QirDiscountPage(true));
    // Checked before any events are processed, so a download that has just been started cannot
    // have completed yet.
    EXPECT_EQ(toString(page->state()), QStringLiteral("DiscountState.loading"));
    EXPECT_NE(page->findChild<QirLoading*>(), nullptr);
    shown(page.get(), QSize(1000, 600));
    // The reply arrives through the event loop, which qWaitFor keeps running while it polls the
    // state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->state() == DiscountState::ready; }, 5000));
    QStringList names;
    for (const DiscountPromotionItem& promotion : page->promotions())
        names.append(promotion.name.value_or(QString()));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Хаврын хямдрал"), QStringLiteral("2 авбал 1 үнэгүй")}));
    // One row per confirmed promotion, so the row index can be used as the promotion index below.
    EXPECT_EQ(page->rows().size(), 2);
    saveScreenshot(*page, QStringLiteral("promotion_list_page"));

    // The first row opens the detail dialog, which downloads the record of pk "7".
    auto* row = qobject_cast<QirLibraryItemData*>(page->rows().first());
    ASSERT_NE(row, nullptr);
    // The first pair of parentheses fetches the tap handler and the second calls it, which stands
    // in for a real click on the row.
    row->data().onTap()();
    QApplication::processEvents();
    ASSERT_EQ(window.dialogs.openDialogs().size(), 1);
    DialogRoute* dialog = window.dialogs.openDialogs().first();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Хямдрал мэдээлэл"));
    // The detail page is searched for inside the dialog, so finding it also shows that the dialog
    // hosts it.
    auto* detail = dialog->findChild<QirDetailPage*>();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->isLoading(); }, 5000));
    // Must be an ASSERT, because the next check dereferences the optional.
    ASSERT_TRUE(detail->detail().has_value());
    // The downloaded record goes through the same contentOf helper as the hand-written ones, here
    // with Monday, Wednesday and Friday chosen.
    EXPECT_EQ(rowNamed(*detail->detail(), QStringLiteral("Гарагийн хязгаар")), QStringLiteral("[Даваа, Лхагва, Баасан]"));
    DialogWindow::settle(dialog);
    saveScreenshot(window.window, QStringLiteral("promotion_detail_dialog"));
}

TEST_F(PromotionPagesTest, EmptyAndMissingRecords)
{
    // No confirmed promotion: the empty-list message.
    backend.overrideReply("POST", QStringLiteral("/m25_new/sale_discount_promotion_list/"),
                          fake::okReply(Json{{"data", Json::array({Json{{"pk", "9"}, {"status", {{"key", "draft"}}}}})}}));
    // The reply does contain a promotion, but a draft one, so the list becomes empty through
    // filtering. The state must still reach ready, as an empty list is not a failure.
    std::unique_ptr<QirDiscountPage> page(shown(new QirDiscountPage(false), QSize(800, 500)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->state() == DiscountState::ready; }, 5000));
    const auto* empty = page->findChild<QirNoItemFound*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleLabel()->text(), QStringLiteral("Жагсаалт хоосон"));
    EXPECT_EQ(empty->detailLabel()->text(), QStringLiteral("Хямдралын жагсаалт\nхоосон байна"));

    // A promotion the back-office does not know (and one without pk, asked for as ""):
    // the detail shows that nothing was found.
    for (const std::optional<QString>& pk : {std::optional<QString>(QStringLiteral("404")), std::optional<QString>()}) {
        DiscountPromotionItem promotion;
        promotion.pk = pk;
        // Forgets the requests of the previous round, so that the count of 1 below applies to this
        // promotion alone.
        backend.clearRequests();
        std::unique_ptr<QirDetailPage> detail(shown(new QirDetailPage(promotion), QSize(600, 400)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->isLoading(); }, 5000));
        // Loading has ended but there is no record, and this pair of conditions is what brings up
        // the not-found text.
        EXPECT_FALSE(detail->detail().has_value());
        const auto* text = detail->findChild<QLabel*>(QStringLiteral("detail_not_found"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QStringLiteral("Хямдралын мэдээлэл олдсонгүй"));
        const QList<fake::RecordedRequest> sent =
            backend.requestsTo(QStringLiteral("/m25_new/sale_discount_promotion_get_by_id/"));
        // A promotion without pk still sends its request; the page does not skip the download.
        ASSERT_EQ(sent.size(), 1);
        // The id travels in the hdr part of the request: "404" in the first round and an empty
        // text in the second.
        EXPECT_EQ(fake::textOf(fake::hdrOf(sent.first()), "discount_id"), pk.value_or(QString()));
    }
}

} // namespace
} // namespace zarv::test
