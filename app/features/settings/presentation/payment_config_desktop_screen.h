#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace zarv {

class CardPaymentConfigScreen;
class NestedNavigator;
class PaymentConfigDesktopState;
class ProviderScope;

/// The first page of the payment settings: the header "Төлбөрийн хэлбэрийн тохиргоо" (not
/// on the mobile screen class), the card payment settings and the entry "Бусад төлбөрийн
/// хэрэгсэл", which opens the other payment methods on the payment settings navigator.
/// It is built again whenever the shared bank state notifies.
class PaymentConfigMainScreen : public QWidget {
    Q_OBJECT
public:
    PaymentConfigMainScreen(ProviderScope& scope, PaymentConfigDesktopState& state, QWidget* parent = nullptr);

    /// Null on the mobile screen class.
    QWidget* header() const;
    CardPaymentConfigScreen* cardSettings() const;
    QWidget* otherMethodsEntry() const;
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ProviderScope& m_scope;
    PaymentConfigDesktopState& m_state;
    QVBoxLayout* m_outer;
    QPointer<QWidget> m_header;
    QPointer<CardPaymentConfigScreen> m_card;
    QPointer<QWidget> m_otherEntry;
    bool m_builtMobile = false;
};

/// The payment settings page of the settings menus: one shared bank state for the pages
/// below it and a navigator of its own, so that its pages open and close inside the
/// settings area. Routes: "/" (the main page), "/qirlink-config", "/printer-list-screen",
/// "/printer", "/card-payment-config" and "/payment_types".
class PaymentConfigDesktopScreen : public QWidget {
    Q_OBJECT
public:
    static QStringList routeNames();

    explicit PaymentConfigDesktopScreen(ProviderScope& scope, QWidget* parent = nullptr);

    NestedNavigator* navigator() const { return m_navigator; }
    PaymentConfigDesktopState* state() const { return m_state; }
    /// The main page (the navigator's first page).
    PaymentConfigMainScreen* mainScreen() const;

private:
    ProviderScope& m_scope;
    PaymentConfigDesktopState* m_state;
    NestedNavigator* m_navigator;
};

} // namespace zarv
