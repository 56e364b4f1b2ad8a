#pragma once

#include <QString>

#include <functional>

namespace zarv {

/// What the services below the screens ask of the user interface: a toast or a yes/no
/// question. The start-up registers the kit's implementation in getIt; without one (early in
/// the start, tests without a window) nothing shows and a question stays unasked.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    virtual void showError(const QString& message) = 0;
    virtual void showSuccess(const QString& message) = 0;
    /// Asks `message` with the usual confirm and cancel buttons; `onConfirm` runs when the user
    /// confirms. Returns at once: the answer is not awaited.
    virtual void askConfirmation(const QString& message, std::function<void()> onConfirm) = 0;
};

} // namespace zarv
