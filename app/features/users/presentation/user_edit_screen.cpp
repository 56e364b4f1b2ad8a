/*
 * Builds and runs the form that registers, edits or shows one POS user. The constructor stacks two
 * pages, the scrolled form and a busy view, then builds the fields, copies the user into them and,
 * when there is a dialog handler, registers the dialog's action after the first show. Fields are
 * found by name, so building, loading and reading agree only through strings such as "first_name".
 * The role is held in m_roleKey and not in a field; after a change the role tile and the
 * permission list must both be drawn again. A save runs from the dialog's action through the
 * checks of onSave to the coroutine save(), which shows the busy page until the reply comes.
 */
#include "features/users/presentation/user_edit_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/state/user_notifier.h"
#include "features/users/presentation/user_ui.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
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

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zarv {

namespace {

// These keys are compared with m_roleKey and handed to the save as the level; the Mongolian names
// on screen come from roleLabel.
const QString kManager = QStringLiteral("manager");
const QString kCashier = QStringLiteral("cashier");
const QString kServer = QStringLiteral("server");

/// A check that fails with a red border only (no message).
using Check = std::function<std::optional<QString>(const QString&)>;
// An optional that holds a text means failure and nullopt means success, so this one must stay
// engaged. Its type also lets the conditional expressions below return either result.
const std::optional<QString> kFails = QString();

// Fails for a text of spaces only. The trim serves the check alone: values() hands on the field's
// text without trimming it.
Check notBlank()
{
    return [](const QString& text) { return text.trimmed().isEmpty() ? kFails : std::nullopt; };
}

// Compares the whole length without trimming: with 4, "123" fails and "1234" passes.
Check exactLength(int length)
{
    return [length](const QString& text) { return text.size() == length ? std::nullopt : kFails; };
}

// A key that is neither manager nor server gets the seller's label. That includes the empty key
// the form has while buildForm draws the first tile.
QString roleLabel(const QString& key)
{
    if (key == kManager)
        return QStringLiteral("Менежер");
    if (key == kServer)
        return QStringLiteral("Зөөгч");
    return QStringLiteral("Худалдагч");
}

} // namespace

// Picks a fixed list of display texts; nothing is granted or checked here. The texts become chips
// in the order of the list.
QStringList UserEditScreen::permissionsOf(const QString& roleKey)
{
    if (roleKey == kManager) {
        return {
            QStringLiteral("Барааны жагсаалт харах"),
            QStringLiteral("Бараа бүртгэх, засах"),
            QStringLiteral("Шошго хэвлэх"),
            QStringLiteral("Үйлчилгээний жагсаалт харах"),
            QStringLiteral("Үйлчилгээ бүртгэх, засах"),
            QStringLiteral("Ангиллын жагсаалт харах"),
            QStringLiteral("Ангилал бүртгэх, засах"),
            QStringLiteral("Хэмжих нэгж бүртгэх"),
            QStringLiteral("Миний тохиргоо харах"),
            QStringLiteral("Миний тохиргоо бүртгэх, засах"),
            QStringLiteral("Хямралын жагсаалт харах"),
            QStringLiteral("Борлуулалт хийх"),
            QStringLiteral("Гүйлгээний жагсаалт харах"),
            QStringLiteral("Гүйлгээ буцаах"),
            QStringLiteral("Гүйлгээний баримт дахин хэвлэх"),
            QStringLiteral("Мэдэгдэл харах"),
            QStringLiteral("Байгууллагын мэдээлэл харах"),
            QStringLiteral("Харилцагчидын жагсаалт харах"),
            QStringLiteral("Харилцагч бүртгэх, засах, устгах"),
            QStringLiteral("Харилцагч дээр тэмдэглэл нэмэх, харах"),
            QStringLiteral("Худалдагчидын жагсаалт харах"),
            QStringLiteral("Худалдагч бүртгэх, засах, устгах"),
            QStringLiteral("Борлуулалтын тайлан харах"),
            QStringLiteral("Ээлж хаалтын тайлан харах, хэвлэх"),
            QStringLiteral("Ээлж хаах"),
            QStringLiteral("Худалдан авалтын жагсаалт харах"),
            QStringLiteral("Худалдан авалт бүртгэх"),
            QStringLiteral("Амжилтгүй тасалбарын жагсаалт харах"),
            QStringLiteral("Зээлийн жагсаалт харах"),
            QStringLiteral("Зээлийн гүйлгээний буцаалт хийх"),
            QStringLiteral("Зээл төлөх"),
            QStringLiteral("Тохиргоо хийх (төлбөрийн хэлбэрийн тохиргоо, баримт хэвлэгчийн тохиргоо)"),
            QStringLiteral("Өгөгдөл татах, Anydesk татах"),
            QStringLiteral("Санал хүсэлт илгээх"),
            QStringLiteral("Лог илгээх"),
        };
    }
    // Each text here is also in the manager's list, which has nine more, but the order differs:
    // the purchase list stands before closing the shift here and after it there. Filtering the
    // manager's list would therefore change what is shown.
    return {
        QStringLiteral("Барааны жагсаалт харах"),
        QStringLiteral("Шошго хэвлэх"),
        QStringLiteral("Үйлчилгээний жагсаалт харах"),
        QStringLiteral("Ангиллын жагсаалт харах"),
        QStringLiteral("Миний тохиргоо харах"),
        QStringLiteral("Миний тохиргоо бүртгэх, засах"),
        QStringLiteral("Хямралын жагсаалт харах"),
        QStringLiteral("Борлуулалт хийх"),
        QStringLiteral("Гүйлгээний жагсаалт харах"),
        QStringLiteral("Гүйлгээний баримт дахин хэвлэх"),
        QStringLiteral("Мэдэгдэл харах"),
        QStringLiteral("Байгууллагын мэдээлэл харах"),
        QStringLiteral("Харилцагчидын жагсаалт харах"),
        QStringLiteral("Харилцагч дээр тэмдэглэл нэмэх, харах"),
        QStringLiteral("Худалдагчидын жагсаалт харах"),
        QStringLiteral("Борлуулалтын тайлан харах"),
        QStringLiteral("Ээлж хаалтын тайлан харах, хэвлэх"),
        QStringLiteral("Худалдан авалтын жагсаалт харах"),
        QStringLiteral("Ээлж хаах"),
        QStringLiteral("Амжилтгүй тасалбарын жагсаалт харах"),
        QStringLiteral("Зээлийн жагсаалт харах"),
        QStringLiteral("Зээл төлөх"),
        QStringLiteral("Тохиргоо хийх (төлбөрийн хэлбэрийн тохиргоо, баримт хэвлэгчийн тохиргоо)"),
        QStringLiteral("Өгөгдөл татах, Anydesk татах"),
        QStringLiteral("Санал хүсэлт илгээх"),
        QStringLiteral("Лог илгээх"),
    };
}

// The order at the end matters: loadUser finds its fields through m_fields, so buildForm must have
// filled it first.
UserEditScreen::UserEditScreen(ProviderScope& scope, UserKind kind, std::optional<UserModel> user,
                               std::shared_ptr<DialogHandler> handler, bool editable, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_kind(kind), m_user(std::move(user)), m_handler(std::move(handler)),
      m_editable(editable)
{
    setObjectName(UserKindTexts::of(kind).screenWord + QStringLiteral("_edit_screen"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 16, 0, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_form = new QWidget(m_scroll);
    m_column = new QVBoxLayout(m_form);
    m_column->setSpacing(20);
    m_scroll->setWidget(m_form);
    // The first widget added to a QStackedLayout becomes the current one, so the form shows until
    // setSaving switches the page.
    m_stack->addWidget(m_scroll);

    // The caption is chosen once, by whether a user was given: editing with one, registering
    // without.
    m_busy = new QirLoading({.height = 56, .width = 56, .margin = QMargins(20, 20, 20, 20), .colour = MaterialColors::grey,
                             .caption = UserKindTexts::of(kind).noun + (m_user ? QStringLiteral(" засаж") : QStringLiteral(" бүртгэж"))
                                 + QStringLiteral(" байна ...")},
                            this);
    m_busy->setObjectName(QStringLiteral("user_edit_busy"));
    m_stack->addWidget(m_busy);

    buildForm();
    loadUser();
    // Without a handler, as in the detail pane of the register screen, no action is registered.
    // The guarded pointer covers a callback that runs after the form is gone.
    if (m_handler)
        afterFirstShow(this, [self = QPointer<UserEditScreen>(this)] {
            if (self)
                self->registerActions();
        });
}

UserEditScreen::~UserEditScreen() = default;

// Adds a titled input at the end of the column, so the order of the calls is the order on screen.
// The border type, hint and enabled state are set here, and a caller's values for these three are
// lost. The name is both the key for field() and part of the automation id.
QirInputField* UserEditScreen::addField(const QString& label, const QString& name, QirInputFieldSettings settings)
{
    const QString& word = UserKindTexts::of(m_kind).screenWord;
    auto* box = new QWidget(m_form);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto* title = new QLabel(label, box);
    title->setProperty("qirTextRole", "bodyMedium");
    rows->addWidget(title);
    settings.borderType = BorderType::full;
    settings.hint = label;
    settings.enabled = m_editable;
    auto* input = new QirInputField(std::move(settings), box);
    AutomationHelper::withAutomationId(input, AutomationHelper::generateAutomationId(name, QStringLiteral("input"), word));
    rows->addWidget(input);
    m_column->addWidget(box);
    m_fields.append({name, input});
    // Connected from the start but idle until a failed save sets m_validateAlways, so typing into
    // a fresh form starts no check from here.
    connect(&input->controller(), &TextController::changed, this, [this, input] {
        if (m_validateAlways)
            input->validate();
    });
    return input;
}

void UserEditScreen::buildForm()
{
    const bool seller = m_kind == UserKind::seller;
    // m_roleKey is still empty, so this tile is provisional; loadUser sets the key and draws it
    // again before the constructor ends.
    renderRole();

    addField(AppLocalizations().lastName(), QStringLiteral("last_name"), {.maxLength = 32, .validator = notBlank()});
    addField(AppLocalizations().firstName(), QStringLiteral("first_name"), {.maxLength = 32, .validator = notBlank()});
    if (seller) {
        // The register number of a seller is checked as that of a person, while the waiter's only
        // has to be non-blank.
        addField(AppLocalizations().registerNo(), QStringLiteral("register_number"),
                 {.required = false,
                  .maxLength = 10,
                  .validator = [](const QString& text) {
                      return CustomerValidation::validateRegisterNo(text, CustomerValidation::RegisterKind::person)
                          ? std::nullopt
                          : kFails;
                  }});
        // The 8 is an upper limit and not a required length; the check itself asks only for a
        // non-blank text.
        addField(AppLocalizations().phoneNumber(), QStringLiteral("phone_number"),
                 {.inputFormatters = {digitsOnlyFormatter()}, .maxLength = 8, .keyboardType = KeyboardType::number,
                  .validator = notBlank()});
        // The limit of 4 stops longer input and the check refuses shorter, so exactly four digits
        // get through.
        addField(QStringLiteral("Нэвтрэх код"), QStringLiteral("login_code"),
                 {.inputFormatters = {digitsOnlyFormatter()}, .maxLength = 4, .keyboardType = KeyboardType::number,
                  .validator = exactLength(4)});
        // With an existing user this field is not made, so field("password") returns null and
        // values() gives an empty pin.
        if (!m_user)
            addField(AppLocalizations().password(), QStringLiteral("password"),
                     {.inputFormatters = {digitsOnlyFormatter()}, .maxLength = 4, .keyboardType = KeyboardType::number,
                      .obscureText = true, .validator = exactLength(4)});
    } else {
        // The waiter's fields have no required length; their checks ask only that something is
        // entered.
        addField(AppLocalizations().registerNo(), QStringLiteral("register_number"), {.maxLength = 15, .validator = notBlank()});
        addField(AppLocalizations().phoneNumber(), QStringLiteral("phone_number"), {.validator = notBlank()});
        addField(QStringLiteral("Нэвтрэх код"), QStringLiteral("login_code"),
                 {.inputFormatters = {digitsOnlyFormatter()}, .keyboardType = KeyboardType::number, .validator = notBlank()});
        if (!m_user)
            addField(AppLocalizations().password(), QStringLiteral("password"),
                     {.inputFormatters = {digitsOnlyFormatter()}, .keyboardType = KeyboardType::number, .obscureText = true,
                      .validator = [](const QString& text) { return text.isEmpty() ? kFails : std::nullopt; }});
    }

    // Only the editable form has a "notes" field. In the read-only one a label takes its place,
    // filled right here, and the later loading of "notes" finds no field and does nothing.
    if (m_editable) {
        QirInputFieldSettings notes{.maxLines = 4};
        // A seller may leave the notes out; a waiter's must not be blank.
        if (seller)
            notes.required = false;
        else
            notes.validator = notBlank();
        addField(QStringLiteral("Тэмдэглэл"), QStringLiteral("notes"), std::move(notes));
    } else {
        // Missing notes and empty notes are different cases: nullopt shows the placeholder card
        // for both kinds, while an empty text depends on the kind.
        const std::optional<QString> notes = m_user ? m_user->notes : std::nullopt;
        // A seller's empty notes show no card; a waiter's show an empty one.
        const bool shows = !notes || !notes->isEmpty() || m_kind == UserKind::waiter;
        if (shows) {
            m_noteCard = new QLabel(m_form);
            m_noteCard->setObjectName(QStringLiteral("user_note_card"));
            m_noteCard->setWordWrap(true);
            m_noteCard->setMargin(16);
            if (notes) {
                m_noteCard->setText(*notes);
                // Limits the card to four lines plus 32 pixels, which are the margin of 16 above
                // and below. With a line spacing of 20 that is 4 * 20 + 32 = 112.
                m_noteCard->setMaximumHeight(m_noteCard->fontMetrics().lineSpacing() * 4 + 32);
                m_noteCard->setStyleSheet(QStringLiteral("QLabel { color: black; font-size: 14pt; background: white;"
                                                         " border: 1px solid #E0E0E0; border-radius: 8px; }"));
            } else {
                m_noteCard->setText(QStringLiteral("Тэмдэглэл хоосон"));
                m_noteCard->setAlignment(Qt::AlignCenter);
                m_noteCard->setStyleSheet(QStringLiteral("QLabel { color: #9E9E9E; font-style: italic;"
                                                         " background: #F5F5F5; border-radius: 8px; }"));
            }
            m_column->addWidget(m_noteCard);
        }
    }

    // A waiter gets no section, so m_permissionHeader stays null, and renderPermissions takes that
    // as its sign to do nothing.
    if (seller) {
        auto* card = new QWidget(m_form);
        card->setObjectName(QStringLiteral("user_permission_section"));
        // Lets the plain widget paint the background and border of its style sheet.
        card->setAttribute(Qt::WA_StyledBackground);
        // The id selector keeps the border on the card itself; a rule without a selector would
        // also reach the header and the chips inside.
        card->setStyleSheet(QStringLiteral("#user_permission_section { background: white; border: 1px solid #E0E0E0;"
                                           " border-radius: 8px; }"));
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(16, 12, 16, 12);
        rows->setSpacing(8);
        m_permissionHeader = new TapLabel(QString(), [this] { togglePermissions(); }, card);
        m_permissionHeader->setObjectName(QStringLiteral("user_permission_header"));
        m_permissionHeader->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 600;"));
        rows->addWidget(m_permissionHeader);
        m_permissionBody = new QWidget(card);
        m_permissionBody->setObjectName(QStringLiteral("user_permission_list"));
        // The body owns this layout, and renderPermissions casts it back to QGridLayout without a
        // check, so the type here must not change alone.
        new QGridLayout(m_permissionBody);
        rows->addWidget(m_permissionBody);
        m_column->addWidget(card);
        renderPermissions();
    }
    // The stretch takes the spare height and keeps the fields together at the top. It must come
    // last, since addField appends and a later field would land below it.
    m_column->addStretch(1);
}

// Makes a new tile for the current role and puts it in the place of the old one. It runs at least
// twice, from buildForm and loadUser, and again at each chosen role.
void UserEditScreen::renderRole()
{
    DefaultSelectOptionTileSettings tile{
        .label = QStringLiteral("Хэрэглэгчийн эрх"),
        .value = roleLabel(m_roleKey),
        .chevron = m_editable,
        .borderType = SelectionOptionBorderType::full,
    };
    // Without a tap handler the read-only tile cannot open the role dialog.
    if (m_editable)
        tile.onTap = [this] { openRoleDialog(); };
    auto* next = new DefaultSelectOptionTile(std::move(tile), m_form);
    AutomationHelper::withAutomationId(next, AutomationHelper::generateAutomationId(QStringLiteral("user_level"),
                                                                                    QStringLiteral("dropdown"),
                                                                                    UserKindTexts::of(m_kind).screenWord));
    if (m_roleTile) {
        // Inserting at the old index pushes the old tile one place down: with the old tile at 0,
        // the new one takes 0 and the old one moves to 1.
        const int at = m_column->indexOf(m_roleTile);
        m_column->insertWidget(at, next);
        // The deletion waits for the event loop, so the old tile is hidden at once; otherwise both
        // could show until then.
        m_roleTile->deleteLater();
        m_roleTile->hide();
    } else {
        m_column->insertWidget(0, next);
    }
    m_roleTile = next;
}

// Draws the header and the chips anew from m_roleKey and m_permissionsOpen, so both must be set
// before the call.
void UserEditScreen::renderPermissions()
{
    if (!m_permissionHeader)
        return;
    m_permissionHeader->setText(QStringLiteral("Хэрэглэгчийн эрхүүд ")
                                + (m_roleKey == kManager ? QStringLiteral("(Менежер)") : QStringLiteral("(Худалдагч)"))
                                + (m_permissionsOpen ? QStringLiteral("  ▴") : QStringLiteral("  ▾")));
    // The old chips live on until the event loop deletes them. Clearing the list now keeps
    // shownPermissions from reading them and a second redraw from touching deleted ones.
    for (QLabel* chip : std::as_const(m_permissionChips))
        chip->deleteLater();
    m_permissionChips.clear();
    m_permissionBody->setVisible(m_permissionsOpen);
    // A closed section builds no chips at all, which is why shownPermissions is then empty.
    if (!m_permissionsOpen)
        return;
    auto* grid = static_cast<QGridLayout*>(m_permissionBody->layout());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const QStringList texts = permissionsOf(m_roleKey);
    // Fills the grid row by row: text 7 goes to row 7 / 3 = 2 and column 7 % 3 = 1. The manager's
    // 35 texts take 12 rows with two chips in the last.
    constexpr int kColumns = 3;
    for (int i = 0; i < texts.size(); ++i) {
        auto* chip = new QLabel(QStringLiteral("✔ ") + texts[i], m_permissionBody);
        chip->setObjectName(QStringLiteral("user_permission_chip"));
        chip->setWordWrap(true);
        chip->setStyleSheet(QStringLiteral("QLabel { font-size: 12pt; background: white; border: 1px solid #E0E0E0;"
                                           " border-radius: 12px; padding: 4px 8px; }"));
        grid->addWidget(chip, i / kColumns, i % kColumns);
        m_permissionChips.append(chip);
    }
}

void UserEditScreen::togglePermissions()
{
    m_permissionsOpen = !m_permissionsOpen;
    renderPermissions();
}

// Reads the texts back from the chips. The 2 is the length of the check mark and the space put
// before each text, so it must change together with that prefix.
QStringList UserEditScreen::shownPermissions() const
{
    QStringList texts;
    for (const QLabel* chip : m_permissionChips)
        texts.append(chip->text().mid(2));
    return texts;
}

// The key is stored as given, without a check against the known roles. It must be set before the
// two redraws, which both read it. For a waiter the second redraw does nothing.
void UserEditScreen::chooseRole(const QString& key)
{
    m_roleKey = key;
    renderRole();
    renderPermissions();
}

// Copies the user into the fields and derives the role from kind and record. It then redraws both
// views of the role, which buildForm drew with an empty key.
void UserEditScreen::loadUser()
{
    // A name without a field is skipped, and a missing value becomes an empty text.
    const auto set = [this](const QString& name, const std::optional<QString>& value) {
        if (QirInputField* input = field(name))
            input->setText(value.value_or(QString()));
    };
    if (!m_user) {
        m_roleKey = m_kind == UserKind::waiter ? kServer : kCashier;
        set(QStringLiteral("notes"), QString());
    } else {
        set(QStringLiteral("first_name"), m_user->name);
        set(QStringLiteral("last_name"), m_user->lastName);
        set(QStringLiteral("register_number"), m_user->regNo);
        set(QStringLiteral("phone_number"), m_user->phone);
        set(QStringLiteral("login_code"), m_user->code);
        set(QStringLiteral("notes"), m_user->notes);
        // A waiter's role comes from the form's kind and not from the record. A seller who is not
        // a manager is shown, and handed to the save, as a cashier.
        if (m_kind == UserKind::waiter)
            m_roleKey = kServer;
        else
            m_roleKey = m_user->isManager() ? kManager : kCashier;
    }
    renderRole();
    renderPermissions();
}

// Returns null when the form has no such field, for example "password" for an existing user or
// "notes" in the read-only form, so callers must test the result.
QirInputField* UserEditScreen::field(const QString& name) const
{
    for (const Field& f : m_fields) {
        if (f.name == name)
            return f.input;
    }
    return nullptr;
}

// A field that this form does not have gives an empty text, so the result has the same shape for
// each kind and mode. The level comes from m_roleKey, since the role has no input field.
UserFormValues UserEditScreen::values() const
{
    const auto text = [this](const QString& name) {
        const QirInputField* input = field(name);
        return input ? input->text() : QString();
    };
    return UserFormValues{
        .firstName = text(QStringLiteral("first_name")),
        .lastName = text(QStringLiteral("last_name")),
        .regNo = text(QStringLiteral("register_number")),
        .phone = text(QStringLiteral("phone_number")),
        .code = text(QStringLiteral("login_code")),
        .pin = text(QStringLiteral("password")),
        .notes = text(QStringLiteral("notes")),
        .level = m_roleKey,
    };
}

void UserEditScreen::registerActions()
{
    if (!m_handler)
        return;
    // The read-only form passes no action list, so its dialog gets no way to onSave from here.
    if (!m_editable) {
        m_handler->change(std::nullopt, []() -> QCoro::Task<bool> { co_return true; });
        return;
    }
    // The handler is shared and can outlive the form, so its action holds a guarded pointer and
    // does nothing once the form is gone.
    QPointer<UserEditScreen> self(this);
    m_handler->change(QList<DialogAction>{{.onTap =
                                               [self] {
                                                   if (self)
                                                       self->onSave();
                                               },
                                           .label = AppLocalizations().buttonSave()}},
                      []() -> QCoro::Task<bool> { co_return true; });
}

void UserEditScreen::openRoleDialog()
{
    if (!m_editable)
        return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    // The role dialog has its own handler, passed to both the selection and the dialog service.
    // m_handler belongs to the dialog that holds the form.
    auto handler = std::make_shared<DialogHandler>();
    DefaultCheckSelectionSettings pick{.title = QStringLiteral("Хэрэглэгчийн эрх"),
                                       .subtitle = QStringLiteral("Хэрэглэгчийн эрх сонгоно уу"),
                                       .handler = handler};
    // A waiter has a single choice; a seller may be manager or cashier.
    const QStringList keys = m_kind == UserKind::waiter ? QStringList{kServer} : QStringList{kManager, kCashier};
    for (const QString& key : keys) {
        auto option = std::make_shared<DefaultCheckSelectionOption>();
        option->key = key;
        option->label = roleLabel(key);
        // The preselected option is the same object as the one in the list, not an equal copy.
        if (key == m_roleKey)
            pick.preselected = option;
        pick.options.append(option);
    }
    // The role changes only here, when the selection reports an option; without one the form keeps
    // the role it had.
    pick.onSave = [self = QPointer<UserEditScreen>(this)](const CheckSelectionOption& option) {
        if (self && option)
            self->chooseRole(option->key);
    };
    dialogs->showCustomDialogBox(new DefaultCheckSelection(std::move(pick)), QString(), {.handler = handler});
}

// The flag and the visible page change together: the flag makes onSave return early and the busy
// page covers the fields. The cast gives both branches of the conditional one pointer type.
void UserEditScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_stack->setCurrentWidget(saving ? static_cast<QWidget*>(m_busy) : m_scroll);
}

// The checks run in a fixed order: a running save or a read-only form returns silently, then the
// fields are validated, and only a valid form gets as far as the manager check.
void UserEditScreen::onSave()
{
    if (m_saving || !m_editable)
        return;
    if (!QirInputField::validateForm(m_form)) {
        m_validateAlways = true;
        return;
    }
    if (!managerOrRefuse(m_scope))
        return;
    startDetached(save(), QStringLiteral("[Users] saving a user"));
}

// Runs detached, so the form can be closed while the reply is awaited. The values are copied
// before that, and the same copy later updates the selection.
QCoro::Task<> UserEditScreen::save()
{
    const auto api = getIt.find<ApiService>();
    if (!api) {
        logError(QStringLiteral("[Users] no API service: the user is not saved"));
        co_return;
    }
    QPointer<UserEditScreen> self(this);
    const UserFormValues sent = values();
    std::optional<QString> posPk;
    if (const auto pos = getIt.find<PosService>()) {
        if (const std::optional<InfoModel> info = pos->posInfo())
            posPk = info->pk;
    }
    const bool isNew = !m_user;
    // An existing user without a pk gives an empty text and not nullopt, so it stays distinct from
    // a new user.
    const std::optional<QString> pk = m_user ? std::optional<QString>(m_user->pk.value_or(QString())) : std::nullopt;
    // The callback below keeps this reference while the request runs, so the notifier must outlive
    // the save.
    UserNotifier& users = m_scope.read(userNotifierProvider);
    setSaving(true);
    auto saving = saveUser(*api, userSavePayload(sent, m_kind, isNew, posPk), pk, m_kind,
                           [self, &users](const QList<UserModel>& list) {
                               // The list is taken over only while the form still exists.
                               if (self)
                                   users.syncUsers(list);
                           });
    const GenericResponse reply = co_await saving;
    // The form may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    // Runs for both outcomes: a refused save returns to the form with the entered texts still in
    // its fields.
    setSaving(false);
    const QString message = reply.msg ? reply.msg->body.value_or(QString()) : QString();
    if (!reply.success) {
        userErrorToast(message);
        co_return;
    }
    userSuccessToast(message);
    // The selection is a separate copy of the user. It is replaced by one made from the old record
    // and the sent values, not looked up in the list of the reply. A new user has no m_user and
    // leaves the selection alone.
    if (m_user && users.selected() && users.selected()->pk == m_user->pk)
        users.setSelected(userAsSent(*m_user, sent));
    closeDialog(this);
}

// Keeps a fifth of the width free on each side: at 1000 pixels the margins are 200 and the fields
// get 600, less any scroll bar.
void UserEditScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int side = width() / 5;
    m_column->setContentsMargins(side, 50, side, 50);
}

} // namespace zarv
