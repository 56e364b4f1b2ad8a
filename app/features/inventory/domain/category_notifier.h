#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/public_item_category_model.h"
#include "foundation/responses/generic_response.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class StorageService;

enum class CategoryWidgetState { idle, loading, finished, error };
/// "CategoryWidgetState." followed by the value's name.
QString toString(CategoryWidgetState state);

// NOTE: the backend's state holds a placeholder of the same name (app_providers.h) that
// nothing uses; until it goes, the category save lives in a namespace of its own.
namespace inventory {

struct CategoryState {
    /// The state of the last save.
    CategoryWidgetState categoryAddState = CategoryWidgetState::idle;
    /// Every category of box "CATEGORY", sorted (CategoryNotifier::sort).
    QList<ItemCategoryModel> categories{};

    bool operator==(const CategoryState&) const = default;
};

} // namespace inventory

/// What the category form hands to a save.
struct CategoryUpsert {
    /// The edited category; none for a new one.
    std::optional<ItemCategoryModel> category{};
    QString name{};
    QString code{};
    /// The sort priority ("erembe").
    qint64 priority = 0;
    bool isCapitalTaxable = false;
    /// A category of products; false for services.
    bool isProduct = true;
    /// The chosen unified classification entry (VAT-liable goods).
    std::optional<PublicItemCategoryModel> publicCategory{};
    std::optional<ItemCategoryModel> parent{};
    /// The chosen VAT-exempt or zero-rated classification entry.
    std::optional<PublicItemCategoryModel> taxProductCode{};
    /// "has_vat", "vat_free" or "vat_zero".
    QString vatType{};
};

namespace inventory {

/// The item categories of the local store as one sorted list, and the save of one category
/// on the back-office. An accepted save is written into box "CATEGORY" at once (a new one
/// as built from the body, an edit merged into the stored record), so that the form, the
/// sale screen and the restaurant menu show it before the next sync.
///
/// The list is read at creation, after every local write and after every successful save;
/// changes that others make to the box show only at the next of these. UI thread only.
class CategoryNotifier : public Notifier<CategoryState>, public std::enable_shared_from_this<CategoryNotifier> {
public:
    using Json = nlohmann::ordered_json;

    /// The store and the REST facade of the service locator unless given. Loads at once.
    explicit CategoryNotifier(std::shared_ptr<StorageService> storage = nullptr, std::shared_ptr<ApiService> api = nullptr);

    /// Saves the category (insert or edit), then reloads the restaurant's halls and menu and
    /// the list. True when the back-office accepted it; an error toast otherwise.
    QCoro::Task<bool> upsertCategory(CategoryUpsert save);
    /// The insert and its local record; answers the reply as it came.
    QCoro::Task<GenericResponse> addCategory(Json body);
    /// The edit and its merge into the stored record; answers the reply as it came.
    QCoro::Task<GenericResponse> editCategory(Json body, QString pk);

    /// The categories that may be a parent: those without a parent reference, in list order.
    QList<ItemCategoryModel> parentCategories() const;
    void changeProductAddState(CategoryWidgetState next);

    /// By priority ("erembe", none counts as 99), then the latest update first (none counts
    /// as now, read once per sort), then by pk.
    static void sort(QList<ItemCategoryModel>& categories);

    /// The body of a save, in its key order.
    static Json categoryBody(const CategoryUpsert& save);

private:
    void loadCategories();
    /// The classification reference of the local record for a chosen id: {"key", "code",
    /// "name"} of the stored entry, {"key"} for an unknown one; none for an empty id.
    std::optional<ValueMap> publicReference(const Json& id) const;

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<ApiService> m_api;
};

/// Kept for the life of the scope.
extern const NotifierProvider<CategoryNotifier> categoryNotifierProvider;

} // namespace inventory

} // namespace zarv
