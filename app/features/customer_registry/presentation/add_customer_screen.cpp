/*
 * Shows one customer as a form: editable for adding or changing the record, or view-only with the
 * customer's notes below it. The constructor builds the widgets and then fills them, and later
 * steps find the inputs by name in one shared list. The person/company and customer/supplier
 * choices are two flags that drive the tiles, the register number's limit and the body that is
 * sent. A save goes through permission, code, validation, sending, sync and registry reload before
 * the dialog closes. The screen may be destroyed during a wait, so a guarded pointer is checked
 * before members are used again.
 */
#include "features/customer_registry/presentation/add_customer_screen.h"

#include "backend/domain/domain_toasts.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/state/sync_notifier.h"
#include "features/customer_registry/domain/customer_notifier.h"
#include "features/customer_registry/presentation/customer_note_add.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/default_check_button.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/tap_label.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"
#include "utilities/customer_validation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;
using Check = std::function<std::optional<QString>(const QString&)>;
/// A failed check marks the field without a message.
const std::optional<QString> kFails = QString();

// Spaces alone count as blank: "  " trims to nothing and fails. The trimming serves the check
// only, so " a " passes and keeps its spaces in the field.
Check notBlank()
{
    return [](const QString& text) { return text.trimmed().isEmpty() ? kFails : std::nullopt; };
}

/// Keeps the digits and the points of what was typed.
InputFormatter digitsAndPoints()
{
    // The text before the edit is ignored and the whole new text is filtered, so a paste is
    // treated like typing: "99-11 22" becomes "991122".
    return [](const QString&, const QString& after) {
        QString kept;
        // The range '0' to '9' is compared directly because QChar::isDigit would also accept the
        // digits of other scripts.
        for (const QChar c : after)
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
                kept.append(c);
        return kept;
    };
}

// A missing key, a value that is not a string and a reply that is not an object all give an empty
// text, so callers need no check of the JSON's shape and nothing throws.
QString textOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// The order is fixed: renderTiles and openOptions take index 0 for a person and 1 for a company,
// and the choice is read back by comparing with the key "person".
QList<QPair<QString, QString>> AddCustomerScreen::typeOptions()
{
    return {{QStringLiteral("person"), QStringLiteral("Иргэн")}, {QStringLiteral("corp"), QStringLiteral("Байгууллага")}};
}

// As with the types, the position counts: index 0 must stay the customer and index 1 the supplier,
// and the key "customer" is compared when a choice is saved.
QList<QPair<QString, QString>> AddCustomerScreen::classOptions()
{
    return {{QStringLiteral("customer"), QStringLiteral("Худалдан авагч")},
            {QStringLiteral("supplier"), QStringLiteral("Бэлтгэн нийлүүлэгч")}};
}

AddCustomerScreen::AddCustomerScreen(ProviderScope& scope, bool editable, std::shared_ptr<DialogHandler> handler,
                                     std::optional<PosCustomerModel> customer, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_editable(editable), m_handler(std::move(handler)), m_customer(std::move(customer))
{
    setObjectName(QStringLiteral("add_customer_screen"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // The form then follows the width of the scroll area, so the side margins set in resizeEvent
    // are shares of the visible width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_form = new QWidget(m_scroll);
    m_column = new QVBoxLayout(m_form);
    m_column->setSpacing(16);
    m_scroll->setWidget(m_form);
    // The first page added to a QStackedLayout becomes the current one, so the form shows until
    // setPhase turns to the busy page.
    m_stack->addWidget(m_scroll);
    m_busy = new QirLoading({.height = 56, .width = 56, .colour = MaterialColors::grey,
                             .caption = QStringLiteral("Харилцагч бүртгэж байна ...")},
                            this);
    m_busy->setObjectName(QStringLiteral("customer_add_busy"));
    m_stack->addWidget(m_busy);
    // This must come before initAll, which writes into the inputs, tiles and check button created
    // here.
    buildForm();
    initAll();
}

AddCustomerScreen::~AddCustomerScreen() = default;

// Creates an input and registers it under `name`, but leaves placing it in a layout to the caller.
QirInputField* AddCustomerScreen::addField(QWidget* parent, const QString& name, QirInputFieldSettings settings)
{
    settings.borderType = BorderType::full;
    // The screen's flag can only disable a field, never enable one: the user code, passed as
    // disabled, stays so in an editable form too.
    settings.enabled = settings.enabled && m_editable;
    if (!settings.height)
        settings.height = 56;
    auto* input = new QirInputField(std::move(settings), parent);
    const QString id = AutomationHelper::generateAutomationId(name, QStringLiteral("input"), QStringLiteral("customer_add"));
    AutomationHelper::withAutomationId(input, id);
    // field() returns the first entry with a name, so an input that replaces another needs the old
    // entry removed first, as buildRegisterField does.
    m_fields.append({name, input});
    // Silent until a save has failed validation. From then on an edit rechecks its own field, so a
    // mark goes away as soon as the text is right.
    connect(&input->controller(), &TextController::changed, this, [this, input] {
        if (m_validateAlways)
            input->validate();
    });
    return input;
}

void AddCustomerScreen::buildForm()
{
    AppLocalizations texts;
    // Both tiles start without a value. renderTiles puts valued ones in their place once initAll
    // knows the two flags. In a view-only form the tap still arrives, and openOptions refuses it.
    m_typeTile = new DefaultSelectOptionTile({.label = QStringLiteral("Харилцагчийн төрөл"),
                                              .leading = iconView(KitIcon::person, MaterialColors::grey),
                                              .chevron = m_editable,
                                              .borderType = SelectionOptionBorderType::full,
                                              .onTap = [this] { openOptions(true); }},
                                             m_form);
    m_typeTile->setObjectName(QStringLiteral("customer_add_type"));
    m_column->addWidget(m_typeTile);
    m_classTile = new DefaultSelectOptionTile({.label = QStringLiteral("Харилцагчийн системийн ангилал"),
                                               .chevron = m_editable,
                                               .borderType = SelectionOptionBorderType::full,
                                               .onTap = [this] { openOptions(false); }},
                                              m_form);
    m_classTile->setObjectName(QStringLiteral("customer_add_class"));
    m_column->addWidget(m_classTile);
    // The callback writes the reported value back into the button, and isTaxable reads it from
    // there, so the form keeps no flag of its own for it.
    m_taxable = new DefaultCheckButton(
        QStringLiteral("НӨАТ төлөгч эсэх"), false,
        [this](bool value) {
            if (m_taxable)
                m_taxable->setValue(value);
        },
        m_editable, m_form);
    m_taxable->setObjectName(QStringLiteral("customer_add_taxable"));
    m_column->addWidget(m_taxable);

    m_nameRow = new QWidget(m_form);
    auto* names = new QHBoxLayout(m_nameRow);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(10);
    // The validator reads m_isPerson when it runs, not when it is built, so a change of type
    // changes the rule at once: an empty last name fails for a person and passes for a company.
    m_lastNameBox = addField(m_nameRow, QStringLiteral("last_name"),
                             {.hint = texts.lastName(), .validator = [this](const QString& text) {
                                  return m_isPerson && text.isEmpty() ? kFails : std::nullopt;
                              }});
    // A person's last name takes three tenths of the row.
    names->addWidget(m_lastNameBox, 3);
    // The first name is needed for a company as well, where it holds the only name. With the last
    // name hidden it takes the full row instead of seven tenths.
    names->addWidget(addField(m_nameRow, QStringLiteral("first_name"), {.hint = texts.firstName(), .validator = notBlank()}), 7);
    m_column->addWidget(m_nameRow);

    m_column->addWidget(addField(m_form, QStringLiteral("phone"),
                                 {.prefixIcon = iconView(KitIcon::phone, MaterialColors::grey),
                                  .hint = texts.phoneNumber(),
                                  .inputFormatters = {digitsAndPoints()},
                                  .maxLength = 8,
                                  .keyboardType = KeyboardType::number,
                                  .validator = notBlank()}));
    // The edit callback looks the input up by name because the pointer is not assigned until
    // addField returns, after the callback has been made.
    QirInputField* email = addField(m_form, QStringLiteral("email"),
                                    {.prefixIcon = iconView(KitIcon::note, MaterialColors::grey),
                                     .hint = texts.email(),
                                     // Once typed in, the e-mail checks itself at every edit.
                                     .onChanged = [this](const QString&) { field(QStringLiteral("email"))->validate(); },
                                     .required = false,
                                     .keyboardType = KeyboardType::email,
                                     .validator = [](const QString& text) {
                                         return CustomerValidation::isValidEmail(text) ? std::nullopt : kFails;
                                     }});
    m_column->addWidget(email);
    // Nobody types here: the text comes from the record or from getCode. The blank check therefore
    // stops a save for which no code could be had.
    m_column->addWidget(addField(m_form, QStringLiteral("user_code"),
                                 {.prefixIcon = iconView(KitIcon::badge, MaterialColors::grey),
                                  .hint = texts.userCode(),
                                  .enabled = false,
                                  .validator = notBlank()}));
    // The slot holds the register number's place in the column while buildRegisterField swaps the
    // input inside it.
    m_registerSlot = new QWidget(m_form);
    auto* slot = new QVBoxLayout(m_registerSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_registerSlot);
    buildRegisterField();

    // The notes area exists in the view-only form alone. In an editable one m_notes stays unset
    // and renderNotes returns at once.
    if (!m_editable) {
        auto* add = new QirDynamicButton({.height = 50,
                                          .label = QStringLiteral("Тэмдэглэл нэмэх"),
                                          .fullWidth = true,
                                          .onTap =
                                              [self = QPointer<AddCustomerScreen>(this)] {
                                                  if (self && self->m_customer)
                                                      CustomerNoteAdd::open(self->m_scope, *self->m_customer);
                                              },
                                          .buttonStyle = QirButtonStyle::main},
                                         m_form);
        add->setObjectName(QStringLiteral("customer_add_note_button"));
        m_addNote = add;
        m_column->addWidget(add);
        m_notes = new QWidget(m_form);
        m_notes->setObjectName(QStringLiteral("customer_notes"));
        auto* rows = new QVBoxLayout(m_notes);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        m_column->addWidget(m_notes);
        // The callback runs on changes of the registry state, list loads included, and renderNotes
        // reads the notes afresh from it. It captures a plain `this`, so the subscription kept in
        // m_watch must not outlive the screen. The first drawing is done by initAll.
        m_watch = m_scope.read(customerNotifierProvider)
                      .listen([this](const CustomerState&) { renderNotes(); }, Fire::onChange);
    }
    // Takes up the spare height, so the rows stay together at the top when the window is taller
    // than the form.
    m_column->addStretch(1);
}

// Replaces the register number input by one whose length limit fits the current type. The typed
// text is carried over, cut to the new limit: "1234567890" becomes "1234567" on a switch to a
// company, and switching back does not restore the lost end.
void AddCustomerScreen::buildRegisterField()
{
    // Read before the old input leaves the list, since field() cannot find it afterwards. On the
    // first build there is none and the text is empty.
    const QString kept = field(QStringLiteral("register_no")) ? field(QStringLiteral("register_no"))->text() : QString();
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].first == QLatin1String("register_no")) {
            // Deletion waits for the event loop, so the old input is hidden to keep it from
            // showing beside the new one. Its entry goes at once, or field() would hand out a
            // widget about to die.
            m_fields[i].second->hide();
            m_fields[i].second->deleteLater();
            m_fields.removeAt(i);
            break;
        }
    }
    const int limit = m_isPerson ? 10 : 7;
    QirInputField* input = addField(m_registerSlot, QStringLiteral("register_no"),
                                    {.prefixIcon = iconView(KitIcon::card, MaterialColors::grey),
                                     .hint = AppLocalizations().registerNo(),
                                     // Once typed in, the number checks itself at every edit.
                                     .onChanged = [this](const QString&) { field(QStringLiteral("register_no"))->validate(); },
                                     .required = false,
                                     .maxLength = limit,
                                     .validator = [this](const QString& text) {
                                         const auto kind = m_isPerson ? CustomerValidation::RegisterKind::person
                                                                      : CustomerValidation::RegisterKind::company;
                                         return CustomerValidation::validateRegisterNo(text, kind) ? std::nullopt : kFails;
                                     }});
    input->setText(kept.left(limit));
    m_registerSlot->layout()->addWidget(input);
}

// Sets the starting values: a new record is a person and a customer, an existing one brings its
// own. The tiles, the name row and the notes are drawn after that because they depend on these
// values.
void AddCustomerScreen::initAll()
{
    initHandler();
    if (!m_customer) {
        m_isPerson = true;
        m_isCustomer = true;
    } else {
        const PosCustomerModel& c = *m_customer;
        // A value the record lacks becomes an empty text rather than leaving the field untouched.
        const auto set = [this](const char* name, const std::optional<QString>& value) {
            if (QirInputField* input = field(QString::fromLatin1(name)))
                input->setText(value.value_or(QString()));
        };
        set("first_name", c.name);
        set("last_name", c.lastName);
        set("phone", c.phone);
        set("email", c.email);
        set("user_code", c.code);
        // A flag missing from the record counts as false, so a record without isPerson opens as a
        // company and one without isCustomer as a supplier, unlike the defaults of a new one.
        m_taxable->setValue(c.isTaxable.value_or(false));
        m_isCustomer = c.isCustomer.value_or(false);
        m_isPerson = c.isPerson.value_or(false);
        // The input made by buildForm may have the limit of the other type, so it is rebuilt now
        // that m_isPerson is known, and filled only then.
        buildRegisterField();
        field(QStringLiteral("register_no"))->setText(CustomerValidation::maskRegisterNo(c.registerNo));
    }
    renderTiles();
    placeNameRow();
    renderNotes();
    // A constructor cannot await, so the request runs on its own and the form is usable before the
    // code arrives.
    startDetached(getCode(), QStringLiteral("[AddCustomerScreen] the code suggestion"));
}

// Without a handler the form offers no save action. Otherwise the setup waits for the first show,
// by which time the screen may be gone, hence the check of both pointers.
void AddCustomerScreen::initHandler()
{
    if (!m_handler)
        return;
    afterFirstShow(this, [self = QPointer<AddCustomerScreen>(this)] {
        if (!self || !self->m_handler)
            return;
        if (!self->m_editable) {
            self->m_handler->change(std::nullopt, []() -> QCoro::Task<bool> { co_return true; });
            return;
        }
        // Whoever may not save is told so as the form opens, before filling it in; the save
        // refuses again.
        mayChangeRegistry(self->m_scope);
        // The handler is shared and may outlive the screen, so the action holds a guarded pointer
        // and does nothing once the screen is destroyed.
        self->m_handler->change(QList<DialogAction>{{.onTap =
                                                          [self] {
                                                              if (self)
                                                                  startDetached(self->onSave(),
                                                                                QStringLiteral("[AddCustomerScreen] saving"));
                                                          },
                                                      .label = AppLocalizations().buttonSave()}},
                                []() -> QCoro::Task<bool> { co_return true; });
    });
}

// Fills the code field: a record's own code wins without a request, a view-only form asks for
// nothing, and otherwise a suggestion is fetched. Any failure just leaves the field as it is. Used
// at opening and again by onSave.
QCoro::Task<> AddCustomerScreen::getCode()
{
    QirInputField* code = field(QStringLiteral("user_code"));
    if (m_customer && m_customer->code && !m_customer->code->isEmpty()) {
        code->setText(*m_customer->code);
        co_return;
    }
    if (!m_editable)
        co_return;
    const auto api = getIt.find<ApiService>();
    if (!api)
        co_return;
    QPointer<AddCustomerScreen> self(this);
    auto asking = api->getB10SuggestCode(QStringLiteral("customer_code"));
    const GenericResponse reply = co_await asking;
    // `self` is tested first because a reply may come after the dialog was closed. Beyond this
    // point the field is looked up anew instead of using the pointer taken before the wait.
    if (!self || !reply.success)
        co_return;
    const QString suggested = textOf(reply.ret, "code");
    if (!suggested.isEmpty())
        self->field(QStringLiteral("user_code"))->setText(suggested);
}

void AddCustomerScreen::renderTiles()
{
    const auto labelOf = [](const QList<QPair<QString, QString>>& options, int index) { return options.at(index).second; };
    // The tiles are rebuilt with their new value, in place.
    const auto rebuild = [this](DefaultSelectOptionTile*& tile, const QString& value) {
        // Copying the settings carries over the label, icon and tap action. The new tile goes in
        // at the old one's index, and since `tile` refers to the member itself, the last
        // assignment makes it the current one for the next rebuild.
        DefaultSelectOptionTileSettings settings = tile->settings();
        settings.value = value;
        auto* next = new DefaultSelectOptionTile(std::move(settings), m_form);
        next->setObjectName(tile->objectName());
        m_column->insertWidget(m_column->indexOf(tile), next);
        tile->hide();
        tile->deleteLater();
        tile = next;
    };
    rebuild(m_typeTile, labelOf(typeOptions(), m_isPerson ? 0 : 1));
    rebuild(m_classTile, labelOf(classOptions(), m_isCustomer ? 0 : 1));
}

void AddCustomerScreen::openOptions(bool typeList)
{
    if (!m_editable)
        return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    // The list and the dialog showing it are given the same handler, so both work through one
    // object.
    auto handler = std::make_shared<DialogHandler>();
    const QString title = typeList ? QStringLiteral("Харилцагчийн төрөл") : QStringLiteral("Харилцагчийн системийн ангилал");
    DefaultCheckSelectionSettings pick{.title = title, .subtitle = title + QStringLiteral(" сонгоно уу"), .handler = handler};
    const QList<QPair<QString, QString>> options = typeList ? typeOptions() : classOptions();
    // The key of the current choice: for a supplier in the class list, m_isCustomer is false, so
    // index 1 gives "supplier". The option with that key is then preselected, as the same object
    // that stands in the list.
    const QString current = options.at(typeList ? (m_isPerson ? 0 : 1) : (m_isCustomer ? 0 : 1)).first;
    for (const auto& [key, label] : options) {
        auto option = std::make_shared<DefaultCheckSelectionOption>();
        option->key = key;
        option->label = label;
        if (key == current)
            pick.preselected = option;
        pick.options.append(option);
    }
    pick.onSave = [self = QPointer<AddCustomerScreen>(this), typeList](const CheckSelectionOption& option) {
        // Saving without a chosen option changes nothing, nor does a choice made after the screen
        // is gone.
        if (!self || !option)
            return;
        if (typeList)
            self->chooseType(option->key == QLatin1String("person"));
        else
            self->chooseClass(option->key == QLatin1String("customer"));
    };
    dialogs->showCustomDialogBox(new DefaultCheckSelection(std::move(pick)), QString(), {.handler = handler});
}

// Choosing the same type again returns early and spares the register input a rebuild. A real
// change sets the flag first, because the three calls after it read it. The last name is only
// hidden, so its text is back when the type returns to person.
void AddCustomerScreen::chooseType(bool person)
{
    if (person == m_isPerson)
        return;
    m_isPerson = person;
    buildRegisterField();
    renderTiles();
    placeNameRow();
}

// No field depends on the class, so redrawing the tiles is enough.
void AddCustomerScreen::chooseClass(bool customer)
{
    m_isCustomer = customer;
    renderTiles();
}

bool AddCustomerScreen::isTaxable() const
{
    return m_taxable->value();
}

void AddCustomerScreen::placeNameRow()
{
    // A company has no last name.
    m_lastNameBox->setVisible(m_isPerson);
}

void AddCustomerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A ninth of the width goes to either side: at 900 pixels the margins are 100 each and the
    // column keeps 700.
    const int side = width() / 9;
    m_column->setContentsMargins(side, 24, side, 24);
}

// Gives null for an unknown name. Several callers use the result unchecked, so "email",
// "register_no" and "user_code" must stay registered under exactly these names.
QirInputField* AddCustomerScreen::field(const QString& name) const
{
    for (const auto& [key, input] : m_fields)
        if (key == name)
            return input;
    return nullptr;
}

// Collects the texts as they stand in the inputs, untrimmed. Notes are left empty because they are
// added through their own dialog and not with the record.
CustomerFormValues AddCustomerScreen::values() const
{
    const auto text = [this](const char* name) {
        const QirInputField* input = field(QString::fromLatin1(name));
        return input ? input->text() : QString();
    };
    return CustomerFormValues{
        .isPerson = m_isPerson,
        .isTaxable = isTaxable(),
        .isCustomer = m_isCustomer,
        .name = text("first_name"),
        .lastName = text("last_name"),
        .phone = text("phone"),
        .email = text("email"),
        .registerNo = text("register_no"),
        .code = text("user_code"),
        .notes = QString(),
    };
}

// The loading phase shows the busy page and any other phase the form. Only the page is switched,
// so what was typed is still there after a failed save. onSave also reads the phase to turn away a
// save during loading.
void AddCustomerScreen::setPhase(CustomerScreenState phase)
{
    m_phase = phase;
    m_stack->setCurrentWidget(phase == CustomerScreenState::loading ? static_cast<QWidget*>(m_busy) : m_scroll);
}

QCoro::Task<> AddCustomerScreen::onSave()
{
    if (!m_editable || m_phase == CustomerScreenState::loading)
        co_return;
    if (!mayChangeRegistry(m_scope))
        co_return;
    QPointer<AddCustomerScreen> self(this);
    // A code that could not be suggested when the form opened is asked for again.
    if (field(QStringLiteral("user_code"))->text().trimmed().isEmpty()) {
        // If no code comes this time either, the field stays blank and the validation below stops
        // the save.
        co_await getCode();
        if (!self)
            co_return;
    }
    if (!QirInputField::validateForm(m_form)) {
        m_validateAlways = true;
        co_return;
    }
    setPhase(CustomerScreenState::loading);
    // Whether there is a record decides the request: with one the id is set and saveUser edits,
    // without one it adds.
    const std::optional<QString> id = m_customer ? std::optional<QString>(m_customer->pk.value_or(QString())) : std::nullopt;
    auto saving = saveUser(customerSaveBody(values()), id);
    const GenericResponse reply = co_await saving;
    if (!self)
        co_return;
    // The form comes back before the result is looked at, so after a refusal the user can correct
    // it and save again.
    setPhase(CustomerScreenState::finished);
    const QString message = reply.msg ? reply.msg->body.value_or(QString()) : QString();
    if (!reply.success) {
        DomainToasts::error(message);
        co_return;
    }
    DomainToasts::success(message);
    // The reload is awaited before closing, so the registry list has had its chance to take in the
    // change. It reports its own failure and does not throw, so the dialog closes either way.
    auto reloading = m_scope.read(customerNotifierProvider).downloadCustomers();
    co_await reloading;
    if (self)
        closeDialog(this);
}

// Sends the record and, on success, runs a sync before answering. A missing service is answered as
// a failed reply, so the caller has one way to handle failure.
QCoro::Task<GenericResponse> AddCustomerScreen::saveUser(Json map, std::optional<QString> id)
{
    const auto users = getIt.find<UserService>();
    if (!users)
        co_return GenericResponse::failure(QStringLiteral("the user service is not registered"), Msg{});
    QPointer<AddCustomerScreen> self(this);
    auto sending = id ? users->editCustomer(std::move(map), *id) : users->addCustomer(std::move(map));
    GenericResponse reply = co_await sending;
    // The sync needs the screen's scope, so it is skipped if the screen died during the request;
    // the reply is still returned. Waiting for it matters because the registry may list partners
    // stored by the sync, and onSave reloads that list next.
    if (reply.success && self) {
        auto syncing = m_scope.read(syncNotifierProvider).startSync();
        co_await syncing;
    }
    co_return reply;
}

// Redraws the notes area from the registry state: the newest note, then a toggle if there are
// older ones, then those too when expanded.
void AddCustomerScreen::renderNotes()
{
    if (!m_notes)
        return;
    auto* rows = static_cast<QVBoxLayout*>(m_notes->layout());
    // takeAt hands the layout item to the caller, who must delete it. The widget is not owned by
    // the item and goes separately, hidden first because its deletion waits for the event loop.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old labels are about to be deleted, so the pointers to them are dropped before
    // shownNotes could read them.
    m_noteCards.clear();
    m_notesToggle = nullptr;
    const std::optional<QList<Json>>& held = m_scope.read(customerNotifierProvider).state().selectedDetails;
    // Notes that have not arrived and a customer without notes look the same here: both end in the
    // empty box.
    const QList<Json> notes = held.value_or(QList<Json>());
    const auto card = [this, rows](const Json& note) {
        auto* box = new QWidget(m_notes);
        box->setObjectName(QStringLiteral("customer_note_card"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#customer_note_card { background: white; border: 1px solid #E0E0E0;"
                                          " border-radius: 8px; }"));
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(16, 12, 16, 12);
        lines->setSpacing(4);
        const QString date = textOf(note, "date");
        if (!date.isEmpty()) {
            auto* when = new QLabel(date, box);
            when->setStyleSheet(QStringLiteral("QLabel { color: #9E9E9E; font-size: 11pt; }"));
            lines->addWidget(when);
        }
        auto* text = new QLabel(textOf(note, "note"), box);
        text->setObjectName(QStringLiteral("customer_note_text"));
        text->setWordWrap(true);
        // Limits a card to about four lines: with a line spacing of 20 the cap is 84 pixels. Only
        // the view is cut, and the label keeps the whole text.
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 4 + 4);
        lines->addWidget(text);
        rows->addWidget(box);
        m_noteCards.append(text);
    };
    if (notes.isEmpty()) {
        auto* empty = new QWidget(m_notes);
        empty->setObjectName(QStringLiteral("customer_note_empty"));
        empty->setAttribute(Qt::WA_StyledBackground);
        empty->setStyleSheet(QStringLiteral("#customer_note_empty { background: #F5F5F5; border-radius: 8px; }"));
        auto* line = new QHBoxLayout(empty);
        line->setContentsMargins(16, 16, 16, 16);
        line->addStretch(1);
        line->addWidget(kitIconLabel(KitIcon::note, MaterialColors::grey, 24, empty));
        auto* text = new QLabel(QStringLiteral("Тэмдэглэл хоосон"), empty);
        text->setStyleSheet(QStringLiteral("QLabel { color: #9E9E9E; font-style: italic; }"));
        line->addWidget(text);
        line->addStretch(1);
        rows->addWidget(empty);
        return;
    }
    // The list is held newest first, so the first entry is the latest note and the one shown while
    // collapsed.
    card(notes.first());
    if (notes.size() > 1) {
        m_notesToggle = new TapLabel(QString(), [this] { toggleNotes(); }, m_notes);
        m_notesToggle->setObjectName(QStringLiteral("customer_notes_toggle"));
        // The count leaves out the note already shown: five notes offer four older ones. The
        // expanded flag is a member, so the choice survives a redraw caused by a state change.
        m_notesToggle->setText(m_notesExpanded ? QStringLiteral("Хураангуйлах  ▴")
                                               : QStringLiteral("Хуучин тэмдэглэлүүд харах (%1)  ▾").arg(notes.size() - 1));
        m_notesToggle->setStyleSheet(QStringLiteral("QLabel { color: #1565C0; }"));
        rows->addWidget(m_notesToggle);
        if (m_notesExpanded)
            for (qsizetype i = 1; i < notes.size(); ++i)
                card(notes.at(i));
    }
}

void AddCustomerScreen::toggleNotes()
{
    m_notesExpanded = !m_notesExpanded;
    // The toggle row is rebuilt: it runs from its own click.
    QMetaObject::invokeMethod(this, [self = QPointer<AddCustomerScreen>(this)] {
        if (self)
            self->renderNotes();
    }, Qt::QueuedConnection);
}

// Returns the full texts of the cards now drawn, top to bottom: of three notes, one while
// collapsed and three when expanded. With no notes, or in an editable form, the list is empty.
QStringList AddCustomerScreen::shownNotes() const
{
    QStringList texts;
    for (const QLabel* card : m_noteCards)
        texts.append(card->text());
    return texts;
}

} // namespace zarv
