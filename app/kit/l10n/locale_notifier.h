#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/l10n/app_locale.h"

namespace zarv {

/// The application's locale: Mongolian for the whole life of the process.
struct LocaleState {
    AppLocale locale{QStringLiteral("mn"), std::nullopt, std::nullopt};
    bool operator==(const LocaleState&) const = default;
};

/// Holds the LocaleState; offers nothing that replaces it.
class LocaleNotifier : public Notifier<LocaleState> {
public:
    LocaleNotifier() : Notifier(LocaleState{}) {}
};

extern const NotifierProvider<LocaleNotifier> localeNotifierProvider;

/// The locale the application runs in: language "mn" without country, whatever the locale
/// notifier holds (reading it builds the notifier in the scope).
AppLocale currentLocale(ProviderScope& scope);

} // namespace zarv
