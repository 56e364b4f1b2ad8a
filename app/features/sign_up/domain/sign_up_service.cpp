/*
 * Holds the sign-up form's state and carries a registration from typed text to a stored pairing
 * token. An edit of a register number or e-mail withdraws its confirmation and starts a backend
 * lookup, at once for the number and through a timer for the e-mail. Each lookup raises a
 * generation counter before it waits, and its reply is dropped once the counter has moved on. The
 * validate methods only read this state; submitRegistration packs the holders into two JSON maps,
 * sends them and clears the form. Code that resumes after a wait checks a QPointer before it
 * touches members.
 */
#include "features/sign_up/domain/sign_up_service.h"

#include "backend/domain/domain_toasts.h"
#include "backend/network/api_service.h"
#include "backend/network/read_back_write.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/records/system/city.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_route.h"
#include "utilities/clock.h"

#include <QRegularExpression>

#include <algorithm>

namespace zarv {

namespace {

using Json = SignUpService::Json;

// Accepts ten characters such as "АБ12345678". Without the Unicode properties option, \d covers
// ASCII digits only, so digits of other scripts are refused.
const QRegularExpression& citizenNumberPattern()
{
    static const QRegularExpression re(QStringLiteral("^[\\x{0400}-\\x{04FF}]{2}\\d{8}$"));
    return re;
}

const QRegularExpression& companyNumberPattern()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{7}$"));
    return re;
}

const QRegularExpression& emailPattern()
{
    // \w as the web's: ASCII letters, digits and "_" (no Unicode letters).
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_\\-.]+@([A-Za-z0-9_\\-]+\\.)+[A-Za-z0-9_\\-]{2,4}$"));
    return re;
}

const QRegularExpression& phonePattern()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{8}$"));
    return re;
}

// Shared by the seller code, the seller password and its repetition. Leading zeros count: "0042"
// matches, "42" does not.
const QRegularExpression& fourDigits()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}$"));
    return re;
}

bool matches(const QRegularExpression& re, const QString& text)
{
    return re.match(text).hasMatch();
}

std::string trimmedText(const TextController& holder)
{
    return holder.text().trimmed().toStdString();
}

// An absent choice becomes JSON null and not an empty text, so the request can tell "not chosen"
// from "chosen but empty".
Json textOrNull(const std::optional<QString>& text)
{
    if (!text)
        return Json();
    return Json(text->toStdString());
}

/// Empties `holder` and overwrites the released text, so the secret does not linger in
/// freed memory (the holder's copy is the last one once the editing controls are gone).
void wipe(TextController& holder)
{
    QString last = holder.text();
    // The holder lets go of its text before the fill. QString shares its characters between
    // copies, and filling a shared one detaches first: the zeros would land in a fresh buffer and
    // the old text would stay as it was.
    holder.clear();
    last.fill(QChar(u'\0'));
}

/// Overwrites every text value of `map` (request maps that held passwords).
void wipeTexts(Json& map)
{
    for (auto& [key, value] : map.items())
        if (value.is_string()) {
            // get_ref reaches the string stored in the map itself; a plain get would return a copy
            // and leave the original untouched. Only the top level is visited, and the maps from
            // companyMap and posMap are flat.
            std::string& text = value.get_ref<std::string&>();
            std::fill(text.begin(), text.end(), '\0');
        }
}

const QString kCheckTask = QStringLiteral("[SignUpService] check");

/// The text under `key` of a reply's payload, none when it is absent or not a text.
std::optional<QString> payloadText(const GenericResponse& reply, const char* key)
{
    if (!reply.ret.is_object())
        return std::nullopt;
    const auto found = reply.ret.find(key);
    // The type is tested before the read because get<std::string> throws on any other JSON type.
    if (found == reply.ret.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

/// Whether the payload's `key` is exactly true.
bool payloadFlag(const GenericResponse& reply, const char* key)
{
    if (!reply.ret.is_object())
        return false;
    const auto found = reply.ret.find(key);
    // A missing key, the text "true" and the number 1 all count as false, so a payload of an
    // unexpected shape never confirms anything.
    return found != reply.ret.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

QString SignUpService::registerNotFoundMessage()
{
    return QStringLiteral("ТЕГ-т регистр бүртгэлгүй байна");
}

QStringList SignUpService::companyTypes()
{
    return {citizen, legalEntity};
}

const QList<PosActivity>& SignUpService::posActivities()
{
    static const QList<PosActivity> activities{
        {QStringLiteral("SALE"), QStringLiteral("Худалдаа")},
        {QStringLiteral("SERVICE"), QStringLiteral("Үйлчилгээ")},
    };
    return activities;
}

// m_ownSeqToken has to exist before m_seqToken, which starts out pointing to it. Members are
// initialised in the order the header declares them, so those two declarations must keep their
// order.
SignUpService::SignUpService(std::shared_ptr<ApiService> api, std::shared_ptr<StorageService> storage)
    : m_api(getIt.require<ApiService>(std::move(api)))
    , m_storage(getIt.require<StorageService>(std::move(storage)))
    , m_ownSeqToken(makeHolder())
    , m_seqToken(m_ownSeqToken)
    , m_companyRegister(makeHolder())
    , m_citizenRegister(makeHolder())
    , m_name(makeHolder())
    , m_shopName(makeHolder())
    , m_phone(makeHolder())
    , m_dillerCode(makeHolder())
    , m_ownerLastName(makeHolder())
    , m_ownerFirstName(makeHolder())
    , m_email(makeHolder())
    , m_password(makeHolder())
    , m_confirmPassword(makeHolder())
    , m_sellerCode(makeHolder())
    , m_sellerPassword(makeHolder())
    , m_sellerConfirmPassword(makeHolder())
    , m_emailTimer(Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this))
{
    // Nobody waits for this check; its result reaches the listeners through m_emailValid and the
    // changed signal.
    connect(m_emailTimer, &ClockTimer::timeout, this, [this] { startDetached(checkEmail(), kCheckTask); });
}

SignUpService::~SignUpService()
{
    // The holders are children of this object, and QObject deletes its children only after this
    // body has run, so they can still be wiped here.
    clearPasswords();
}

TextController* SignUpService::makeHolder()
{
    return new TextController(QString(), this);
}

TextController& SignUpService::seqTokenController() const
{
    // The QPointer turns null when the bound holder is destroyed, so the service's own holder
    // takes over even if nobody unbinds it.
    return m_seqToken ? *m_seqToken : *m_ownSeqToken;
}

void SignUpService::setSeqTokenController(TextController* holder)
{
    m_seqToken = holder ? holder : m_ownSeqToken;
}

TextController& SignUpService::registerController() const
{
    // An empty optional is unequal to every value, which is why the legal entity's holder is used
    // while no type is chosen.
    return m_companyType == citizen ? *m_citizenRegister : *m_companyRegister;
}

// ---- Setters ---------------------------------------------------------------------------

void SignUpService::updateField(TextController& holder, const QString& text)
{
    // The write comes first because the rule and the lookups below read the holder, not the
    // argument.
    holder.setText(text);
    if (&holder == m_companyRegister || &holder == m_citizenRegister) {
        if (validateRegisterNo()) {
            // The reset methods emit changed themselves, hence the early returns here and in the
            // e-mail branch.
            resetRegValidation();
            return;
        }
        // A number that is not well formed is no longer the one confirmed.
        ++m_regGeneration;
        m_regValid = false;
    } else if (&holder == m_email) {
        resetEmailValidation();
        return;
    }
    Q_EMIT changed();
}

void SignUpService::updateCompanyType(const QString& type)
{
    m_companyType = type;
    m_companyRegister->clear();
    m_citizenRegister->clear();
    // A lookup still waiting was asked for a number that has just been cleared. Raising the
    // counter makes checkReg drop its reply.
    ++m_regGeneration;
    m_regValid = false;
    Q_EMIT changed();
}

void SignUpService::updateProvince(const QString& province, const std::optional<QString>& cityCode)
{
    m_selectedProvince = province;
    m_selectedCityCode = cityCode;
    // Cleared before the load starts: getDistricts emits changed as soon as it begins, and
    // listeners would otherwise see the old district beside the new province.
    m_selectedDistrict.reset();
    startDetached(getDistricts(cityCode.value_or(QString())), QStringLiteral("[SignUpService] district list"));
    Q_EMIT changed();
}

void SignUpService::updateDistrict(const District& district)
{
    m_selectedDistrict = district;
    Q_EMIT changed();
}

void SignUpService::updatePosActivityValue(const QString& label)
{
    m_posActivityValue = label;
    QString key;
    for (const PosActivity& activity : posActivities())
        if (activity.value == label) {
            key = activity.key;
            break;
        }
    m_posActivityKey = key;
    Q_EMIT changed();
}

// ---- Rules -----------------------------------------------------------------------------

bool SignUpService::validateRegisterNo() const
{
    if (m_companyType == citizen) {
        const QString& number = m_citizenRegister->text();
        // The length test is not redundant. In a regular expression "$" also matches before a
        // final line break, so the pattern alone would let ten characters plus a line break
        // through.
        return number.size() == 10 && matches(citizenNumberPattern(), number);
    }
    const QString& number = m_companyRegister->text();
    return number.size() == 7 && matches(companyNumberPattern(), number);
}

bool SignUpService::validateEmail(const QString& text)
{
    return !text.isEmpty() && matches(emailPattern(), text);
}

bool SignUpService::validatePasswords() const
{
    return !m_password->text().isEmpty() && m_password->text() == m_confirmPassword->text();
}

bool SignUpService::sellerValidatePasswords() const
{
    return !m_sellerPassword->text().isEmpty() && m_sellerPassword->text() == m_sellerConfirmPassword->text();
}

bool SignUpService::validateCompany() const
{
    // A well-formed number is not enough: m_regValid also asks that checkReg confirmed it, and an
    // edit through updateField withdraws that again. City, district and activity are tested only
    // for having been chosen.
    return !m_name->text().isEmpty() && validateRegisterNo() && m_selectedCityCode && m_selectedDistrict
        && m_posActivityKey && !m_phone->text().isEmpty() && matches(phonePattern(), m_phone->text())
        && !m_shopName->text().isEmpty() && m_regValid;
}

bool SignUpService::validatePersonalInfo() const
{
    return !m_ownerFirstName->text().isEmpty() && !m_ownerLastName->text().isEmpty() && validateEmail(m_email->text())
        && validatePasswords();
}

bool SignUpService::validateSellerInfo() const
{
    return !m_sellerCode->text().isEmpty() && !m_sellerPassword->text().isEmpty() && sellerValidatePasswords()
        && matches(fourDigits(), m_sellerPassword->text()) && matches(fourDigits(), m_sellerConfirmPassword->text())
        && matches(fourDigits(), m_sellerCode->text());
}

// ---- Backend checks --------------------------------------------------------------------

QCoro::Task<bool> SignUpService::checkReg()
{
    const QString number = registerController().text().trimmed();
    if (number.isEmpty())
        co_return false;
    // Marks this lookup as the newest. Starting from 0, an edit to a first valid number raises the
    // counter to 1 in resetRegValidation and to 2 here; a second edit makes it 3 and 4. The first
    // reply still carries 2, differs from 4 and is dropped.
    const quint64 generation = ++m_regGeneration;
    // The service may be destroyed during the wait, which self then shows. The local shared
    // pointer keeps the REST facade alive for the request in that case.
    QPointer<SignUpService> self(this);
    const std::shared_ptr<ApiService> api = m_api;
    auto asking = api->checkCompanyByRegNo(number);
    const GenericResponse reply = co_await asking;
    // self has to be tested first, since the other two conditions read members.
    if (!self || generation != m_regGeneration || registerController().text().trimmed() != number)
        co_return false; // the field holds another number by now
    if (reply.success && payloadFlag(reply, "found")) {
        m_regValid = true;
        Q_EMIT changed();
        co_return true;
    }
    m_regValid = false;
    DomainToasts::error(registerNotFoundMessage());
    co_return false;
}

QCoro::Task<bool> SignUpService::checkEmail()
{
    const QString email = m_email->text();
    if (email.isEmpty() || !validateEmail(email))
        co_return false;
    const quint64 generation = ++m_emailGeneration;
    QPointer<SignUpService> self(this);
    const std::shared_ptr<ApiService> api = m_api;
    Json fields = Json::object();
    fields["email"] = email.toStdString();
    auto asking = api->checkRegEmail(std::move(fields));
    const GenericResponse reply = co_await asking;
    // The text is compared as well as the counter, because an edit made straight into the holder
    // bypasses updateField and leaves the counter unchanged.
    if (!self || generation != m_emailGeneration || m_email->text() != email)
        co_return false; // the field holds another address by now
    if (reply.success) {
        // A successful reply can still mean no: the address counts as usable only when the flag is
        // present and true.
        m_emailValid = payloadFlag(reply, "flug");
        Q_EMIT changed();
        co_return m_emailValid;
    }
    m_emailValid = false;
    Q_EMIT changed();
    if (reply.msg && reply.msg->body)
        DomainToasts::error(*reply.msg->body);
    co_return false;
}

void SignUpService::resetRegValidation()
{
    // Lowered before the lookup starts and before changed goes out, so listeners do not see the
    // new number with the confirmation of the old one.
    m_regValid = false;
    ++m_regGeneration;
    startDetached(checkReg(), kCheckTask);
    Q_EMIT changed();
}

void SignUpService::resetEmailValidation()
{
    m_emailValid = false;
    ++m_emailGeneration;
    // Each edit starts the wait anew, so a burst of typing leads to one request. With edits at 0
    // ms and 300 ms and a delay of 500 ms, the check runs at 800 ms.
    m_emailTimer->start(kEmailCheckDelay);
    Q_EMIT changed();
}

QCoro::Task<> SignUpService::getDistricts(QString cityCode)
{
    const quint64 generation = ++m_districtGeneration;
    // Emptied before the request, so a failed or unreadable reply leaves no districts of the
    // previous city to choose from.
    m_districts.clear();
    Q_EMIT changed();
    QPointer<SignUpService> self(this);
    const std::shared_ptr<ApiService> api = m_api;
    auto asking = api->getDistrictData(cityCode);
    const GenericResponse reply = co_await asking;
    // Only the newest request may fill the list. When two provinces are picked quickly, a late
    // reply for the first would otherwise put its districts under the second.
    if (!self || generation != m_districtGeneration || !reply.success)
        co_return;
    Result<DistrictResponse, JsonReadError> read = DistrictResponse::fromJson(reply.ret);
    if (!read) {
        logWarning(QStringLiteral("[SignUpService] district list unreadable: ") + read.error().message);
        co_return;
    }
    m_districts = read.value().list;
    Q_EMIT changed();
}

// ---- Registration ----------------------------------------------------------------------

QString SignUpService::registeredWithoutKeyMessage()
{
    return writeFoundDoneText() + QStringLiteral(" Холболтын түлхүүр ирсэнгүй: түлхүүрээ ")
        + DeploymentSettings::current().backOfficeWeb
        + QStringLiteral(" сайтад бүртгүүлсэн имэйл, нууц үгээрээ нэвтэрч үүсгэнэ үү.");
}

QCoro::Task<bool> SignUpService::submitRegistration(QPointer<QWidget> wizard)
{
    if (m_submitting)
        co_return false;
    // Raised before the first wait, so a second press while the request runs finds it set and
    // leaves at the guard above. A new exit added below has to lower it again, or no further
    // registration can be sent.
    m_submitting = true;
    QPointer<SignUpService> self(this);
    const std::shared_ptr<ApiService> api = m_api;
    const std::shared_ptr<StorageService> storage = m_storage;

    // Both maps are built before the first wait, so passwords wiped by a closing wizard are still
    // sent as typed. The e-mail is read back from the map, so the settling question asks about the
    // trimmed address that was sent.
    Json company = companyMap();
    Json pos = posMap();
    const QString email = QString::fromStdString(company.value("email", std::string()));

    bool registered = false;
    try {
        // The e-mail address was free when the wizard let the merchant on (its step 2 waits
        // for the check); once the back-office holds the registration it is taken. The
        // pairing key of a lost reply cannot be read back.
        const auto emailTaken = [api, email]() -> QCoro::Task<std::optional<bool>> {
            Json fields = Json::object();
            fields["email"] = email.toStdString();
            auto asking = api->checkRegEmail(std::move(fields));
            const GenericResponse reply = co_await asking;
            // Gives three answers: flag true means still free, so false (not registered); flag
            // false means taken, so true; a failed reply or a missing flag means not known.
            // payloadFlag would not do here, because it turns a missing flag into false, which
            // would read as taken.
            const auto flug = reply.ret.is_object() ? reply.ret.find("flug") : reply.ret.end();
            if (!reply.success || flug == reply.ret.end() || !flug->is_boolean())
                co_return std::nullopt;
            co_return !flug->get<bool>();
        };
        // The sending lambda holds references to company and pos. Both live in this coroutine and
        // must stay unwiped until settleWrite has finished.
        auto settling = settleWrite(
            QStringLiteral("createNewUser ") + email, [&api, &company, &pos] { return api->createNewUser(company, pos); },
            emailTaken);
        const SettledWrite settled = co_await settling;
        // Blanked before the outcome is looked at, so none of the returns below leaves the
        // passwords behind in these maps.
        wipeTexts(company);
        wipeTexts(pos);
        if (!self)
            co_return false;
        if (settled.outcome == WriteOutcome::unknown) {
            m_submitting = false;
            DomainToasts::error(writeOutcomeNotKnownText());
            co_return false;
        }
        if (settled.outcome == WriteOutcome::refused) {
            m_submitting = false;
            if (settled.reply.msg && settled.reply.msg->body)
                DomainToasts::error(*settled.reply.msg->body);
            co_return false;
        }
        if (settled.foundDone) {
            // Registered, without the key: the merchant makes it on the back-office's site.
            if (wizard)
                closeDialog(wizard);
            // Lowered before clearFormFields, whose changed signal lets listeners read
            // isSubmitting again.
            m_submitting = false;
            clearFormFields();
            DomainToasts::success(registeredWithoutKeyMessage());
            co_return true;
        }
        const std::optional<QString> token = payloadText(settled.reply, "initial_seq_token");
        if (!token) {
            m_submitting = false;
            logWarning(QStringLiteral("[SignUpService] the registration reply carries no pairing token"));
            co_return false;
        }
        const QString seqToken = *token;
        if (storage) {
            // Stored before it is shown, so the token has already gone to the store if the service
            // is destroyed during this wait. The local storage pointer keeps the store alive until
            // then.
            auto storing = HiveManager::setKeyValue(storage->configBox(), BoxKey(SettingsKey::initialSeqToken), Value(seqToken));
            co_await storing;
        }
        if (!self)
            co_return false;
        // clearFormFields leaves this holder alone, so the token stays in the key field after the
        // form is emptied.
        seqTokenController().setText(seqToken);
        if (wizard)
            closeDialog(wizard);
        m_submitting = false;
        clearFormFields();
        registered = true;
    } catch (const std::exception& e) {
        // The exception may have come before the wipe above, so the maps are blanked here too.
        // Blanking them twice changes nothing.
        wipeTexts(company);
        wipeTexts(pos);
        logError(QStringLiteral("[SignUpService] registration failed: ") + QString::fromUtf8(e.what()));
        if (self)
            m_submitting = false;
    }
    co_return registered;
}

SignUpService::Json SignUpService::companyMap() const
{
    Json company = Json::object();
    // registerController picks the field of the chosen company type, so just one of the two
    // register numbers is sent.
    company["register_no"] = trimmedText(registerController());
    company["name"] = trimmedText(*m_name);
    company["city"] = textOrNull(m_selectedCityCode);
    if (m_selectedDistrict)
        company["district"] = textOrNull(m_selectedDistrict->key);
    else
        company["district"] = nullptr;
    company["pos_activity"] = m_posActivityKey.value_or(QStringLiteral("SALE")).toStdString();
    company["phone"] = trimmedText(*m_phone);
    company["email"] = trimmedText(*m_email);
    company["shop_name"] = trimmedText(*m_shopName);
    company["usr_name"] = trimmedText(*m_ownerFirstName);
    company["usr_ovog"] = trimmedText(*m_ownerLastName);
    company["usr_password"] = trimmedText(*m_password);
    return company;
}

SignUpService::Json SignUpService::posMap() const
{
    Json pos = Json::object();
    pos["code"] = trimmedText(*m_sellerCode);
    pos["pin"] = trimmedText(*m_sellerPassword);
    pos["pin_repeat"] = trimmedText(*m_sellerConfirmPassword);
    return pos;
}

void SignUpService::clearFormFields()
{
    for (TextController* holder : {m_companyRegister, m_citizenRegister, m_name, m_shopName, m_phone, m_dillerCode,
                                   m_ownerLastName, m_ownerFirstName, m_email})
        holder->clear();
    // Secrets are overwritten and not merely cleared. The seller code is among them here, while
    // clearPasswords leaves it in place.
    for (TextController* secret : {m_password, m_confirmPassword, m_sellerCode, m_sellerPassword, m_sellerConfirmPassword})
        wipe(*secret);
    m_companyType.reset();
    m_selectedProvince.reset();
    m_selectedCityCode.reset();
    m_selectedDistrict.reset();
    m_posActivityValue.reset();
    m_posActivityKey.reset();
    m_districts.clear();
    // Replies still on their way were asked for values that are now gone. Raising the three
    // counters drops them, and stopping the timer keeps a pending e-mail check from starting.
    ++m_regGeneration;
    ++m_emailGeneration;
    ++m_districtGeneration;
    m_emailTimer->stop();
    m_regValid = false;
    m_emailValid = false;
    Q_EMIT changed();
}

void SignUpService::clearPasswords()
{
    for (TextController* secret : {m_password, m_confirmPassword, m_sellerPassword, m_sellerConfirmPassword})
        wipe(*secret);
    Q_EMIT changed();
}

QCoro::Task<> SignUpService::resetSeqTokenController()
{
    QPointer<SignUpService> self(this);
    const std::shared_ptr<StorageService> storage = m_storage;
    if (storage) {
        auto deleting = HiveManager::deleteKeyValue(storage->configBox(), BoxKey(SettingsKey::initialSeqToken));
        co_await deleting;
    }
    // The holder is looked up after the wait, because another one may have been bound in the
    // meantime.
    if (self)
        seqTokenController().clear();
}

std::optional<QString> SignUpService::storedSeqToken() const
{
    if (!m_storage)
        return std::nullopt;
    const auto stored = readStoredText(m_storage->configBox(), SettingsKey::initialSeqToken);
    // A failed read, a missing entry and an empty text all end as "no token", so callers have one
    // case to handle.
    if (!stored || !stored.value() || stored.value()->isEmpty())
        return std::nullopt;
    return stored.value();
}

QList<QPair<QString, QString>> SignUpService::provinces() const
{
    QList<QPair<QString, QString>> listed;
    if (!m_storage)
        return listed;
    for (const City& city : m_storage->safeValues(m_storage->cityBox(), QStringLiteral("cityBox"))) {
        const QString name = city.name.value_or(QString());
        if (name.isEmpty())
            continue;
        const QString code = city.pk.value_or(QString());
        // The list is searched by name for each city, which keeps the first position and the last
        // code: A with 01, B with 02 and A with 03 give (A, 03), (B, 02).
        auto same = std::find_if(listed.begin(), listed.end(), [&](const auto& entry) { return entry.first == name; });
        if (same != listed.end())
            same->second = code;
        else
            listed.append({name, code});
    }
    return listed;
}

} // namespace zarv
