/*
 * Turns changes of the stored transaction box into published lists. The constructor arms a
 * single-shot timer whose timeout runs startWatching, which either links the box's change signal
 * to refreshTxnList or rearms the timer until the box is open.
 */
#include "backend/domain/transaction_service.h"

#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"

#include <algorithm>

namespace zarv {

TransactionService::TransactionService(std::shared_ptr<StorageService> storage, QObject* parent)
    : QObject(parent)
    , m_storage(getIt.require<StorageService>(std::move(storage)))
    , m_watchTimer(Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this))
{
    connect(m_watchTimer, &ClockTimer::timeout, this, &TransactionService::startWatching);
    m_watchTimer->start(kFirstWatchDelay);
}

TransactionService::~TransactionService()
{
    disconnect(m_watch);
}

QList<TransactionSyncHiveModel> TransactionService::txnLists() const
{
    const auto box = m_storage ? m_storage->transactionBox() : nullptr;
    if (!box || !box->isOpen())
        return {};
    QList<TransactionSyncHiveModel> list = box->values();
    std::reverse(list.begin(), list.end());
    return list;
}

void TransactionService::refreshTxnList()
{
    Q_EMIT txnListStream(txnLists());
}

void TransactionService::startWatching()
{
    // Dropping the old link first keeps at most one; two would publish each change twice.
    disconnect(m_watch);
    m_watch = {};
    const auto box = m_storage ? m_storage->transactionBox() : nullptr;
    if (!box || !box->isOpen()) {
        m_watchTimer->start(kWatchRetryDelay);
        return;
    }
    // With `this` as context, the link ends when either object is destroyed.
    m_watch = connect(box.get(), &BoxBase::changed, this, [this] { refreshTxnList(); });
}

} // namespace zarv
