#pragma once

#include "backend/services/user_prompts.h"

namespace zarv {

/// The prompts of the services shown with the kit: toasts through the registered
/// ToastService, questions through the registered DialogService (each looked up when used;
/// nothing shows while one is missing).
class KitUserPrompts final : public UserPrompts {
public:
    void showError(const QString& message) override;
    void showSuccess(const QString& message) override;
    void askConfirmation(const QString& message, std::function<void()> onConfirm) override;
};

} // namespace zarv
