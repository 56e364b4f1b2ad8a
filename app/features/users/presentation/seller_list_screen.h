#pragma once

#include "foundation/notifiers/subscription.h"
#include "foundation/records/system/user_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace zarv {

class DialogHandler;
class ProviderScope;
class QirInputField;
class TextController;
class UserNotifier;

/// The compact list of sellers that the sale template's "cashier_list" opens in a dialog:
/// the header "Хэрэглэгчийн бүртгэл", a search over first name and code (taken at each
/// change of the text; an empty text shows the session's list as it changes), and one card
/// a user ("Овог: ", "Нэр: ", "Нэвтрэх код: " and "Хандах эрх: ", and the warning line of a
/// user who may not sign in here). Waiters are left out. When it is first shown it reloads
/// the users from the store and gives its dialog the action "Бүртгэх", which opens the form
/// of a new seller.
class SellerListScreen : public QWidget {
    Q_OBJECT
public:
    SellerListScreen(ProviderScope& scope, std::shared_ptr<DialogHandler> handler, QWidget* parent = nullptr);
    ~SellerListScreen() override;

    QList<UserModel> listedUsers() const { return m_listed; }
    /// The text lines of each card, in order.
    QList<QStringList> cardTexts() const;
    QirInputField* searchField() const { return m_search; }
    /// The "Бүртгэх" action.
    void openAdd();

private:
    void render();

    ProviderScope& m_scope;
    std::shared_ptr<DialogHandler> m_handler;
    UserNotifier& m_users;
    TextController* m_filter;
    std::optional<QList<UserModel>> m_found;
    QList<UserModel> m_listed;
    QirInputField* m_search = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QList<QStringList> m_cardTexts;
    Subscription m_watch;
};

} // namespace zarv
