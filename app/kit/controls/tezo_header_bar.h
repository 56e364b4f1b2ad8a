#pragma once

#include "foundation/notifiers/subscription.h"
#include "foundation/records/system/info_model.h"
#include "foundation/records/system/user_model.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace zarv {

class PosInfoNotifier;
class ProviderScope;
struct PosInfoState;

/// The top bar of the partner-system screens (70 high, white, a light grey line along its
/// bottom): the company name (or "TEZO") in the accent blue, the screen's own views, and a
/// chip with the signed-in cashier whose "more" button opens "Хэрэглэгчийн мэдээлэл".
/// It shows the session's PosInfoNotifier, which it asks to read the stored records again
/// when the bar is built and on refresh(), and follows it in between.
class TezoHeaderBar : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kAccentBlue = 0xFF448AFF;
    static constexpr int kHeight = 70;

    /// The bar takes ownership of `actions`.
    explicit TezoHeaderBar(ProviderScope& scope, QList<QWidget*> actions = {}, QWidget* parent = nullptr);

    /// Has the POS information and the signed-in user read again and redraws.
    void refresh();

    /// "manager" → "Ахлах хөтөч", "cashier" → "Хөтөч" (trimmed); any other level as it is;
    /// none → "".
    static QString roleLabel(const std::optional<QString>& level);
    /// The company name, trimmed; "TEZO" when there is none.
    static QString titleFor(const std::optional<InfoModel>& info);

    QLabel* titleLabel() const { return m_title; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* roleView() const { return m_role; }
    QToolButton* moreButton() const { return m_more; }
    std::optional<UserModel> user() const { return m_user; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render(const PosInfoState& state);
    void showUserInfoDialog();

    PosInfoNotifier& m_info;
    QLabel* m_title;
    QLabel* m_name;
    QLabel* m_role;
    QToolButton* m_more;
    std::optional<UserModel> m_user;
    Subscription m_subscription; // last: stops listening before the labels go
};

/// The content of "Хэрэглэгчийн мэдээлэл": the user's avatar, full name, role and the rows
/// "Код", "Утас", "Регистр", "Ажилтны ID" and "Тэмдэглэл" (rows without a value are left
/// out); "Хэрэглэгчийн мэдээлэл олдсонгүй" without a user.
class UserInfoDialogContent : public QWidget {
    Q_OBJECT
public:
    explicit UserInfoDialogContent(std::optional<UserModel> user, QWidget* parent = nullptr);
    /// `lastName` and `name`, each kept only when not empty, joined by one space.
    static QString fullName(const UserModel& user);
};

/// The plain top bar of mobile screens: the title centred, white, bold 18 on near-black,
/// and a back arrow only when `canGoBack` (the tap runs onBack).
class MobileAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    MobileAppBar(const QString& title, bool canGoBack, std::function<void()> onBack = {}, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    /// Null when the bar has no back arrow.
    QToolButton* backButton() const { return m_back; }

private:
    QLabel* m_title;
    QToolButton* m_back = nullptr;
};

} // namespace zarv
