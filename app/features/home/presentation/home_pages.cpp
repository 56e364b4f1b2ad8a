/*
 * Keeps one process-wide table from home pages to the factories that build them, so the home can
 * open a page without knowing the feature behind it. Features fill the table through registerPage,
 * and create looks a page up there or falls back to a placeholder naming the screen. A
 * registration must come before the create call that needs it, as a placeholder already handed out
 * is not replaced.
 */
#include "features/home/presentation/home_pages.h"

#include "kit/navigation/unbuilt_screen.h"

#include <map>

namespace zarv::HomePages {

namespace {

std::map<HomePage, HomePageFactory>& factories()
{
    // Built on first use, so a registration made during static initialisation elsewhere still
    // finds a constructed map.
    static std::map<HomePage, HomePageFactory> registered;
    return registered;
}

} // namespace

void registerPage(HomePage page, HomePageFactory factory)
{
    factories()[page] = std::move(factory);
}

bool hasPage(HomePage page)
{
    const auto it = factories().find(page);
    // An entry holding an empty std::function counts as no page, because calling it would throw.
    return it != factories().end() && it->second;
}

QWidget* create(HomePage page, ProviderScope& scope, const HomePageContext& context, QWidget* parent)
{
    // A factory that returns null also ends at the placeholder, so callers get a widget in either
    // case.
    if (hasPage(page))
        if (QWidget* built = factories()[page](scope, context, parent))
            return built;
    return new UnbuiltScreen(screenNameOf(page), parent);
}

QString screenNameOf(HomePage page)
{
    switch (page) {
    case HomePage::templateHome: return QStringLiteral("QirTemplateHome");
    case HomePage::transactions: return QStringLiteral("TransactionDesktopScreen");
    case HomePage::reports: return QStringLiteral("ReportDesktopScreen");
    case HomePage::others: return QStringLiteral("OthersDesktopScreen");
    case HomePage::appointments: return QStringLiteral("AppointmentWrapperScreen");
    case HomePage::customers: return QStringLiteral("CustomerListScreenV2");
    case HomePage::giftCards: return QStringLiteral("GiftCardWrapperScreen");
    case HomePage::restaurantTables: return QStringLiteral("RestaurantMainWrapper");
    case HomePage::orderRequest: return QStringLiteral("QirOrderRequestPage");
    case HomePage::orderInfo: return QStringLiteral("QirOrderInfo");
    case HomePage::restaurantMenu: return QStringLiteral("RestaurantMenuWrapper");
    case HomePage::mobileProfile: return QStringLiteral("MobileProfileScreen");
    }
    return QString();
}

void resetForTests()
{
    factories().clear();
}

} // namespace zarv::HomePages
