#pragma once

#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/product_search_index.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zarv {

class BusySpinner;
class DefaultCheckBox;
class DialogHandler;
class QirInputField;
class TextController;

/// The product picker of a favourite page: a search field, the category chips, the
/// select-all box with the count of chosen items, and the paged list of products (20 a
/// page from the sale state's item loader) with a check box per row. Products already on
/// the page are not offered; at most 36 can be chosen. The dialog's "Нэмэх" hands the
/// chosen items, in the order they were chosen, to `onAdd` and closes the dialog.
///
/// The list keeps asking for pages until the loader itself returns an empty one, so a page
/// whose items were all left out (already placed, another category) does not end it.
class QirFavouriteAddItemView : public QWidget {
    Q_OBJECT
public:
    using OnAdd = std::function<void(const QList<ItemRef>& chosen)>;
    static constexpr int kMaxSelection = 36;
    static constexpr int kMaxCategories = 20;

    QirFavouriteAddItemView(QString itemType, OnAdd onAdd, std::shared_ptr<DialogHandler> handler,
                            QList<ItemRef> existingItems, QWidget* parent = nullptr);
    ~QirFavouriteAddItemView() override;

    /// The items listed so far, in order.
    const QList<ItemRef>& loadedItems() const { return m_loaded; }
    const QList<ItemRef>& selection() const { return m_selection; }
    bool isSelected(const ItemRef& item) const;
    /// Whether the list has ended (its last page arrived) or failed.
    bool listEnded() const { return m_ended; }
    bool listFailed() const { return m_failed; }
    bool isLoadingPage() const { return m_loadingPage; }
    /// How many pages the loader was asked for since the last restart.
    int pagesRequested() const { return m_pagesRequested; }
    const QList<ItemCategoryModel>& categories() const { return m_categories; }
    const std::optional<QString>& chosenCategoryPk() const { return m_chosenCategory; }
    QirInputField* searchField() const { return m_search; }
    DefaultCheckBox* selectAllBox() const { return m_selectAll; }
    /// The count pill ("<n> бараа сонгосон"); hidden while nothing is chosen.
    QLabel* countPill() const { return m_count; }
    /// The chip labels, "Бүгд" first; empty while no chip is shown.
    QStringList chipLabels() const;

    void toggle(const ItemRef& item);
    void tapSelectAll();
    /// Chooses the category of `pk` (none: "Бүгд"); choosing the chosen one clears it.
    void chooseCategory(const std::optional<QString>& pk);
    void setSearchText(const QString& text);
    /// "Нэмэх".
    void confirm();
    /// Restarts the list from page 0.
    void restart();
    /// Asks for the next page when the list has not ended and none is on its way.
    void loadNextPage();

private:
    static QCoro::Task<> loadPage(QPointer<QirFavouriteAddItemView> self, int generation, int page);
    static QCoro::Task<> loadCategories(QPointer<QirFavouriteAddItemView> self);
    void pageArrived(int generation, int page, const QList<ItemRef>& items);
    void pageFailed(int generation);
    void rebuildChips();
    void clearRows();
    void appendRows(const QList<ItemRef>& items);
    void refreshSelectionBar();
    bool selectAllTicked() const;

    QString m_itemType;
    OnAdd m_onAdd;
    std::shared_ptr<DialogHandler> m_handler;
    QList<ItemRef> m_existing;

    QList<ItemRef> m_loaded;
    QList<ItemRef> m_selection;
    QString m_searchText;
    QList<ItemCategoryModel> m_categories;
    std::optional<QString> m_chosenCategory;
    bool m_loadingCategories = true;
    int m_generation = 0;
    int m_nextPage = 0;
    int m_pagesRequested = 0;
    bool m_loadingPage = false;
    bool m_ended = false;
    bool m_failed = false;

    TextController* m_searchController = nullptr;
    QirInputField* m_search = nullptr;
    QWidget* m_chipStrip = nullptr;
    QHBoxLayout* m_chips = nullptr;
    BusySpinner* m_categorySpinner = nullptr;
    QList<QPushButton*> m_chipButtons;
    DefaultCheckBox* m_selectAll = nullptr;
    QLabel* m_count = nullptr;
    QScrollArea* m_area = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_status = nullptr;
    QList<QPair<ItemRef, DefaultCheckBox*>> m_rowBoxes;
};

} // namespace zarv
