#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"

#include <QString>

#include <functional>

namespace zarv {

/// The pages of the checkout sidebar.
enum class QirMainSideBarType { checkout, confirmation };

/// "QirMainSideBarType.checkout", "QirMainSideBarType.confirmation".
QString toString(QirMainSideBarType type);

/// Which page the checkout sidebar shows; `checkout` at start. The favourites editor turns it
/// to `confirmation` while the cashier arranges favourites and back when it is saved.
class QirSidebarProvider : public Notifier<QirMainSideBarType> {
public:
    QirSidebarProvider() : Notifier(QirMainSideBarType::checkout) {}
    QirMainSideBarType sidebarType() const { return state(); }
    void showSidebar(QirMainSideBarType type) { setState(type); }
};

/// What the confirmation page shows: its heading, its button text and the button's action.
struct QirSidebarConfirmationConfig {
    QString title;
    QString buttonText;
    std::function<void()> onConfirm;
};

/// The sidebar page notifier of a sale module's scope.
extern const NotifierProvider<QirSidebarProvider> qirSidebarProvider;

} // namespace zarv
