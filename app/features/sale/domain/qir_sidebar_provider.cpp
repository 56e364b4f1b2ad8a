/*
 * Gives the sidebar pages their text form and defines the provider that creates their notifier.
 */
#include "features/sale/domain/qir_sidebar_provider.h"

namespace zarv {

QString toString(QirMainSideBarType type)
{
    switch (type) {
    case QirMainSideBarType::checkout:
        return QStringLiteral("QirMainSideBarType.checkout");
    case QirMainSideBarType::confirmation:
        return QStringLiteral("QirMainSideBarType.confirmation");
    }
    // Null string for a value cast from outside the enumerators.
    return QString();
}

const NotifierProvider<QirSidebarProvider> qirSidebarProvider(
    [](ProviderScope&) { return std::make_shared<QirSidebarProvider>(); });

} // namespace zarv
