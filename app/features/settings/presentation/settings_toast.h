#pragma once

#include <QString>

namespace zarv {

enum class ToastKind { success, error };

/// A toast of the settings pages through the registered toast service (nothing without one).
void showSettingsToast(ToastKind kind, const QString& message);

} // namespace zarv
