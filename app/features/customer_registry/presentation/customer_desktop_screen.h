#pragma once

#include "features/customer_registry/domain/customer_form.h"
#include "features/customer_registry/presentation/add_customer_screen.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "kit/layout/split_list_screen.h"

#include <QList>
#include <QPointer>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace zarv {

class CustomerNotifier;
class ProviderScope;

/// The registry of the local customers, as the Others menu and the restaurant main menu
/// show it: the loading block while the session's CustomerNotifier loads; on a mobile screen
/// the list alone (title, add button, search, rows), otherwise the list (back button, title,
/// search "Хайлт" with the add button inside) beside the selected customer's detail (1 : 3):
/// its name, "Засах" and the read-only form with its notes, or "Харилцагч сонгоно уу".
///
/// The search (lower-cased over name, last name and phone) is taken at each change of its
/// text. Rows are built as the list scrolls. A tap selects the customer and loads its notes;
/// on a mobile screen it also opens its form full screen. The add and "Засах" buttons and
/// the rows' swipe-delete show to managers only and never while the ERP link is on, and the
/// add, edit and delete ask both again where they run.
class CustomerDesktopScreen : public SplitListScreen {
    Q_OBJECT
public:
    /// Rows built at a time as the list scrolls.
    static constexpr int kRowBatch = 20;

    CustomerDesktopScreen(ProviderScope& scope, std::function<void()> onBack, QWidget* parent = nullptr);
    ~CustomerDesktopScreen() override;

    static QString deletedMessage() { return QStringLiteral("Харилцагчийн мэдээлэл амжилттай устгалаа"); }

    /// The customers the list holds now (built as rows or not), in order.
    QList<PosCustomerModel> listedCustomers() const;
    qsizetype listedCount() const { return m_listedAt ? m_listedAt->size() : m_listedFrom.size(); }
    /// How many rows are built.
    int builtRows() const { return int(swipeRowCount()); }
    /// The detail's form, or null (no selection or a mobile layout). The detail's heading
    /// (detailTitle) is the selected customer's name, or "Харилцагч сонгоно уу".
    AddCustomerScreen* detailForm() const { return m_detailForm; }

    /// A tap on a customer's row.
    void onCustomerTap(const PosCustomerModel& customer);
    /// The delete flow of a row's action.
    QCoro::Task<> onDelete(PosCustomerModel customer);
    /// Opens the form for a new customer (the add button).
    void showAddCustomerDialog();
    /// Opens the selected customer's form in the dialog "Харилцагч засах" (the "Засах" button).
    void openEdit();
    /// Builds the next batch of rows (what scrolling to the end of the list does).
    void buildMoreRows() override;

private:
    void fillBody() override;
    void renderList();
    void renderDetail();
    void filterCustomers(const QString& text);

    ProviderScope& m_scope;
    CustomerNotifier& m_customers;
    /// The search over the registry's list, made at the first search of each list.
    CustomerSearchIndex m_index;
    QList<PosCustomerModel> m_indexed;
    /// The list searched at the last change of the search text and the places of what it
    /// found: the list shows those until the text changes again, a reload in between or not.
    QList<PosCustomerModel> m_searched;
    QList<qsizetype> m_found;
    /// What the list holds: the places in `m_listedFrom` of its customers, or all of them.
    QList<PosCustomerModel> m_listedFrom;
    std::optional<QList<qsizetype>> m_listedAt;
    const PosCustomerModel& listedAt(qsizetype i) const { return m_listedFrom.at(m_listedAt ? m_listedAt->at(i) : i); }

    QPointer<AddCustomerScreen> m_detailForm;
    Subscription m_watch;
};

} // namespace zarv
