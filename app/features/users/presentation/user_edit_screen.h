#pragma once

#include "features/users/domain/user_kind.h"
#include "features/users/domain/user_save.h"
#include "kit/controls/qir_input_field.h"
#include "foundation/records/system/user_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zarv {

class DefaultSelectOptionTile;
class DialogHandler;
class ProviderScope;
class QirLoading;

/// The form of one POS user: registering (no user), editing, or viewing (`editable` false).
/// The role tile, last and first name, register number, phone, sign-in code, the PIN (for a
/// new user only: an existing user's PIN is never shown nor sent), the notes while editable
/// or the note card while not, and for a seller the permission list of the chosen role.
///
/// With a dialog handler and `editable`, the dialog gets one action "Хадгалах" that saves:
/// the fields are checked (a failed field gets a red border and from then on every field
/// re-checks as it changes), the save is refused unless the signed-in user is a manager,
/// the form shows "<noun> бүртгэж байна ..." (or "засаж") while the back-office answers, and
/// an accepted save toasts the reply's message, puts the back-office's user list into the
/// session's UserNotifier, updates the selection when it is the edited user, and closes the
/// dialog. A refused one toasts its message and keeps the form.
class UserEditScreen : public QWidget {
    Q_OBJECT
public:
    UserEditScreen(ProviderScope& scope, UserKind kind, std::optional<UserModel> user,
                   std::shared_ptr<DialogHandler> handler, bool editable, QWidget* parent = nullptr);
    ~UserEditScreen() override;

    /// The save of the dialog's action.
    void onSave();

    UserKind kind() const { return m_kind; }
    bool editable() const { return m_editable; }
    bool isSaving() const { return m_saving; }
    /// The chosen role's key.
    QString roleKey() const { return m_roleKey; }
    /// Chooses a role (as the role dialog does).
    void chooseRole(const QString& key);
    /// What the fields hold now.
    UserFormValues values() const;

    QirInputField* field(const QString& name) const;
    DefaultSelectOptionTile* roleTile() const { return m_roleTile; }
    /// The note card of the read-only form (null when none shows).
    QLabel* noteCard() const { return m_noteCard; }
    /// The permission section (sellers): its header and whether it is open.
    QLabel* permissionHeader() const { return m_permissionHeader; }
    bool permissionsOpen() const { return m_permissionsOpen; }
    void togglePermissions();
    /// The permission texts shown (empty while the section is closed).
    QStringList shownPermissions() const;
    QirLoading* busyView() const { return m_busy; }

    /// What a role may do, in order: 35 texts for "manager", 26 for any other seller.
    static QStringList permissionsOf(const QString& roleKey);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Field {
        QString name;
        QirInputField* input = nullptr;
    };
    void buildForm();
    QirInputField* addField(const QString& label, const QString& name, QirInputFieldSettings settings);
    void loadUser();
    void registerActions();
    void renderRole();
    void renderPermissions();
    void setSaving(bool saving);
    void openRoleDialog();
    QCoro::Task<> save();

    ProviderScope& m_scope;
    UserKind m_kind;
    std::optional<UserModel> m_user;
    std::shared_ptr<DialogHandler> m_handler;
    bool m_editable;
    bool m_saving = false;
    bool m_validateAlways = false;
    bool m_permissionsOpen = false;
    QString m_roleKey;

    QStackedLayout* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_form = nullptr;
    QVBoxLayout* m_column = nullptr;
    QirLoading* m_busy = nullptr;
    DefaultSelectOptionTile* m_roleTile = nullptr;
    QList<Field> m_fields;
    QLabel* m_noteCard = nullptr;
    QLabel* m_permissionHeader = nullptr;
    QWidget* m_permissionBody = nullptr;
    QList<QLabel*> m_permissionChips;
};

/// The form of a seller (levels "manager" and "cashier").
class SellerEditScreen : public UserEditScreen {
    Q_OBJECT
public:
    SellerEditScreen(ProviderScope& scope, std::optional<UserModel> user, std::shared_ptr<DialogHandler> handler,
                     bool editable, QWidget* parent = nullptr)
        : UserEditScreen(scope, UserKind::seller, std::move(user), std::move(handler), editable, parent)
    {
    }
};

/// The form of a waiter (level "server").
class WaiterEditScreen : public UserEditScreen {
    Q_OBJECT
public:
    WaiterEditScreen(ProviderScope& scope, std::optional<UserModel> user, std::shared_ptr<DialogHandler> handler,
                     bool editable, QWidget* parent = nullptr)
        : UserEditScreen(scope, UserKind::waiter, std::move(user), std::move(handler), editable, parent)
    {
    }
};

} // namespace zarv
