// The local customer registry's notifier against the fake back-office and a real store: the
// list with and without the ERP link, the selection kept by key, a failed and overlapping
// loads, the notes (only ever the selected customer's) and the delete.
#include "features/customer_registry/customer_registry_feature.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_fixture.h"
#include "features/sale/sale_feature.h"
#include "support/kit_driver.h"

#include <gtest/gtest.h>

#include <QTest>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

// Runs the customer notifier on its own, with no registry screen. Each test builds a
// CustomerNotifier over the fixture's CoreService, runs its tasks to their end with runTask and
// reads the outcome from state(). The fake back-office starts with the customers 2001, 2002 and
// 2003, so a list of three stands for its usual answer. Tests about order override, delay or hold
// single replies, which fixes when each answer arrives.
const QString kListPath = QStringLiteral("/b10/pos/customer_list/");

class CustomerNotifierTest : public ApiFixture {
protected:
    // The services are built from the bottom up, as each takes the ones before it: the API
    // service, then the POS service on it, then the CoreService with all of them. The POS info is
    // stored through the POS service, so it has to come after that one.
    CustomerNotifierTest()
    {
        api.reset();
        sharedApi = std::make_shared<ApiService>(sharedHttp, m_service);
        pos = std::make_shared<PosService>(sharedApi, m_service);
        core = std::make_shared<CoreService>(CoreService::Services{m_service, sharedApi, sharedHttp, pos});
        storePosInfo(false);
        // Comes last, so that a test counts only its own requests: one test expects exactly one
        // list request, another expects none at all.
        backend.clearRequests();
    }
    // The ASSERT needs a void function, so it sits here and not in the constructor. When a test
    // body calls this and it fails, only this helper returns and the test goes on.
    void storePosInfo(bool erpLinked)
    {
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.isOdooEnabled = erpLinked;
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }
    static QStringList pks(const QList<PosCustomerModel>& list)
    {
        QStringList out;
        for (const PosCustomerModel& c : list)
            out.append(c.pk.value_or(QStringLiteral("<none>")));
        return out;
    }

    // Declared before the services, so it is destroyed after the fixture has let go of them.
    KitWindow kit;
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<PosService> pos;
    std::shared_ptr<CoreService> core;
};

TEST_F(CustomerNotifierTest, WithoutTheErpLinkTheListIsTheBackOfficesActiveCustomersAndSuppliers)
{
    CustomerNotifier notifier(core);
    // Nothing has been asked for yet: a new notifier already counts as loading.
    EXPECT_TRUE(notifier.state().isLoading) << "loading until the first list";
    runTask(notifier.downloadCustomers());
    EXPECT_FALSE(notifier.state().isLoading);
    EXPECT_EQ(pks(notifier.state().customers), (QStringList{QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("2003")}));
    const QList<fake::RecordedRequest> sent = backend.requestsTo(kListPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QString::fromUtf8(sent.first().body), QStringLiteral("{}"));
}

TEST_F(CustomerNotifierTest, WithTheErpLinkTheListIsTheStoredPartnersWithoutARequest)
{
    storePosInfo(true);
    CustomerSupplierModel supplier;
    supplier.pk = QStringLiteral("9");
    supplier.name = QStringLiteral("Говь");
    supplier.isSupplier = true;
    // Inactive and a supplier, so the list would come out empty if either property were filtered
    // out on this path.
    supplier.isActive = false;
    ASSERT_TRUE(m_service->supplierBox()->put(BoxKey(QStringLiteral("9")), supplier).ok());
    CustomerNotifier notifier(core);
    runTask(notifier.downloadCustomers());
    EXPECT_EQ(pks(notifier.state().customers), QStringList{QStringLiteral("9")}) << "suppliers and inactive ones too";
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(CustomerNotifierTest, TheSelectionIsReplacedByTheNewerRecordOfItsKeyAndNeverCleared)
{
    CustomerNotifier notifier(core);
    PosCustomerModel old;
    old.pk = QStringLiteral("2001");
    old.name = QStringLiteral("Хуучин");
    // Only the key matches the back-office's record, the name differs. The name read after the
    // load therefore tells which of the two records is held.
    notifier.setSelected(old);
    runTask(notifier.downloadCustomers());
    EXPECT_EQ(notifier.state().selected->name, QStringLiteral("Мөнх-Эрдэнэ"));

    PosCustomerModel gone;
    gone.pk = QStringLiteral("7");
    notifier.setSelected(gone);
    // Setting no customer is ignored. The load after it does not clear the selection either,
    // although no customer of the list has the key "7".
    notifier.setSelected(std::nullopt);
    runTask(notifier.downloadCustomers());
    EXPECT_EQ(notifier.state().selected->pk, QStringLiteral("7"));
}

TEST_F(CustomerNotifierTest, AFailedLoadEndsLoadingKeepsTheListAndSaysSo)
{
    CustomerNotifier notifier(core);
    // A first good load gives the notifier a list to keep; the refusal is then set up for the next
    // load only.
    runTask(notifier.downloadCustomers());
    backend.overrideReply("POST", kListPath, fake::errorReply(QStringLiteral("refused"), 500, "500"), 1);
    runTask(notifier.downloadCustomers());
    EXPECT_FALSE(notifier.state().isLoading);
    EXPECT_EQ(notifier.state().customers.size(), 3);
    EXPECT_TRUE(kit.toastMessages().contains(CustomerNotifier::loadFailedMessage())) << kit.toastMessages().join('|').toStdString();
}

TEST_F(CustomerNotifierTest, OfOverlappingLoadsTheOneStartedLastDecides)
{
    CustomerNotifier notifier(core);
    fake::Reply slow = fake::okReply(Json{{"data", Json::array({Json{{"pk", "1"}, {"is_active", true}}})}});
    // The slow answer holds one customer and the usual one three, so the size of the list at the
    // end tells which load won.
    slow.delay = std::chrono::milliseconds(400);
    backend.overrideReply("POST", kListPath, slow, 1);
    auto first = notifier.downloadCustomers();
    // The task sends its request from the call on, before runTask. Waiting for it here makes sure
    // the first load takes the single slow reply and the second gets the usual one.
    ASSERT_TRUE(waitForRequests(backend, 1));
    auto second = notifier.downloadCustomers();
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_EQ(notifier.state().customers.size(), 3) << "the older answer came last and was dropped";
    EXPECT_FALSE(notifier.state().isLoading);
}

TEST_F(CustomerNotifierTest, NotesLoadNewestFirstAndAnAddedNoteGoesFirstOnlyWhileNotesAreHeld)
{
    CustomerNotifier notifier(core);
    PosCustomerModel customer;
    customer.pk = QStringLiteral("2001");
    // The JSON type keeps the order of its keys, which matters for the text comparison of a note
    // further down.
    const Json first{{"customer", "2001"}, {"note", "Эхний"}, {"date", "2025-03-06"}, {"tags", Json::array()}};
    const GenericResponse sent = runTask(notifier.addCustomerNote(first));
    EXPECT_TRUE(sent.success);
    EXPECT_FALSE(notifier.state().selectedDetails) << "no notes held: none added";

    // The customer is not selected first: loading the notes is enough for them to be held.
    runTask(notifier.downloadCustomerNote(customer));
    ASSERT_TRUE(notifier.state().selectedDetails);
    ASSERT_EQ(notifier.state().selectedDetails->size(), 1);
    runTask(notifier.addCustomerNote(Json{{"customer", "2001"}, {"note", "Дараах"}, {"date", "2025-03-07"}}));
    ASSERT_EQ(notifier.state().selectedDetails->size(), 2);
    // The note held locally is not the one sent: "customer" is left out, and "tags", which this
    // note did not have, is added as an empty array.
    EXPECT_EQ(notifier.state().selectedDetails->first().dump(), R"({"note":"Дараах","date":"2025-03-07","tags":[]})");

    runTask(notifier.downloadCustomerNote(customer));
    ASSERT_EQ(notifier.state().selectedDetails->size(), 2);
    EXPECT_EQ(notifier.state().selectedDetails->first().value("note", ""), "Дараах") << "the back-office keeps them newest first";
}

TEST_F(CustomerNotifierTest, TheNotesHeldAreOnlyEverTheSelectedCustomers)
{
    CustomerNotifier notifier(core);
    runTask(notifier.downloadCustomers());
    PosCustomerModel a, b;
    a.pk = QStringLiteral("2001");
    b.pk = QStringLiteral("2002");
    const QString pathA = QStringLiteral("/b10/pos/customer/2001/");
    const QString pathB = QStringLiteral("/b10/pos/customer/2002/");
    // No notes are held yet, so these two calls only store one note for each customer at the
    // back-office.
    runTask(notifier.addCustomerNote(Json{{"customer", "2001"}, {"note", "A"}, {"date", "2025-03-06"}}));
    runTask(notifier.addCustomerNote(Json{{"customer", "2002"}, {"note", "B"}, {"date", "2025-03-06"}}));
    const auto notes = [&] {
        if (!notifier.state().selectedDetails)
            return QStringLiteral("<none>");
        QStringList texts;
        for (const Json& note : *notifier.state().selectedDetails)
            texts.append(QString::fromStdString(note.value("note", "")));
        return texts.join('|');
    };
    // True once exactly one reply waits on the path. The request has then arrived, and its answer
    // comes only when the test releases it.
    const auto heldOne = [&](const QString& path) {
        return QTest::qWaitFor([&] { return backend.heldReplies(path) == 1; }, 5000);
    };
    // As a tap on a row does it: the notes load starts, then the selection changes.
    const auto tapOn = [&](const PosCustomerModel& customer) {
        // The load is handed back unfinished, so a caller can look at the state between the tap
        // and the answer.
        auto loading = notifier.downloadCustomerNote(customer);
        notifier.setSelected(customer);
        return loading;
    };

    {
        SCOPED_TRACE("A's notes shown, then B selected and its load refused");
        runTask(tapOn(a));
        EXPECT_EQ(notes(), QStringLiteral("A"));
        backend.overrideReply("GET", pathB, fake::errorReply(QStringLiteral("refused"), 500, "500"), 1);
        auto loading = tapOn(b);
        // Read before the task is run to its end: the tap itself drops A's notes, not the answer.
        EXPECT_EQ(notes(), QStringLiteral("<none>")) << "cleared until B's own answer";
        runTask(std::move(loading));
        EXPECT_EQ(notes(), QStringLiteral("<none>"));
    }
    {
        SCOPED_TRACE("A's load held, B's answered, then A's answer comes");
        backend.holdReplies(pathA);
        auto heldA = tapOn(a);
        ASSERT_TRUE(heldOne(pathA));
        runTask(tapOn(b));
        EXPECT_EQ(notes(), QStringLiteral("B"));
        // Releasing also ends the holding for this path, as the next block loads A's notes to the
        // end before it holds them again.
        backend.releaseHeld(pathA);
        runTask(std::move(heldA));
        EXPECT_EQ(notes(), QStringLiteral("B"));
    }
    {
        SCOPED_TRACE("A's load held then refused while B's is out");
        // A's notes are shown first, so the check after the refusal would also notice them coming
        // back.
        runTask(tapOn(a));
        backend.holdReplies(pathA);
        backend.overrideReply("GET", pathA, fake::errorReply(QStringLiteral("refused"), 500, "500"), 1);
        auto heldA = tapOn(a);
        backend.holdReplies(pathB);
        auto heldB = tapOn(b);
        // Both answers have to be waiting before one is released, otherwise B's could arrive
        // before A's refusal.
        ASSERT_TRUE(heldOne(pathA) && heldOne(pathB));
        backend.releaseHeld(pathA);
        runTask(std::move(heldA));
        EXPECT_EQ(notes(), QStringLiteral("<none>")) << "never A's under B";
        backend.releaseHeld(pathB);
        runTask(std::move(heldB));
        EXPECT_EQ(notes(), QStringLiteral("B"));
    }
    {
        SCOPED_TRACE("a note of another customer does not join B's");
        // The back-office is sent the note of A, but the list held belongs to B and stays as it
        // is.
        runTask(notifier.addCustomerNote(Json{{"customer", "2001"}, {"note", "A2"}, {"date", "2025-03-07"}}));
        EXPECT_EQ(notes(), QStringLiteral("B"));
        runTask(notifier.addCustomerNote(Json{{"customer", "2002"}, {"note", "B2"}, {"date", "2025-03-07"}}));
        EXPECT_EQ(notes(), QStringLiteral("B2|B"));
    }
}

TEST_F(CustomerNotifierTest, ADeleteGoesToTheBackOfficeAndLeavesTheState)
{
    CustomerNotifier notifier(core);
    runTask(notifier.downloadCustomers());
    PosCustomerModel customer;
    customer.pk = QStringLiteral("2002");
    const GenericResponse reply = runTask(notifier.deleteCustomer(customer));
    EXPECT_TRUE(reply.success);
    // Loading a customer's notes uses the same path with GET. None were loaded here, so the first
    // request on it is the delete.
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/b10/pos/customer/2002/")).first().method, QByteArray("DELETE"));
    // The delete does not touch the list held: 2002 stays in it until the next load, which brings
    // two customers.
    EXPECT_EQ(notifier.state().customers.size(), 3);
    runTask(notifier.downloadCustomers());
    EXPECT_EQ(pks(notifier.state().customers), (QStringList{QStringLiteral("2001"), QStringLiteral("2003")}));
}

} // namespace
} // namespace zarv::test
