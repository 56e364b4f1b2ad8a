#pragma once

#include "foundation/records/system/user_model.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;

/// The sign-in helpers: the POS user list from the back-office, the local check of a typed
/// user code and password, and the check that a token can be had with the stored pairing
/// credentials. A process-wide singleton of the service locator's business group. UI thread
/// only; no operation throws.
class AuthService {
public:
    static QString usersFailedMessage();  ///< "Худалдагчийн мэдээлэл татахад алдаа гарлаа"
    static QString tokenFailedMessage();  ///< "Нэвтрэх эрх авч чадсангүй. …"
    /// The toast of a user list that came but cannot be read.
    static QString usersUnreadableMessage();

    /// Takes the REST facade from the service locator unless given.
    explicit AuthService(std::shared_ptr<ApiService> api = nullptr);
    AuthService(const AuthService&) = delete;
    AuthService& operator=(const AuthService&) = delete;

    /// The first user of `users` whose `code` equals `code` exactly and whose `pin` is the
    /// SHA-1 digest of `password` (compared in constant time); nothing when none matches.
    /// Nothing is sent to the back-office and nothing is logged.
    static std::optional<UserModel> authenticateUser(const QList<UserModel>& users, const QString& code,
                                                     const QString& password);

    /// The POS users of the back-office, in reply order (the elements of the payload's
    /// "data", read on a worker thread; an empty list when "data" is absent). On failure an
    /// error toast (the reply's message when it is a Mongolian sentence, else
    /// usersFailedMessage()) and nothing; a reply that cannot be read as a user list (not an
    /// object, "data" not a list, or no entry of it a user) is a failure too
    /// (usersUnreadableMessage()).
    QCoro::Task<std::optional<QList<UserModel>>> fetchAndParseUsers();

    /// Whether the password grant with the stored pairing credentials succeeds; on failure
    /// an error toast (the reply's message, or tokenFailedMessage()).
    QCoro::Task<bool> validateAccessToken();

private:
    std::shared_ptr<ApiService> m_api;
};

} // namespace zarv
