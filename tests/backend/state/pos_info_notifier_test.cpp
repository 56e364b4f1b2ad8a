// The POS record and the signed-in cashier as the header bars read them, over a real store.
#include "backend/state/pos_info_notifier.h"

#include "backend/domain/user_service.h"
#include "support/storage_fixture.h"

namespace zarv::test {
namespace {

// Checks that PosInfoNotifier takes the company record and the signed-in cashier from the store
// when it is created, and again only on `load()`. The helpers write straight into the boxes, past
// the notifier, so a test can change the store and see the state hold still until it is loaded.
// Listeners hear about a load only if it changes the state.
class PosInfoNotifierTest : public StorageFixture {
protected:
    PosInfoNotifierTest()
    {
        initService();
        registerService();
    }
    void storeInfo(const QString& companyName)
    {
        InfoModel info;
        info.companyName = companyName;
        ASSERT_TRUE(service().infoBox()->put(BoxKey(0), info).ok());
    }
    // The cashier sits in the same box as the other users, told apart by the key alone.
    void storeCashier(const QString& name)
    {
        UserModel user;
        user.name = name;
        ASSERT_TRUE(service().userBox()->put(BoxKey(UserService::kCurrentUserKey), user).ok());
    }
};

TEST_F(PosInfoNotifierTest, ReadsTheStoredRecordAndCashierAtCreationAndOnLoad)
{
    PosInfoNotifier empty(sharedService());
    EXPECT_EQ(empty.state(), PosInfoState{});

    storeInfo(QStringLiteral("Номин"));
    storeCashier(QStringLiteral("Бат"));
    UserModel other;
    other.name = QStringLiteral("Дорж");
    ASSERT_TRUE(service().userBox()->put(BoxKey(QStringLiteral("77")), other).ok()) << "a POS user, not the cashier";
    PosInfoNotifier notifier(sharedService());
    ASSERT_TRUE(notifier.state().posInfo);
    EXPECT_EQ(notifier.state().posInfo->companyName, QStringLiteral("Номин"));
    ASSERT_TRUE(notifier.state().currentUser);
    EXPECT_EQ(notifier.state().currentUser->name, std::optional<QString>(QStringLiteral("Бат")));

    int heard = 0;
    Subscription listening = notifier.listen([&heard](const PosInfoState&) { ++heard; });
    // Reads the same values again; an equal state is not announced.
    notifier.load();
    EXPECT_EQ(heard, 0) << "nothing changed in the store";
    storeInfo(QStringLiteral("Номин Холдинг"));
    ASSERT_TRUE(service().userBox()->remove(BoxKey(UserService::kCurrentUserKey)).ok());
    EXPECT_EQ(notifier.state().posInfo->companyName, QStringLiteral("Номин")) << "the store changing alone changes nothing";
    notifier.load();
    // The new company name and the missing cashier arrive together, in one state and one call.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(notifier.state().posInfo->companyName, QStringLiteral("Номин Холдинг"));
    EXPECT_FALSE(notifier.state().currentUser) << "signed out";
}

// Uses no fixture, so the notifier has no storage service; loading must then leave the empty state
// alone.
TEST(PosInfoNotifierWithoutStore, StaysEmpty)
{
    PosInfoNotifier notifier;
    notifier.load();
    EXPECT_EQ(notifier.state(), PosInfoState{});
}

} // namespace
} // namespace zarv::test
