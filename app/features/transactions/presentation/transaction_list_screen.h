#pragma once

#include "features/transactions/domain/txn_day_groups.h"
#include "features/transactions/presentation/transaction_detail_view.h"
#include "shared/providers/notifier.h"

#include <QWidget>

#include <functional>

class QListView;

namespace zarv {

class ProviderScope;
class QirInputField;
class SplitScreenWrapper;
class TransactionListModel;

/// A sales list beside the detail of the chosen sale (1 : 3): the synced sales of the
/// transaction service, or the failed uploads of the sales holder. Sales are grouped by day,
/// newest day first; the search field filters the line names, the total as money and the
/// date text. The selection is a position in the full list and goes back to 0 when it falls
/// outside it.
class TransactionListScreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { synced, failed };

    TransactionListScreen(Mode mode, ProviderScope& scope, std::function<void()> back, QWidget* parent = nullptr);
    ~TransactionListScreen() override;

    qsizetype selectedPosition() const { return m_selected; }
    /// Selects the sale at `position` of the full list (as a tap on its tile does).
    void selectPosition(qsizetype position);
    QirInputField* searchField() const { return m_search; }
    QListView* listView() const { return m_list; }
    TransactionListModel* model() const { return m_model; }
    TransactionDesktopDetailScreen* detail() const { return m_detail; }

private:
    void setRecords(QList<TransactionSyncHiveModel> records);
    void showDetail();
    void resend(const TransactionSyncHiveModel& record);
    void refund(const TransactionSyncHiveModel& record, bool failedCard);
    void reprint(const TransactionSyncHiveModel& record);
    TransactionViewer viewer() const;

    Mode m_mode;
    ProviderScope& m_scope;
    TransactionListModel* m_model = nullptr;
    QirInputField* m_search = nullptr;
    QListView* m_list = nullptr;
    SplitScreenWrapper* m_split = nullptr;
    TransactionDesktopDetailScreen* m_detail = nullptr;
    qsizetype m_selected = 0;
    Subscription m_failedSubscription;
};

/// The synced sales: a tab of the home shells.
class TransactionDesktopScreen : public TransactionListScreen {
    Q_OBJECT
public:
    explicit TransactionDesktopScreen(ProviderScope& scope, QWidget* parent = nullptr);
};

/// The failed uploads, shown at UTC+8: a sub-screen of "Others", with a back action.
class TransactionFailDesktopScreen : public TransactionListScreen {
    Q_OBJECT
public:
    TransactionFailDesktopScreen(ProviderScope& scope, std::function<void()> back, QWidget* parent = nullptr);
};

} // namespace zarv
