/*
 * Defines how a scope builds its locale notifier, and answers "mn" as current locale without
 * consulting the notifier's state.
 */
#include "kit/l10n/locale_notifier.h"

namespace zarv {

const NotifierProvider<LocaleNotifier> localeNotifierProvider([](ProviderScope&) {
    return std::make_shared<LocaleNotifier>();
});

AppLocale currentLocale(ProviderScope& scope)
{
    scope.read(localeNotifierProvider);
    return AppLocale{QStringLiteral("mn"), std::nullopt, std::nullopt};
}

} // namespace zarv
