/*
 * Maps a route name to a newly built page by exact comparison, so "/product/" or "/Product" gives
 * nullptr. Only the category page takes the provider scope; `parent` is passed on to whichever
 * page is made.
 */
#include "features/sale/presentation/catalogue/sale_catalogue_routes.h"

#include "features/sale/presentation/catalogue/qir_category_page.h"
#include "features/sale/presentation/catalogue/qir_discount_page.h"
#include "features/sale/presentation/catalogue/qir_product_page.h"

namespace zarv {

QWidget* createSaleCatalogueRoute(const QString& route, ProviderScope& scope, QWidget* parent)
{
    if (route == QLatin1String("/category"))
        return new QirCategoryPage(scope, true, parent);
    if (route == QLatin1String("/service"))
        return new QirServicePage(true, parent);
    if (route == QLatin1String("/product"))
        return new QirProductPage(true, parent);
    if (route == QLatin1String("/discount"))
        return new QirDiscountPage(true, parent);
    return nullptr;
}

} // namespace zarv
