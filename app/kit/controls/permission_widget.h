#pragma once

#include "foundation/notifiers/subscription.h"
#include "foundation/records/system/user_model.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zarv {

class ProviderScope;

/// The manager-only gate of the screens: it shows `managerChild` while the signed-in user
/// (the stored one, userAccessNotifierProvider of `scope`) has the level "manager" exactly,
/// and `fallback` (or nothing: the gate is then a box of no size) otherwise: for another
/// level, "Manager" in other letter case, an empty level and nobody signed in. It follows
/// the signed-in user as the sign-in and the sign-out refresh it.
///
/// Hiding a control is not the check: the action behind it asks isManager again where it
/// runs. The gate owns both children.
class PermissionWidget : public QWidget {
    Q_OBJECT
public:
    PermissionWidget(ProviderScope& scope, QWidget* managerChild, QWidget* fallback = nullptr,
                     QWidget* parent = nullptr);

    /// The rule of the gate, for the actions behind it: the user is there and its level is
    /// exactly "manager".
    static bool isManager(const std::optional<UserModel>& user);
    /// isManager of the signed-in user of `scope`.
    static bool signedInIsManager(ProviderScope& scope);
    /// The check of a manager-only action where it runs: signedInIsManager, or the refusal
    /// toast "Зөвхөн менежер энэ үйлдлийг зөвшөөрнө." and false (the caller stops).
    static bool managerOrRefuse(ProviderScope& scope);

    bool showsManagerChild() const { return m_manager; }
    QWidget* managerChild() const { return m_managerChild; }
    QWidget* fallback() const { return m_fallback; }

private:
    void follow(const std::optional<UserModel>& user);

    QPointer<QWidget> m_managerChild;
    QPointer<QWidget> m_fallback;
    bool m_manager = false;
    Subscription m_watch;
};

} // namespace zarv
