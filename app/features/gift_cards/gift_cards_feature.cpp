#include "features/gift_cards/gift_cards_feature.h"

#include "features/authentication/authentication_feature.h"
#include "features/gift_cards/domain/gift_card_list_notifier.h"
#include "features/gift_cards/presentation/gift_card_wrapper_screen.h"
#include "features/home/home_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

void registerGiftCards(ProviderScope& session)
{
    HomePages::registerPage(HomePage::giftCards, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new GiftCardWrapperScreen(scope, parent);
    });
    // The list of a session that has one starts afresh: the next showing of the tab loads it.
    const auto invalidate = [&session] {
        if (session.contains(giftCardListProvider))
            session.read(giftCardListProvider).invalidate();
    };
    sessionExitHooks().invalidateSessionLists[QStringLiteral("gift_cards")] = invalidate;
    pairingListInvalidations()[QStringLiteral("gift_cards")] = invalidate;
}

ZARV_FEATURE(gift_cards, registerGiftCards)

} // namespace zarv
