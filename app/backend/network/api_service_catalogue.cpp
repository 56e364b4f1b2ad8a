// The catalogue writes, code suggestions, the stock QR check and the floor plan.
#include "backend/network/api_request_body.h"
#include "backend/network/api_service.h"

#include <chrono>

namespace zarv {

using namespace ApiRequestBody;
using namespace std::chrono_literals;

// Shared by the add and edit calls for products, categories and units. No function here is a
// coroutine itself: each uses return, so the body is built before the task is handed back. That is
// why map may be a reference to the caller's by-value parameter, which dies when the caller
// returns.
QCoro::Task<GenericResponse> ApiService::postCatalogueWrite(QString path, const Json& map,
                                                            std::optional<std::pair<const char*, QString>> idKey) const
{
    Json fields = objectCopy(map, "catalogue write");
    // Written after the copy, so a "brc" or id key already present in the caller's map is
    // replaced. Inserts pass no idKey; editUom("7", unit) sends the unit's fields plus "brc" and
    // "uom_id".
    fields["brc"] = storedBrc();
    if (idKey)
        fields[idKey->first] = text(idKey->second);
    return postHeaderBody(std::move(path), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::addProduct(Json product)
{
    return postCatalogueWrite(QStringLiteral("/m25_new/item_insert/"), product, std::nullopt);
}

QCoro::Task<GenericResponse> ApiService::editProduct(QString productId, Json product)
{
    // The pair holds only a pointer to the key, which is fine for a string literal because it
    // lives as long as the program.
    return postCatalogueWrite(QStringLiteral("/m25_new/item_edit/"), product, std::pair{"item_id", productId});
}

QCoro::Task<GenericResponse> ApiService::addCategory(Json category)
{
    return postCatalogueWrite(QStringLiteral("/m25_new/item_category_insert/"), category, std::nullopt);
}

QCoro::Task<GenericResponse> ApiService::editCategory(QString categoryId, Json category)
{
    return postCatalogueWrite(QStringLiteral("/m25_new/item_category_edit/"), category, std::pair{"category_id", categoryId});
}

QCoro::Task<GenericResponse> ApiService::addUom(Json unit)
{
    return postCatalogueWrite(QStringLiteral("/m25_new/item_uom_insert/"), unit, std::nullopt);
}

QCoro::Task<GenericResponse> ApiService::editUom(QString unitId, Json unit)
{
    return postCatalogueWrite(QStringLiteral("/m25_new/item_uom_edit/"), unit, std::pair{"uom_id", unitId});
}

QCoro::Task<GenericResponse> ApiService::getB10SuggestCode(QString prefix)
{
    return getRequest(idPath("/b10/suggest_code/", prefix));
}

QCoro::Task<GenericResponse> ApiService::stockQrStockCheck(QString stockQr)
{
    Json fields = Json::object();
    fields["stock_qr"] = text(stockQr);
    // Takes the value from storedBrcText, while the catalogue writes use storedBrc; keep the two
    // apart when moving code between them.
    fields["brc"] = text(storedBrcText());
    return postHeaderBody(QStringLiteral("/m25_new/tank_stock_qr_check/"), std::move(fields));
}

// ---- Floor plan ------------------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::addTab(Json tables)
{
    // Sends the caller's object without adding "brc" at this level, unlike the catalogue writes.
    return postHeaderBody(QStringLiteral("/m25_new/pos_tab_insert/"), objectCopy(tables, "addTab"));
}

QCoro::Task<GenericResponse> ApiService::putTab(Json tables)
{
    const Json body = headerBody(objectCopy(tables, "putTab"));
    // Same path as addTab, so the PUT method is what marks this as a change. Going through send
    // directly allows both the method and the 3 s limit to be set.
    return send(QStringLiteral("/m25_new/pos_tab_insert/"), {.body = encode(body), .method = ReqMethod::put, .timeout = 3s});
}

QCoro::Task<GenericResponse> ApiService::deleteTab(QString tableId)
{
    return deleteRequest(idPath("/m25_new/pos_tab_view/", tableId));
}

QCoro::Task<GenericResponse> ApiService::addSector(Json hall)
{
    return postHeaderBody(QStringLiteral("/m25_new/pos_sector_insert/"), objectCopy(hall, "addSector"));
}

QCoro::Task<GenericResponse> ApiService::editSector(QString hallId, QString name)
{
    Json fields = Json::object();
    fields["name"] = text(name);
    // The hall id travels in the path and the name alone in the body. deleteSector builds the same
    // path.
    return postHeaderBody(idPath("/m25_new/pos_sector_view/", hallId), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::deleteSector(QString hallId)
{
    return deleteRequest(idPath("/m25_new/pos_sector_view/", hallId));
}

} // namespace zarv
