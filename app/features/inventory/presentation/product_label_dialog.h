#pragma once

#include "features/inventory/domain/paged_products_notifier.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/catalogue/item_model.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zarv {

class ClockTimer;
class DefaultCheckBox;
class DefaultCheckBoxTile;
class DialogHandler;
class PrinterServiceWrapper;
class PrintProductLabel;
class ProviderScope;
class QirInputField;

/// Prints shelf price labels: the user picks saleable products (pages of 50 with a name
/// search), sets the number of copies and an extra text, and "Хэвлэх" prints one label per
/// product and copy on the main printer with the label paper, in selection order, showing
/// its progress. A label that fails is reported and printing goes on; the final report
/// counts the labels that printed. Closing while labels print asks first.
///
/// The list and the print state live in the scope's PagedProductsNotifier, which the dialog
/// holds while it is open.
class ProductLabelDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay{300};
    static constexpr std::chrono::milliseconds kFirstLabelDelay{300};
    static constexpr std::chrono::milliseconds kBeforeEachLabel{200};
    static constexpr std::chrono::milliseconds kBetweenLabels{500};
    /// How near the end of the list (logical pixels) the next page is asked for.
    static constexpr int kPagingReach = 200;

    /// The printer facade is the service locator's unless given.
    ProductLabelDialog(ProviderScope& scope, std::shared_ptr<DialogHandler> handler,
                       std::shared_ptr<PrinterServiceWrapper> printer = nullptr, QWidget* parent = nullptr);
    ~ProductLabelDialog() override;

    PagedProductsNotifier& notifier() const { return *m_notifier; }
    QirInputField* copiesField() const { return m_copies; }
    QirInputField* extraField() const { return m_extra; }
    QirInputField* searchField() const { return m_search; }
    DefaultCheckBox* selectAll() const { return m_selectAll; }
    QScrollArea* list() const { return m_list; }
    /// The product rows shown, in list order.
    const QList<DefaultCheckBoxTile*>& rows() const { return m_rows; }
    /// The chosen products, in the order they were chosen.
    const QList<ItemModel>& selected() const { return m_selected; }
    /// The copies field's whole number; 1 when it is empty, unreadable or 0.
    int copies() const;
    /// Whether the printing view is up (a print was asked for and has not ended).
    bool isPrinting() const;
    /// "Хэвлэж байна: n / total" and the current item's line, while printing.
    QString progressText() const;
    QString itemText() const;
    /// The view shown: "selection", "loading" or "printing".
    QString shownView() const;

    /// Runs "Хэвлэх" as its title-bar button does.
    void print();
    /// What the dialog's close control asks: true closes.
    QCoro::Task<bool> mayClose();

Q_SIGNALS:
    /// The label of the current item has drawn its first frame with the printer's template.
    void labelReady();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render(const ProductsState& state);
    void renderList(const ProductsState& state);
    void renderPrinting();
    void toggle(const ItemModel& item, bool on);
    void tapSelectAll(std::optional<bool> next);
    void refreshTicks();
    void buildLabel();
    void maybeLoadNextPage();
    QCoro::Task<> printLabels();
    void finish();
    bool isStillOpen() const;

    std::shared_ptr<DialogHandler> m_handler;
    std::shared_ptr<PrinterServiceWrapper> m_printer;
    std::shared_ptr<PagedProductsNotifier> m_notifier;

    QStackedWidget* m_views;
    QirInputField* m_copies;
    QirInputField* m_extra;
    QirInputField* m_search;
    DefaultCheckBox* m_selectAll;
    QScrollArea* m_list;
    QVBoxLayout* m_rowsColumn = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_emptySpinner = nullptr;
    QWidget* m_trailingProgress = nullptr;
    QList<DefaultCheckBoxTile*> m_rows;
    QList<ItemRef> m_shownItems;
    bool m_listRendered = false;
    bool m_listPending = false;

    QLabel* m_printingCaption = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_itemLine = nullptr;
    QWidget* m_labelBoundary = nullptr;
    QPointer<PrintProductLabel> m_label;
    int m_labelFor = -1;
    bool m_labelReady = false;

    QList<ItemModel> m_selected;
    QSet<QString> m_selectedIds;
    QString m_appliedSearch;
    ClockTimer* m_searchTimer;

    int m_itemIndex = 0;
    int m_copyIndex = 0;
    int m_copiesAtStart = 1;
    int m_labelTotal = 0;
    int m_printedLabels = 0;
    /// Set by a print with a selection: the notifier's idle state shows the printing view
    /// only after it (the state starts idle before the dialog's first frame).
    bool m_printRequested = false;
    bool m_loopStarted = false;

    Subscription m_subscription;
};

} // namespace zarv
