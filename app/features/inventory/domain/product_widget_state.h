#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"

namespace zarv {

/// The work state of a catalogue screen: the product form's save and the label dialog's
/// print.
enum class ProductWidgetState { idle, loading, finished, error };

/// Whether the product form's save is running. It has no operations of its own: the form
/// sets it to loading before the save and to finished or error by its result, and refuses a
/// second save while it is loading.
class ProductAddStateNotifier : public Notifier<ProductWidgetState> {
public:
    ProductAddStateNotifier() : Notifier(ProductWidgetState::idle) {}
    void set(ProductWidgetState next) { setState(next); }
};

/// Kept for the life of the scope.
extern const NotifierProvider<ProductAddStateNotifier> productAddStateNotifierProvider;

} // namespace zarv
