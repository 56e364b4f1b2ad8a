#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

class QLabel;

namespace zarv {

class ApiService;
class DialogHandler;
class PosService;
class QirInputField;
class QirLoading;

/// The QPay merchant form: user name, password and invoice code, sent to the back-office
/// by the dialog's "Хадгалах". Each field is required (blank after trimming is refused
/// with a red border) and sent as typed. A connected QPay fills in the user name and the
/// invoice code; the stored password is never shown, so a change needs the password typed
/// again. Saving is a manager's action: a signed-in user who is not a manager is asked for a
/// manager's authorisation first.
class QPayConnectScreen : public QWidget {
    Q_OBJECT
public:
    static QString successMessage() { return QStringLiteral("Qpay холболт амжилттай"); }
    static QString failureMessage() { return QStringLiteral("Qpay холболт хийхэд алдаа гарлаа."); }
    /// The UTF-8 text of Base64 `encoded`; empty when it is absent or not valid.
    static QString decodeStored(const std::optional<QString>& encoded);

    explicit QPayConnectScreen(std::shared_ptr<DialogHandler> handler, QWidget* parent = nullptr);

    QirInputField* usernameField() const { return m_username; }
    QirInputField* passwordField() const { return m_password; }
    QirInputField* invoiceCodeField() const { return m_invoiceCode; }
    bool isBusy() const { return m_busy; }
    bool validatesWhileTyping() const { return m_validateAlways; }
    QirLoading* spinner() const { return m_spinner; }

    /// What "Хадгалах" does; returns once the request (if any) ended.
    QCoro::Task<> save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setBusy(bool busy);

    std::shared_ptr<DialogHandler> m_handler;
    std::shared_ptr<PosService> m_pos;
    std::shared_ptr<ApiService> m_api;
    QWidget* m_form;
    QirInputField* m_username;
    QirInputField* m_password;
    QirInputField* m_invoiceCode;
    QirLoading* m_spinner;
    bool m_busy = false;
    bool m_validateAlways = false;
    bool m_actionsGiven = false;
    /// Whether the POS information, read again, holds the merchant `sent`; none when it
    /// could not be read.
    static QCoro::Task<std::optional<bool>> merchantHeld(std::shared_ptr<PosService> pos, std::pair<QString, QString> sent);
};

/// The other payment methods: the QPay entry, labelled by whether QPay is connected (from
/// the stored POS information, read when the page is drawn), which opens the merchant form.
class PaymentTypesScreen : public QWidget {
    Q_OBJECT
public:
    static QString connectedLabel() { return QStringLiteral("Qpay холболт засах"); }
    static QString notConnectedLabel() { return QStringLiteral("Qpay холболт хийх"); }

    explicit PaymentTypesScreen(QWidget* parent = nullptr);

    QLabel* entryLabel() const { return m_label; }
    QWidget* checkMark() const { return m_check; }
    QWidget* entry() const { return m_entry; }
    /// Opens the merchant form.
    void openQPayForm();

private:
    std::shared_ptr<PosService> m_pos;
    QWidget* m_entry = nullptr;
    QLabel* m_label = nullptr;
    QWidget* m_check = nullptr;
};

} // namespace zarv
