/*
 * Reads, replaces and totals the lines of a held cart. Reading goes through forEachLine, which
 * picks the container by isService, so that flag must be set before setLines and not flipped on
 * its own afterwards.
 */
#include "foundation/records/sale/temp_cart_model.h"

#include "utilities/money.h"

namespace zarv {

namespace {

template<typename Visit>
void forEachLine(const TempCartModel& cart, Visit&& visit)
{
    if (cart.isService) {
        for (const CartItemModel& line : cart.items)
            visit(line);
    } else {
        for (const auto& [pk, line] : cart.itemsByPk)
            visit(line);
    }
}

} // namespace

QList<CartItemModel> TempCartModel::lines() const
{
    QList<CartItemModel> all;
    forEachLine(*this, [&](const CartItemModel& line) { all.append(line); });
    return all;
}

void TempCartModel::setLines(const QList<CartItemModel>& lines)
{
    // Both containers are emptied first, so lines from the other mode cannot linger.
    items.clear();
    itemsByPk = {};
    if (isService) {
        items = lines;
        return;
    }
    for (const CartItemModel& line : lines) {
        const QString pk = line.item ? line.item->pk.value_or(QString()) : QString();
        itemsByPk.insert(pk, line);
    }
}

double TempCartModel::calculateTotal() const
{
    double sum = 0.0;
    forEachLine(*this, [&](const CartItemModel& line) {
        // Only an explicit true skips the line; an absent flag counts it. Lines of 100 discounted
        // to 80, 50 undiscounted and a reward of 10 total 130.
        if (line.isPromotionItem == true)
            return;
        sum += line.discountedTotalPrice ? *line.discountedTotalPrice : line.amount();
    });
    // Removes binary summing noise: 0.1 + 0.2 gives 0.30000000000000004 and comes out as 0.3.
    return roundHalfAwayFromZero(sum, 8);
}

double TempCartModel::calculateTotalVat() const
{
    double sum = 0.0;
    forEachLine(*this, [&](const CartItemModel& line) { sum += line.vat * line.quantity; });
    return roundHalfAwayFromZero(sum, 8);
}

bool TempCartModel::operator==(const TempCartModel& other) const
{
    return records::equal(*this, other);
}

size_t TempCartModel::recordHash(size_t seed) const
{
    return records::hash(*this, seed);
}

} // namespace zarv
