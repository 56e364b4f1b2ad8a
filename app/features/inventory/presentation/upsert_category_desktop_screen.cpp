/*
 * Builds the form of one category and saves it. Typed text goes through fieldChanged and tile
 * choices through the choose methods into CategoryFormModel; after a choice, renderChoices sets
 * the tiles and the tax switch from the model again. These paths end in updateHandler, which hands
 * the dialog a save action or an empty one. onSave and getCode wait for the back-office, so they
 * hold the form by QPointer and check it after the wait. m_saving keeps a second save out while
 * one is running.
 */
#include "features/inventory/presentation/upsert_category_desktop_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/state/sync_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/inventory/presentation/catalogue_form_parts.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/default_check_button.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

const QString kCategoryScreen = QStringLiteral("category_add");
const QString kCategoryErpRefusal = QStringLiteral("Энэ үйлдэлийг хийх боломжгүй байна. (Odoo ERP холбогдсон байна)");

void categoryToastError(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

std::optional<InfoModel> categoryPosInfo()
{
    const auto pos = getIt.find<PosService>();
    return pos ? pos->posInfo() : std::nullopt;
}

// Runs in the constructor's initialiser list while m_model is being made, so it is a free function
// that touches no member. Without a StorageService the three classification lists stay empty, but
// the parent categories still come from the category notifier.
CategoryFormCatalogue readCategoryCatalogue(ProviderScope& scope)
{
    CategoryFormCatalogue catalogue;
    if (const auto storage = getIt.find<StorageService>()) {
        catalogue.hasVat = storage->safeValues(storage->hasVatPublicCategoryBox(), QStringLiteral("has_vat_public_category"));
        catalogue.vatFree = storage->safeValues(storage->vatFreePublicCategoryBox(), QStringLiteral("vat_free_public_category"));
        catalogue.vatZero = storage->safeValues(storage->vatZeroPublicCategoryBox(), QStringLiteral("vat_zero_public_category"));
    }
    catalogue.parentCategories = scope.read(inventory::categoryNotifierProvider).parentCategories();
    return catalogue;
}

// A reply that is not an object, lacks the key or holds something other than a string gives an
// empty text instead of an exception. For example {"code": 12} gives an empty text and {"code":
// "C12"} gives C12.
QString suggestionText(const Json& map, const char* key)
{
    const auto it = map.is_object() ? map.find(key) : map.end();
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

UpsertCategoryDesktopScreen::UpsertCategoryDesktopScreen(ProviderScope& scope, std::optional<ItemCategoryModel> category,
                                                         bool canEdit, std::shared_ptr<DialogHandler> handler,
                                                         TemplateOptionsMenu options, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_handler(std::move(handler))
    , m_options(std::move(options))
    , m_model(std::move(category), canEdit, readCategoryCatalogue(scope))
    , m_column(QStringLiteral("category_add_form"), kCategoryScreen)
{
    setObjectName(QStringLiteral("upsert_category_screen"));
    // Has to come before buildForm, whose last step already reads m_showsParent. Without POS info
    // the activity is empty and the parent tile stays hidden; the answer is kept for the life of
    // the form.
    const std::optional<InfoModel> info = categoryPosInfo();
    const QString activity = info ? info->posActivity : QString();
    m_showsParent = activity == QLatin1String("HOTEL") || activity == QLatin1String("SERVICE");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_gate = catalogueFormGate(m_scope, m_column.view(), QStringLiteral("category_add_refusal"), this);
    outer->addWidget(m_gate);

    buildForm();
    // The detail view shows the same controls, deaf to the pointer.
    m_column.form()->setAttribute(Qt::WA_TransparentForMouseEvents, !m_model.canEdit());

    if (m_model.needsCode())
        startDetached(getCode(), QStringLiteral("[UpsertCategoryDesktopScreen] the code suggestion"));
    afterFirstShow(this, [self = QPointer<UpsertCategoryDesktopScreen>(this)] {
        if (self)
            self->updateHandler();
    });
}

UpsertCategoryDesktopScreen::~UpsertCategoryDesktopScreen() = default;

// `name` is both the key in the column and what fieldChanged compares, so a new field needs a
// branch there too, or its text never reaches the model.
void UpsertCategoryDesktopScreen::addField(const QString& name, const QString& hint, bool numeric)
{
    QirInputFieldSettings settings{.hint = hint};
    settings.enabled = m_model.canEdit();
    if (numeric) {
        settings.required = false;
        settings.keyboardType = KeyboardType::number;
    }
    m_column.addField(name, std::move(settings), [this, name](const QString& text) { fieldChanged(name, text); });
}

// The order of the calls is the order of the rows. Tiles that do not apply are added as well;
// renderChoices only shows or hides them, so a later choice can bring one up without rebuilding
// the form.
void UpsertCategoryDesktopScreen::buildForm()
{
    m_column.addTile(QStringLiteral("item_type"));
    addField(QStringLiteral("name"), QStringLiteral("Нэр"), false);
    m_column.addTile(QStringLiteral("parent"));
    addField(QStringLiteral("code"), QStringLiteral("Код"), false);
    addField(QStringLiteral("priority"), QStringLiteral("Эрэмбэ"), true);
    m_column.addTile(QStringLiteral("vat_type"));
    m_column.addTile(QStringLiteral("public_category"));
    m_column.addTile(QStringLiteral("vat_free_code"));
    m_column.addTile(QStringLiteral("vat_zero_code"));
    m_capitalTax = new DefaultCheckButton(
        QStringLiteral("НХАТ тооцох эсэх"), m_model.isCapitalTaxable(), [this](bool on) { switchCapitalTax(on); },
        m_model.canEdit(), m_column.form());
    AutomationHelper::withAutomationId(m_capitalTax, AutomationHelper::generateAutomationId(QStringLiteral("capital_tax"),
                                                                                            QStringLiteral("checkbox"), kCategoryScreen));
    m_column.layout()->addWidget(m_capitalTax);
    m_column.layout()->addStretch(1);

    m_column.field(QStringLiteral("name"))->setText(m_model.name);
    m_column.field(QStringLiteral("code"))->setText(m_model.code);
    m_column.field(QStringLiteral("priority"))->setText(m_model.priority);
    // Has to come last: it works on all six tiles and on m_capitalTax, which is null until it is
    // made above.
    renderChoices();
}

// Sets all the tiles, not just the one chosen, because one choice can affect others. With the VAT
// type "vat_free" the vat_free_code tile is visible, with "vat_zero" the vat_zero_code tile, and
// with any other type neither.
void UpsertCategoryDesktopScreen::renderChoices()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("item_type"), QStringLiteral("Төрөл")},
        {QStringLiteral("parent"), QStringLiteral("Харъяалагдах үндсэн ангилал")},
        {QStringLiteral("vat_type"), QStringLiteral("НӨАТ төрөл")},
        {QStringLiteral("public_category"), QStringLiteral("НӨАТУС нэгдсэн ангиллын код")},
        {QStringLiteral("vat_free_code"), QStringLiteral("НӨАТ-с чөлөөлөгдөх ангиллын код")},
        {QStringLiteral("vat_zero_code"), QStringLiteral("НӨАТ 0 ангиллын код")},
    };
    const auto nameOf = [](const auto& record) { return record ? record->name.value_or(QString()) : QString(); };
    const QString vat = m_model.vatType();
    // Text and visibility of each tile. Both code tiles can show the same taxProductCode, since at
    // most one of them is visible. A key listed here must have its tile added in buildForm, as the
    // loop below uses the tile at once.
    const QHash<QString, std::pair<QString, bool>> shown{
        {QStringLiteral("item_type"), {labelOf(itemTypeLabels(), m_model.itemType()), true}},
        {QStringLiteral("parent"), {nameOf(m_model.parent()), m_showsParent}},
        {QStringLiteral("vat_type"), {labelOf(vatTypeList(), vat), true}},
        {QStringLiteral("public_category"), {nameOf(m_model.publicCategory()), true}},
        {QStringLiteral("vat_free_code"), {nameOf(m_model.taxProductCode()), vat == QLatin1String("vat_free")}},
        {QStringLiteral("vat_zero_code"), {nameOf(m_model.taxProductCode()), vat == QLatin1String("vat_zero")}},
    };
    for (auto it = shown.constBegin(); it != shown.constEnd(); ++it) {
        const QString& name = it.key();
        // Starts from the present settings, so whatever is not set below carries over, including a
        // logo made in an earlier round.
        DefaultSelectOptionTileSettings settings = m_column.tile(name)->settings();
        settings.label = labels.value(name);
        settings.value = it->first;
        settings.visible = it->second;
        settings.chevron = m_model.canEdit();
        settings.backgroundColor = 0xFFFFFFFF;
        if (name == QLatin1String("vat_type") && !settings.leading)
            settings.leading = eReceiptTileLogo();
        settings.onTap = [self = QPointer<UpsertCategoryDesktopScreen>(this), name] {
            if (self)
                self->openTile(name);
        };
        m_column.showTile(name, std::move(settings));
    }
    m_capitalTax->setValue(m_model.isCapitalTaxable());
    updateHandler();
}

// The tiles are left alone, as typing changes no choice; only the action is renewed, since the new
// text may change the outcome of the silent check.
void UpsertCategoryDesktopScreen::fieldChanged(const QString& name, const QString& text)
{
    if (name == QLatin1String("name"))
        m_model.name = text;
    else if (name == QLatin1String("code"))
        m_model.code = text;
    else if (name == QLatin1String("priority"))
        m_model.priority = text;
    updateHandler();
}

void UpsertCategoryDesktopScreen::updateHandler()
{
    std::function<void()> save;
    if (!m_saving && onValidate())
        save = [self = QPointer<UpsertCategoryDesktopScreen>(this)] {
            // Asked again at the press, which comes later than the check above: the form or
            // m_saving may have changed in between.
            if (self && !self->m_saving)
                startDetached(self->onSave(), QStringLiteral("[UpsertCategoryDesktopScreen] saving"));
        };
    showFormActions(m_handler, this, m_model.canEdit(), std::move(save), m_options, &UpsertCategoryDesktopScreen::onClose);
}

QCoro::Task<bool> UpsertCategoryDesktopScreen::onClose()
{
    co_return true;
}

// All refusals come before m_saving is set, so they leave nothing to undo. Once it is set, a
// failed save has to clear it again, or the form could not be saved a second time.
QCoro::Task<> UpsertCategoryDesktopScreen::onSave()
{
    // Everything the save needs after its wait is taken now: the form may close meanwhile.
    ProviderScope& scope = m_scope;
    const Alive session(&scope);
    if (!m_model.canEdit() || m_saving)
        co_return;
    // The gate hides the form from anybody else; the save asks again where it runs.
    if (!PermissionWidget::managerOrRefuse(scope))
        co_return;
    if (const std::optional<InfoModel> info = categoryPosInfo(); info && info->isOdooEnabled.value_or(false)) {
        categoryToastError(kCategoryErpRefusal);
        co_return;
    }
    if (!QirInputField::validateForm(m_column.form())) {
        // From the first failed press on, the fields are checked at every edit, so their errors
        // follow the typing.
        m_column.checkAtEveryEdit();
        co_return;
    }
    // validateForm looks at the input fields; this asks the model, which also holds the choices
    // made through the tiles.
    if (!onValidate())
        co_return;

    QPointer<UpsertCategoryDesktopScreen> self(this);
    // The shared pointer keeps the notifier alive through the wait, even if the scope lets go of
    // it.
    const std::shared_ptr<inventory::CategoryNotifier> categories = scope.read(inventory::categoryNotifierProvider).shared_from_this();
    m_saving = true;
    updateHandler();
    auto saving = categories->upsertCategory(m_model.upsert());
    const bool saved = co_await saving;
    // A saved category closes the form; until then the action stays off.
    if (!saved && self) {
        self->m_saving = false;
        self->updateHandler();
    }
    // Past this point the save has succeeded and the scope still exists. The views outside the
    // form are refreshed even when the form itself has closed.
    if (!saved || !session)
        co_return;
    if (const auto core = getIt.find<CoreService>())
        core->notify();
    QirTemplateController::instance().restaurant().syncCategories();
    scope.read(libraryRefreshProvider).increment();
    if (self)
        closeDialog(self, QVariant(true));
}

// The choose methods share one pattern: the model applies the choice and renderChoices shows the
// result. None of them asks canEdit; openTile does that before a dialog opens, so another caller
// has to ask it too.
void UpsertCategoryDesktopScreen::chooseItemType(const QString& key)
{
    m_model.chooseItemType(key);
    renderChoices();
}

void UpsertCategoryDesktopScreen::chooseParent(const QString& pk)
{
    m_model.chooseParent(pk);
    renderChoices();
}

void UpsertCategoryDesktopScreen::chooseVatType(const QString& key)
{
    m_model.chooseVatType(key);
    renderChoices();
}

void UpsertCategoryDesktopScreen::choosePublicCategory(const QString& pk)
{
    m_model.choosePublicCategory(pk);
    renderChoices();
}

void UpsertCategoryDesktopScreen::chooseTaxProductCode(const QString& pk)
{
    m_model.chooseTaxProductCode(pk);
    renderChoices();
}

void UpsertCategoryDesktopScreen::switchCapitalTax(bool on)
{
    if (!m_model.canEdit())
        return;
    if (const std::optional<QString> refusal = m_model.switchCapitalTax(on, categoryPosInfo()))
        categoryToastError(*refusal);
    // Set from the model and not from `on`: after a refusal the button shows what the model holds,
    // not what was pressed.
    m_capitalTax->setValue(m_model.isCapitalTaxable());
    updateHandler();
}

// Runs beside the open form. A missing ApiService, a failed reply or a closed form ends it without
// a message, and the code can still be typed by hand.
QCoro::Task<> UpsertCategoryDesktopScreen::getCode()
{
    const auto api = getIt.find<ApiService>();
    if (!api)
        co_return;
    QPointer<UpsertCategoryDesktopScreen> self(this);
    auto asking = api->getB10SuggestCode(QStringLiteral("CAT"));
    const GenericResponse reply = co_await asking;
    if (!self || !reply.success)
        co_return;
    self->m_column.field(QStringLiteral("code"))->setText(suggestionText(reply.ret, "code"));
    // Read back from the field, so that the model holds exactly the text on screen.
    self->m_model.code = self->m_column.field(QStringLiteral("code"))->text();
    self->updateHandler();
}

void UpsertCategoryDesktopScreen::openTile(const QString& name)
{
    if (!m_model.canEdit())
        return;
    using Dialog = CatalogueChoice::Dialog;
    // Turns a choose method into a dialog's callback. It holds the form by QPointer because the
    // choice may come after the form is gone; data() is needed as QPointer has no ->* operator.
    const auto apply = [self = QPointer<UpsertCategoryDesktopScreen>(this)](void (UpsertCategoryDesktopScreen::*choose)(const QString&)) {
        return [self, choose](const QString& key) {
            if (self)
                (self.data()->*choose)(key);
        };
    };
    // The parent list gets this whole height and the classification lists 80 percent of it, so a
    // window 1000 high gives 1000 and 800.
    const double screen = window() ? window()->height() : 720;
    if (name == QLatin1String("item_type")) {
        showCatalogueChoice({.title = QStringLiteral("Төрөл"),
                             .subtitle = QStringLiteral("Төрөл сонгоно уу"),
                             .options = itemTypeLabels(),
                             .preselected = m_model.itemType()},
                            apply(&UpsertCategoryDesktopScreen::chooseItemType));
    } else if (name == QLatin1String("parent")) {
        // Rows read as code and name: code "C1" with name "Food" becomes "C1 - Food". Without a
        // code the row begins with the separator.
        QList<KeyLabel> options;
        for (const ItemCategoryModel& category : m_model.parentChoices())
            options.append({category.pk.value_or(QString()),
                            category.code.value_or(QString()) + QStringLiteral(" - ") + category.name.value_or(QString())});
        showCatalogueChoice({.title = QStringLiteral("Харъяалагдах үндсэн ангилал"),
                             .subtitle = QStringLiteral("Харъяалагдах үндсэн ангилал сонгоно уу"),
                             .options = options,
                             .height = screen,
                             .dialog = Dialog::box},
                            apply(&UpsertCategoryDesktopScreen::chooseParent));
    } else if (name == QLatin1String("vat_type")) {
        showCatalogueChoice({.title = QStringLiteral("НӨАТ төрөл"),
                             .subtitle = QStringLiteral("НӨАТ төрөл сонгоно уу"),
                             .options = vatTypeList(),
                             .preselected = m_model.vatType()},
                            apply(&UpsertCategoryDesktopScreen::chooseVatType));
    } else {
        // The classification tiles share one dialog. A name that is neither public_category nor
        // vat_free_code is handled as vat_zero_code, so a new tile needs its own branch above this
        // one.
        const bool unified = name == QLatin1String("public_category");
        const bool exempt = name == QLatin1String("vat_free_code");
        const QString title = unified  ? QStringLiteral("НӨАТУС нэгдсэн ангиллын код")
                              : exempt ? QStringLiteral("НӨАТ-с чөлөөлөгдөх ангиллын код")
                                       : QStringLiteral("НӨАТ 0 ангиллын код");
        const CategoryFormCatalogue& lists = m_model.catalogue();
        showCatalogueChoice({.title = title,
                             .subtitle = title + QStringLiteral(" сонгоно уу"),
                             .options = classificationOptions(unified ? lists.hasVat : exempt ? lists.vatFree : lists.vatZero),
                             .searchable = true,
                             .height = screen * 0.8,
                             .dialog = Dialog::box},
                            apply(unified ? &UpsertCategoryDesktopScreen::choosePublicCategory
                                          : &UpsertCategoryDesktopScreen::chooseTaxProductCode));
    }
}

void UpsertCategoryDesktopScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_column.fitTo(width());
}

} // namespace zarv
