#pragma once

#include "features/appointments/domain/sale_order_helpers.h"
#include "features/appointments/presentation/appointment_detail_sections.h"
#include "features/appointments/presentation/inline_draft_order_line_row.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarv {

class ProviderScope;
class StorageService;

/// The order-lines card of the appointment detail panel: the saved lines of the order,
/// grouped by the item type of their product (services, consumables, products, other types,
/// then lines without a known product) and numbered by their place in the order; the draft
/// rows of new lines below them; the totals of both; and "Мөр нэмэх", which opens a draft row
/// for a product picked from the offered catalogue. Drafts are written to the order only by
/// the save the card registers with the panel at its start, one row after another in the
/// order they were added; the panel's pending-lines flag is raised while a draft row has a
/// product.
class AppointmentDetailOrderLinesSection : public QWidget {
    Q_OBJECT
public:
    AppointmentDetailOrderLinesSection(ProviderScope& scope, AppointmentOrderLinesSectionInputs inputs, QWidget* parent = nullptr);
    ~AppointmentDetailOrderLinesSection() override;

    /// The order as the panel now has it. Another order id drops every draft.
    void setAppointment(const AppointmentRecord& appointment);
    /// The service has started: "Мөр нэмэх" is not offered.
    void setServiceStartedLock(bool locked);

    /// The product list of "Мөр нэмэх"; a pick opens a draft row with that product.
    QCoro::Task<> showAddLineProductDialog();

    // ---- What the card shows (tests read it) -----------------------------------------------------

    const QList<AppointmentSaleProduct>& products() const { return m_products; }
    /// The draft rows, in the order they were added.
    QList<InlineDraftOrderLineRow*> draftRows() const;
    /// The rows of the saved lines, top to bottom; each holds the labels "orderLineNumber",
    /// "orderLineName", "orderLineQuantity", "orderLineUnitPrice", "orderLineDiscount" and
    /// "orderLineTotal".
    QList<QWidget*> savedLineRows() const { return m_savedRows; }
    /// The totals row (labels "orderLinesTotalQuantity", "orderLinesTotalDiscount",
    /// "orderLinesTotalAmount"); hidden without lines.
    QWidget* totalsRow() const { return m_totals; }
    QLabel* badge() const { return m_badge; }
    /// Hidden without a pricelist of its own.
    QLabel* pricelistChip() const { return m_chip; }
    QLabel* emptyText() const { return m_empty; }
    QPushButton* addLineButton() const { return m_addLine; }

private:
    static QCoro::Task<> saveAllOf(QPointer<AppointmentDetailOrderLinesSection> section);
    QCoro::Task<> saveAllPendingLines();
    void addDraftLineWithProduct(const ItemModel& product);
    void onDraftLineChanged(quint64 key, std::optional<DraftOrderLineSummary> summary);
    void removeDraftByKey(quint64 key);
    void clearDrafts();
    void updatePendingNotifier();
    void rebuildSavedLines();
    void renumberDrafts();
    void renderHeader();
    void renderTotals();
    void renderAddButton();

    AppointmentOrderLinesSectionInputs m_inputs;
    std::shared_ptr<StorageService> m_storage;
    QList<AppointmentSaleProduct> m_products;
    /// The item type of each offered pk (the first product of that pk).
    QHash<QString, QString> m_itemTypeOfPk;

    quint64 m_nextKey = 1;
    QList<quint64> m_draftKeys;
    QSet<quint64> m_pendingKeys;
    QHash<quint64, DraftOrderLineSummary> m_summaries;
    QHash<quint64, ItemModel> m_initialProducts;
    QHash<quint64, QPointer<InlineDraftOrderLineRow>> m_rows;

    QLabel* m_badge = nullptr;
    QLabel* m_chip = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_savedBox = nullptr;
    QVBoxLayout* m_savedLayout = nullptr;
    QList<QWidget*> m_savedRows;
    QWidget* m_draftBox = nullptr;
    QVBoxLayout* m_draftLayout = nullptr;
    QWidget* m_totals = nullptr;
    QLabel* m_totalQuantity = nullptr;
    QLabel* m_totalDiscount = nullptr;
    QLabel* m_totalAmount = nullptr;
    QPushButton* m_addLine = nullptr;
};

} // namespace zarv
