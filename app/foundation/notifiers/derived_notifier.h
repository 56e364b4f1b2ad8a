#pragma once

#include "foundation/notifiers/notifier.h"

#include <functional>

namespace zarv {

/// A value computed from another notifier's state and recomputed at each of its changes.
/// It has no operations of its own: writes go through the notifier it follows, which must
/// outlive it (both live in the same ProviderScope, the source created first).
template<typename T>
class DerivedNotifier : public Notifier<T> {
public:
    template<typename Source>
    DerivedNotifier(Source& source, std::function<T(const typename Source::State&)> compute)
        : Notifier<T>(compute(source.state()))
    {
        m_subscription = source.listen([this, compute](const typename Source::State& state) { this->setState(compute(state)); });
        m_recompute = [&source, compute] { return compute(source.state()); };
    }

    /// Computes the value again from the source's current state, for a value that reads
    /// more than that state (a store box): its readers hear of the new value.
    void refresh() { this->setState(m_recompute()); }

private:
    std::function<T()> m_recompute;
    Subscription m_subscription;
};

} // namespace zarv
