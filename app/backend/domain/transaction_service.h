#pragma once

#include "foundation/records/sale/transaction_sync_hive_model.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <memory>

namespace zarv {

class ClockTimer;
class StorageService;

/// Publishes the completed sales kept on the terminal (the "transaction" box), newest
/// first, whenever the box changes, so that the transaction screens refresh by themselves.
///
/// Half a second after it is made the service starts watching the box; while the box is
/// not open yet it tries again every second. Nothing is published at start: the first list
/// goes out at the first change of the box or the first refreshTxnList. A singleton of the
/// service locator's business group. UI thread only; store errors are swallowed.
class TransactionService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstWatchDelay{500};
    static constexpr std::chrono::milliseconds kWatchRetryDelay{1000};

    /// Takes the store from the service locator unless given.
    explicit TransactionService(std::shared_ptr<StorageService> storage = nullptr, QObject* parent = nullptr);
    ~TransactionService() override;

    /// Every stored sale in the reverse of the box's key order (sales are added under
    /// increasing keys, so the most recent comes first); empty when the box is closed.
    QList<TransactionSyncHiveModel> txnLists() const;
    /// Publishes txnLists() now.
    void refreshTxnList();
    /// Whether the box is being watched.
    bool isWatching() const { return bool(m_watch); }

Q_SIGNALS:
    /// The stored list, at every change of the box and at every refreshTxnList. A listener
    /// hears only the lists published after it connected.
    void txnListStream(const QList<zarv::TransactionSyncHiveModel>& transactions);

private:
    void startWatching();

    std::shared_ptr<StorageService> m_storage;
    ClockTimer* m_watchTimer = nullptr;
    QMetaObject::Connection m_watch;
};

} // namespace zarv
