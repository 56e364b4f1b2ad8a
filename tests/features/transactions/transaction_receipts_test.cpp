/*
 * Checks the widgets that get printed for a sale, the customer's receipt and the merchant copy,
 * and what the user sees when printing fails. The layout tests build a widget from a sample sale
 * and read back its labels, their order and font sizes. The print tests run the reprint tasks with
 * no printer at hand and follow the busy callback and the error prompt. Those tasks find the
 * prompts through the service locator, so each run registers its own and removes them again.
 */
#include "backend/printing/printer_service_wrapper.h"
#include "backend/services/user_prompts.h"
#include "features/transactions/presentation/transaction_receipts.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/one_line_label.h"

#include "support/run_task.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>

using namespace zarv;

namespace {

// Keeps the order of the child tree and includes hidden labels. The check of the loan amount
// relies on a caption being followed directly by its value.
QStringList texts(const QWidget& widget)
{
    QStringList out;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        out.append(label->text());
    return out;
}

// Font size in pixels of the first label with exactly this text. The result is -1 when no label
// matches, and also when a font was set in points.
int sizeOf(const QWidget& widget, const QString& text)
{
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->text() == text)
            return label->font().pixelSize();
    return -1;
}

TransactionSyncHiveModel cardSale()
{
    TransactionSyncHiveModel r;
    r.billNo = QStringLiteral("42");
    r.date = QStringLiteral("2025-03-07 10:00:00");
    r.total = 10000;
    // Cash 4000 and card 6000 already make up the total of 10000. The loan comes on top, with an
    // amount that shows both the thousands separator and the two decimals.
    r.cashPaid = 4000;
    r.cardPaid = 6000;
    r.loanPaid = 1234.5;
    LinesModel line;
    line.name = QStringLiteral("Талх");
    line.quantity = 2;
    line.unitPriceUnDiscounted = 5000;
    line.totalPriceUndiscounted = 10000;
    // A copy of the normal line with the same price, so only the promotion flag can keep it off
    // the receipt.
    LinesModel promo = line;
    promo.name = QStringLiteral("Бэлэг");
    promo.isPromotionItem = true;
    r.lines = QList<LinesModel>{line, promo};
    PaymentLinesModel card;
    card.amount = 6000;
    card.traceNo = QStringLiteral("000123");
    card.maskedPan = QStringLiteral("411111******1111");
    card.bankName = QStringLiteral("Хаан банк");
    r.paymentLines = QList<PaymentLinesModel>{card};
    return r;
}

class RecordingPrompts final : public UserPrompts {
public:
    void showError(const QString& message) override { errors.append(message); }
    void showSuccess(const QString& message) override { successes.append(message); }
    // Drops the callback, so an action that waits for a confirmation would never run in these
    // tests.
    void askConfirmation(const QString&, std::function<void()>) override {}
    QStringList errors;
    QStringList successes;
};

TEST(TransactionReceipts, TheReceiptFollowsThePaperAndTheSale)
{
    const TransactionSyncHiveModel r = cardSale();
    std::unique_ptr<QWidget> reprint(buildReceiptLayout(r, std::nullopt, QStringLiteral("Болор"), QStringLiteral("48"), false));
    const QStringList lines = texts(*reprint);
    // Read before adjustSize(), which may change the width that the builder has set.
    EXPECT_EQ(reprint->width(), 586);
    reprint->adjustSize();
    test::saveScreenshot(*reprint, QStringLiteral("transactions_reprint_48"));
    // The paper sets the font size: on "48" this caption has 28 pixels and a product name 26,
    // while on "80" the same kinds of text have 22 and 20.
    EXPECT_EQ(sizeOf(*reprint, QStringLiteral("Төлөх дүн :")), 28);
    EXPECT_EQ(sizeOf(*reprint, QStringLiteral("Талх")), 26);
    EXPECT_TRUE(lines.contains(QStringLiteral("ДАХИН ХЭВЛЭСЭН\nБОРЛУУЛАЛТЫН ГҮЙЛГЭЭ")));
    // No line has a discount yet, so the row must be missing. The copy below gives one line a
    // discount of 500 and expects the row.
    EXPECT_FALSE(lines.contains(QStringLiteral("Нийт хямдрал :")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Бэлэг"))) << "promotion lines are not printed";
    EXPECT_TRUE(lines.contains(QStringLiteral("НӨАТ(10%) :")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Хаан банк")));
    const qsizetype loan = lines.indexOf(QStringLiteral("Зээлээр :"));
    // indexOf() gives -1 for a missing caption, and the next line would then read the first label
    // as the loan amount.
    ASSERT_GE(loan, 0);
    EXPECT_EQ(lines.at(loan + 1), QStringLiteral("1,234.50"));

    TransactionSyncHiveModel discounted = r;
    (*discounted.lines)[0].discountAmount = 500;
    std::unique_ptr<QWidget> returned(buildReceiptLayout(discounted, std::nullopt, QString(), QStringLiteral("80"), true));
    EXPECT_TRUE(texts(*returned).contains(QStringLiteral("БУЦААЛТЫН ГҮЙЛГЭЭ")));
    EXPECT_TRUE(texts(*returned).contains(QStringLiteral("Буцаасан дүн :")));
    EXPECT_TRUE(texts(*returned).contains(QStringLiteral("Нийт хямдрал :")));
    EXPECT_EQ(sizeOf(*returned, QStringLiteral("Буцаасан дүн :")), 22);
    EXPECT_EQ(sizeOf(*returned, QStringLiteral("Талх")), 20);
}

// Each of these rows holds a long name on the left and a short text on the right. Only the name
// may shrink, because the taxpayer number and the terminal number must stay readable in full.
TEST(TransactionReceipts, ALongShopOrCompanyNameEndsInAnEllipsisBesideItsWholeRightHandText)
{
    InfoModel info;
    info.companyName = QStringLiteral("Зарв Өргөө Худалдааны Төвийн Нэгдсэн Компани ХХК");
    info.shopName = QStringLiteral("Зарв Өргөө Хүнсний Их Дэлгүүр Баянзүрх Салбар");
    info.serial = QStringLiteral("POS-0007");
    TransactionSyncHiveModel r = cardSale();
    r.tin = QStringLiteral("5123456");
    for (const QString& paper : {QStringLiteral("48"), QStringLiteral("80")}) {
        SCOPED_TRACE(paper.toStdString());
        std::unique_ptr<QWidget> reprint(buildReceiptLayout(r, info, QStringLiteral("Болор"), paper, false));
        reprint->adjustSize();
        test::saveScreenshot(*reprint, QStringLiteral("transactions_reprint_long_names_") + paper);
        struct Row {
            QString left;
            QString right;
        };
        for (const Row& row : {Row{QStringLiteral("ТТНэр : ") + info.companyName, QStringLiteral("ТТД : 5123456")},
                               Row{QStringLiteral("Дэлгүүрийн нэр : ") + info.shopName, QStringLiteral("ПОС № : POS-0007")}}) {
            const OneLineLabel* left = nullptr;
            const QLabel* right = nullptr;
            for (const QLabel* label : reprint->findChildren<QLabel*>()) {
                // text() still holds the whole name although the label shows less, so the search
                // uses the full string. The cast gives null if the label is not of the shortening
                // kind, and the assertion below catches that.
                if (label->text() == row.left)
                    left = qobject_cast<const OneLineLabel*>(label);
                if (label->text() == row.right)
                    right = label;
            }
            ASSERT_TRUE(left) << row.left.toStdString();
            ASSERT_TRUE(right) << row.right.toStdString();
            const QString shown = left->shownText();
            // Without its last character, the ellipsis, the shown text must be the beginning of
            // the full one: the name is cut at its end and not in the middle.
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…")) && row.left.startsWith(shown.chopped(1)))
                << shown.toStdString();
            // Compares the room inside the label with the width its text needs in the label's own
            // font.
            EXPECT_GE(right->contentsRect().width(), right->fontMetrics().horizontalAdvance(row.right))
                << row.right.toStdString() << " is cut";
            EXPECT_LE(right->geometry().right(), reprint->contentsRect().right());
        }
    }
}

TEST(TransactionReceipts, TheMerchantCopyPrintsOnlyAMaskedCardNumber)
{
    TransactionSyncHiveModel r = cardSale();
    std::unique_ptr<QWidget> copy(buildMerchantCopyLayout(r, QStringLiteral("80"), DateTime::local(2025, 3, 7, 10, 0)));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(texts(*copy).contains(QStringLiteral("411111******1111"))) << "no card_no: the masked_pan";
    EXPECT_TRUE(texts(*copy).contains(QStringLiteral("MERCHANT COPY")));
    EXPECT_EQ(sizeOf(*copy, QStringLiteral("ДҮН :")), 40);
    copy->adjustSize();
    test::saveScreenshot(*copy, QStringLiteral("transactions_merchant_copy"));

    r.cardNo = QStringLiteral("4111111111111111");
    // Once the sale has a card number of its own, that is used before the masked one, cut down to
    // its last four digits: 4111111111111111 becomes ***1111.
    EXPECT_EQ(merchantCopyCardNumber(r, r.paymentLines->first()), QStringLiteral("***1111"));
    // A payment line without a trace number gets no merchant copy, and the builder answers with a
    // null pointer.
    r.paymentLines->first().traceNo.reset();
    EXPECT_EQ(buildMerchantCopyLayout(r, QStringLiteral("80"), DateTime()), nullptr);
}

TEST(TransactionReceipts, WithoutAPrinterTheReprintFailsAndBusyEnds)
{
    auto prompts = std::make_shared<RecordingPrompts>();
    getIt.registerSingleton<UserPrompts>(prompts);
    // The function returns a reference to a shared setting, so the zero stays in force after this
    // test.
    receiptSettlingWait() = std::chrono::milliseconds(0);
    QList<bool> busy;
    const bool printed = test::runTaskOrThrow(rePrintTransaction(cardSale(), false, QStringLiteral("80"), [&](bool on) { busy.append(on); }));
    EXPECT_FALSE(printed);
    // Busy has to end on failure too, or the screen would keep its wheel turning.
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_EQ(prompts->errors, QStringList{QStringLiteral("Баримт хэвлэхэд алдаа гарлаа")});
    getIt.unregister<UserPrompts>();
}

TEST(TransactionReceipts, APrintShowsItsWheelAtOnceAndBuildsItsPageOnALaterTurn)
{
    // A return prints from inside the return's reply: no page is built in the same turn, so
    // the screen takes the return in and paints first.
    struct Case {
        // Both print tasks share one signature, so the same steps run for each and only the
        // failure text differs.
        const char* name;
        std::function<QCoro::Task<bool>(std::function<void(bool)>)> print;
        QString failure;
    };
    const Case cases[] = {
        {"the return receipt", [](std::function<void(bool)> busy) { return rePrintTransaction(cardSale(), true, QStringLiteral("80"), busy); },
         QStringLiteral("Баримт хэвлэхэд алдаа гарлаа")},
        {"the merchant copy", [](std::function<void(bool)> busy) { return rePrintMerchantCopy(cardSale(), QStringLiteral("80"), busy); },
         QStringLiteral("Байгууллагын хувь хэвлэхэд алдаа гарлаа")},
    };
    receiptSettlingWait() = std::chrono::milliseconds(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh prompts for each case, so the error list holds this case's message alone.
        auto prompts = std::make_shared<RecordingPrompts>();
        getIt.registerSingleton<UserPrompts>(prompts);
        QList<bool> busy;
        QCoro::Task<bool> printing = c.print([&busy](bool on) { busy.append(on); });
        // The task has run up to its first suspension by now: busy is on, and no error has been
        // reported because no print was tried.
        EXPECT_EQ(busy, (QList<bool>{true}));
        EXPECT_TRUE(prompts->errors.isEmpty()) << "nothing was tried yet";
        // Runs the rest of the task. Only now is the print attempted, fail, and switch busy off.
        EXPECT_FALSE(test::runTaskOrThrow(std::move(printing))) << "no printer here";
        EXPECT_EQ(busy, (QList<bool>{true, false}));
        EXPECT_EQ(prompts->errors, QStringList{c.failure});
        getIt.unregister<UserPrompts>();
    }
}

} // namespace
