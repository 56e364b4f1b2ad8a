/*
 * Seeds one sale both as a failed entry and as a stored one, then registers the transactions
 * feature on a fresh scope. Registration must drop the failed twin and keep the stored sale, and
 * the session exit hook must bring the notifier's list up to date with the box.
 */
#include "backend/upload/txn_fixture.h"
#include "features/authentication/authentication_feature.h"
#include "features/transactions/transactions_feature.h"
#include "foundation/notifiers/provider_scope.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using TransactionsFeatureTest = TxnFixture;

TEST_F(TransactionsFeatureTest, StartUpDropsSettledFailedTwinsAndTheSessionExitReloadsTheSales)
{
    TransactionSyncModel record = recordOf(cashCart());
    std::optional<TransactionSyncHiveModel> twin = notifier->twinOf(record);
    ASSERT_TRUE(twin);
    TransactionSyncHiveModel pending = *twin;
    pending.isFailed = true;
    ASSERT_TRUE(m_service->failedCardTxn()->add(pending).ok());
    ASSERT_TRUE(m_service->transactionBox()->add(*twin).ok());

    ProviderScope session;
    registerTransactions(session);
    EXPECT_TRUE(m_service->failedCardTxn()->isEmpty());
    ASSERT_EQ(m_service->transactionBox()->count(), 1);

    TxnNotifier& holder = session.read(txnNotifierProvider);
    EXPECT_EQ(holder.state().txnlist.size(), 1);
    // Goes straight into the box, past the notifier, so the size moves from 1 to 2 only through
    // the reload.
    ASSERT_TRUE(m_service->transactionBox()->add(*twin).ok());
    ASSERT_TRUE(sessionExitHooks().reloadTransactions);
    runTask(sessionExitHooks().reloadTransactions());
    EXPECT_EQ(holder.state().txnlist.size(), 2);
    sessionExitHooks().reloadTransactions = nullptr;
    txnHooks().showTimedError = nullptr;
}

} // namespace
