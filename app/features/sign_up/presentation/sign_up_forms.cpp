/*
 * Builds the pages of the sign-up wizard and the picker dialog that its dropdown tiles open. The
 * input fields are bound to text controllers owned by the sign-up service, so the forms hold no
 * entered data themselves, only widgets and display flags. An edit goes from a field to the
 * service, either as a plain notification or through an update call that carries the text. A pick
 * goes from a tile through the picker to an update call on the service. The company form also
 * listens to the service's change signal and redraws its tiles from it. The service is held by
 * reference and has to outlive the forms.
 */
#include "features/sign_up/presentation/sign_up_forms.h"

#include "backend/settings/deployment_settings.h"
#include "features/sign_up/domain/sign_up_service.h"
#include "features/sign_up/presentation/sign_up_controls.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

namespace {

// The limit is exclusive: a list of 10 options opens without a search field, a list of 11 gets
// one.
constexpr int kSearchAbove = 10;

/// The column every form shares: its rows of two equal cells.
QGridLayout* twoColumnGrid(QVBoxLayout* column)
{
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // Equal stretch factors split the spare width evenly, so both columns grow together when the
    // dialog is resized.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The column takes ownership of the grid here. Callers use the returned pointer to add cells
    // and must not delete it.
    column->addLayout(grid);
    return grid;
}

// Constructing the layout with the form as parent installs it as the form's own layout. A widget
// can have only one, so this is called once per form.
QVBoxLayout* formColumn(QWidget* form)
{
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);
    return column;
}

QLabel* boldNote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Without wrapping, a long note would be laid out as a single line and force the form to that
    // width.
    label->setWordWrap(true);
    setTextLook(label, 12, FontWeight::w700, MaterialColors::black);
    return label;
}

/// The eye of a password row: shows or hides the text and turns the icon.
void toggleShown(SignUpInputField* field, bool& shown)
{
    // The flag is flipped first because the two lines below read the new state. It is a reference
    // to a member of the form, so the state carries over from one tap to the next.
    shown = !shown;
    field->setObscure(!shown);
    field->setTrailingIcon(shown ? KitIcon::visibility : KitIcon::visibilityOff);
}

// Selects the typing limits of a hidden row: fourDigits allows at most 4 characters and digits
// only, while text adds no limit here.
enum class SecretKind { text, fourDigits };

/// A hidden row with its eye button. With a validator the row validates live from its first
/// edit; every edit tells the service's listeners.
SignUpInputField* secretField(SignUpService& service, TextController& holder, const QString& label, SecretKind kind,
                              bool& shown, std::function<bool(const QString&)> validator, QWidget* parent)
{
    // The callbacks must be in the settings before the field exists, so they share this slot,
    // which is filled once the constructor returns. Until then it is null, hence the checks inside
    // the callbacks. It holds a plain pointer and does not own the field.
    auto self = std::make_shared<SignUpInputField*>(nullptr);
    SignUpInputFieldSettings settings;
    settings.controller = &holder;
    settings.label = label;
    settings.required = true;
    settings.obscure = true;
    if (kind == SecretKind::fourDigits) {
        settings.maxLength = 4;
        settings.keyboardType = KeyboardType::number;
        settings.inputFormatters = {digitsOnly()};
    }
    // Must be read before the next line moves the validator away; a moved-from std::function can
    // no longer be relied on to tell whether it was set.
    const bool live = bool(validator);
    settings.validator = std::move(validator);
    settings.onChanged = [self, live, &service](const QString&) {
        if (live && *self)
            (*self)->setLiveValidation(true);
        // Sent for rows without a validator as well, since listeners depend on the text and not
        // only on the row's own verdict.
        service.notifyListeners();
    };
    settings.trailingIcon = KitIcon::visibilityOff;
    // The flag is captured by reference, so it has to live as long as the field. The forms pass
    // their own members; a local variable would dangle after the form's constructor.
    settings.onTrailingTap = [self, &shown] {
        if (*self)
            toggleShown(*self, shown);
    };
    *self = new SignUpInputField(std::move(settings), parent);
    return *self;
}

// Uses each text as both key and label, so {"A", "B"} becomes ("A", "A"), ("B", "B"). The key
// handed back by the picker is then the very text the service stores.
QList<QPair<QString, QString>> textOptions(const QStringList& texts)
{
    QList<QPair<QString, QString>> options;
    for (const QString& text : texts)
        options.append({text, text});
    return options;
}

} // namespace

// Turns the choice into picker settings and shows them in a dialog. The result arrives through
// onChosen, not as a return value. When no dialog service is registered, nothing opens and
// onChosen is not called.
void openSignUpChoice(SignUpChoice choice)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    // One handler is shared by the picker and the dialog that shows it, which ties the two
    // together. With separate handlers the picker would hold one that has nothing to do with its
    // own dialog.
    auto handler = std::make_shared<DialogHandler>();
    DefaultCheckSelectionSettings pick;
    pick.title = choice.title;
    pick.searchable = choice.options.size() > kSearchAbove;
    pick.handler = handler;
    pick.height = choice.height;
    for (const auto& [key, label] : choice.options) {
        auto option = std::make_shared<DefaultCheckSelectionOption>();
        option->key = key;
        option->label = label;
        // An unset currentKey equals no key, not even an empty string, so nothing is preselected
        // then. The preselected pointer is the same object that goes into the list, not a copy. If
        // several options shared the current key, the last would be preselected.
        if (choice.currentKey == key)
            pick.preselected = option;
        pick.options.append(option);
    }
    // The callback is copied into the lambda because `choice` is gone once this function returns,
    // while saving happens later. A null option means there is no key to report, so it is ignored.
    pick.onSave = [onChosen = choice.onChosen](const CheckSelectionOption& option) {
        if (option && onChosen)
            onChosen(option->key);
    };
    dialogs->showCustomDialogBox(new DefaultCheckSelection(std::move(pick)), QString(), {.handler = handler});
}

// ---- Step 1 ----------------------------------------------------------------------------

CompanyInfoForm::CompanyInfoForm(SignUpService& service, QWidget* parent)
    : QWidget(parent), m_service(service), m_provinces(service.provinces())
{
    setObjectName(QStringLiteral("signup_company_form"));

    QVBoxLayout* column = formColumn(this);
    auto* title = new QLabel(QStringLiteral("Компаниуйн мэдээлэл"), this);
    title->setProperty("qirTextRole", "titleLarge");
    AutomationHelper::withAutomationId(title, signUpId(QStringLiteral("company_info_title"), QStringLiteral("text")));
    column->addWidget(title);
    // Kept as a member, unlike the grids of the other forms, because the register field is
    // replaced in it later.
    m_grid = twoColumnGrid(column);

    m_companyType = new SignUpDropdownTile({.label = QStringLiteral("ААН / Иргэн сонгох"),
                                            .showRequiredMark = true,
                                            .onTap = [this] { chooseCompanyType(); }},
                                           this);
    m_grid->addWidget(m_companyType, 0, 0);
    // Needs the grid to exist already. It also records the company type it was built for, so the
    // refresh at the end of the constructor does not build the field a second time.
    buildRegisterField();

    // For fields without a rule of their own: the text is held by the bound controller, so an edit
    // only has to be announced.
    const auto refreshOnEdit = [this](const QString&) { m_service.notifyListeners(); };
    m_name = new SignUpInputField({.controller = &m_service.nameController(),
                                   .label = QStringLiteral("Иргэний нэр"),
                                   .required = true,
                                   .maxLength = 100,
                                   .onChanged = refreshOnEdit},
                                  this);
    m_grid->addWidget(m_name, 1, 0);
    m_shopName = new SignUpInputField({.controller = &m_service.shopNameController(),
                                       .label = QStringLiteral("Дэлгүүрийн нэр"),
                                       .required = true,
                                       .maxLength = 50,
                                       .onChanged = refreshOnEdit},
                                      this);
    m_grid->addWidget(m_shopName, 1, 1);

    m_province = new SignUpDropdownTile({.label = QStringLiteral("Аймаг/нийслэл"), .onTap = [this] { chooseProvince(); }}, this);
    m_grid->addWidget(m_province, 2, 0);
    m_district = new SignUpDropdownTile(
        {.label = QStringLiteral("Сум/дүүрэг"), .showRequiredMark = true, .onTap = [this] { chooseDistrict(); }}, this);
    m_grid->addWidget(m_district, 2, 1);

    m_activity = new SignUpDropdownTile(
        {.label = QStringLiteral("Үйл ажиллагааны чиглэл"), .showRequiredMark = true, .onTap = [this] { chooseActivity(); }}, this);
    m_grid->addWidget(m_activity, 3, 0);
    m_phone = new SignUpInputField({.controller = &m_service.phoneController(),
                                    .label = QStringLiteral("Утасны дугаар"),
                                    .required = true,
                                    .maxLength = 8,
                                    .keyboardType = KeyboardType::number,
                                    .validator = [](const QString& text) {
                                        // Accepts exactly eight ASCII digits: "12345678" passes,
                                        // "1234567" fails on length and "1234567a" on its last
                                        // character. Comparing with '0' and '9' also turns down
                                        // digits of other scripts, which QChar::isDigit would
                                        // accept. The field has no digit formatter, so this is
                                        // where letters are caught.
                                        return text.size() == 8 && std::all_of(text.begin(), text.end(), [](QChar c) {
                                                   return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                                               });
                                    },
                                    .onChanged =
                                        [this](const QString&) {
                                            // The member is looked up when the edit happens. While
                                            // the settings are being built it is still null, so
                                            // capturing its value instead of `this` would not
                                            // work.
                                            m_phone->setLiveValidation(true);
                                            m_service.notifyListeners();
                                        }},
                                   this);
    m_grid->addWidget(m_phone, 3, 1);

    // Leaves `required` unset and has no validator, so an empty code is acceptable to the field.
    m_dealerCode = new SignUpInputField({.controller = &m_service.dillerCodeController(),
                                         .label = QStringLiteral("Диллерийн код (Заавал биш)"),
                                         .maxLength = 6,
                                         .inputFormatters = {dealerCodeFormat()},
                                         .onChanged = refreshOnEdit},
                                        this);
    m_grid->addWidget(m_dealerCode, 4, 0);
    // Takes up the spare height, which keeps the rows together at the top instead of spreading
    // them over the page.
    column->addStretch(1);

    // Passing `this` as context makes Qt drop the connection when the form is destroyed, so a
    // later change of the service cannot reach a dead form.
    connect(&m_service, &SignUpService::changed, this, [this] { refresh(); });
    // Has to come last, because refresh() uses the tiles without null checks. It shows values the
    // service may already hold when the form is created.
    refresh();
}

// Creates the register field for the current company type, replacing an earlier one if there is
// one. The new field is bound to the same controller, so it starts with whatever text the service
// holds at that moment.
void CompanyInfoForm::buildRegisterField()
{
    if (m_register) {
        m_grid->removeWidget(m_register);
        // Deletion is deferred, so the old field has to be hidden now or it would still be drawn,
        // outside the layout, until the event loop removes it. Deferring also lets a handler of
        // that field which is still running finish first.
        m_register->hide();
        m_register->deleteLater();
    }
    // refresh() compares the service's type with this value. If it were not updated here, each
    // later refresh would build the field again.
    m_registerType = m_service.companyType();
    // An unset type compares unequal to citizen, so before any choice the field takes the 7-digit
    // form.
    const bool citizen = m_registerType == SignUpService::citizen;
    SignUpInputFieldSettings settings;
    settings.controller = &m_service.registerController();
    settings.label = QStringLiteral("Регистрийн дугаар");
    settings.required = true;
    // A citizen's number may have 10 characters including letters, so it gets the text keyboard
    // and no formatter. Other types get at most 7 characters, digits only.
    settings.maxLength = citizen ? 10 : 7;
    settings.keyboardType = citizen ? KeyboardType::text : KeyboardType::number;
    if (!citizen)
        settings.inputFormatters = {digitsOnly()};
    // Kept in the form, not in the field, so a field rebuilt after the user has begun typing goes
    // on validating live.
    settings.liveValidation = m_registerLive;
    // The text is only tested for being non-empty; the other two answers come from the service's
    // own state. A well-formed number therefore still counts as invalid until the service reports
    // it as confirmed.
    settings.validator = [this](const QString& text) {
        return !text.isEmpty() && m_service.validateRegisterNo() && m_service.isRegValid();
    };
    settings.onChanged = [this](const QString& text) {
        // The flag serves fields built later, while the call below switches on the one in use now.
        m_registerLive = true;
        m_register->setLiveValidation(true);
        // A well-formed number starts its lookup inside the service.
        m_service.updateField(m_service.registerController(), text);
    };
    m_register = new SignUpInputField(std::move(settings), this);
    m_register->setProperty("registerType", QStringLiteral("register_number_") + m_registerType.value_or(QString()));
    AutomationHelper::withAutomationId(m_register, signUpId(QStringLiteral("registration_number"), QStringLiteral("input")));
    m_grid->addWidget(m_register, 0, 1);
}

// Copies the service's state into the tiles and never writes back. A change announced from here
// would trigger the refresh again.
void CompanyInfoForm::refresh()
{
    // Rebuilding is limited to a real change of type. Doing it on every change would replace the
    // field while the user is typing in it, losing focus and cursor.
    if (m_service.companyType() != m_registerType)
        buildRegisterField();
    m_companyType->setValue(m_service.companyType());
    m_province->setValue(m_service.selectedProvince());
    // Keeps two cases apart: no district chosen leaves the value unset, while a chosen district
    // without a name gives an empty string.
    std::optional<QString> district;
    if (m_service.selectedDistrict())
        district = m_service.selectedDistrict()->value.value_or(QString());
    m_district->setValue(district);
    // The tile opens only when there is something to choose from, so it stays disabled after a
    // province is picked for as long as the district list is empty.
    m_district->setTileEnabled(m_service.selectedProvince().has_value() && !m_service.districts().isEmpty());
    m_activity->setValue(m_service.posActivityValue());
}

void CompanyInfoForm::chooseCompanyType()
{
    // The picker's callback may run after the form has been destroyed. QPointer turns null in that
    // case, where a captured `this` would dangle. The other pickers guard themselves the same way.
    QPointer<CompanyInfoForm> self(this);
    // The chosen type is given to the service only. The tile and the register field follow through
    // the change signal and refresh().
    openSignUpChoice({.title = m_companyType->settings().label,
                      .options = textOptions(SignUpService::companyTypes()),
                      .currentKey = m_service.companyType(),
                      .height = 300,
                      .onChosen = [self](const QString& key) {
                          if (self)
                              self->m_service.updateCompanyType(key);
                      }});
}

void CompanyInfoForm::chooseProvince()
{
    QStringList names;
    // Reads the list copied when the form was constructed, so provinces stored after that are not
    // offered by this form. Only names are shown; the code is looked up once a name is chosen.
    for (const auto& entry : m_provinces)
        names.append(entry.first);
    QPointer<CompanyInfoForm> self(this);
    openSignUpChoice({.title = m_province->settings().label,
                      .options = textOptions(names),
                      .currentKey = m_service.selectedProvince(),
                      .height = 300,
                      .onChosen = [self](const QString& key) {
                          if (self)
                              self->onProvinceChanged(key);
                      }});
}

void CompanyInfoForm::onProvinceChanged(const QString& province)
{
    if (province.isEmpty())
        return;
    // Stays unset when the name is not in the list, and the service is still told about the
    // province in that case.
    std::optional<QString> code;
    for (const auto& entry : m_provinces)
        if (entry.first == province) {
            code = entry.second;
            break;
        }
    // One district request: the service drops the answer of an older province choice.
    m_service.updateProvince(province, code);
}

// Here key and label differ, unlike in the other pickers: the label is shown, and the key finds
// the district again after the choice.
void CompanyInfoForm::chooseDistrict()
{
    QList<QPair<QString, QString>> options;
    for (const District& district : m_service.districts())
        options.append({district.key.value_or(QString()), district.value.value_or(QString())});
    std::optional<QString> current;
    // Uses the same fallback to an empty string as the options above, so a chosen district without
    // a key still matches its entry and is preselected.
    if (m_service.selectedDistrict())
        current = m_service.selectedDistrict()->key.value_or(QString());
    QPointer<CompanyInfoForm> self(this);
    openSignUpChoice({.title = QStringLiteral("Сум/дүүрэг"),
                      .options = options,
                      .currentKey = current,
                      .onChosen = [self](const QString& key) {
                          // The list can change while the picker is open. It is read again here,
                          // and an empty one ends the call, since first() must not be used on an
                          // empty list.
                          if (!self || self->m_service.districts().isEmpty())
                              return;
                          const QList<District>& districts = self->m_service.districts();
                          // Starts from the first district, which remains the result if no key
                          // matches. With keys "01" and "02", choosing "02" gives the second
                          // entry. The value is a copy, so it stays intact even if the update
                          // changes the service's list.
                          District chosen = districts.first();
                          for (const District& district : districts)
                              if (district.key.value_or(QString()) == key) {
                                  chosen = district;
                                  break;
                              }
                          self->m_service.updateDistrict(chosen);
                      }});
}

// Offers the activities by their text, and that text is also what the service receives and what
// marks the current one.
void CompanyInfoForm::chooseActivity()
{
    QStringList labels;
    for (const PosActivity& activity : SignUpService::posActivities())
        labels.append(activity.value);
    QPointer<CompanyInfoForm> self(this);
    openSignUpChoice({.title = m_activity->settings().label,
                      .options = textOptions(labels),
                      .currentKey = m_service.posActivityValue(),
                      .height = 300,
                      .onChosen = [self](const QString& key) {
                          if (self)
                              self->m_service.updatePosActivityValue(key);
                      }});
}

// ---- Step 2 ----------------------------------------------------------------------------

PersonalInfoForm::PersonalInfoForm(SignUpService& service, QWidget* parent) : QWidget(parent), m_service(service)
{
    setObjectName(QStringLiteral("signup_personal_form"));
    QVBoxLayout* column = formColumn(this);
    // The site address is taken from the deployment settings when the form is built, so the note
    // names the back-office of the current deployment.
    auto* description = boldNote(
        QStringLiteral("Энд та ") + DeploymentSettings::current().backOfficeWeb
            + QStringLiteral(" сайт руу нэвтрэх бүртгэлээ үүсгэнэ үү. Гүйлгээний мэдээлэл, бараа үйлчилгээний бүртгэл, "
                             "дэлгэрэнгүй тайлангууд зэрэг нэмэлт үйлчилгээг уг сайтаар нэвтрэн авах боломжтой."),
        this);
    AutomationHelper::withAutomationId(description, signUpId(QStringLiteral("description"), QStringLiteral("text")));
    column->addWidget(description);
    QGridLayout* grid = twoColumnGrid(column);

    const auto refreshOnEdit = [this](const QString&) { m_service.notifyListeners(); };
    m_lastName = new SignUpInputField(
        {.controller = &m_service.ownerLastNameController(), .label = QStringLiteral("Эзэмшигчийн овог"), .required = true, .onChanged = refreshOnEdit},
        this);
    AutomationHelper::withAutomationId(m_lastName, signUpId(QStringLiteral("last_name"), QStringLiteral("input")));
    grid->addWidget(m_lastName, 0, 0);
    m_firstName = new SignUpInputField(
        {.controller = &m_service.ownerFirstNameController(), .label = QStringLiteral("Эзэмшигчийн нэр"), .required = true, .onChanged = refreshOnEdit},
        this);
    AutomationHelper::withAutomationId(m_firstName, signUpId(QStringLiteral("first_name"), QStringLiteral("input")));
    grid->addWidget(m_firstName, 0, 1);

    m_email = new SignUpInputField({.controller = &m_service.emailController(),
                                    .label = QStringLiteral("Имэйл"),
                                    .required = true,
                                    .keyboardType = KeyboardType::email,
                                    .validator =
                                        [this](const QString& text) {
                                            // The tests run from cheapest to last: non-empty,
                                            // well-formed, then confirmed by the service. A
                                            // correctly written address therefore counts as
                                            // invalid until its confirmation has arrived.
                                            return !text.isEmpty() && SignUpService::validateEmail(text) && m_service.isEmailValid();
                                        },
                                    .onChanged =
                                        [this](const QString& text) {
                                            m_email->setLiveValidation(true);
                                            // Withdraws the confirmation; the check follows the last keystroke.
                                            m_service.updateField(m_service.emailController(), text);
                                        }},
                                   this);
    AutomationHelper::withAutomationId(m_email, signUpId(QStringLiteral("email"), QStringLiteral("input")));
    grid->addWidget(m_email, 1, 0);
    // The empty validator means this row never turns on live validation. A mismatch is reported by
    // the repetition row instead.
    m_password = secretField(m_service, m_service.passwordController(), QStringLiteral("Нэвтрэх нууц үг"), SecretKind::text,
                             m_showPassword, {}, this);
    AutomationHelper::withAutomationId(m_password, signUpId(QStringLiteral("password"), QStringLiteral("input")));
    grid->addWidget(m_password, 1, 1);
    // The text decides only whether the row is empty; the comparison itself is made by the service
    // on the values in its controllers. Both password rows must therefore stay bound to the
    // controllers that validatePasswords() reads.
    m_confirm = secretField(m_service, m_service.confirmPasswordController(), QStringLiteral("Нэвтрэх нууц үг давтах"),
                            SecretKind::text, m_showConfirm,
                            [this](const QString& text) { return !text.isEmpty() && m_service.validatePasswords(); }, this);
    m_confirm->setObjectName(QStringLiteral("signup_confirm_password"));
    // Placed in the right column directly under the password, which leaves the cell to its left
    // empty.
    grid->addWidget(m_confirm, 2, 1);
    column->addStretch(1);
}

// ---- Step 3 ----------------------------------------------------------------------------

SellerInfoForm::SellerInfoForm(SignUpService& service, QWidget* parent) : QWidget(parent), m_service(service)
{
    setObjectName(QStringLiteral("signup_seller_form"));
    QVBoxLayout* column = formColumn(this);
    auto* description = boldNote(QStringLiteral("Ээлжийн программ руу нэвтрэх ажилтны бүртгэлийг үүсгэнэ үү."), this);
    AutomationHelper::withAutomationId(description, signUpId(QStringLiteral("seller_description"), QStringLiteral("text")));
    column->addWidget(description);
    QGridLayout* grid = twoColumnGrid(column);

    const auto refreshOnEdit = [this](const QString&) { m_service.notifyListeners(); };
    // Typing is restricted to at most four digits. The code is kept as text, so leading zeros
    // survive: "0012" is not shortened to 12.
    m_code = new SignUpInputField({.controller = &m_service.sellerCodeController(),
                                   .label = QStringLiteral("Худалдагчийн код"),
                                   .required = true,
                                   .maxLength = 4,
                                   .keyboardType = KeyboardType::number,
                                   .inputFormatters = {digitsOnly()},
                                   .onChanged = refreshOnEdit},
                                  this);
    AutomationHelper::withAutomationId(m_code, signUpId(QStringLiteral("seller_code"), QStringLiteral("input")));
    grid->addWidget(m_code, 0, 0);
    // The reveal flags belong to this form and are separate for the two rows, so showing one
    // password leaves the other hidden.
    m_password = secretField(m_service, m_service.sellerPasswordController(), QStringLiteral("Нэвтрэх нууц үг"),
                             SecretKind::fourDigits, m_showPassword, {}, this);
    AutomationHelper::withAutomationId(m_password, signUpId(QStringLiteral("seller_password"), QStringLiteral("input")));
    grid->addWidget(m_password, 0, 1);
    // Has the same typing limits as the row above; otherwise a repetition could contain characters
    // that the password itself cannot. Its validator asks the seller's check of the service, not
    // the one for the owner's account.
    m_confirm = secretField(m_service, m_service.sellerConfirmPasswordController(), QStringLiteral("Нэвтрэх нууц үг давтах"),
                            SecretKind::fourDigits, m_showConfirm,
                            [this](const QString& text) { return !text.isEmpty() && m_service.sellerValidatePasswords(); }, this);
    AutomationHelper::withAutomationId(m_confirm, signUpId(QStringLiteral("seller_confirm_password"), QStringLiteral("input")));
    grid->addWidget(m_confirm, 1, 1);
    column->addStretch(1);
}

} // namespace zarv
