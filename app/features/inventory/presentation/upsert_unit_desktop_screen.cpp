/*
 * Builds the dialog form for a unit of measure and saves it through the products notifier. The
 * screen keeps its input in a form model: text edits are copied into it as they come, while a
 * chosen category or type changes the model first and then redraws the tiles and the factor field
 * from it. The title-bar action is rebuilt from the edit right and the saving flag, so a change of
 * that flag must be followed by updateHandler. A save passes the manager, Odoo, field and model
 * checks in that order before the one suspension, after which the screen may already be gone.
 */
#include "features/inventory/presentation/upsert_unit_desktop_screen.h"

#include "backend/domain/pos_service.h"
#include "features/inventory/presentation/catalogue_form_parts.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "kit/overlay/toast_service.h"
#include "utilities/automation_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarv {

namespace {

const QString kUnitScreen = QStringLiteral("uom_add");

// Without a registered toast service the message is dropped silently, and the caller's refusal
// still stands.
void unitToastError(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

} // namespace

// The column is built in the initialiser list because the gate wraps its view. buildForm comes
// after that, and it already sets the title-bar action once through renderChoices.
UpsertUnitDesktopScreen::UpsertUnitDesktopScreen(ProviderScope& scope, std::shared_ptr<DialogHandler> handler,
                                                 std::optional<UomModel> uom, bool canEdit, TemplateOptionsMenu options,
                                                 QWidget* parent)
    : QWidget(parent), m_scope(scope), m_handler(std::move(handler)), m_options(std::move(options)), m_model(std::move(uom), canEdit)
    , m_column(QStringLiteral("uom_add_form"), kUnitScreen)
{
    setObjectName(QStringLiteral("upsert_unit_screen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_gate = catalogueFormGate(m_scope, m_column.view(), QStringLiteral("uom_add_refusal"), this);
    outer->addWidget(m_gate);

    buildForm();
    // The detail view shows the same controls, deaf to the pointer.
    m_column.form()->setAttribute(Qt::WA_TransparentForMouseEvents, !m_model.canEdit());
    // The action is set again once the form has been shown. The guarded pointer covers a form
    // destroyed before the callback runs.
    afterFirstShow(this, [self = QPointer<UpsertUnitDesktopScreen>(this)] {
        if (self)
            self->updateHandler();
    });
}

UpsertUnitDesktopScreen::~UpsertUnitDesktopScreen() = default;

// Everything has to be put into the settings before the last statement, which moves them into the
// column. Each edit reaches the model through fieldChanged under the same name the field is
// registered with.
void UpsertUnitDesktopScreen::addField(const QString& name, const QString& hint, bool numeric)
{
    QirInputFieldSettings settings{.hint = hint};
    settings.enabled = m_model.canEdit();
    if (numeric) {
        settings.keyboardType = KeyboardType::number;
        // The filter looks only at the newly typed text; the previous text is ignored.
        settings.inputFormatters = {[](const QString&, const QString& typed) { return UnitFormModel::filterDecimal(typed); }};
    }
    // The factor is required only while it is shown.
    if (name == QLatin1String("factor"))
        settings.validator = [this](const QString& text) -> std::optional<QString> {
            // A hidden factor passes whatever it holds, and a shown one passes once it has
            // something besides spaces. For example, "  " is refused while shown and accepted
            // while hidden.
            if (!m_model.showsFactor() || !text.trimmed().isEmpty())
                return std::nullopt;
            return QString();
        };
    m_column.addField(name, std::move(settings), [this, name](const QString& text) { fieldChanged(name, text); });
}

// Rows appear in the order they are added. The texts are filled in after all fields exist, and
// renderChoices comes last because it looks up both tiles and the factor field by name.
void UpsertUnitDesktopScreen::buildForm()
{
    m_column.addTile(QStringLiteral("category"));
    addField(QStringLiteral("name"), QStringLiteral("Хэмжих нэгжийн нэр"), false);
    m_column.addTile(QStringLiteral("type"));
    addField(QStringLiteral("rounding"), QStringLiteral("Тоон нарийвчлал"), true);
    addField(QStringLiteral("description"), QStringLiteral("Тайлбар"), false);
    addField(QStringLiteral("factor"), QStringLiteral("Хэд дахин"), true);
    // The active switch exists only when editing; a new unit is saved with whatever the model
    // starts with.
    if (m_model.isEdit()) {
        m_activeRow = new QWidget(m_column.form());
        m_activeRow->setObjectName(QStringLiteral("uom_add_active"));
        auto* row = new QHBoxLayout(m_activeRow);
        row->setContentsMargins(0, 0, 0, 0);
        m_active = new DefaultCheckBox(
            m_model.isActive,
            [this](std::optional<bool> next) {
                // Ignoring the mouse does not stop the keyboard, so the handler itself also
                // refuses changes in the detail view.
                if (!m_model.canEdit())
                    return;
                // A box without a definite state counts as inactive, and the stored value is
                // written back so that the box and the model agree.
                m_model.isActive = next.value_or(false);
                m_active->setValue(m_model.isActive);
            },
            m_activeRow);
        row->addWidget(m_active);
        row->addWidget(new QLabel(QStringLiteral("Идэвхтэй эсэх"), m_activeRow));
        row->addStretch(1);
        m_column.layout()->addWidget(m_activeRow);
    }
    m_column.layout()->addStretch(1);

    m_column.field(QStringLiteral("name"))->setText(m_model.name);
    m_column.field(QStringLiteral("rounding"))->setText(m_model.rounding);
    m_column.field(QStringLiteral("description"))->setText(m_model.description);
    m_column.field(QStringLiteral("factor"))->setText(m_model.factor);
    renderChoices();
}

// Call this after every change of category or type, since the labels and the visibility of the
// factor are read from the model here.
void UpsertUnitDesktopScreen::renderChoices()
{
    const QHash<QString, std::pair<QString, QString>> shown{
        {QStringLiteral("category"), {QStringLiteral("Ангилал"), labelOf(uomCategoryLabels(), m_model.category())}},
        {QStringLiteral("type"), {QStringLiteral("Төрөл"), labelOf(uomTypeLabels(), m_model.type())}},
    };
    // The hash has no fixed order, which does no harm: the tiles already have their places from
    // buildForm and are only updated here.
    for (auto it = shown.constBegin(); it != shown.constEnd(); ++it) {
        const QString& name = it.key();
        // Starting from the tile's current settings keeps those that are not set below.
        DefaultSelectOptionTileSettings settings = m_column.tile(name)->settings();
        settings.label = it->first;
        settings.value = it->second;
        settings.chevron = m_model.canEdit();
        settings.backgroundColor = 0xFFFFFFFF;
        settings.onTap = [self = QPointer<UpsertUnitDesktopScreen>(this), name] {
            if (self)
                self->openTile(name);
        };
        m_column.showTile(name, std::move(settings));
    }
    m_column.field(QStringLiteral("factor"))->setVisible(m_model.showsFactor());
    updateHandler();
}

// Only the raw text is stored. Nothing is checked here and the title-bar action is not refreshed,
// as it does not depend on the texts. An unknown name changes nothing.
void UpsertUnitDesktopScreen::fieldChanged(const QString& name, const QString& text)
{
    if (name == QLatin1String("name"))
        m_model.name = text;
    else if (name == QLatin1String("rounding"))
        m_model.rounding = text;
    else if (name == QLatin1String("description"))
        m_model.description = text;
    else if (name == QLatin1String("factor"))
        m_model.factor = text;
}

// While a save runs, the action is passed as an empty function. Otherwise it checks the model
// first and starts onSave only when that passes.
void UpsertUnitDesktopScreen::updateHandler()
{
    std::function<void()> save;
    // The handler is shared and can outlive the screen, so the action holds a guarded pointer and
    // looks at the saving flag again when it is triggered.
    if (!m_saving)
        save = [self = QPointer<UpsertUnitDesktopScreen>(this)] {
            if (self && !self->m_saving && self->onValidate())
                startDetached(self->onSave(), QStringLiteral("[UpsertUnitDesktopScreen] saving"));
        };
    showFormActions(m_handler, this, m_model.canEdit(), std::move(save), m_options, &UpsertUnitDesktopScreen::onClose);
}

// Unsaved input never holds the dialog open.
QCoro::Task<bool> UpsertUnitDesktopScreen::onClose()
{
    co_return true;
}

// An empty refusal still blocks the save but shows no toast.
bool UpsertUnitDesktopScreen::onValidate()
{
    const std::optional<QString> refusal = m_model.validate();
    if (!refusal)
        return true;
    if (!refusal->isEmpty())
        unitToastError(*refusal);
    return false;
}

// The checks run before the saving flag is set, so an early return leaves the action usable. Once
// the flag is set, a second call returns at the first check.
QCoro::Task<> UpsertUnitDesktopScreen::onSave()
{
    ProviderScope& scope = m_scope;
    const Alive session(&scope);
    if (!m_model.canEdit() || m_saving)
        co_return;
    // The gate hides the form from anybody else; the save asks again where it runs.
    if (!PermissionWidget::managerOrRefuse(scope))
        co_return;
    const auto pos = getIt.find<PosService>();
    // A missing service, missing info or an unset flag all count as Odoo being off, and the save
    // goes on.
    if (const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt; info && info->isOdooEnabled.value_or(false)) {
        unitToastError(QStringLiteral("Энэ үйлдэлийг хийх боломжгүй байна. (Odoo ERP холбогдсон байна)"));
        co_return;
    }
    // The field validators run before the model's rules. After a failure here the fields are
    // checked at every edit.
    if (!QirInputField::validateForm(m_column.form())) {
        m_column.checkAtEveryEdit();
        co_return;
    }
    if (!onValidate())
        co_return;

    // Taken before the suspension, because members may be touched afterwards only through this
    // pointer. The local notifier pointer likewise keeps the notifier alive until the answer
    // arrives.
    QPointer<UpsertUnitDesktopScreen> self(this);
    const std::shared_ptr<ProductsNotifier> products = productsNotifierProvider.watch(scope);
    // The flag goes up before updateHandler, which reads it to withdraw the action.
    m_saving = true;
    updateHandler();
    auto saving = products->upsertUom(m_model.upsert());
    const std::optional<QString> saved = co_await saving;
    // A saved unit closes the form; until then the action stays off.
    if (!saved && self) {
        self->m_saving = false;
        self->updateHandler();
    }
    // No result means the save failed: it is logged even if the form has gone, and an open form
    // keeps its input for another try.
    if (!saved) {
        logError(QStringLiteral("❌ [UOM Save] Save failed, keeping dialog open"));
        co_return;
    }
    if (self && session)
        closeDialog(self, QVariant(true));
}

// The model changes first; the redraw then shows the new label and shows or hides the factor to
// match.
void UpsertUnitDesktopScreen::chooseCategory(const QString& key)
{
    m_model.chooseCategory(key);
    renderChoices();
}

void UpsertUnitDesktopScreen::chooseType(const QString& key)
{
    m_model.chooseType(key);
    renderChoices();
}

// Any name other than "category" opens the type choice. The flag is captured by value, so the
// later answer goes to the tile that was tapped.
void UpsertUnitDesktopScreen::openTile(const QString& name)
{
    if (!m_model.canEdit())
        return;
    const bool category = name == QLatin1String("category");
    const double screen = window() ? window()->height() : 720;
    showCatalogueChoice({.title = category ? QStringLiteral("Ангилал") : QStringLiteral("Төрөл"),
                         .subtitle = category ? QStringLiteral("Ангилал сонгоно уу") : QStringLiteral("Төрөл сонгоно уу"),
                         .options = category ? uomCategoryLabels() : uomTypeLabels(),
                         .searchable = true,
                         .height = screen},
                        [self = QPointer<UpsertUnitDesktopScreen>(this), category](const QString& key) {
                            // The choice can be answered after the form has closed; it is then
                            // ignored.
                            if (!self)
                                return;
                            if (category)
                                self->chooseCategory(key);
                            else
                                self->chooseType(key);
                        });
}

// The column is fitted to the new width at each resize, after the base class has handled the
// event.
void UpsertUnitDesktopScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_column.fitTo(width());
}

} // namespace zarv
