#pragma once

#include "foundation/records/catalogue/public_item_category_model.h"
#include "foundation/records/catalogue/uom_model.h"
#include "utilities/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

namespace zarv {

/// What the product form hands to a save, in the order the form passes it.
///
/// `productData` is the form's options map: "product" (the edited item's JSON form, null for
/// a new item), "imageList", "vatType", "isCapitalTaxable", "publicCategoryValue",
/// "barcodeValues", "selectedTaxProductCode", "isForSale", "isForPurchase" and
/// "selectedInventoryCategory" (not read by the save); any of them may be absent or null.
struct ProductUpsert {
    nlohmann::ordered_json productData = nlohmann::ordered_json::object();
    QString barcode{};
    QString code{};
    /// A product; false for a service.
    bool isProduct = true;
    QString name{};
    double price = 0;
    double wholesalePrice = 0;
    double wholesaleQty = 0;
    std::optional<QString> categoryId{};
    QStringList tags{};
    std::optional<QString> uomId{};
};

/// One entry of "imageList" as the save reads it.
struct KeptImage {
    QString path;
};
struct NewImage {
    /// The picked file on this machine and the name it is sent under.
    QString localPath;
    QString fileName;
};
using ImageListEntry = std::variant<std::monostate, KeptImage, NewImage>;

/// Reads one "imageList" entry: a text is a stored path; a map with "is_uploaded" true is
/// stored under its "name" (its "file" when "name" is null) when that is a text; any other
/// map is a new image whose "file" must be an object with a text "path" (its "name", else
/// the path's last segment, is the file name). Everything else is skipped (monostate).
ImageListEntry readImageListEntry(const nlohmann::ordered_json& entry);

/// The unit a service is saved with: the id of the first stored unit whose category "key"
/// is "unit" (the empty text for one without an id). Nothing when units are stored but none
/// is of category "unit"; `chosen` when no unit is stored at all.
std::optional<std::optional<QString>> serviceUnit(const QList<UomModel>& units, const std::optional<QString>& chosen);

/// The item body of the insert and edit requests, in its key order (without "brc" and
/// "item_id", which the REST facade adds). `edited` is the edited item's JSON form (null
/// for a new item): unless the form sets them, an edit keeps its own sale and purchase flags
/// and its description.
nlohmann::ordered_json productBody(const ProductUpsert& save, const std::optional<QString>& uomId,
                                   const QStringList& picturePaths);

/// The item id of an accepted insert or edit: "data"/"pk", else "pk", else "item_id" of the
/// reply, as text (an integer counts as its digits). Empty when the reply has none; an
/// error when the id is of another kind.
Result<QString, QString> replyItemId(const nlohmann::ordered_json& ret);

/// The read-back record turned into the stored item form (see the table of the save):
/// object references become keys and texts, the public category is resolved against the
/// stored VAT-liable categories and the tax product code against the VAT-free ones followed
/// by the zero-rated ones.
nlohmann::ordered_json normalisedReadBack(nlohmann::ordered_json record, double wholesalePrice, double wholesaleQty,
                                          const QList<PublicItemCategoryModel>& hasVat,
                                          const QList<PublicItemCategoryModel>& vatFreeThenZero);

/// Whether a picture path of a reply may be joined to the image store's address: not empty,
/// without a scheme, not absolute (no leading "/" or "\"), and without a ".." segment.
bool isRelativeStorePath(const QString& path);

} // namespace zarv
