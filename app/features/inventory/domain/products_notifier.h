#pragma once

#include "features/inventory/domain/product_save_form.h"
#include "foundation/notifiers/auto_dispose_provider.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/records/catalogue/product_search_index.h"

#include <QList>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class HttpService;
class ProductCacheService;
class ProductService;
class ProviderScope;
class StorageService;

/// What the unit form hands to a save, in the order the form passes it.
struct UomUpsert {
    QString description{};
    bool isActive = true;
    /// An edit of the unit `pk`; false for a new unit.
    bool isEdit = false;
    QString name{};
    std::optional<QString> pk{};
    double factor = 1;
    double rounding = 0.01;
    /// A key of uomCategoryList ("unit", "weight", ...).
    QString category{};
    /// A key of uomTypeList ("main_uom", "bigger", "smaller").
    QString type{};
};

/// The saleable items of the local catalogue for the screens that pick a product, and the
/// write path of products and services: `upsertProduct` saves one item on the back-office,
/// reads the stored record back and puts it into "ITEMS", so that the sale screen, the
/// product index and the catalogue pages show it at once.
///
/// The saleable items are looked up in the product index when asked for (itemWithBarcode),
/// so making the notifier reads nothing and its state stays an empty list: a catalogue of any
/// size costs the form and the stock QR check nothing when they open. UI thread only.
class ProductsNotifier : public Notifier<QList<ItemRef>>, public std::enable_shared_from_this<ProductsNotifier> {
public:
    /// The collaborators; the service locator's when not given.
    struct Services {
        std::shared_ptr<ApiService> api;
        std::shared_ptr<HttpService> http;
        std::shared_ptr<StorageService> storage;
        std::shared_ptr<ProductService> products;
        std::shared_ptr<ProductCacheService> index;
    };

    /// `scope` holds the library refresh counter that a save raises.
    explicit ProductsNotifier(ProviderScope& scope, Services services = {});

    /// The first saleable item, in the sale screen's order, whose barcode is `barcode` as it
    /// stands; null when none. Reads one item through the index (the whole saleable list only
    /// when another item's folded or extra barcode comes first).
    ItemRef itemWithBarcode(const QString& barcode) const;

    /// Creates (no "product" in the options) or edits the item on the back-office and mirrors
    /// the accepted record into "ITEMS", waits until the product index shows it (the index
    /// follows the box: in place when no searched text and no place in the order changed,
    /// else a rebuild), drops the sale screen's item cache and raises the library refresh
    /// counter, in that order. Shows its
    /// own toasts. True once the back-office accepted the item, also when the local mirror
    /// could not be refreshed (the next sync brings it; a warning says so); false when the
    /// back-office refused it or nothing was sent. A lost reply of an edit is settled by
    /// reading the item: found with the sent values, it is mirrored as an accepted edit
    /// (writeFoundDoneText()); not found, false (the form offers the save again); not
    /// readable, false with writeOutcomeNotKnownText(), and the next save reads first.
    QCoro::Task<bool> upsertProduct(ProductUpsert save);

    /// Creates or edits the unit on the back-office and puts the accepted one into "uom" under
    /// the saved pk ("data"/"pk" of the reply; else the top-level "pk" of an insert or the
    /// edited unit's pk), then raises the library refresh counter and shows
    /// "Хэмжих нэгж амжилттай бүртгэгдлээ". The saved pk, empty when an accepted reply named
    /// none (nothing is stored then, and a warning is logged); nothing when the back-office
    /// refused the unit or a step failed (an error toast and log either way).
    QCoro::Task<std::optional<QString>> upsertUom(UomUpsert save);
    /// The unit body of the insert and edit requests, in its key order (without "brc").
    static nlohmann::ordered_json uomBody(const UomUpsert& save);

private:
    /// The paths of "imageList": kept ones as they are, new ones uploaded (left out silently
    /// when the upload fails, and not sent at all without a stored branch code).
    QCoro::Task<QStringList> picturePaths(nlohmann::ordered_json imageList);
    /// Steps after the back-office accepted the item; an error text on a local failure.
    QCoro::Task<Result<void, QString>> mirror(QString itemId, double wholesalePrice, double wholesaleQty,
                                              Alive session);

    ProviderScope& m_scope;
    Services m_services;
};

/// Auto-disposed: the form and the "refreshProductsUI" command invalidate it after a save.
extern const AutoDisposeProvider<ProductsNotifier> productsNotifierProvider;

} // namespace zarv
