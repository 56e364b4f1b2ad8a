// The session's user notifier over a real store and the fake back-office: the signed-in
// user, the list of the administration screens, the suppliers and the delete; and the
// access state read straight from the store.
#include "backend/state/user_access_notifier.h"
#include "backend/state/user_notifier.h"

#include "backend/domain/user_service.h"
#include "backend/network/api_fixture.h"

#include <gtest/gtest.h>

namespace zarv::test {
namespace {

const QString kUserPath = QStringLiteral("/m25_new/v2/inventory_pos_user/");

// The service under test is built on the fixture's own m_service, so a test can fill the boxes
// directly and then check there what a notifier call did or did not store.
class UserNotifierTest : public ApiFixture {
protected:
    UserNotifierTest() : users(std::make_shared<UserService>(m_service, sharedHttp)) {}

    // Always sets a pk, which store() relies on when it dereferences it to form the box key.
    static UserModel user(const char* pk, const char* level = "cashier")
    {
        return UserModel{.pk = QString::fromLatin1(pk), .userLevel = QString::fromLatin1(level),
                         .name = QStringLiteral("Хэрэглэгч ") + QString::fromLatin1(pk)};
    }
    // Returns void because ASSERT_TRUE needs that. A failed put ends only this helper, and the
    // calling test goes on with the failure recorded.
    void store(const QList<UserModel>& list)
    {
        for (const UserModel& u : list)
            ASSERT_TRUE(m_service->userBox()->put(BoxKey(*u.pk), u).ok());
    }
    static QStringList pks(const QList<UserModel>& list)
    {
        QStringList out;
        for (const UserModel& u : list)
            out.append(u.pk.value_or(QStringLiteral("<none>")));
        return out;
    }

    std::shared_ptr<UserService> users;
};

TEST_F(UserNotifierTest, TheSignedInUserIsReadAtCreationAndStoredBySetCurrentUser)
{
    // This must come before the notifier is built, because the constructor is where the signed-in
    // user is picked up.
    users->setUser(user("7", "manager"));
    UserNotifier notifier(users);
    ASSERT_TRUE(notifier.user());
    EXPECT_EQ(notifier.user()->pk, QStringLiteral("7"));

    notifier.setCurrentUser(user("8"));
    EXPECT_EQ(users->currentUser()->pk, QStringLiteral("8"));
    // Called without an argument it clears only the notifier's own user. User 8 stays in the store
    // until setCurrentUser(std::nullopt) below removes it there as well.
    notifier.setUser();
    EXPECT_FALSE(notifier.user());
    EXPECT_EQ(users->currentUser()->pk, QStringLiteral("8")) << "setUser leaves the store to the caller";
    notifier.setCurrentUser(std::nullopt);
    EXPECT_FALSE(users->currentUser());
}

TEST_F(UserNotifierTest, DownloadUsersListsTheStoredUsersButTheSignedInEntry)
{
    users->setUser(user("2"));
    UserNotifier notifier(users);
    notifier.downloadUsers();
    EXPECT_TRUE(notifier.userLists().isEmpty()) << "only the signed-in entry";
    EXPECT_FALSE(notifier.state().error);
    EXPECT_FALSE(notifier.state().isLoading);

    // User 2 is now both the signed-in user and a stored one, and must be listed exactly once. The
    // records go in as 2, 1, 3 and are expected back as 1, 2, 3.
    store({user("2"), user("1"), user("3", "server")});
    notifier.downloadUsers();
    EXPECT_EQ(pks(notifier.userLists()), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));

    // A list from the back-office replaces it without being stored.
    notifier.syncUsers({user("9")});
    EXPECT_EQ(pks(notifier.userLists()), QStringList{QStringLiteral("9")});
    EXPECT_FALSE(m_service->userBox()->get(BoxKey(QStringLiteral("9"))));
    notifier.downloadUsers();
    // Reading the store again brings back its three users and drops 9, which was only ever in the
    // list.
    EXPECT_EQ(notifier.userLists().size(), 3);
}

TEST_F(UserNotifierTest, TheSelectionAndTheFlagsAreSetAndCleared)
{
    UserNotifier notifier(users);
    notifier.setSelected(user("1"));
    EXPECT_EQ(notifier.selected()->pk, QStringLiteral("1"));
    notifier.setSelected(std::nullopt);
    EXPECT_FALSE(notifier.selected());
    notifier.setError(QStringLiteral("x"));
    EXPECT_EQ(notifier.state().error, QStringLiteral("x"));
    notifier.setError(std::nullopt);
    EXPECT_FALSE(notifier.state().error);
    notifier.setLoading(true);
    EXPECT_TRUE(notifier.state().isLoading);
}

TEST_F(UserNotifierTest, TheSuppliersAreThePartnersFlaggedAsSuppliers)
{
    UserNotifier empty(users);
    EXPECT_TRUE(empty.suppliers().isEmpty());
    EXPECT_FALSE(empty.state().error);

    // Both partners go into the same box and differ in the flag, so only isSupplier can decide
    // which one is listed.
    CustomerSupplierModel supplier;
    supplier.pk = QStringLiteral("5");
    supplier.isSupplier = true;
    CustomerSupplierModel customer;
    customer.pk = QStringLiteral("6");
    customer.isSupplier = false;
    ASSERT_TRUE(m_service->supplierBox()->put(BoxKey(QStringLiteral("5")), supplier).ok());
    ASSERT_TRUE(m_service->supplierBox()->put(BoxKey(QStringLiteral("6")), customer).ok());
    // The notifier was created before the partners were stored, so it has to be told to load them.
    empty.loadSuppliers();
    // Stops the test on a wrong size, so that first() is never called on an empty list.
    ASSERT_EQ(empty.suppliers().size(), 1);
    EXPECT_EQ(empty.suppliers().first().pk, QStringLiteral("5"));
    EXPECT_FALSE(empty.state().isLoading);
}

TEST_F(UserNotifierTest, ADeleteTakesEveryEntryOfTheKeyOnlyWhenTheBackOfficeAccepts)
{
    store({user("301"), user("302")});
    UserNotifier notifier(users);
    // The list differs from the store on purpose: 302 appears twice and 303 is not stored. One
    // accepted delete must therefore shrink the list from four entries to two, 301 and 303.
    notifier.syncUsers({user("301"), user("302"), user("302"), user("303")});
    notifier.setSelected(user("302"));

    // The override is meant for a single reply. The first delete is refused with this text, and
    // the same call made again further down gets the fake back-office's normal answer.
    backend.overrideReply("DELETE", kUserPath + QStringLiteral("302/"),
                          fake::errorReply(QStringLiteral("Устгах боломжгүй"), 200, "400"), 1);
    const GenericResponse refused = runTask(notifier.deletePosUser(user("302")));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.msg->body, QStringLiteral("Устгах боломжгүй"));
    // After a refusal nothing may change: all four entries remain in the list, and the stored
    // record is checked next.
    EXPECT_EQ(notifier.userLists().size(), 4);
    EXPECT_TRUE(m_service->userBox()->get(BoxKey(QStringLiteral("302"))));

    const GenericResponse deleted = runTask(notifier.deletePosUser(user("302")));
    EXPECT_TRUE(deleted.success);
    EXPECT_EQ(pks(notifier.userLists()), (QStringList{QStringLiteral("301"), QStringLiteral("303")}));
    EXPECT_EQ(notifier.selected()->pk, QStringLiteral("302")) << "the selection is left alone";
    EXPECT_FALSE(m_service->userBox()->get(BoxKey(QStringLiteral("302"))));
    // Both attempts must have reached the back-office, the refused one and the accepted one. The
    // size is asserted first because last() needs a non-empty list.
    const QList<fake::RecordedRequest> sent = backend.requestsTo(kUserPath + QStringLiteral("302/"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().method, QByteArray("DELETE"));
}

TEST_F(UserNotifierTest, WithoutAUserServiceADeleteIsAFailedReplyNotAThrow)
{
    // With a null service the delete cannot be carried out, and the task must still finish with a
    // reply that the caller can show.
    UserNotifier lonely(nullptr);
    const GenericResponse reply = runTask(lonely.deletePosUser(user("1")));
    EXPECT_FALSE(reply.success);
    ASSERT_TRUE(reply.msg);
    // Only the start of the text is checked, which leaves the detail after the prefix free to
    // change.
    EXPECT_TRUE(reply.msg->body->startsWith(QStringLiteral("Error deleting user: "))) << reply.msg->body->toStdString();
}

TEST_F(UserNotifierTest, TheAccessStateIsBuiltFromTheStoredSignedInUser)
{
    // No user has been set yet, so the state built from the store must equal a default-constructed
    // one, whose current page is 1 and not 0.
    const UserAccessState nobody = UserAccessState::build(m_service.get());
    EXPECT_FALSE(nobody.currentUser);
    EXPECT_FALSE(nobody.isLoggedIn);
    EXPECT_EQ(nobody, UserAccessState{});
    EXPECT_EQ(nobody.currentPage, 1);

    users->setUser(user("7", "manager"));
    // The notifier is a temporary that ends with this statement. The state is held by value, so it
    // stays usable in the checks below.
    const UserAccessState signedIn = UserAccessNotifier(m_service).state();
    ASSERT_TRUE(signedIn.currentUser);
    EXPECT_EQ(signedIn.currentUser->pk, QStringLiteral("7"));
    EXPECT_TRUE(signedIn.isLoggedIn);
    EXPECT_NE(signedIn, nobody);
    // The notifier's initial state and a direct build from the same store must agree, so the two
    // ways of getting it cannot drift apart.
    EXPECT_EQ(signedIn, UserAccessState::build(m_service.get()));

    const QString text = signedIn.toString();
    // Looks for the field names alone, not their values or order. A field that toString leaves out
    // is named in the failure message.
    for (const char* field : {"currentUser", "users", "filteredUsers", "selectedUser", "searchQuery", "isLoading",
                              "isAuthenticating", "isLoggedIn", "errorMessage", "currentPage", "hasMoreUsers"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(field))) << field << " in " << text.toStdString();
}

} // namespace
} // namespace zarv::test
