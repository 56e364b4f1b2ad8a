#pragma once

#include <QString>

namespace zarv {

class ProviderScope;

/// The toasts of the user screens; an empty text shows nothing.
void userErrorToast(const QString& text);
void userSuccessToast(const QString& text);

/// Whether the signed-in user is a manager; for anybody else the refusal toast "Зөвхөн
/// менежер энэ үйлдлийг зөвшөөрнө." shows and the caller stops. Every add, edit and delete
/// asks it where it runs.
bool managerOrRefuse(ProviderScope& scope);

} // namespace zarv
