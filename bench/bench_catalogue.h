/*
 * Builds product lists from a fixed random seed and writes them to a store box. storeCatalogue
 * gets its items from catalogue, which makes them through generatedItem on first use and keeps
 * them in a map for later callers. The items of one catalogue draw from a single generator in
 * turn, so adding, dropping or reordering a draw, or resizing a word list, changes the values
 * drawn after it. The pk depends on the item's position alone.
 */
#pragma once

// The generated catalogue of the product benches: items as the catalogue sync stores them,
// with Mongolian and Latin names of two to four words, EAN-13 barcodes (one in six with a
// second one) and item codes; the same items for the same count on every run.
#include "foundation/records/catalogue/item_model.h"
#include "foundation/store/box.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace zarv::bench {

inline const QStringList kMongolianWords = {
    "сүү", "тараг", "талх", "ус", "цай", "кофе", "мах", "үхрийн", "хонины", "тахианы", "өндөг", "гурил", "будаа",
    "элсэн", "чихэр", "шоколад", "жүүс", "ундаа", "цөцгий", "цөцгийн", "тос", "бяслаг", "ааруул", "хиам", "загас",
    "нарийн", "боов", "жигнэмэг", "шар", "айраг", "дарс", "шампунь", "саван", "угаалгын", "нунтаг", "цаас", "алчуур",
    "шүдний", "оо", "сойз", "давс", "кетчуп", "майонез", "гоймон", "бууз", "банш", "хуушуур", "тарвас", "алим",
    "лийр", "банана", "төмс", "лууван", "байцаа", "сонгино", "сармис", "ногоо", "жимс", "цэвэр", "амттай"};
inline const QStringList kLatinWords = {
    "Coca-Cola", "Pepsi", "Fanta", "Sprite", "Nestle", "Milko", "Alpen", "Gold", "Premium", "Fresh", "Classic",
    "Light", "Original", "Mini", "Max", "Family", "Organic", "Bio", "Extra", "Super", "Choco", "Vanilla",
    "Strawberry", "Lemon", "Orange", "Apple", "Mint", "Energy", "Red", "Blue", "Green", "Black", "White", "Royal",
    "Star", "Khan", "Nomin", "Tavan", "Bogd", "Altan"};
inline const QStringList kSizes = {"1л", "0.5л", "1.5л", "250мл", "500г", "1кг", "100г", "200г", "2кг", "330мл", "12ш", "6ш"};

// Fills a three-digit prefix up to twelve digits at random, then appends the check digit: digits
// at even indexes count once, at odd ones three times. For 865000000000 the sum is 8 + 18 + 5 =
// 31, so the last digit is 9.
inline QString ean13(std::mt19937& random)
{
    // Repeated entries act as weights: 865 fills seven of the twelve places.
    static const char* const prefixes[] = {"865", "865", "865", "865", "865", "865", "865", "460", "490", "500", "690", "880"};
    QString digits = QString::fromLatin1(prefixes[random() % 12]);
    while (digits.size() < 12)
        digits.append(QChar(u'0' + char16_t(random() % 10)));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i].unicode() - u'0') * (i % 2 ? 3 : 1);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return digits + QChar(u'0' + char16_t((10 - sum % 10) % 10));
}

/// The pk of item `n` of every catalogue.
inline QString generatedPk(int n)
{
    return QString::number(100000 + n);
}

/// An item as the catalogue sync stores it, with a name of two to four words.
inline ItemModel generatedItem(int n, std::mt19937& random)
{
    const auto pick = [&](const QStringList& from) { return from[int(random() % from.size())]; };
    QStringList words;
    const int count = 2 + int(random() % 3);
    for (int w = 0; w < count; ++w) {
        QString word = random() % 3 == 0 ? pick(kLatinWords) : pick(kMongolianWords);
        if (w == 0 && !word.isEmpty() && word[0].isLower())
            word[0] = word[0].toUpper();
        words.append(word);
    }
    // One name in four also gets a percentage such as 3.2%; this and the size come on top of the
    // two to four words.
    if (random() % 4 == 0)
        words.append(QStringLiteral("%1.%2%").arg(random() % 10).arg(random() % 10));
    words.append(pick(kSizes));

    const QString pk = generatedPk(n);
    ItemModel item;
    item.pk = pk;
    item.flag = QStringLiteral("10");
    item.name = words.join(QLatin1Char(' '));
    // One code in five is a bare number; the others are padded to six digits, so item 42 gets
    // P000042.
    item.code = random() % 5 == 0 ? QString::number(200000 + n) : QStringLiteral("P%1").arg(n, 6, 10, QLatin1Char('0'));
    item.description = QStringLiteral("Хадгалах нөхцөл: хуурай, сэрүүн газар. Багц %1.").arg(random() % 100);
    item.measure = QStringLiteral("ширхэг");
    item.itemType = QStringLiteral("Бараа");
    item.isForSale = random() % 20 != 0;
    item.isCapitalTaxable = random() % 2 == 0;
    // Ranges from 500 to 10499.9 in steps of 0.1.
    item.price = double(random() % 100000) / 10.0 + 500;
    item.priceWithVat = Number(*item.price);
    item.picturePath = QStringLiteral("/media/items/%1.jpg").arg(pk);
    item.publicInventoryCategoryCode = QStringLiteral("0122%1").arg(random() % 100);
    item.inventoryCategoryKey = QString::number(random() % 300);
    item.vatType = QStringLiteral("has_vat");
    item.barcode = ean13(random);
    item.uomId = QStringLiteral("1");
    // The cast to a signed type comes before the subtraction, as the unsigned draw would wrap
    // below zero; quantities run from -10 to 39.
    item.totalQty = Number(double(qint64(random() % 50) - 10));
    item.itemTypeKey = QStringLiteral("product");
    // The item's own barcode goes in first, so the first entry of barcodes matches item.barcode.
    QStringList allBarcodes{*item.barcode};
    if (random() % 6 == 0)
        allBarcodes.append(ean13(random));
    QList<ValueMap> barcodes;
    for (const QString& barcode : allBarcodes) {
        ValueMap entry;
        entry.insert(QStringLiteral("barcode"), Value(barcode));
        entry.insert(QStringLiteral("type"), Value("EAN13"));
        barcodes.append(entry);
    }
    item.barcodes = barcodes;
    item.uomName = QStringLiteral("ширхэг");
    item.lastUpdatedDate = DateTime::local(2025, 3, 7, 9, 5, 1, 250);
    return item;
}

/// The catalogues made so far, by count.
inline std::map<int, std::vector<ItemModel>>& madeCatalogues()
{
    static std::map<int, std::vector<ItemModel>> made;
    return made;
}

// Returns the kept items of this count, made on the first call. The reference stays valid while
// other counts are added, because a std::map doesn't move its elements. The count must not be
// negative.
inline const std::vector<ItemModel>& catalogue(int count)
{
    auto& items = madeCatalogues()[count];
    if (items.empty()) {
        // A new generator with the same seed for each count makes a smaller catalogue the exact
        // beginning of a larger one.
        std::mt19937 random(20250307);
        items.reserve(size_t(count));
        for (int n = 0; n < count; ++n)
            items.push_back(generatedItem(n, random));
    }
    return items;
}

/// Stores catalogue(count) in `box` under the items' pks, 5000 to a write; false when a write failed.
inline bool storeCatalogue(Box<ItemModel>& box, int count)
{
    const std::vector<ItemModel>& items = catalogue(count);
    // For 12000 items this writes batches of 5000, 5000 and 2000; for none it writes nothing and
    // returns true.
    for (size_t first = 0; first < items.size(); first += 5000) {
        std::vector<std::pair<BoxKey, ItemModel>> batch;
        for (size_t n = first; n < std::min(items.size(), first + 5000); ++n)
            batch.emplace_back(BoxKey(*items[n].pk), items[n]);
        // The batch holds copies, so moving it away leaves the kept catalogue intact. The first
        // failure ends the loop without undoing earlier batches.
        if (!box.putMany(std::move(batch)).ok())
            return false;
    }
    return true;
}

} // namespace zarv::bench
