#pragma once

#include "features/transactions/domain/txn_day_groups.h"
#include "features/transactions/presentation/transaction_detail_view.h"
#include "foundation/notifiers/notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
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
///
/// In a window of the mobile class the list stands alone: a tap opens the sale's detail in
/// its mobile form, a synced sale in the full-screen "Дэлгэрэнгүй" dialog, a failed upload as
/// a page pushed on the root navigator. The synced list drops its search field there. An open
/// mobile detail closes once its sale has left the list (returned, resent).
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
    /// Whether the list stands alone (the window is of the mobile class).
    bool isMobileLayout() const { return m_mobile; }
    /// The detail opened by a tap on the mobile list; null when none is open.
    TransactionDesktopDetailScreen* mobileDetail() const { return m_mobileDetail; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setRecords(QList<TransactionSyncHiveModel> records);
    void showDetail();
    /// The detail of a list that changed under it (a return, a resend, a sync of the sales):
    /// the page is built on a later turn of the event loop, once for any number of changes
    /// meanwhile, apart from the work that changed the list; until then the page it replaces
    /// takes no action. The screen's first records are shown at once.
    void showDetailSoon();
    /// Lays the screen out for the class of its window when that class changed.
    void followScreenClass();
    void openMobileDetail(qsizetype position);
    void closeMobileDetail();
    /// The detail of `stored` (its failed-mode copy shows the formatted date); the actions
    /// read `stored` and keep the busy state on the detail they came from.
    TransactionDesktopDetailScreen* makeDetail(const std::optional<TransactionSyncHiveModel>& stored, bool mobile);
    void resend(const TransactionSyncHiveModel& record, QPointer<TransactionDesktopDetailScreen> detail);
    void refund(const TransactionSyncHiveModel& record, bool failedCard, QPointer<TransactionDesktopDetailScreen> detail);
    void reprint(const TransactionSyncHiveModel& record, QPointer<TransactionDesktopDetailScreen> detail);
    TransactionViewer viewer(bool mobile) const;

    Mode m_mode;
    ProviderScope& m_scope;
    TransactionListModel* m_model = nullptr;
    QirInputField* m_search = nullptr;
    QListView* m_list = nullptr;
    SplitScreenWrapper* m_split = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_heading = nullptr;
    QWidget* m_rule = nullptr;
    QWidget* m_searchBox = nullptr;
    TransactionDesktopDetailScreen* m_detail = nullptr;
    bool m_mobile = false;
    /// The open mobile detail, the sale it shows and what holds it (dialog or pushed page).
    QPointer<TransactionDesktopDetailScreen> m_mobileDetail;
    std::optional<TransactionSyncHiveModel> m_mobileRecord;
    QPointer<QWidget> m_mobileHolder;
    qsizetype m_selected = 0;
    /// Set once the first records are shown: later changes of the list reach the detail on a
    /// later turn (showDetailSoon); whether that turn is still due.
    bool m_detailsFollow = false;
    bool m_detailDue = false;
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
