#pragma once

#include "foundation/records/sale/transaction_sync_hive_model.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zarv {

/// The actions the detail page starts; an unset action leaves its button disabled.
struct TransactionDetailActions {
    std::function<void(const TransactionSyncHiveModel&)> reprint{};
    /// The return of a synced sale (`failedCard` false) or the card return of a failed one.
    std::function<void(const TransactionSyncHiveModel&, bool failedCard)> refund{};
    std::function<void(const TransactionSyncHiveModel&)> resend{};
};

/// Who looks at the page and where: what decides the action area.
struct TransactionViewer {
    bool isManager = false;
    bool isMobile = false;
    /// The POS activity ("APPOINTMENT" offers no return on the desktop row).
    QString posActivity{};
};

/// Which buttons the action area holds, in order, and whether they share one row.
struct TransactionActionArea {
    bool refund = false;
    bool cardRefund = false;
    bool resend = false;
    bool reprint = false;
    bool oneRow = false;

    bool operator==(const TransactionActionArea&) const = default;
};
TransactionActionArea transactionActionArea(const TransactionSyncHiveModel& record, bool failedMode, const TransactionViewer& viewer);
/// A card line: card_paid above 0 and a payment line with a trace number.
bool hasCardLine(const TransactionSyncHiveModel& record);

/// One stored sale as a receipt-like page (TransactionDesktopDetailScreen): the header, the
/// shop and bill rows, the item rows, the totals, the payments and the action area of its
/// mode. Without a record the empty state; while busy the loading block.
class TransactionDesktopDetailScreen : public QWidget {
    Q_OBJECT
public:
    TransactionDesktopDetailScreen(std::optional<TransactionSyncHiveModel> record, bool failedMode, TransactionViewer viewer,
                                   TransactionDetailActions actions, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    const std::optional<TransactionSyncHiveModel>& record() const { return m_record; }
    /// "Гүйлгээний мэдээлэл\nхоосон"
    static QString emptyText();

private:
    void rebuild();
    QWidget* buildPage();
    QWidget* buildActions();

    std::optional<TransactionSyncHiveModel> m_record;
    bool m_failedMode;
    TransactionViewer m_viewer;
    TransactionDetailActions m_actions;
    bool m_busy = false;
    QVBoxLayout* m_root = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_loading = nullptr;
};

} // namespace zarv
