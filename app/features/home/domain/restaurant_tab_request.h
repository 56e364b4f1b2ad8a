#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"

#include <optional>

namespace zarv {

/// A request to the restaurant desktop shell to switch tabs, sent by the order list after
/// it selected the table of the order the cashier opened.
struct RestaurantDesktopTabRequest {
    int tabIndex = 0;
    bool fromTap = false;
    bool pushOrderRequest = false;
    bool operator==(const RestaurantDesktopTabRequest&) const = default;
};

/// Holds the pending request, none at start. The shell takes a request as soon as it
/// arrives and sets the value back to none.
class RestaurantDesktopTabRequestNotifier : public Notifier<std::optional<RestaurantDesktopTabRequest>> {
public:
    RestaurantDesktopTabRequestNotifier() : Notifier(std::nullopt) {}
    void request(const RestaurantDesktopTabRequest& request) { setState(request); }
    void clear() { setState(std::nullopt); }
};

extern const NotifierProvider<RestaurantDesktopTabRequestNotifier> restaurantDesktopTabRequestProvider;

} // namespace zarv
