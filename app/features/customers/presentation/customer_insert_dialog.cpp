/*
 * Builds and runs the form that creates or edits one customer. The state lives in the dialog's
 * members and text controllers; actions change it and then call rebuild(), which replaces the
 * widgets with new ones made from that state. A citizen must pass the registry lookup, which fills
 * empty fields and sets m_verified, before a save is accepted; companies and foreigners skip that
 * step. Saving runs from handleSave() through validateForm() and syncCustomerUpsert() to
 * buildSavedCustomer(), the caller's callback and the close. The dialog can be destroyed during a
 * co_await, so the coroutines hold a QPointer to it and test that before touching members again.
 */
#include "features/customers/presentation/customer_insert_dialog.h"

#include "backend/domain/appointment_company.h"
#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/network/read_back_write.h"
#include "features/customers/domain/citizen_lookup.h"
#include "features/customers/presentation/register_no_input_field.h"
#include "features/customers/presentation/xyp_otp_dialog.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/text_controller.h"
#include "kit/controls/wheel_date_picker.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "utilities/app_paths.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

using Json = nlohmann::ordered_json;
using namespace CustomerForm;

namespace {

constexpr QRgb kAccent = 0xFF007AFF;

// Gives the suffix of an input's object name: makeField() puts it after "customer_insert_input_",
// so Text::phone1 becomes "customer_insert_input_phone1". A new Text value needs a case here, or
// its input gets the bare prefix as its name.
const char* textKey(CustomerInsertDialog::Text field)
{
    using T = CustomerInsertDialog::Text;
    switch (field) {
    case T::name: return "name";
    case T::lastName: return "last_name";
    case T::birthday: return "birthday";
    case T::phone1: return "phone1";
    case T::phone2: return "phone2";
    case T::email: return "email";
    case T::registerNo: return "register_no";
    case T::detailedAddress: return "detailed_address";
    case T::street1: return "street1";
    case T::street2: return "street2";
    case T::city: return "city";
    case T::tezoAdminId: return "tezo_admin_id";
    }
    return "";
}

// Refuses a whole edit rather than dropping single characters: with "12" in the field, pasting
// "3a" gives "123a", which does not match, so "12" stays. Empty text matches, which lets the user
// clear the field.
InputFormatter digitsOnly()
{
    return [](const QString& before, const QString& after) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
        return digits.match(after).hasMatch() ? after : before;
    };
}

// The pointer refers into `object`, so it is valid only while that object lives and is not
// changed. No object, a value that is not a JSON object and an absent key all give nullptr; a key
// that holds JSON null gives a pointer to that null, which firstPresent() skips.
const Json* entry(const std::optional<Json>& object, const char* key)
{
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

/// The value of the first of `keys` that is present and not null.
const Json* firstPresent(const std::optional<Json>& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (const Json* value = entry(object, key); value && !value->is_null())
            return value;
    return nullptr;
}

// Takes a JSON integer as it is and otherwise tries the value as trimmed text, so both 42 and " 42
// " give 42. An absent key, null, text that is not a whole number, or one too large for qint64
// gives none, which lets the caller fall back to another key.
std::optional<qint64> integerEntry(const Json& data, const char* key)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    bool ok = false;
    const qint64 parsed = Msg::asString(&*it).value_or(QString()).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

// Only a JSON string counts. A number under the key reads as empty text and is not converted,
// unlike in integerEntry().
QString textEntry(const Json& data, const char* key)
{
    const auto it = data.find(key);
    return it != data.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Only a real JSON boolean is taken; the text "true" or the number 1 yields the fallback.
bool boolEntry(const Json& data, const char* key, bool fallback)
{
    const auto it = data.find(key);
    return it != data.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The form shown to the user, such as 1990/05/17. What is sent and saved uses yyyy-MM-dd and is
// made from m_birthDate, not from this text.
QString slashDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

// Adds the code in brackets when there is one: name "X" with code "Y" reads "X (Y)", and a row
// without a code or with an empty one shows the bare name. The picker tiles and the choice lists
// both use it, so a row reads the same in both.
QString geoLabel(const OdooGeoRow& row)
{
    return row.code && !row.code->isEmpty() ? row.name + QStringLiteral(" (") + *row.code + QLatin1Char(')') : row.name;
}

// The close answer for when the form is already gone. It is a coroutine so that both branches of
// the conditional in configureDialogHandler() have the same task type.
QCoro::Task<bool> allowClose()
{
    co_return true;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 600; color: #1F2937;"));
    return label;
}

QString tileStyle(bool chosen)
{
    return chosen ? QStringLiteral("QToolButton { background: rgba(0,122,255,26); border: 1px solid #007AFF; color: #007AFF;"
                                   " border-radius: 8px; font-size: 12px; font-weight: 600; }")
                  : QStringLiteral("QToolButton { background: #F3F4F6; border: 1px solid #E5E7EB; color: #374151;"
                                   " border-radius: 8px; font-size: 12px; }");
}

// Returns the framed card and hands back through `body` the empty layout under the heading and
// rule, which the caller fills. The style is tied to the object name because a rule without a
// selector would also reach the child widgets and draw the border around them.
QWidget* sectionCard(const QString& title, KitIcon icon, QWidget* parent, QVBoxLayout** body)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("customerSection"));
    card->setStyleSheet(QStringLiteral("#customerSection { background: white; border: 1px solid #E5E7EB; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* glyph = new QLabel(card);
    glyph->setPixmap(kitPixmap(icon, 0xFF374151, 18));
    header->addWidget(glyph);
    auto* heading = new QLabel(title, card);
    heading->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600; color: #111827;"));
    header->addWidget(heading, 1);
    column->addLayout(header);
    auto* rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #E5E7EB;"));
    column->addWidget(rule);
    *body = new QVBoxLayout;
    (*body)->setSpacing(16);
    column->addLayout(*body);
    return card;
}

} // namespace

CustomerInsertDialog::CustomerInsertDialog(std::shared_ptr<DialogHandler> handler, SavedCallback onSaved,
                                           std::optional<Customer> initialCustomer, BirthDatePicker birthDatePicker,
                                           QWidget* parent)
    : QWidget(parent), m_handler(std::move(handler)), m_onSaved(std::move(onSaved)), m_initial(std::move(initialCustomer)),
      m_birthDatePicker(birthDatePicker ? std::move(birthDatePicker) : wheelBirthDatePicker()), m_api(getIt.require(std::shared_ptr<ApiService>()))
{
    // The steps below depend on their order: the controllers must exist before
    // populateInitialValues() writes into them, and the person, foreigner and verified flags must
    // be set before rebuild() reads them to choose the fields.
    setObjectName(QStringLiteral("CustomerInsertDialog"));
    // One controller is made for each Text value in numeric order, because text() and makeField()
    // use int(field) as the index. The loop ends at tezoAdminId, so a value placed after it would
    // have no controller. They are children of the dialog, not of the form body, which is why
    // typed text survives rebuild().
    for (int i = 0; i <= int(Text::tezoAdminId); ++i)
        m_texts.append(new TextController(QString(), this));
    // At most the window less 32, and 600; narrower where the card that holds it is (a
    // scrollable card is half the window wide).
    int width = 600;
    // A window 500 wide gives 468, one 1000 wide gives 600, and one narrower than 32 gives 0
    // rather than a negative width. Without a service or window the 600 stays.
    if (const auto dialogs = getIt.find<DialogService>(); dialogs && dialogs->window())
        width = std::clamp(dialogs->window()->width() - 32, 0, 600);
    setMaximumWidth(width);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 24, 24, 24);
    populateInitialValues();
    rebuild();
    startDetached(loadOdooGeoIfNeeded(), QStringLiteral("[CustomerInsert] ERP geography"));
    configureDialogHandler();
}

CustomerInsertDialog::~CustomerInsertDialog() = default;

CustomerInsertDialog::BirthDatePicker CustomerInsertDialog::wheelBirthDatePicker()
{
    // The picker used when the caller passes none. It captures nothing and looks up the dialog
    // service when called; without a service it completes with no date, the same answer as a
    // cancelled choice.
    return [](QDate initial, int firstYear, int lastYear) -> QCoro::Task<std::optional<QDate>> {
        const std::shared_ptr<DialogService> dialogs = getIt.find<DialogService>();
        if (!dialogs)
            co_return std::nullopt;
        QCoro::Task<std::optional<DateTimePickerResult>> picking =
            showWheelDatePickerDialog(*dialogs, initial.year(), initial.month(), initial.day(), firstYear, lastYear);
        const std::optional<DateTimePickerResult> day = co_await std::move(picking);
        // The result arrives as three separate numbers, so a combination such as 31 February is
        // turned into no choice and does not reach m_birthDate.
        if (!day || !QDate(day->year, day->month, day->day).isValid())
            co_return std::nullopt;
        co_return QDate(day->year, day->month, day->day);
    };
}

DialogRoute* CustomerInsertDialog::open(const QString& title, SavedCallback onSaved, std::optional<Customer> initialCustomer,
                                        BirthDatePicker birthDatePicker)
{
    // Without a dialog service nothing is created and the caller gets nullptr.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return nullptr;
    // The same handler goes to the form and to the route: the form puts its save action and close
    // question into it, and the dialog around the form works from it.
    auto handler = std::make_shared<DialogHandler>();
    auto* dialog = new CustomerInsertDialog(handler, std::move(onSaved), std::move(initialCustomer), std::move(birthDatePicker));
    return dialogs->showCustomDialogBox(dialog, title, DialogOptions{.dismissible = false, .handler = handler});
}

TextController& CustomerInsertDialog::text(Text field) const
{
    // Const only in that the dialog's own members stay as they are; callers do change the text
    // through the returned controller.
    return *m_texts[int(field)];
}

QirInputField* CustomerInsertDialog::field(Text which) const
{
    // Inputs are found by the controller they edit, because rebuild() replaces the widgets while
    // the controllers stay. The answer is nullptr for a field the present form does not show, such
    // as the last name of a company, and for a citizen's register number, whose input is kept in
    // m_registerInput and not in m_fields.
    for (QirInputField* f : m_fields)
        if (f && &f->controller() == m_texts[int(which)])
            return f;
    return nullptr;
}

// ---- Derived values ----------------------------------------------------------------------

bool CustomerInsertDialog::connectOdoo() const
{
    // Asked afresh on each call, not stored. A missing service, missing info or an unset flag
    // counts as not connected; the address section, its checks and the country and state that are
    // sent then all drop out.
    const auto pos = getIt.find<PosService>();
    const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
    return info && info->connectToOdoo.value_or(false);
}

bool CustomerInsertDialog::canEditContactFields() const
{
    // A citizen's contact and address fields stay locked until the registry has confirmed the
    // person; companies and foreigners can edit them from the start.
    return m_person && !m_foreigner ? m_verified : true;
}

bool CustomerInsertDialog::typeAndModeLocked() const
{
    // Once a citizen is verified, the type and the foreigner switch are frozen, since changing
    // either would clear the register number and the verification. selectType() and
    // toggleForeigner() test this again, because their calls arrive queued, after the click.
    return m_person && !m_foreigner && m_verified;
}

bool CustomerInsertDialog::showHurReminder() const
{
    return m_person && !m_foreigner && !m_verified;
}

bool CustomerInsertDialog::registerNoEditable() const
{
    // The reverse of canEditContactFields() for a citizen: the number can change until it is
    // verified and is then fixed, so the verified data keeps belonging to it.
    return m_person && !m_foreigner ? !m_verified : true;
}

bool CustomerInsertDialog::lookupEnabled() const
{
    // Off while a lookup runs, so that a second one cannot be started from the button, and off for
    // companies and foreigners.
    return !m_lookupRunning && m_person && !m_foreigner;
}

bool CustomerInsertDialog::countryPickerEnabled() const
{
    // Needs a loaded country list, and for a citizen also the verification. The list is kept in
    // OdooGeoMemory, not in this dialog.
    return !OdooGeoMemory::instance().countries().isEmpty() && (!m_person || m_foreigner || m_verified);
}

bool CustomerInsertDialog::statePickerEnabled() const
{
    // Needs a chosen country whose rows have arrived. While another country's states load, or when
    // it has none, the tile stays disabled.
    return m_countryId && !m_statesLoading && !m_stateRows.isEmpty() && (!m_person || m_foreigner || m_verified);
}

bool CustomerInsertDialog::birthDateEnabled() const
{
    // Only a foreigner's birth date is picked; a citizen's comes from the registry.
    return m_person && m_foreigner && bool(m_birthDatePicker);
}

QString CustomerInsertDialog::countryLabel() const
{
    // Empty not only when no country is set but also when the set id is not in the loaded list.
    // validateForm() and the red border go by this label, so such an id counts as not chosen.
    for (const OdooCountryRow& row : OdooGeoMemory::instance().countries())
        if (m_countryId && row.id == *m_countryId)
            return geoLabel(row);
    return QString();
}

QString CustomerInsertDialog::stateLabel() const
{
    // Searches only the rows of the present country. A state id taken from an edited customer
    // therefore shows no label until loadOdooStatesForCountry() has filled m_stateRows.
    for (const OdooStateRow& row : m_stateRows)
        if (m_stateId && row.id == *m_stateId)
            return geoLabel(row);
    return QString();
}

QString CustomerInsertDialog::registerTitle() const
{
    return m_foreigner ? QStringLiteral("Паспортын дугаар") : QStringLiteral("Регистрийн дугаар");
}

std::optional<QString> CustomerInsertDialog::validatePersonRegisterNo(const QString& value) const
{
    // An empty value gets the "required" message, and only text that is there is checked for its
    // form, so the user sees the error that fits.
    if (value.isEmpty())
        return requiredInputError(registerTitle());
    if (!personRegisterRegex().match(value).hasMatch())
        return QStringLiteral("Регистрийн дугаар зөв оруулна уу");
    return std::nullopt;
}

std::optional<QString> CustomerInsertDialog::validateOtherRegisterNo(const QString& value) const
{
    // A passport number has no fixed form here, so a foreigner's number only has to be present; a
    // company's must also match the company pattern.
    if (value.isEmpty())
        return requiredInputError(registerTitle());
    if (!m_foreigner && !companyRegisterRegex().match(value).hasMatch())
        return QStringLiteral("7 оронтой тоо оруулна уу");
    return std::nullopt;
}

std::optional<QString> CustomerInsertDialog::validateEmail(const QString& value)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    if (value.isEmpty() || pattern.match(value).hasMatch())
        return std::nullopt;
    return QStringLiteral("И-мэйл хаяг буруу байна");
}

// ---- Start ------------------------------------------------------------------------------

void CustomerInsertDialog::populateInitialValues()
{
    // A new customer starts with just the default country; the remaining members keep their
    // initial values and the controllers stay empty.
    if (!m_initial) {
        m_countryId = kDefaultCountryId;
        return;
    }
    const Customer& c = *m_initial;
    const Json& data = c.additionalData;
    text(Text::name).setText(c.name);
    text(Text::lastName).setText(textEntry(data, "lastName"));
    std::optional<QDate> birth;
    // "dateOfBirth" wins whenever the key exists, even if its value is empty; "birthday" is read
    // only when that key is absent.
    const auto birthKey = data.contains("dateOfBirth") ? "dateOfBirth" : "birthday";
    if (const QString raw = textEntry(data, birthKey); !raw.isEmpty()) {
        // The first ten characters hold the date of an ISO timestamp: "1990-05-17T00:00:00" is cut
        // to "1990-05-17". Text that does not parse leaves the birth date unset.
        const QDate parsed = QDate::fromString(raw.left(10), Qt::ISODate);
        if (parsed.isValid())
            birth = parsed;
    }
    m_birthDate = birth;
    text(Text::birthday).setText(birth ? slashDate(*birth) : QString());
    text(Text::phone1).setText(c.phone.value_or(QString()));
    text(Text::email).setText(c.email.value_or(QString()));
    text(Text::registerNo).setText(textEntry(data, "registerNo"));
    text(Text::phone2).setText(textEntry(data, "phone2"));
    text(Text::detailedAddress).setText(c.address.value_or(QString()));
    m_person = boolEntry(data, "isPerson", true);
    m_foreigner = boolEntry(data, "isForeigner", false);
    // A citizen opened for editing counts as verified without a new lookup: the contact fields are
    // open at once, while the register number, the type and the foreigner switch are locked.
    // Companies and foreigners stay unverified, which has no effect on them.
    m_verified = m_person && !m_foreigner;
    if (const QString gender = textEntry(data, "gender"); !gender.isEmpty())
        m_gender = gender;
    // Tries "countryId", the key buildSavedCustomer() writes, then "odooCountryId", then the
    // default, so the form starts with a country id in each case.
    m_countryId = integerEntry(data, "countryId");
    if (!m_countryId)
        m_countryId = integerEntry(data, "odooCountryId");
    if (!m_countryId)
        m_countryId = kDefaultCountryId;
    // Set before the state rows exist. It stays as it is while they load, and stateLabel() finds
    // its name once they are there.
    m_stateId = integerEntry(data, "odooStateId");
    text(Text::street1).setText(textEntry(data, "street"));
    text(Text::street2).setText(textEntry(data, "street2"));
    text(Text::city).setText(textEntry(data, "city"));
    text(Text::tezoAdminId).setText(textEntry(data, "tezoAdminId"));
}

QCoro::Task<> CustomerInsertDialog::loadOdooGeoIfNeeded()
{
    // Without the ERP the address section is not built, so there is nothing to load.
    if (!connectOdoo() || !m_api)
        co_return;
    const QPointer<CustomerInsertDialog> self(this);
    m_countriesLoading = true;
    rebuild();
    // The coroutine keeps its own copy for the time of the call. A reference to the member's
    // object could be left hanging if the dialog were destroyed while the answer is awaited.
    const ApiService api = *m_api;
    const Result<void, QString> loaded = co_await OdooGeoMemory::instance().ensureCountriesLoaded(api, resolveAppointmentCompanyId());
    if (!self)
        co_return;
    // A failure is only logged. With an empty list the country tile stays disabled, and the form
    // goes on without stopping here.
    if (!loaded.ok())
        qWarning().noquote() << QStringLiteral("[CustomerInsert] countries: ") + loaded.error();
    // The states of the preset country are fetched before m_countriesLoading is cleared, so the
    // one spinner covers both loads and the pickers appear with their rows in place.
    if (m_countryId)
        co_await loadOdooStatesForCountry(*m_countryId);
    if (!self)
        co_return;
    m_countriesLoading = false;
    rebuild();
}

QCoro::Task<> CustomerInsertDialog::loadOdooStatesForCountry(qint64 countryId)
{
    if (!m_api)
        co_return;
    const QPointer<CustomerInsertDialog> self(this);
    // Numbers the loads so that only the newest one may clear the loading flag. If country A is
    // load 1 and B is then chosen as load 2, the end of load 1 changes neither the rows, as A is
    // no longer the country, nor the flag, as 1 is not 2; load 2 does both.
    const quint64 load = ++m_stateLoads;
    m_statesLoading = true;
    rebuild();
    const ApiService api = *m_api;
    const Result<QList<OdooStateRow>, QString> states =
        co_await OdooGeoMemory::instance().ensureStatesForCountry(api, resolveAppointmentCompanyId(), countryId);
    if (!self)
        co_return;
    // The rows always belong to the country chosen now: a list for one chosen before is
    // dropped.
    if (m_countryId == countryId)
        m_stateRows = states.ok() ? states.value() : QList<OdooStateRow>{};
    // An older load must leave the flag alone, or the state tile could be enabled while the newer
    // request is still out.
    if (load == m_stateLoads)
        m_statesLoading = false;
    rebuild();
}

void CustomerInsertDialog::configureDialogHandler()
{
    // Called at the start and again when a save begins or fails, because the save action is made
    // from m_saving at the time of the call and does not follow it later.
    if (!m_handler)
        return;
    const QPointer<CustomerInsertDialog> self(this);
    // While a save runs the action is an empty function, so a second tap has nothing to start. The
    // label tells an edit from a new customer. The callbacks hold a QPointer because the handler
    // is shared and can outlive the form.
    DialogAction action{
        .onTap = m_saving ? std::function<void()>() : [self] {
            if (self)
                startDetached(self->handleSave(), QStringLiteral("[CustomerInsert] save"));
        },
        .label = isEditing() ? QStringLiteral("Засах") : QStringLiteral("Хадгалах"),
    };
    // Closing is decided by confirmClose() while the form exists; once it is gone there is nothing
    // left to lose, and the answer is yes.
    m_handler->change(QList<DialogAction>{action}, [self]() -> QCoro::Task<bool> { return self ? self->confirmClose() : allowClose(); });
}

// ---- The form ------------------------------------------------------------------------------

QWidget* CustomerInsertDialog::labelled(const QString& title, QWidget* control, QWidget* parent) const
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(caption(title, holder));
    // The control is moved into the holder whatever parent it was made with, so caption and
    // control are shown and destroyed together.
    control->setParent(holder);
    column->addWidget(control);
    return holder;
}

// The shared path for text inputs. The caller's settings carry only what is special to the field;
// the controller, look, error display and required rule are set here over them. The new input
// joins m_fields, which is how validateForm() and field() reach it.
QWidget* CustomerInsertDialog::makeField(Text which, const QString& title, QirInputFieldSettings settings, bool required,
                                         QWidget* parent)
{
    settings.controller = m_texts[int(which)];
    settings.hint = title;
    settings.borderType = BorderType::full;
    settings.radius = 8;
    // Errors are held back until the first save attempt. The flag is read when the input is built,
    // so a change of m_saveAttempted shows only after rebuild().
    settings.alwaysValidate = m_saveAttempted;
    settings.showErrorText = true;
    settings.required = required;
    // The caller's validator is saved before it is replaced below, as the new one calls it. The
    // required check comes first and trims, so a value of only spaces is refused as missing; a
    // field that is not required goes straight to the caller's check.
    const auto given = settings.validator;
    settings.validator = [required, title, given](const QString& value) -> std::optional<QString> {
        if (required && value.trimmed().isEmpty())
            return requiredInputError(title);
        return given ? given(value) : std::nullopt;
    };
    auto* input = new QirInputField(std::move(settings), parent);
    input->setObjectName(QStringLiteral("customer_insert_input_") + QLatin1String(textKey(which)));
    m_fields.append(input);
    return labelled(title, input, parent);
}

void CustomerInsertDialog::rebuild()
{
    // The old body is hidden and detached at once, so the new one does not share the layout with
    // it, but it is deleted only later: rebuild() can be reached from a signal of a widget inside
    // that body, which must still exist when the signal returns.
    if (m_body) {
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // The list must hold only inputs on screen. One left from the old body would still be asked by
    // validateForm() and could block the save.
    m_fields.clear();
    m_body = buildBody();
    m_layout->addWidget(m_body);
}

QWidget* CustomerInsertDialog::buildBody()
{
    // Reads the members and lays out the whole form for them: which register input, which names,
    // whether there are gender and birth date, and whether there is an address section. Nothing is
    // updated in place later, so a new state that changes the look needs a rebuild().
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const QPointer<CustomerInsertDialog> self(this);
    const bool citizen = m_person && !m_foreigner;

    QVBoxLayout* personal = nullptr;
    column->addWidget(sectionCard(QStringLiteral("Хувийн мэдээлэл"), KitIcon::person, body, &personal));

    // Register number and the lookup button: stacked, the button at the right, as the
    // dialog is never 560 wide inside its section.
    auto* registerRow = new QVBoxLayout;
    registerRow->setSpacing(16);
    QWidget* registerControl = nullptr;
    // Just one of the two is set below. Both are cleared first because they still point into the
    // body that was replaced, and validateForm() takes a non-null m_registerInput as the sign of a
    // citizen's form.
    m_registerInput = nullptr;
    m_registerField = nullptr;
    if (citizen) {
        // This input is not a QirInputField made by makeField() and is not in m_fields, so
        // validateForm() asks it separately.
        m_registerInput = new RegisterNoInputField(&text(Text::registerNo), m_saveAttempted, registerNoEditable(),
                                                   [this](const QString& v) { return validatePersonRegisterNo(v); }, body);
        registerControl = m_registerInput;
    } else {
        // A company number takes digits only and at most 7 of them, on a number keyboard; a
        // passport number may hold letters and has no length limit.
        QirInputFieldSettings settings{
            .controller = &text(Text::registerNo),
            .prefixIcon = iconView(KitIcon::badge, 0xFF9CA3AF, 20),
            .hint = registerTitle(),
            .borderType = BorderType::full,
            .radius = 8,
            .inputFormatters = m_foreigner ? std::vector<InputFormatter>{} : std::vector<InputFormatter>{digitsOnly()},
            .maxLength = m_foreigner ? std::nullopt : std::optional<int>(7),
            .keyboardType = m_foreigner ? KeyboardType::text : KeyboardType::number,
            .validator = [this](const QString& v) { return validateOtherRegisterNo(v); },
            .alwaysValidate = m_saveAttempted,
            .showErrorText = true,
        };
        m_registerField = new QirInputField(std::move(settings), body);
        m_registerField->setObjectName(QStringLiteral("customer_insert_input_register_no"));
        m_fields.append(m_registerField);
        registerControl = m_registerField;
    }
    registerRow->addWidget(labelled(registerTitle(), registerControl, body), 1);
    auto* slot = new QWidget(body);
    // The fixed slot keeps the button's place the same whether it shows the picture, the name or
    // the spinner.
    slot->setFixedSize(100, 50);
    m_lookupButton = new QPushButton(slot);
    m_lookupButton->setObjectName(QStringLiteral("customer_insert_button_hur"));
    m_lookupButton->setFixedSize(100, 50);
    m_lookupButton->setAccessibleName(QStringLiteral("ХУР"));
    if (!m_lookupRunning) {
        // The registry's picture scaled to fit inside the border and padding; its name when the picture
        // is not shipped.
        const QPixmap picture(AppPaths::assetDir() + QStringLiteral("/icons/hur_icon.png"));
        if (picture.isNull()) {
            m_lookupButton->setText(QStringLiteral("ХУР"));
        } else {
            m_lookupButton->setIcon(QIcon(picture));
            // The picture keeps its proportions inside 76 by 36: one of 200 by 100 is shown at 72
            // by 36, the height being the tighter limit.
            m_lookupButton->setIconSize(picture.size().scaled(QSize(76, 36), Qt::KeepAspectRatio));
        }
    }
    m_lookupButton->setEnabled(lookupEnabled());
    m_lookupButton->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid %1; border-radius: 8px;"
                                                 " color: %2; font-weight: 700; background: white; }")
                                      .arg(lookupEnabled() ? QStringLiteral("#007AFF") : QStringLiteral("#D1D5DB"),
                                           lookupEnabled() ? QStringLiteral("#007AFF") : QStringLiteral("rgba(0,122,255,100)")));
    if (m_lookupRunning) {
        auto* ring = new BusySpinner(SpinnerKind::circular, kAccent, 24, m_lookupButton);
        // Centres the ring of 24 in the button of 100 by 50: (100 - 24) / 2 = 38 and (50 - 24) / 2
        // = 13. A change of either size needs new numbers here.
        ring->move(38, 13);
    }
    connect(m_lookupButton, &QPushButton::clicked, this, [self] {
        if (self)
            startDetached(self->handleHurLookup(), QStringLiteral("[CustomerInsert] lookup"));
    });
    registerRow->addWidget(slot, 0, Qt::AlignRight);
    personal->addLayout(registerRow);

    if (showHurReminder()) {
        auto* banner = new QLabel(QStringLiteral("Монгол улсын иргэн бол ХУР-аар баталгаажуулалт хийнэ."), body);
        banner->setObjectName(QStringLiteral("customer_insert_hur_reminder"));
        banner->setWordWrap(true);
        banner->setStyleSheet(QStringLiteral("background: rgba(0,122,255,20); border: 1px solid rgba(0,122,255,80); border-radius: 8px;"
                                             " padding: 10px; color: #007AFF; font-size: 12px;"));
        personal->addWidget(banner);
    }
    m_foreignerChip = nullptr;
    if (m_person) {
        m_foreignerChip = new QToolButton(body);
        m_foreignerChip->setObjectName(QStringLiteral("customer_insert_button_foreigner"));
        m_foreignerChip->setText(QStringLiteral("Гадаад иргэн"));
        m_foreignerChip->setIcon(kitIcon(m_foreigner ? KitIcon::checkCircle : KitIcon::circle, m_foreigner ? kAccent : 0xFF9CA3AF));
        m_foreignerChip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_foreignerChip->setCheckable(true);
        m_foreignerChip->setChecked(m_foreigner);
        m_foreignerChip->setEnabled(!typeAndModeLocked());
        // Twice the corner radius high: a style sheet drops a radius above half the height
        // and draws the chip square.
        m_foreignerChip->setFixedHeight(40);
        m_foreignerChip->setStyleSheet(m_foreigner ? QStringLiteral("QToolButton { background: rgba(0,122,255,26); color: #007AFF; border: 1px solid #007AFF; border-radius: 20px; padding: 6px 12px; }")
                                                   : QStringLiteral("QToolButton { background: white; color: #6B7280; border: 1px solid #D1D5DB; border-radius: 20px; padding: 6px 12px; }"));
        // The toggle is queued, not run inside the click, because it rebuilds the form and so
        // removes the very chip that is still handling the click. The pointer is tested again in
        // the queued call, as the dialog may be gone by then.
        connect(m_foreignerChip, &QToolButton::clicked, this, [self] {
            if (self)
                QMetaObject::invokeMethod(self, [self] { if (self) self->toggleForeigner(); }, Qt::QueuedConnection);
        });
        personal->addWidget(m_foreignerChip, 0, Qt::AlignLeft);
    }

    // Names.
    if (m_person) {
        // The names are required for a citizen too, but only a foreigner types them; a citizen's
        // are filled in by the registry lookup.
        personal->addWidget(makeField(Text::lastName, QStringLiteral("Овог"), {.enabled = m_foreigner}, true, body));
        personal->addWidget(makeField(Text::name, QStringLiteral("Нэр"), {.enabled = m_foreigner}, true, body));
    } else {
        personal->addWidget(makeField(Text::name, QStringLiteral("Байгууллагын нэр"), {}, true, body));
    }

    // Type and gender.
    const auto tiles = [&](const QString& title, const QList<std::tuple<QString, QString, KitIcon, bool>>& options, bool tappable,
                           std::function<void(const QString&)> onTap) {
        // Makes one titled row of tiles that share the width equally. The first item of an option
        // serves twice: as the end of the tile's object name and as the value given to onTap. The
        // chosen look is fixed when the row is built, so onTap must end in a rebuild() to move it.
        auto* holder = new QWidget(body);
        auto* col = new QVBoxLayout(holder);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        auto* heading = new QLabel(title, holder);
        heading->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 500; color: #616161;"));
        col->addWidget(heading);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        for (const auto& [value, label, icon, chosen] : options) {
            auto* tile = new QToolButton(holder);
            tile->setObjectName(QStringLiteral("customer_insert_button_") + value);
            tile->setText(label);
            tile->setIcon(kitIcon(icon, chosen ? kAccent : 0xFF6B7280));
            tile->setIconSize(QSize(16, 16));
            tile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            tile->setFixedHeight(40);
            tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tile->setStyleSheet(tileStyle(chosen));
            tile->setEnabled(tappable);
            tile->setCheckable(true);
            tile->setChecked(chosen);
            // Queued for the same reason as the foreigner chip: the tap handlers rebuild the form
            // and with it this tile. The value and handler are copied because the loop variables
            // are gone by then.
            connect(tile, &QToolButton::clicked, this, [self, onTap, tapped = value] {
                if (self)
                    QMetaObject::invokeMethod(self, [self, onTap, tapped] { if (self) onTap(tapped); }, Qt::QueuedConnection);
            });
            row->addWidget(tile, 1);
        }
        col->addLayout(row);
        return holder;
    };
    personal->addWidget(tiles(QStringLiteral("Төрөл"),
                              {{QStringLiteral("type_person"), QStringLiteral("Хувь хүн"), KitIcon::person, m_person},
                               {QStringLiteral("type_company"), QStringLiteral("Байгууллага"), KitIcon::briefcase, !m_person}},
                              !typeAndModeLocked(), [this](const QString& v) { selectType(v == QLatin1String("type_person")); }));
    // A company has no gender row. The tiles can be tapped only for a foreigner, and mid(7) cuts
    // the prefix "gender_", so "gender_male" reaches selectGender() as "male". With "other" as the
    // gender neither tile is marked.
    if (m_person)
        personal->addWidget(tiles(QStringLiteral("Хүйс"),
                                  {{QStringLiteral("gender_male"), QStringLiteral("Эрэгтэй"), KitIcon::person, m_gender == QLatin1String("male")},
                                   {QStringLiteral("gender_female"), QStringLiteral("Эмэгтэй"), KitIcon::person, m_gender == QLatin1String("female")}},
                                  !citizen, [this](const QString& v) { selectGender(v.mid(7)); }));

    // Contact fields.
    const bool contact = m_person ? canEditContactFields() : true;
    // Shared by both phone inputs, which differ only in their text and in the first being
    // required. makeField() takes the settings by value, so the first use does not alter the
    // second.
    const QirInputFieldSettings phone{.prefixIcon = iconView(KitIcon::phone, 0xFF9CA3AF, 20),
                                      .inputFormatters = {digitsOnly()},
                                      .enabled = contact,
                                      .maxLength = 8,
                                      .keyboardType = KeyboardType::number};
    personal->addWidget(makeField(Text::phone1, QStringLiteral("Утас 1"), phone, true, body));
    personal->addWidget(makeField(Text::phone2, QStringLiteral("Утас 2"), phone, false, body));
    personal->addWidget(makeField(Text::email, QStringLiteral("И-мэйл"),
                                  {.height = 56, .enabled = contact, .keyboardType = KeyboardType::email, .validator = &validateEmail},
                                  false, body));
    if (m_person) {
        auto* tile = new QPushButton(body);
        tile->setObjectName(QStringLiteral("customer_insert_button_birthday"));
        // The tile shows the controller's text, while the date itself is in m_birthDate; whoever
        // sets one must set the other and rebuild, since a button does not follow the controller.
        const QString shown = text(Text::birthday).text();
        tile->setText(shown.isEmpty() ? QStringLiteral("Төрсөн огноо сонгоно уу") : shown);
        tile->setIcon(kitIcon(KitIcon::calendar, 0xFF9CA3AF));
        tile->setFixedHeight(50);
        auto* trailing = new QHBoxLayout(tile);
        trailing->setContentsMargins(0, 0, 12, 0);
        trailing->addStretch(1);
        QLabel* end = kitIconLabel(KitIcon::calendar, 0xFF9CA3AF, 20, tile);
        end->setObjectName(QStringLiteral("customer_insert_birthday_end_icon"));
        trailing->addWidget(end);
        tile->setEnabled(birthDateEnabled());
        tile->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 12px; background: white; border: 1px solid #D1D5DB;"
                                           " border-radius: 8px; color: %1; }")
                                .arg(!shown.isEmpty() && birthDateEnabled() ? QStringLiteral("#111827") : QStringLiteral("#9CA3AF")));
        connect(tile, &QPushButton::clicked, this, [self] {
            if (self)
                startDetached(self->selectBirthday(), QStringLiteral("[CustomerInsert] birthday"));
        });
        personal->addWidget(labelled(QStringLiteral("Төрсөн огноо"), tile, body));
        personal->addWidget(makeField(Text::tezoAdminId, QStringLiteral("OP number"),
                                      {.prefixIcon = iconView(KitIcon::badge, 0xFF9CA3AF, 20), .enabled = contact}, false, body));
    }

    // The ERP address.
    if (connectOdoo()) {
        // The section exists only with the ERP connected, so its required city and street do not
        // stand in the way of a save without it.
        QVBoxLayout* address = nullptr;
        column->addWidget(sectionCard(QStringLiteral("Хаягийн мэдээлэл"), KitIcon::note, body, &address));
        // The spinner stands in place of both pickers, and validateForm() skips the country and
        // state check for the same time, as the user cannot choose yet.
        if (m_countriesLoading) {
            auto* loading = new QWidget(body);
            loading->setObjectName(QStringLiteral("customer_insert_countries_loading"));
            auto* row = new QHBoxLayout(loading);
            row->addWidget(new BusySpinner(SpinnerKind::circular, kAccent, 22, loading));
            row->addWidget(new QLabel(QStringLiteral("..."), loading));
            row->addStretch(1);
            address->addWidget(loading);
        } else {
            // Builds one picker tile from the label of the chosen row; an empty label shows the
            // "choose" text. The action receives the dialog as an argument, so it is started with
            // a pointer that has just been tested.
            const auto picker = [&](const QString& title, const QString& id, const QString& label, bool enabled,
                                    std::function<QCoro::Task<>(CustomerInsertDialog*)> action) {
                auto* tile = new QPushButton(body);
                tile->setObjectName(id);
                tile->setText(label.isEmpty() ? QStringLiteral("Сонгох") : label);
                tile->setFixedHeight(50);
                tile->setEnabled(enabled);
                // A missing choice is marked only after the first save attempt, like the text
                // inputs. A tile has no validator of its own, so the border and the line below it
                // are drawn from this flag.
                const bool error = m_saveAttempted && label.isEmpty();
                tile->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 12px; border-radius: 8px; background: %1;"
                                                   " border: %2; color: %3; font-size: 13px; font-weight: %4; }")
                                        .arg(enabled ? QStringLiteral("white") : QStringLiteral("#F3F4F6"),
                                             error ? QStringLiteral("1.5px solid #FF3B30") : QStringLiteral("1px solid #E5E7EB"),
                                             label.isEmpty() ? QStringLiteral("#9CA3AF") : QStringLiteral("#111827"),
                                             label.isEmpty() ? QStringLiteral("400") : QStringLiteral("600")));
                connect(tile, &QPushButton::clicked, this, [self, action] {
                    if (self)
                        startDetached(action(self), QStringLiteral("[CustomerInsert] picker"));
                });
                QWidget* holder = labelled(title, tile, body);
                if (error) {
                    auto* line = new QLabel(requiredSelectionError(title), holder);
                    line->setObjectName(id + QStringLiteral("_error"));
                    line->setStyleSheet(QStringLiteral("color: #FF3B30; font-size: 12px; padding-left: 12px;"));
                    holder->layout()->addWidget(line);
                }
                return holder;
            };
            address->addWidget(picker(QStringLiteral("Улс"), QStringLiteral("customer_insert_button_country"), countryLabel(),
                                      countryPickerEnabled(), [](CustomerInsertDialog* d) { return d->pickOdooCountry(); }));
            address->addWidget(picker(QStringLiteral("Аймаг / орон нутаг"), QStringLiteral("customer_insert_button_state"), stateLabel(),
                                      statePickerEnabled(), [](CustomerInsertDialog* d) { return d->pickOdooState(); }));
            if (m_statesLoading)
                address->addWidget(new QLabel(QStringLiteral("..."), body));
        }
        const bool editable = canEditContactFields();
        address->addWidget(makeField(Text::city, QStringLiteral("Хот"), {.enabled = editable}, true, body));
        address->addWidget(makeField(Text::street1, QStringLiteral("Дэлгэрэнгүй хаяг"), {.enabled = editable}, true, body));
        address->addWidget(makeField(Text::street2, QStringLiteral("Дэлгэрэнгүй хаяг"), {.enabled = editable}, false, body));
    }
    column->addStretch(1);
    return body;
}

// ---- Actions --------------------------------------------------------------------------------

void CustomerInsertDialog::resetHurVerification()
{
    // The flag and the citizen's picture belong to one register number and are dropped together.
    // Keeping the picture would send it with another person's data.
    m_verified = false;
    m_citizenImage.reset();
}

void CustomerInsertDialog::selectType(bool person)
{
    if (typeAndModeLocked())
        return;
    m_person = person;
    // A person's and a company's number follow different patterns, so the old one is not carried
    // over. The other texts stay in their controllers, even those whose inputs are no longer
    // shown.
    text(Text::registerNo).clear();
    resetHurVerification();
    rebuild();
}

void CustomerInsertDialog::toggleForeigner()
{
    if (typeAndModeLocked())
        return;
    // A passport number and a register number do not replace each other, so the number goes here
    // as well, and a person switched back to citizen has to be looked up again.
    m_foreigner = !m_foreigner;
    text(Text::registerNo).clear();
    resetHurVerification();
    rebuild();
}

void CustomerInsertDialog::selectGender(const QString& gender)
{
    // A citizen's gender comes from the registry and cannot be set by hand.
    if (m_person && !m_foreigner)
        return;
    m_gender = gender;
    rebuild();
}

QCoro::Task<> CustomerInsertDialog::selectBirthday()
{
    if (!birthDateEnabled())
        co_return;
    const QPointer<CustomerInsertDialog> self(this);
    // The copy stays in this coroutine while it waits. The picker can itself be a coroutine
    // lambda, whose captures live in the function object, so that object must outlast the call
    // even if the dialog is destroyed.
    const BirthDatePicker picker = m_birthDatePicker;
    const QDate initial = m_birthDate.value_or(QDate::currentDate());
    // Opens on the date already set, or today, and offers the years from 1900 to the present one.
    const std::optional<QDate> chosen = co_await picker(initial, 1900, QDate::currentDate().year());
    if (!self || !chosen)
        co_return;
    // Both are set: the date is what gets sent, the text is what the tile shows.
    m_birthDate = *chosen;
    text(Text::birthday).setText(slashDate(*chosen));
    rebuild();
}

namespace {

/// Opens the single-choice list of `rows` titled `title` with `current` ticked; completes
/// with the id confirmed, none when the list was closed without one.
QCoro::Task<std::optional<qint64>> pickGeoRow(QString title, QList<OdooGeoRow> rows, std::optional<qint64> current)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return std::nullopt;
    // The list and the route share this handler. The chosen key is held in a shared string because
    // the save callback fills it from inside the list while this coroutine waits.
    auto handler = std::make_shared<DialogHandler>();
    auto chosen = std::make_shared<QString>();
    QList<CheckSelectionOption> options;
    CheckSelectionOption preselected;
    for (const OdooGeoRow& row : rows) {
        auto option = std::make_shared<DefaultCheckSelectionOption>(
            DefaultCheckSelectionOption{.key = QString::number(row.id), .label = geoLabel(row)});
        // When `current` is not among the rows, nothing is ticked and the list opens without a
        // choice.
        if (current && row.id == *current)
            preselected = option;
        options.append(option);
    }
    // The search box appears from 11 rows on. onSave only notes the key; the result is read after
    // the dialog has closed.
    auto* content = new DefaultCheckSelection(DefaultCheckSelectionSettings{
        .title = title,
        .searchable = rows.size() > 10,
        .handler = handler,
        .preselected = preselected,
        .onSave = [chosen](const CheckSelectionOption& option) { *chosen = option ? option->key : QString(); },
        .height = 500,
        .options = options,
    });
    DialogRoute* route = dialogs->showCustomDialogBox(content, QString(), DialogOptions{.handler = handler});
    if (!route)
        co_return std::nullopt;
    co_await route->result();
    bool ok = false;
    // When the list is closed without a choice the string is still empty, the conversion fails and
    // the answer is none, so callers keep the value they had.
    const qint64 id = chosen->toLongLong(&ok);
    co_return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

QCoro::Task<> CustomerInsertDialog::pickOdooCountry()
{
    const QList<OdooCountryRow> countries = OdooGeoMemory::instance().countries();
    if (countries.isEmpty())
        co_return;
    const QPointer<CustomerInsertDialog> self(this);
    const std::optional<qint64> id = co_await pickGeoRow(QStringLiteral("Улс (Odoo)"), countries, m_countryId);
    if (!self || !id)
        co_return;
    // The new country must be stored before the load starts, because loadOdooStatesForCountry()
    // keeps the rows only if they are for m_countryId. The old state and rows go at once, since
    // they belong to the former country.
    m_countryId = *id;
    m_stateId.reset();
    m_stateRows.clear();
    rebuild();
    co_await loadOdooStatesForCountry(*id);
}

QCoro::Task<> CustomerInsertDialog::pickOdooState()
{
    // The rows are the ones already loaded for the present country; this method starts no load
    // itself.
    if (!m_countryId || m_stateRows.isEmpty())
        co_return;
    const QPointer<CustomerInsertDialog> self(this);
    const std::optional<qint64> id = co_await pickGeoRow(QStringLiteral("Аймаг / орон нутаг (Odoo)"), m_stateRows, m_stateId);
    if (!self || !id)
        co_return;
    m_stateId = *id;
    qDebug().noquote() << QStringLiteral("Odoo state id: %1").arg(*id);
    rebuild();
}

void CustomerInsertDialog::showError(const QString& message) const
{
    // Without a toast service the message is dropped and the caller goes on.
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

bool CustomerInsertDialog::hasAnyFieldFilled() const
{
    // Only the name, the first phone and the register number count; the other fields on their own
    // do not bring up the question on closing. Spaces count as empty.
    return !text(Text::name).text().trimmed().isEmpty() || !text(Text::phone1).text().trimmed().isEmpty()
        || !text(Text::registerNo).text().trimmed().isEmpty();
}

QCoro::Task<bool> CustomerInsertDialog::confirmClose()
{
    // A running save holds the dialog open, so that its result can still be shown and handed to
    // the caller.
    if (m_saving)
        co_return false;
    if (!hasAnyFieldFilled())
        co_return true;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return true;
    const std::optional<bool> leave = co_await dialogs->showConfirmationDialogBox(ConfirmationDialogConfig{
        .title = QStringLiteral("Гарах уу?"),
        .message = QStringLiteral("Оруулсан мэдээлэл хадгалагдахгүй."),
        .confirmText = QStringLiteral("Гарах"),
        .cancelText = QStringLiteral("Болих"),
        .onConfirm = [] {},
    });
    // If the question itself is dismissed without an answer, that counts as staying.
    co_return leave.value_or(false);
}

bool CustomerInsertDialog::validateForm()
{
    // Goes through every input even after one has failed, because validate() also makes an input
    // show its error and the user should see them together.
    bool valid = true;
    for (QirInputField* f : m_fields)
        if (f && !f->validate())
            valid = false;
    if (m_registerInput && !m_registerInput->validate())
        valid = false;
    // Goes by the labels, not the ids, so an id that is not in the loaded lists also fails. While
    // the countries load there are no pickers to fill in, and the check is left out.
    if (connectOdoo() && !m_countriesLoading && (countryLabel().isEmpty() || stateLabel().isEmpty()))
        valid = false;
    return valid;
}

QCoro::Task<> CustomerInsertDialog::handleSave()
{
    if (m_saving)
        co_return;
    // The rebuild has to come before validateForm(): the inputs take their alwaysValidate setting
    // when built, and validating first would mark inputs that are then thrown away.
    if (!m_saveAttempted) {
        m_saveAttempted = true;
        rebuild();
    }
    if (!validateForm())
        co_return;
    // The form can be complete while the person is still unconfirmed, for instance with names kept
    // from an earlier type or mode, so the registry check is asked for separately and explained in
    // a toast.
    if (m_person && !m_foreigner && !m_verified) {
        showError(QStringLiteral("Монгол иргэний хувьд эхлээд ХУР-аар баталгаажуулна уу"));
        co_return;
    }
    const QPointer<CustomerInsertDialog> self(this);
    // Set before the first co_await, so a second call returns at the top; configureDialogHandler()
    // then takes the action off the save button too.
    m_saving = true;
    configureDialogHandler();
    const std::optional<Json> saved = co_await syncCustomerUpsert();
    if (!self)
        co_return; // closed meanwhile: the answer changes nothing
    if (saved) {
        const Customer customer = buildSavedCustomer(*saved);
        // Copied so that the function lives on in this coroutine if the dialog is destroyed while
        // the callback runs. The dialog stays in its saving state until the callback has finished.
        const SavedCallback onSaved = m_onSaved;
        if (onSaved)
            co_await onSaved(customer);
        if (!self)
            co_return;
        // Cleared before the close, as confirmClose() answers no for as long as it is set.
        m_saving = false;
        closeDialog(this);
        co_return;
    }
    // The save did not go through and its message has been shown. The typed values stay and the
    // save button works again.
    m_saving = false;
    configureDialogHandler();
}

QCoro::Task<std::optional<Json>> CustomerInsertDialog::syncCustomerUpsert()
{
    // This shared copy keeps the service alive for the requests below, whatever happens to the
    // dialog.
    const std::shared_ptr<ApiService> api = m_api;
    if (!api)
        co_return std::nullopt;
    const QPointer<CustomerInsertDialog> self(this);
    const bool creating = !isEditing();
    const bool odoo = connectOdoo();
    OdooPartnerUpsert partner;
    if (m_initial) {
        bool ok = false;
        // Only a numeric id names an existing partner. Without one, even an edit is sent with no
        // partner id, and the lookup below then matches by values alone.
        const qint64 id = m_initial->id.toLongLong(&ok);
        if (ok)
            partner.partnerId = id;
    }
    partner.companyId = resolveAppointmentCompanyId();
    partner.ref = text(Text::registerNo).text();
    partner.name = text(Text::name).text();
    partner.isCompany = !m_person;
    partner.email = text(Text::email).text();
    partner.mobile = text(Text::phone1).text();
    partner.phone2 = text(Text::phone2).text().trimmed();
    partner.lastName = text(Text::lastName).text().trimmed();
    partner.dateOfBirth = m_birthDate ? m_birthDate->toString(QStringLiteral("yyyy-MM-dd")) : QString();
    partner.gender = m_person ? m_gender : QString();
    // Country and state ids have a meaning only in the ERP, so they are sent only when it is
    // connected.
    if (odoo) {
        partner.countryId = m_countryId;
        partner.stateId = m_stateId;
    }
    partner.street = text(Text::street1).text().trimmed();
    partner.street2 = text(Text::street2).text().trimmed();
    partner.city = text(Text::city).text().trimmed();
    if (const QString admin = text(Text::tezoAdminId).text().trimmed(); !admin.isEmpty())
        partner.tezoAdminId = admin;
    partner.image = m_citizenImage.value_or(QString());
    // handleSave() lets a citizen through only once m_verified is set, so the type alone is enough
    // to decide here.
    if (m_person && !m_foreigner)
        partner.xypVerified = true;

    // A lost reply is settled by the partner list: the partner found under the sent
    // register number (or name) with the sent values is the one saved.
    const qint64 companyId = partner.companyId;
    const std::optional<qint64> partnerId = partner.partnerId;
    const QString search = partner.ref.trimmed().isEmpty() ? partner.name : partner.ref;
    const bool isCompany = partner.isCompany;
    // Shared with the lookup lambda, which answers only yes or no; the row it found comes back to
    // this method through it.
    auto found = std::make_shared<std::optional<Json>>();
    // Three answers are possible: none when the list could not be read, true when the sent values
    // are found in it, false when the list was read and they are not there. An unreadable list
    // must not pass for "not saved".
    const auto lookup = [api, companyId, partnerId, search, isCompany, sent = partner, found]() -> QCoro::Task<std::optional<bool>> {
        auto listing = api->odooPartnerList(companyId, isCompany, 80, 0, search);
        const GenericResponse list = co_await listing;
        // The partners may stand directly in the reply or one level down under "result"; both
        // forms are read.
        const Json& ret = list.ret.is_object() && list.ret.contains("result") ? list.ret["result"] : list.ret;
        if (!list.success || !ret.is_object() || !ret.contains("partners") || !ret["partners"].is_array())
            co_return std::nullopt;
        const auto textOf = [](const Json& p, const char* key) {
            const auto it = p.find(key);
            return it == p.end() ? QString() : Msg::asString(&*it).value_or(QString());
        };
        for (const Json& held : ret["partners"]) {
            // When an existing partner was edited, only the row with its id can confirm the save;
            // another partner with the same values does not count.
            if (!held.is_object() || (partnerId && extractPartnerId(held) != partnerId))
                continue;
            // The four values are compared exactly as they were sent, so one that differs, even by
            // a space, leaves the row unmatched.
            if (textOf(held, "ref") == sent.ref && textOf(held, "name") == sent.name && textOf(held, "mobile") == sent.mobile
                && textOf(held, "email") == sent.email) {
                *found = held;
                co_return true;
            }
        }
        co_return false;
    };
    // Names the write by what it changes: "upsertOdooPartner 42" for an edit of partner 42, and
    // "upsertOdooPartner new " with the search text for a new one.
    const QString key = QStringLiteral("upsertOdooPartner ") + (partnerId ? QString::number(*partnerId) : QStringLiteral("new ") + search);
    auto upserting = settleWrite(key, [api, partner] { return api->upsertOdooPartner(partner); }, lookup, &erpWriteOutcome);
    const SettledWrite settled = co_await upserting;
    if (!self)
        co_return std::nullopt;
    // The write was confirmed from the partner list, so the row found there takes the place of the
    // reply as the saved data.
    if (settled.foundDone && *found) {
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showSuccessToastMessage(writeFoundDoneText());
        co_return **found;
    }
    // It is not known whether the partner was saved, so neither success nor refusal is claimed.
    // Returning none keeps the form open with its values.
    if (settled.outcome == WriteOutcome::unknown) {
        showError(writeOutcomeNotKnownText());
        co_return std::nullopt;
    }
    const GenericResponse& reply = settled.reply;
    if (settled.outcome == WriteOutcome::done) {
        const QString fallback = creating ? QStringLiteral("Харилцагч амжилттай бүртгэгдлээ") : QStringLiteral("Харилцагчийн мэдээлэл шинэчлэгдлээ");
        const QString body = reply.msg && reply.msg->body ? *reply.msg->body : QString();
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showSuccessToastMessage(body.isEmpty() ? fallback : body);
        Json data = reply.ret;
        // If the read result holds no partner id, the raw body is parsed and searched more deeply.
        // The parse is told not to throw; a body that is not a JSON object leaves `data` as it
        // was.
        if (!extractPartnerId(data)) {
            const Json decoded = Json::parse(reply.body.toStdString(), nullptr, false);
            if (decoded.is_object())
                data = deepExtractPartnerData(decoded);
        }
        // The answer holds the partner's personal data: only its id goes to the log.
        const std::optional<qint64> id = extractPartnerId(data);
        qDebug().noquote() << QStringLiteral("[CustomerInsert] upsert extractedId=%1").arg(id ? QString::number(*id) : QStringLiteral("null"));
        // Returned even without an id, because the write did succeed; buildSavedCustomer() then
        // falls back on the id of the edited customer.
        co_return data;
    }
    const auto textAt = [&reply](const char* key) -> std::optional<QString> {
        const auto it = reply.ret.find(key);
        return it == reply.ret.end() ? std::nullopt : Msg::asString(&*it);
    };
    const QString error = textAt("error").value_or(QString());
    QString message;
    // The most exact text wins: first the two known error codes, then the server's own message,
    // then "error_msg", and the general sentence when there is nothing else.
    if (error == QLatin1String("partner_already_exists_by_ref"))
        message = QStringLiteral("Харилцагч бүртгэлтэй байна.");
    else if (error == QLatin1String("duplicate_email"))
        message = QStringLiteral("Энэ и-мэйл хаяг аль хэдийн бүртгэлтэй байна.");
    else if (reply.msg && reply.msg->body && !reply.msg->body->isEmpty())
        message = *reply.msg->body;
    else if (const std::optional<QString> detail = textAt("error_msg"))
        message = *detail;
    else
        message = QStringLiteral("Харилцагч бүртгэхэд алдаа гарлаа");
    showError(message);
    co_return std::nullopt;
}

Customer CustomerInsertDialog::buildSavedCustomer(const Json& partnerData) const
{
    // The id in the answer comes first, then the numeric id of the customer being edited. With
    // neither, the customer has an empty id and its two ERP ids are JSON null.
    std::optional<qint64> id = extractPartnerId(partnerData);
    if (!id && m_initial) {
        bool ok = false;
        const qint64 initial = m_initial->id.toLongLong(&ok);
        if (ok)
            id = initial;
    }
    const auto optionalText = [](const QString& value) -> std::optional<QString> {
        const QString trimmed = value.trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    };
    const QString registerNo = text(Text::registerNo).text().trimmed();
    const bool odoo = connectOdoo();
    // Many of these keys are the ones populateInitialValues() reads, so a customer saved here can
    // be opened again with the same values. Renaming one means changing both places.
    Json data = Json::object();
    data["lastName"] = text(Text::lastName).text().trimmed().toStdString();
    data["dateOfBirth"] = m_birthDate ? m_birthDate->toString(QStringLiteral("yyyy-MM-dd")).toStdString() : std::string();
    data["phone2"] = text(Text::phone2).text().trimmed().toStdString();
    data["gender"] = m_person ? m_gender.toStdString() : std::string();
    data["code"] = registerNo.toStdString();
    data["registerNo"] = registerNo.toStdString();
    data["odooUserId"] = id ? Json(*id) : Json();
    data["odooPartnerId"] = id ? Json(*id) : Json();
    data["isPerson"] = m_person;
    data["isForeigner"] = m_foreigner;
    // A missing country or state is left out, not written as null, and without the ERP neither is
    // written.
    if (odoo && m_countryId)
        data["countryId"] = *m_countryId;
    if (odoo && m_stateId)
        data["odooStateId"] = *m_stateId;
    data["street"] = text(Text::street1).text().trimmed().toStdString();
    data["street2"] = text(Text::street2).text().trimmed().toStdString();
    data["city"] = text(Text::city).text().trimmed().toStdString();
    data["tezoAdminId"] = text(Text::tezoAdminId).text().trimmed().toStdString();
    // Name, phone, email and address come trimmed from the form, not from the server's answer; a
    // phone, email or address of only spaces becomes none.
    return Customer{
        .id = id ? QString::number(*id) : QString(),
        .name = text(Text::name).text().trimmed(),
        .phone = optionalText(text(Text::phone1).text()),
        .email = optionalText(text(Text::email).text()),
        .address = optionalText(text(Text::detailedAddress).text()),
        .status = QStringLiteral("active"),
        .additionalData = std::move(data),
    };
}

// ---- The citizen registry lookup ---------------------------------------------------------------

QCoro::Task<> CustomerInsertDialog::handleHurLookup()
{
    const QString registerNo = text(Text::registerNo).text().trimmed();
    if (registerNo.isEmpty()) {
        showError(QStringLiteral("Регистрийн дугаар оруулна уу"));
        co_return;
    }
    // Checked before any request, so a number of the wrong form does not cause a code to be sent.
    const QRegularExpression& pattern = m_person ? personRegisterRegex() : companyRegisterRegex();
    if (!pattern.match(registerNo).hasMatch()) {
        showError(QStringLiteral("Регистрийн дугаар буруу байна"));
        co_return;
    }
    const std::shared_ptr<ApiService> api = m_api;
    if (!api)
        co_return;
    const QPointer<CustomerInsertDialog> self(this);
    const qint64 companyId = resolveAppointmentCompanyId();
    // The flag and the rebuild go together: the new button shows the spinner and is disabled while
    // the code is requested.
    m_lookupRunning = true;
    rebuild();
    const GenericResponse sent = co_await api->xypCitizenOtpRequest(companyId, registerNo);
    if (!self)
        co_return;
    m_lookupRunning = false;
    rebuild();
    // The code dialog opens only once a code went out: a refusal inside the result keeps it shut.
    if (const std::optional<QString> refusal = otpRequestRefusalText(sent)) {
        showError(*refusal);
        co_return;
    }
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    // The request function holds its own copies of the service, company and number. The code is
    // therefore used with the number it was sent for, even if the field were changed meanwhile.
    DialogRoute* route = XypOtpDialogFrame::open(*dialogs, [api, companyId, registerNo](QString code) {
        return api->xypCitizenLookupWithOtp(companyId, code, registerNo);
    });
    if (!route)
        co_return;
    const std::optional<QVariant> closedWith = co_await route->result();
    if (!self || !closedWith)
        co_return;
    // The code dialog closes with the registry's answer as JSON text. A dialog closed without a
    // result ends the lookup above, and text that is not a JSON object ends it here, both without
    // a message.
    const Json result = Json::parse(closedWith->toString().toStdString(), nullptr, false);
    if (!result.is_object())
        co_return;
    m_lookupRunning = true;
    rebuild();
    // An answer of an unexpected shape can make the JSON access throw. The catch turns that into a
    // message, and the lines after it still end the running state, so the spinner does not stay.
    try {
        const std::optional<Json> suggestion = asStringKeyedMap(result.contains("partner_suggestion") ? &result.at("partner_suggestion") : nullptr);
        const std::optional<Json> xyp = asStringKeyedMap(result.contains("xyp") ? &result.at("xyp") : nullptr);
        std::optional<Json> card = xyp ? extractCitizenIdCardResponse(&*xyp) : std::nullopt;
        // The card is looked for inside "xyp" first and, if it is not there, in the whole answer.
        if (!card)
            card = extractCitizenIdCardResponse(&result);
        // Nothing usable came: no suggestion, or an empty one, and no card. The registry's own
        // message is shown if it gave one, and as this path returns early it has to end the
        // running state itself.
        if ((!suggestion || suggestion->empty()) && !card) {
            const std::optional<QString> message = stringFromDynamic(result.contains("error_message_mn") ? &result.at("error_message_mn") : nullptr);
            showError(message.value_or(QStringLiteral("Иргэний мэдээлэл олдсонгүй")));
            m_lookupRunning = false;
            rebuild();
            co_return;
        }
        if (card)
            if (std::optional<QString> image = extractCitizenImageBase64(&*card))
                m_citizenImage = image;
        const LookupOutcome outcome = applyHurCitizenLookupResult(
            asStringKeyedMap(result.contains("address_resolve") ? &result.at("address_resolve") : nullptr), card, suggestion);
        // The fields are already filled here, but the states of a newly proposed country still
        // have to be fetched. The proposed state is set only if it is among the fetched rows, so
        // the form does not hold a state foreign to its country.
        if (connectOdoo() && outcome.countryChanged && outcome.countryId) {
            co_await loadOdooStatesForCountry(*outcome.countryId);
            if (!self)
                co_return;
            if (outcome.stateId)
                for (const OdooStateRow& row : m_stateRows)
                    if (row.id == *outcome.stateId)
                        m_stateId = row.id;
        }
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showSuccessToastMessage(QStringLiteral("ХУР мэдээлэл амжилттай авлаа"));
    } catch (...) {
        const QString shown =
            shownFailure(QStringLiteral("[CustomerInsert] the registry answer was not read"), QStringLiteral("ХУР мэдээлэл боловсруулахад алдаа гарлаа"));
        if (self)
            showError(shown);
    }
    if (!self)
        co_return;
    m_lookupRunning = false;
    rebuild();
}

void CustomerInsertDialog::setTextIfEmpty(Text field, const std::optional<QString>& value)
{
    // The rule for registry texts: only an empty field is filled, so what the user typed stays,
    // and of several sources the one applied first wins. Spaces count as empty.
    if (value && !value->isEmpty() && text(field).text().trimmed().isEmpty())
        text(field).setText(*value);
}

void CustomerInsertDialog::setBirthDateIfEmpty(const std::optional<QString>& raw)
{
    const std::optional<QDate> date = parseFlexibleDate(raw);
    // Both the date and its text must be unset, so a date already picked or loaded is kept and the
    // two do not drift apart.
    if (date && !m_birthDate && text(Text::birthday).text().trimmed().isEmpty()) {
        m_birthDate = *date;
        text(Text::birthday).setText(slashDate(*date));
    }
}

void CustomerInsertDialog::applyOptionalCitizenExtras(const Json& card)
{
    // These extras are only a filler for the second address line, so one that is already there is
    // left alone.
    if (!text(Text::street2).text().trimmed().isEmpty())
        return;
    const std::optional<Json> c = card;
    // A passport address is used by itself. Without one, nationality and passport number are
    // joined with " · "; if just one of them is known it stands alone, and with neither the line
    // stays empty.
    if (const std::optional<QString> passportAddress = stringFromDynamic(firstPresent(c, {"passportAddress", "passport_address"}))) {
        text(Text::street2).setText(*passportAddress);
        return;
    }
    QStringList parts;
    if (const std::optional<QString> nationality = stringFromDynamic(entry(c, "nationality")))
        parts.append(QStringLiteral("Иргэншил: ") + *nationality);
    if (const std::optional<QString> passport =
            stringFromDynamic(firstPresent(c, {"passportNum", "passportNo", "passportNumber", "passport_number"})))
        parts.append(QStringLiteral("Паспорт: ") + *passport);
    if (!parts.isEmpty())
        text(Text::street2).setText(parts.join(QStringLiteral(" · ")));
}

CustomerInsertDialog::LookupOutcome CustomerInsertDialog::applyHurCitizenLookupResult(const std::optional<Json>& addressLayer,
                                                                                      const std::optional<Json>& card,
                                                                                      const std::optional<Json>& suggestion)
{
    // The resolved address and the suggestion are combined once, and the country, state, street
    // and city are all read from that one result.
    const std::optional<Json> merged = mergeAddressLayer(addressLayer ? &*addressLayer : nullptr, suggestion ? &*suggestion : nullptr);
    std::optional<QString> addressLine = formatStructuredAddressLine(entry(addressLayer, "parsed"));
    const std::optional<QString> suggestedGender = normalizePartnerGender(stringFromDynamic(entry(suggestion, "gender")));
    const std::optional<QString> cardGender = stringFromDynamic(entry(card, "gender"));
    const std::optional<qint64> proposedCountry = coerceOdooRelationId(entry(merged, "country_id"));
    const std::optional<qint64> proposedState = coerceOdooRelationId(entry(merged, "state_id"));

    // The suggestion is applied before the card, and as setTextIfEmpty() keeps the first value,
    // the card only fills what the suggestion left open. Swapping the blocks would turn that
    // round.
    if (suggestion) {
        setTextIfEmpty(Text::name, stringFromDynamic(entry(suggestion, "name")));
        setTextIfEmpty(Text::lastName, stringFromDynamic(entry(suggestion, "last_name")));
        setBirthDateIfEmpty(stringFromDynamic(entry(suggestion, "date_of_birth")));
        const Json* registry = entry(suggestion, "company_registry");
        setTextIfEmpty(Text::registerNo, stringFromDynamic(registry ? registry : entry(suggestion, "companyRegistry")));
    }
    const std::optional<QString> street = stringFromDynamic(entry(merged, "street"));
    const std::optional<QString> street2 = stringFromDynamic(entry(merged, "street2"));
    const std::optional<QString> city = stringFromDynamic(entry(merged, "city"));
    // Only without a resolved address line is the card's own list used, and then its first entry.
    if (!addressLine)
        if (const Json* list = entry(card, "listAddress"); list && list->is_array() && !list->empty() && list->front().is_object())
            addressLine = formatStructuredAddressLine(&list->front());
    // One line goes to both the street and the detailed address. The plain street is used only
    // when no full line could be made.
    if (addressLine) {
        setTextIfEmpty(Text::street1, addressLine);
        setTextIfEmpty(Text::detailedAddress, addressLine);
    } else if (street) {
        setTextIfEmpty(Text::street1, street);
        setTextIfEmpty(Text::detailedAddress, street);
    }
    // Must come before applyOptionalCitizenExtras(), which writes passport details into this same
    // line if it is still empty.
    setTextIfEmpty(Text::street2, street2);
    setTextIfEmpty(Text::city, city);
    if (card) {
        setTextIfEmpty(Text::name, stringFromDynamic(firstPresent(card, {"firstname", "firstName"})));
        setTextIfEmpty(Text::lastName, stringFromDynamic(firstPresent(card, {"lastname", "lastName", "surname"})));
        setBirthDateIfEmpty(stringFromDynamic(firstPresent(card, {"birthDateAsText", "birthdateAsText", "birthDate"})));
        applyOptionalCitizenExtras(*card);
    }
    // Unlike the texts, the gender is overwritten: the card's value first, then the suggestion's,
    // and "other" when neither has one.
    if (m_person)
        m_gender = cardGender ? mapCitizenGenderToSelection(*cardGender) : suggestedGender.value_or(QStringLiteral("other"));

    LookupOutcome outcome;
    if (connectOdoo()) {
        // With no proposed country, or the same one, the list of states does not change and the
        // proposed state can be set at once.
        if (!proposedCountry || proposedCountry == m_countryId) {
            if (proposedCountry)
                m_countryId = proposedCountry;
            if (proposedState)
                m_stateId = proposedState;
        } else {
            // The states of the new country are not loaded yet, so the state goes back to the
            // caller and is not set here. With country 1 chosen and country 2, state 20 proposed,
            // the form now holds country 2 and no state, and the outcome carries 2 and 20 for
            // handleHurLookup() to finish.
            outcome = LookupOutcome{.countryChanged = true, .countryId = proposedCountry, .stateId = proposedState};
            m_countryId = proposedCountry;
            m_stateId.reset();
            m_stateRows.clear();
        }
    }
    // From here on the citizen may be saved: contact and address fields open, while the register
    // number, type and foreigner switch lock. The rebuild after it makes both visible.
    m_verified = true;
    rebuild();
    return outcome;
}

} // namespace zarv
