#pragma once

#include "foundation/records/system/city.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QWidget;

namespace zarv {

class ApiService;
class ClockTimer;
class StorageService;
class TextController;

/// One entry of the activity chooser: the key the registration sends and the label shown.
struct PosActivity {
    QString key;
    QString value;
};

/// The sign-up wizard's form state for the whole process: the text holders of its three
/// steps, the choices, the two backend confirmations (register number known to the tax
/// authority, e-mail address free) and the registration that answers with a pairing token.
/// A singleton of the service locator's UI group; the wizard and its forms only show and
/// edit what it holds, so everything typed survives closing the wizard, except the four
/// passwords, which are wiped when the wizard closes (clearPasswords).
///
/// Every setter and every applied backend answer ends with `changed`. A backend answer
/// applies only to the value it was asked for: a reply that arrives after the field was
/// edited again (or after a newer request started) changes nothing and shows nothing.
/// UI thread only; nothing throws.
class SignUpService : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    /// The company types, in the order the chooser offers them.
    static inline const QString citizen = QStringLiteral("ИРГЭН");
    static inline const QString legalEntity = QStringLiteral("ААН");
    /// Time from the last edit of the e-mail field to its backend check.
    static constexpr std::chrono::milliseconds kEmailCheckDelay{500};

    /// "ТЕГ-т регистр бүртгэлгүй байна": the toast after a failed register number lookup.
    static QString registerNotFoundMessage();
    /// The registration the back-office holds after a lost reply, whose pairing key never
    /// came: writeFoundDoneText(), then where the merchant makes the key (the back-office's
    /// site, signed in with the registered e-mail and password).
    static QString registeredWithoutKeyMessage();
    static QStringList companyTypes();
    /// "SALE" "Худалдаа", then "SERVICE" "Үйлчилгээ".
    static const QList<PosActivity>& posActivities();

    /// Takes the REST facade and the store from the service locator unless given.
    explicit SignUpService(std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<StorageService> storage = nullptr);
    ~SignUpService() override;
    SignUpService(const SignUpService&) = delete;
    SignUpService& operator=(const SignUpService&) = delete;

    // ---- Text holders --------------------------------------------------------------------

    /// The pairing screen's key field: where a registration puts the returned token. The
    /// service's own holder until setSeqTokenController binds the pairing screen's.
    TextController& seqTokenController() const;
    /// Binds the holder the token goes into (null: the service's own again). The caller
    /// keeps ownership and keeps it alive while it is bound.
    void setSeqTokenController(TextController* holder);

    TextController& companyRegisterController() const { return *m_companyRegister; }
    TextController& citizenRegisterController() const { return *m_citizenRegister; }
    TextController& nameController() const { return *m_name; }
    TextController& shopNameController() const { return *m_shopName; }
    TextController& phoneController() const { return *m_phone; }
    TextController& dillerCodeController() const { return *m_dillerCode; }
    TextController& ownerLastNameController() const { return *m_ownerLastName; }
    TextController& ownerFirstNameController() const { return *m_ownerFirstName; }
    TextController& emailController() const { return *m_email; }
    TextController& passwordController() const { return *m_password; }
    TextController& confirmPasswordController() const { return *m_confirmPassword; }
    TextController& sellerCodeController() const { return *m_sellerCode; }
    TextController& sellerPasswordController() const { return *m_sellerPassword; }
    TextController& sellerConfirmPasswordController() const { return *m_sellerConfirmPassword; }
    /// The register number holder of the current company type (the citizen's for "ИРГЭН",
    /// the legal entity's otherwise, also while no type is chosen).
    TextController& registerController() const;

    // ---- Choices and flags ---------------------------------------------------------------

    const std::optional<QString>& companyType() const { return m_companyType; }
    const std::optional<QString>& selectedProvince() const { return m_selectedProvince; }
    const std::optional<QString>& selectedCityCode() const { return m_selectedCityCode; }
    const std::optional<District>& selectedDistrict() const { return m_selectedDistrict; }
    const QList<District>& districts() const { return m_districts; }
    const std::optional<QString>& posActivityValue() const { return m_posActivityValue; }
    const std::optional<QString>& posActivityKey() const { return m_posActivityKey; }
    /// The backend confirmed the register number now in the field.
    bool isRegValid() const { return m_regValid; }
    /// The backend confirmed that the e-mail address now in the field may be used.
    bool isEmailValid() const { return m_emailValid; }
    /// A registration request is on its way.
    bool isSubmitting() const { return m_submitting; }

    // ---- Setters (each ends with `changed`) ----------------------------------------------

    /// Writes `text` into `holder`. An edit of a register number withdraws its confirmation
    /// and, when the number is well formed (validateRegisterNo), starts its lookup; an edit
    /// of the e-mail withdraws its confirmation and (re)starts the check kEmailCheckDelay
    /// after it.
    void updateField(TextController& holder, const QString& text);
    /// Sets the type and empties both register numbers.
    void updateCompanyType(const QString& type);
    /// Sets province and city code, clears the district and starts loading the districts
    /// of the city code (the empty text when none).
    void updateProvince(const QString& province, const std::optional<QString>& cityCode);
    void updateDistrict(const District& district);
    /// Sets the label and the key of the first activity with that label ("" when none).
    void updatePosActivityValue(const QString& label);
    /// Tells the listeners about edits made straight into a holder.
    void notifyListeners() { Q_EMIT changed(); }

    // ---- Rules (pure) --------------------------------------------------------------------

    /// "ИРГЭН": two letters of U+0400–U+04FF, then 8 digits; otherwise exactly 7 digits.
    /// The text as typed, not trimmed.
    bool validateRegisterNo() const;
    /// Not empty and of the form "^[\w-\.]+@([\w-]+\.)+[\w-]{2,4}$".
    static bool validateEmail(const QString& text);
    /// The login password is not empty and equals its repetition exactly.
    bool validatePasswords() const;
    /// The seller password is not empty and equals its repetition exactly.
    bool sellerValidatePasswords() const;
    /// Step 1: name, register number, city, district and activity, an 8-digit phone, shop
    /// name, and the register number confirmed.
    bool validateCompany() const;
    /// Step 2 without the e-mail confirmation: owner names, e-mail form, passwords.
    bool validatePersonalInfo() const;
    /// Step 3: seller code, password and repetition of exactly 4 digits, the two equal.
    bool validateSellerInfo() const;

    // ---- Backend checks ------------------------------------------------------------------

    /// Looks the current register number (trimmed) up with the tax authority. True when the
    /// reply says "found"; otherwise the error toast registerNotFoundMessage(). An empty
    /// number answers false without a request; a reply for a number no longer in the field
    /// answers false and changes nothing.
    QCoro::Task<bool> checkReg();
    /// Asks whether the current e-mail may be used ("flug"). A malformed or empty address
    /// is never sent; a failed reply shows its message body. A reply for an address no
    /// longer in the field answers false and changes nothing.
    QCoro::Task<bool> checkEmail();
    /// Withdraws the register number confirmation and starts a lookup without waiting.
    void resetRegValidation();
    /// Withdraws the e-mail confirmation and (re)starts the delayed check.
    void resetEmailValidation();
    /// Empties the district list, then fills it from the back-office. A failure leaves it
    /// empty and shows nothing; the reply of an older province change is dropped.
    QCoro::Task<> getDistricts(QString cityCode);

    // ---- Registration --------------------------------------------------------------------

    /// Sends the registration without authentication. On success the returned token is
    /// stored ("initialSeqToken", sealed at rest), put into seqTokenController, `wizard`'s
    /// dialog is closed while it exists and the form is cleared; true. A refused reply shows
    /// its message body and keeps the form; any other failure answers false silently. A call
    /// while another one runs answers false without a request.
    ///
    /// A lost or late reply is settled by asking whether the sent e-mail address is taken
    /// now (settleWrite): taken, the back-office holds the registration but the till has no
    /// key; the wizard closes, the form is cleared and registeredWithoutKeyMessage() is
    /// shown; true. Free, it is not registered: as a refusal, the form is kept for another
    /// press. Not readable: writeOutcomeNotKnownText(), the form is kept, and the next press
    /// asks first.
    QCoro::Task<bool> submitRegistration(QPointer<QWidget> wizard);
    /// Empties every holder but seqTokenController, every choice and both confirmations.
    void clearFormFields();
    /// Wipes the login password, the seller password and their repetitions (their text is
    /// overwritten before it is released).
    void clearPasswords();
    /// The terminal reset: deletes the stored "initialSeqToken" and empties the key holder.
    QCoro::Task<> resetSeqTokenController();
    /// The token a registration stored ("initialSeqToken"), when it holds a text that is not
    /// empty; none otherwise (also without a store).
    std::optional<QString> storedSeqToken() const;
    /// The provinces of the stored city list as (name, city code), in list order; a name
    /// listed twice keeps its place and takes the later code, cities without a name are left
    /// out. Empty without a store.
    QList<QPair<QString, QString>> provinces() const;

    /// The registration's "hdr": the typed values trimmed, the city code and district key
    /// as chosen (null when none), the activity key ("SALE" when none).
    Json companyMap() const;
    /// The registration's "hdr1": seller code, password and repetition, trimmed.
    Json posMap() const;

Q_SIGNALS:
    void changed();

private:
    TextController* makeHolder();

    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<StorageService> m_storage;

    TextController* m_ownSeqToken;
    QPointer<TextController> m_seqToken;
    TextController* m_companyRegister;
    TextController* m_citizenRegister;
    TextController* m_name;
    TextController* m_shopName;
    TextController* m_phone;
    TextController* m_dillerCode;
    TextController* m_ownerLastName;
    TextController* m_ownerFirstName;
    TextController* m_email;
    TextController* m_password;
    TextController* m_confirmPassword;
    TextController* m_sellerCode;
    TextController* m_sellerPassword;
    TextController* m_sellerConfirmPassword;

    std::optional<QString> m_companyType;
    std::optional<QString> m_selectedProvince;
    std::optional<QString> m_selectedCityCode;
    std::optional<District> m_selectedDistrict;
    QList<District> m_districts;
    std::optional<QString> m_posActivityValue;
    std::optional<QString> m_posActivityKey;
    bool m_regValid = false;
    bool m_emailValid = false;
    bool m_submitting = false;

    // Every edit or new request bumps its counter; an answer applies only while the counter
    // still has the value it had when the request started.
    quint64 m_regGeneration = 0;
    quint64 m_emailGeneration = 0;
    quint64 m_districtGeneration = 0;
    ClockTimer* m_emailTimer;
};

} // namespace zarv
