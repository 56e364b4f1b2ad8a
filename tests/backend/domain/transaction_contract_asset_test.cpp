/*
 * Covers three services that keep local boxes and the back-office in step: the publishing of the
 * transaction list, contract documents and their acceptance, and the download of cities. The
 * transaction tests move the fixture's clock by hand, because the service starts watching its box
 * only after a delay and retries on a timer. The other tests script a reply for a path, run one
 * call and check the returned value, the stored data or toasts, and the requests that were sent. A
 * recurring rule is that a refused or unreadable reply yields an empty result or false and leaves
 * stored data alone.
 */
#include "domain_fixture.h"

#include "backend/domain/asset_service.h"
#include "backend/domain/contract_confirm_service.h"
#include "backend/domain/pos_service.h"
#include "backend/domain/transaction_service.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;

namespace {

TransactionSyncHiveModel sale(const char* billNo)
{
    TransactionSyncHiveModel t;
    t.billNo = QString::fromUtf8(billNo);
    return t;
}

/// The bill numbers of every list the service published, in publishing order.
class Published : public QObject {
public:
    // Records from the moment it is constructed, so it has to exist before the changes a test
    // wants to see. `this` is the context of the connection, which therefore ends when the
    // recorder is destroyed.
    explicit Published(TransactionService& service)
    {
        connect(&service, &TransactionService::txnListStream, this, [this](const QList<TransactionSyncHiveModel>& list) {
            std::vector<QString> bills;
            for (const TransactionSyncHiveModel& t : list)
                bills.push_back(t.billNo.value_or(QString()));
            lists.push_back(bills);
        });
    }
    std::vector<std::vector<QString>> lists;
};

using Bills = std::vector<std::vector<QString>>;

class TransactionServiceTest : public DomainFixture {};

} // namespace

TEST_F(TransactionServiceTest, EveryChangeOfTheBoxPublishesTheListNewestFirst)
{
    TransactionService service(storage);
    Published published(service);
    auto box = storage->transactionBox();

    ASSERT_TRUE(box->add(sale("early")).ok());
    EXPECT_TRUE(published.lists.empty()) << "the box is watched only after half a second";
    // Moves the clock to the point where the first attempt to watch falls due; changes before that
    // are not published.
    clock.advance(TransactionService::kFirstWatchDelay);
    ASSERT_TRUE(service.isWatching());
    EXPECT_TRUE(published.lists.empty()) << "nothing is published at start";
    // Removes "early" so that the lists below hold only A, B and C. Clearing is itself a change
    // and publishes a list, so the recorder is emptied afterwards.
    ASSERT_TRUE(box->clear().ok());
    published.lists.clear();

    const BoxKey a = box->add(sale("A")).value();
    ASSERT_TRUE(box->add(sale("B")).ok());
    ASSERT_TRUE(box->add(sale("C")).ok());
    // One list per added sale, each holding the whole box with the latest sale in front.
    EXPECT_EQ(published.lists, (Bills{{"A"}, {"B", "A"}, {"C", "B", "A"}}));

    ASSERT_TRUE(box->remove(a).ok());
    EXPECT_EQ(published.lists.back(), (std::vector<QString>{"C", "B"}));
    ASSERT_TRUE(box->clear().ok());
    // An emptied box is published as an empty list, so listeners learn that nothing is left.
    EXPECT_EQ(published.lists.back(), std::vector<QString>{});
}

TEST_F(TransactionServiceTest, LateListenerHearsOnlyLaterListsAndRefreshPublishesNow)
{
    TransactionService service(storage);
    clock.advance(TransactionService::kFirstWatchDelay);
    ASSERT_TRUE(storage->transactionBox()->add(sale("A")).ok());

    // Connected after A was stored. The list published for A is not replayed; refreshTxnList() is
    // the way to get the present state, and its list has arrived by the time the call returns.
    Published late(service);
    EXPECT_TRUE(late.lists.empty());
    service.refreshTxnList();
    EXPECT_EQ(late.lists, (Bills{{"A"}}));
    EXPECT_EQ(service.txnLists().size(), 1);
}

TEST_F(TransactionServiceTest, WatchIsRetriedEverySecondUntilTheBoxIsOpen)
{
    // A store service whose boxes are not bound yet, as before start-up opened them.
    auto unopened = std::make_shared<StorageService>(HiveManager::store(), registry());
    TransactionService service(unopened);
    Published published(service);

    clock.advance(TransactionService::kFirstWatchDelay);
    EXPECT_FALSE(service.isWatching());
    // While its box is not open, the service reports an empty list instead of failing.
    EXPECT_TRUE(service.txnLists().isEmpty());
    // Long enough for three retries, showing that a failed attempt schedules the next one instead
    // of giving up.
    clock.advance(TransactionService::kWatchRetryDelay * 3);
    EXPECT_FALSE(service.isWatching());

    ASSERT_TRUE(runTask(unopened->init()).ok());
    // A single retry interval after opening is enough; the service needs no call to notice that
    // the box is there.
    clock.advance(TransactionService::kWatchRetryDelay);
    ASSERT_TRUE(service.isWatching());
    ASSERT_TRUE(unopened->transactionBox()->add(sale("A")).ok());
    EXPECT_EQ(published.lists, (Bills{{"A"}}));
}

// ---- Contract ------------------------------------------------------------------------------

namespace {

const QString kDocumentPath = QStringLiteral("/b01/company/document_html/");
const QString kAcceptPath = QStringLiteral("/b01/company/accept_contract/");

class ContractConfirmServiceTest : public DomainFixture {
protected:
    // Has to be declared before `contract`, whose initialiser uses it.
    std::shared_ptr<PosService> pos = std::make_shared<PosService>(api, storage);
    ContractConfirmService contract{api, pos};
};

} // namespace

TEST_F(ContractConfirmServiceTest, DocumentsNeedAStoredPosRecord)
{
    // A good reply is ready, so the empty documents below come from the missing POS record. The
    // request list confirms that the service stops before it sends anything.
    answer(kDocumentPath, okReply(Json{{"terms_html", "<p>Нөхцөл</p>"}, {"document_id", "D-1"}}));
    EXPECT_EQ(runTask(contract.getTerms()), ContractDocument{});
    EXPECT_EQ(runTask(contract.getContract()), ContractDocument{});
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(ContractConfirmServiceTest, DocumentsAreReadFromTermsHtmlAndDocumentId)
{
    InfoModel info;
    info.pk = QStringLiteral("5");
    info.companyTaxpayerNo = QStringLiteral("5012345");
    ASSERT_TRUE(pos->setPosInfo(info).ok());
    struct Case {
        const char* name;
        fake::Reply reply;
        ContractDocument expected;
    };
    // An id that is a number (41) is treated as absent while the text beside it is kept. A refused
    // reply gives an empty document even though it carries terms_html.
    const Case cases[] = {
        {"both texts", okReply(Json{{"terms_html", "<p>Нөхцөл</p>"}, {"document_id", "D-1"}}),
         {QStringLiteral("<p>Нөхцөл</p>"), QStringLiteral("D-1")}},
        {"an id that is no text", okReply(Json{{"terms_html", "<b>x</b>"}, {"document_id", 41}}), {QStringLiteral("<b>x</b>"), std::nullopt}},
        {"refused", refusedReply(QStringLiteral("Алдаа"), Json{{"terms_html", "<p>?</p>"}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(kDocumentPath, c.reply);
        // Both calls of a case go to the same path and exactly two requests are expected, so those
        // of the previous case must be gone.
        backend.clearRequests();
        EXPECT_EQ(runTask(contract.getTerms()), c.expected);
        EXPECT_EQ(runTask(contract.getContract()), c.expected);
        const QList<fake::RecordedRequest> sent = backend.requestsTo(kDocumentPath);
        ASSERT_EQ(sent.size(), 2);
        // Only document_type tells the two requests apart; both answers are read from the same
        // fields, which is why one expected value serves for both.
        EXPECT_EQ(bodyOf(sent[0])["hdr"]["document_type"], "terms");
        EXPECT_EQ(bodyOf(sent[1])["hdr"]["document_type"], "contract");
    }
}

TEST_F(ContractConfirmServiceTest, SubmissionToastsItsOutcome)
{
    const Json acceptance = {{"document_id", "D-1"}, {"accepted", true}};
    answer(kAcceptPath, okReply(Json::object()));
    EXPECT_TRUE(runTask(contract.submitContract(acceptance)));
    answer(kAcceptPath, refusedReply(QStringLiteral("Гэрээ олдсонгүй")));
    EXPECT_FALSE(runTask(contract.submitContract(acceptance)));

    // On success the service shows a text of its own; on refusal it shows the message of the
    // reply.
    EXPECT_EQ(toastTexts(), (std::vector<QString>{QStringLiteral("Гэрээ амжилттай баталгаажсан"), QStringLiteral("Гэрээ олдсонгүй")}));
    const QList<fake::RecordedRequest> sent = backend.requestsTo(kAcceptPath);
    ASSERT_EQ(sent.size(), 2);
    // The acceptance is sent as it was given, without the "hdr" wrapper that the document requests
    // use.
    EXPECT_EQ(bodyOf(sent[0]), acceptance);
}

// ---- Cities --------------------------------------------------------------------------------

namespace {

const QString kCityPath = QStringLiteral("/b01/city_list/public/");

class AssetServiceTest : public DomainFixture {
protected:
    void storeCities(std::initializer_list<const char*> names)
    {
        // Starts well above 0, so that keys written by a fetch, which count from 0, cannot be
        // mistaken for these.
        qint64 key = 10;
        for (const char* name : names)
            ASSERT_TRUE(storage->cityBox()->put(BoxKey(key++), City{.pk = QString::fromUtf8(name), .name = QString::fromUtf8(name)}).ok());
    }
    std::vector<QString> cityNames() const
    {
        std::vector<QString> names;
        for (const City& city : storage->cityBox()->values())
            names.push_back(city.name.value_or(QString()));
        return names;
    }

    AssetService assets{api, storage};
};

} // namespace

TEST_F(AssetServiceTest, SuccessfulFetchReplacesTheCitiesInReplyOrder)
{
    // Three old cities against two new ones: if the fetch only overwrote entries, an old name
    // would remain in the list.
    storeCities({"Хуучин 1", "Хуучин 2", "Хуучин 3"});
    answer(kCityPath, okReply(Json::array({{{"pk", "2"}, {"name", "Дархан"}}, {{"pk", "1"}, {"name", "Улаанбаатар"}}})));

    EXPECT_TRUE(runTask(assets.getCity()));

    EXPECT_EQ(cityNames(), (std::vector<QString>{QStringLiteral("Дархан"), QStringLiteral("Улаанбаатар")}));
    // Keys are positions in the reply, not the cities' own pks: Дархан has pk 2 but comes first
    // and gets key 0.
    EXPECT_EQ(storage->cityBox()->keys(), (QList<BoxKey>{BoxKey(0), BoxKey(1)}));
    const QList<fake::RecordedRequest> sent = backend.requestsTo(kCityPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().header("authorization").isEmpty()) << "the public list goes without headers";
}

TEST_F(AssetServiceTest, CitiesStayAsTheyWereUnlessAWholeListArrived)
{
    struct Case {
        const char* name;
        fake::Reply reply;
    };
    // In the last case the first city is readable and the second is not. The old list must survive
    // that too, so the whole reply has to be read before the box is touched.
    const Case cases[] = {
        {"refused", refusedReply(QStringLiteral("Алдаа"))},
        {"server error", fake::Reply::json("{}", 500)},
        {"accepted without a list", okReply(Json{{"count", 3}})},
        {"a city that cannot be read", okReply(Json::array({{{"pk", "1"}, {"name", "Дархан"}}, {{"pk", 7}}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives every case the same two cities to start from, whatever the case before left
        // behind.
        ASSERT_TRUE(storage->cityBox()->clear().ok());
        storeCities({"Эрдэнэт", "Мөрөн"});
        answer(kCityPath, c.reply);

        EXPECT_FALSE(runTask(assets.getCity()));
        EXPECT_EQ(cityNames(), (std::vector<QString>{QStringLiteral("Эрдэнэт"), QStringLiteral("Мөрөн")}));
    }
}
