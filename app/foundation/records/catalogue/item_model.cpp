/*
 * Derives an item's barcode type and picture address from its optional fields, and hands saving to
 * the record's stored place. The address lookup changes nothing; setImagePath builds on it to fill
 * `imagePath`.
 */
#include "foundation/records/catalogue/item_model.h"

namespace zarv {

QString ItemModel::getBarcodeType() const
{
    const QString undefined = QStringLiteral("UNDEFINED");
    if (!barcodes)
        return undefined;
    const Value mainBarcode = barcode ? Value(*barcode) : Value();
    // The first matching entry decides, even when its type is not a text: for barcode "123", an
    // entry "123" of type "ean13" gives "EAN13" and a later "123" is not looked at.
    for (const ValueMap& entry : *barcodes) {
        // A missing "barcode" and a null one both match an item without a barcode.
        if (entry.value(QStringLiteral("barcode")) != mainBarcode)
            continue;
        const Value type = entry.value(QStringLiteral("type"));
        if (type.kind() != ValueKind::text)
            return undefined;
        return type.toText().toUpper();
    }
    return undefined;
}

std::optional<QString> ItemModel::imagePathUnder(const QString& imageBaseAddress) const
{
    if (picturePaths && !picturePaths->isEmpty())
        return imageBaseAddress + picturePaths->first();
    if (picturePath && !picturePath->isEmpty())
        return imageBaseAddress + *picturePath;
    return std::nullopt;
}

void ItemModel::setImagePath(const QString& imageBaseAddress)
{
    // Without a picture, the previous `imagePath` is kept, not cleared.
    if (std::optional<QString> address = imagePathUnder(imageBaseAddress))
        imagePath = std::move(address);
}

StoreStatus ItemModel::save() const
{
    return storedPlace.save(*this);
}

ZARV_RECORD_DEFINITIONS(ItemModel)

} // namespace zarv
