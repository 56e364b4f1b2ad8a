/*
 * Builds the form of one product or service and saves it. Edits and choices are written to
 * ProductFormModel; the tiles, the barcode row, the tax switch and the save action are then set
 * from it. The progress of a save is kept not in the form but in the scope's
 * productAddStateNotifierProvider: onSave sets it, and the listener made in the constructor swaps
 * the form for the loading view and back. The coroutines check a QPointer or Alive after their
 * waits, before using what may be gone.
 */
#include "features/inventory/presentation/upsert_product_desktop_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/product_service.h"
#include "backend/network/api_service.h"
#include "backend/state/sync_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/inventory/domain/product_widget_state.h"
#include "features/inventory/domain/products_notifier.h"
#include "features/inventory/presentation/catalogue_form_parts.h"
#include "features/sale/sale_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/default_check_button.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"
#include "utilities/clock.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <qcorosignal.h>

#include <exception>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

const QString kScreen = QStringLiteral("product_add");
// The pause in onSave between renewing the product list and notifying the rest of the application.
constexpr std::chrono::milliseconds kAfterSave{30};

QString automationId(const QString& name, const QString& type)
{
    return AutomationHelper::generateAutomationId(name, type, kScreen);
}

void toastError(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

// find() on a value that is not an object gives end(), so a null or an array yields an empty text,
// just as a missing key or a non-string value does. For example {"name": 5} gives an empty text.
QString textOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Runs in the initialiser list while m_model is being made, so it has no access to the form.
// Without a StorageService all the lists stay empty, the tags included; without a ProductService
// only the tags do.
ProductFormCatalogue readCatalogue()
{
    ProductFormCatalogue catalogue;
    const auto storage = getIt.find<StorageService>();
    if (!storage)
        return catalogue;
    catalogue.units = storage->safeValues(storage->uomBox(), QStringLiteral("uom"));
    if (const auto products = getIt.find<ProductService>())
        catalogue.activeTags = products->activeItemTags();
    catalogue.vatFree = storage->safeValues(storage->vatFreePublicCategoryBox(), QStringLiteral("vat_free_public_category"));
    catalogue.vatZero = storage->safeValues(storage->vatZeroPublicCategoryBox(), QStringLiteral("vat_zero_public_category"));
    catalogue.hasVat = storage->safeValues(storage->hasVatPublicCategoryBox(), QStringLiteral("has_vat_public_category"));
    catalogue.categories = storage->safeValues(storage->categoryBox(), QStringLiteral("CATEGORY"));
    return catalogue;
}

// Entries whose is_uploaded is missing or false are left out. The object test comes first because
// value() throws on anything but an object. Of [{"is_uploaded": true, "name": "a.png"}, {"name":
// "b.png"}] only a.png remains.
ImageList imagesOf(const Json& list)
{
    ImageList images;
    for (const Json& entry : list)
        if (entry.is_object() && entry.value("is_uploaded", false))
            images.append(ImageEntry{.isUploaded = true, .name = textOf(entry, "name")});
    return images;
}

/// Several png, jpg or jpeg files, read with their data; empty when cancelled. The dialog
/// is not modal in the event loop's sense: the picking waits for its answer.
QCoro::Task<ImageList> pickImages(QPointer<QWidget> over)
{
    // The dialog can be destroyed together with its parent window during the wait, and the
    // QPointer then turns null. WA_DeleteOnClose frees it in the normal case, so nothing here
    // deletes it.
    QPointer<QFileDialog> dialog = new QFileDialog(over ? over->window() : nullptr, QStringLiteral("Зураг оруулах"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg)"));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    ImageList picked;
    // To the caller a vanished dialog looks like a cancelled one: both give an empty list. The
    // pointer is tested because selectedFiles is still read from the dialog below.
    if (!dialog || result != QDialog::Accepted)
        co_return picked;
    for (const QString& path : dialog->selectedFiles()) {
        if (path.isEmpty())
            continue;
        QFile file(path);
        // A file that cannot be opened is left out without a message, and the others are still
        // taken.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The whole file is held in memory, and the recorded size is that of the bytes actually
        // read.
        const QByteArray bytes = file.readAll();
        picked.append(ImageEntry{.file = PickedFile{.path = path,
                                                    .name = QFileInfo(path).fileName(),
                                                    .size = bytes.size(),
                                                    .bytes = bytes}});
    }
    co_return picked;
}

} // namespace

UpsertProductDesktopScreen::UpsertProductDesktopScreen(ProviderScope& scope, std::optional<ItemModel> item, bool canEdit,
                                                       bool isProduct, std::shared_ptr<DialogHandler> handler,
                                                       TemplateOptionsMenu options, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_canEdit(canEdit)
    , m_handler(std::move(handler))
    , m_options(std::move(options))
    , m_model(std::move(item), canEdit, isProduct, readCatalogue())
{
    setObjectName(QStringLiteral("upsert_product_screen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* body = new QWidget;
    // Two pages, the scrolled form and the loading view; showSaveState picks the one on top. The
    // form lives on beneath the loading view, so its texts are still there after a failed save.
    m_stack = new QStackedLayout(body);
    m_stack->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_scroll = scroll;
    m_form = new QWidget(scroll);
    m_form->setObjectName(QStringLiteral("product_add_form"));
    m_column = new QVBoxLayout(m_form);
    m_column->setSpacing(14);
    scroll->setWidget(m_form);
    m_stack->addWidget(scroll);
    m_busy = new QirLoading({.height = 56, .width = 56, .colour = MaterialColors::grey, .caption = m_model.loadingText()}, body);
    AutomationHelper::withAutomationId(m_busy->captionLabel(), automationId(QStringLiteral("loading_message"), QStringLiteral("text")));
    m_stack->addWidget(m_busy);

    m_gate = catalogueFormGate(m_scope, body, QStringLiteral("product_add_refusal"), this);
    outer->addWidget(m_gate);

    // Needs m_form, m_column and m_busy from above: its last step, renderChoices, already sets the
    // caption of the loading view.
    buildForm();
    // The detail view shows the same controls, deaf to the pointer.
    m_form->setAttribute(Qt::WA_TransparentForMouseEvents, !m_canEdit);

    // The save state belongs to the scope and can change without this form's doing, so the form
    // follows it by listening. The listener reports changes; the present value is shown by the
    // direct call below, so a form opened during a save starts on the loading view.
    m_watch = m_scope.read(productAddStateNotifierProvider).listen([this](const ProductWidgetState&) { showSaveState(); },
                                                                   Fire::onChange);
    showSaveState();
    // Only a new product asks for a code, and the form can be used while the answer is on its way.
    if (!m_model.isEdit())
        startDetached(getCode(), QStringLiteral("[UpsertProductDesktopScreen] the code suggestion"));
    afterFirstShow(this, [self = QPointer<UpsertProductDesktopScreen>(this)] {
        if (self)
            self->updateHandler();
    });
}

UpsertProductDesktopScreen::~UpsertProductDesktopScreen() = default;

// Makes a field, registers it under `name` in m_fields and ties its changes to fieldChanged, which
// needs a branch for that name or the text never reaches the model. Amount and quantity share the
// number keyboard and the price filter; only an amount also gets the ₮ sign.
QirInputField* UpsertProductDesktopScreen::addField(QWidget* parent, const QString& name, const QString& hint, bool required,
                                                    FieldKind kind)
{
    const bool number = kind != FieldKind::text;
    QirInputFieldSettings settings{.hint = hint, .borderType = BorderType::full};
    settings.height = 56;
    settings.enabled = m_canEdit;
    settings.labelWhenFilled = true;
    if (!required)
        settings.required = false;
    if (number) {
        settings.keyboardType = KeyboardType::number;
        settings.inputFormatters = {[](const QString& before, const QString& after) {
            return ProductFormModel::filterPrice(before, after);
        }};
    }
    if (kind == FieldKind::amount) {
        settings.prefixIcon = [](QWidget* slotParent) -> QWidget* {
            auto* sign = new QLabel(QStringLiteral("₮"), slotParent);
            sign->setAlignment(Qt::AlignCenter);
            sign->setStyleSheet(QStringLiteral("QLabel { color: black; font-size: 16pt; }"));
            return sign;
        };
    }
    auto* input = new QirInputField(std::move(settings), parent);
    AutomationHelper::withAutomationId(input, automationId(name, QStringLiteral("input")));
    m_fields.insert(name, input);
    connect(&input->controller(), &TextController::changed, this, [this, name, input, number](const QString& text) {
        // In a number field the caret goes to the end after each change, wherever the edit was
        // made.
        if (number && input->lineEdit())
            input->lineEdit()->setCursorPosition(int(input->lineEdit()->text().size()));
        fieldChanged(name, text);
        // Comes after fieldChanged, so the model already holds the new text. It stays off until a
        // save has failed on the fields, so a form being filled in for the first time does not
        // show errors at each letter.
        if (m_validateAlways)
            input->validate();
    });
    return input;
}

// The tile starts without label, value or action. setTileValue supplies them from renderChoices,
// so a tile added here needs a call there as well.
void UpsertProductDesktopScreen::addTile(QVBoxLayout* column, const QString& name, const QString& type)
{
    auto* tile = new DefaultSelectOptionTile({.label = QString(), .borderType = SelectionOptionBorderType::full}, m_form);
    AutomationHelper::withAutomationId(tile, automationId(name, type));
    column->addWidget(tile);
    m_tiles.insert(name, tile);
}

// Adds the rows from top to bottom, fills the fields from the model and calls renderChoices last,
// because that works on the tiles, the barcode row and the tax switch. Tiles that do not apply are
// added too and only hidden.
void UpsertProductDesktopScreen::buildForm()
{
    AppLocalizations texts;
    const bool creating = !m_model.isEdit();

    // The image box on the left; the item type above the name on the right.
    auto* top = new QWidget(m_form);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(16);
    // The list is shared by pointer with the image view. A new selection is written into the list
    // rather than put in a new one, so every holder of the pointer sees it.
    m_imageList = std::make_shared<ImageList>(imagesOf(m_model.imageList));
    m_images = new DefaultImageView(
        m_imageList, [this](const ImageList& picked) { *m_imageList = picked; },
        m_canEdit ? DefaultImageView::Deletion::allowed : DefaultImageView::Deletion::none, top);
    m_images->setObjectName(QStringLiteral("product_add_images"));
    // Holds the form weakly: if the picker runs after the form is gone, pickImages gets a null
    // pointer and opens its dialog without a parent.
    m_images->setPicker([self = QPointer<QWidget>(this)] { return pickImages(self); });
    topRow->addWidget(m_images, 0, Qt::AlignTop);
    auto* typeAndName = new QVBoxLayout;
    typeAndName->setSpacing(14);
    addTile(typeAndName, QStringLiteral("item_type"), QStringLiteral("dropdown"));
    typeAndName->addWidget(addField(top, QStringLiteral("product_name"), texts.itemAndServiceName(), true, FieldKind::text));
    typeAndName->addStretch(1);
    topRow->addLayout(typeAndName, 1);
    m_column->addWidget(top);

    // A widget of its own, so that renderChoices can hide the whole row when the item is not a
    // product.
    m_barcodeRow = new QWidget(m_form);
    auto* barcodeLine = new QVBoxLayout(m_barcodeRow);
    barcodeLine->setContentsMargins(0, 0, 0, 0);
    QirInputField* barcode = nullptr;
    {
        // This field is not made by addField: it carries the search button, has no number filter
        // and is not checked again at each edit after a failed save.
        QirInputFieldSettings settings{.hint = QStringLiteral("Бар код"), .borderType = BorderType::full};
        settings.height = 56;
        settings.enabled = m_canEdit;
        settings.required = false;
        settings.labelWhenFilled = true;
        // Only a new product gets the lookup button, which is why fieldChanged tests m_search
        // before using it.
        if (creating) {
            settings.suffixIcon = [this](QWidget* slotParent) -> QWidget* {
                auto* search = new QPushButton(QStringLiteral("Хайх"), slotParent);
                search->setObjectName(QStringLiteral("product_add_barcode_search"));
                search->setCursor(Qt::PointingHandCursor);
                // The starting state follows the model's barcode; after that fieldChanged keeps
                // the button in step with the typing.
                search->setEnabled(!m_model.barcode.isEmpty());
                connect(search, &QPushButton::clicked, this, [this] {
                    startDetached(checkBarCode(), QStringLiteral("[UpsertProductDesktopScreen] the barcode lookup"));
                });
                m_search = search;
                return search;
            };
        }
        barcode = new QirInputField(std::move(settings), m_barcodeRow);
        AutomationHelper::withAutomationId(barcode, automationId(QStringLiteral("barcode"), QStringLiteral("input")));
        m_fields.insert(QStringLiteral("barcode"), barcode);
        connect(&barcode->controller(), &TextController::changed, this,
                [this](const QString& text) { fieldChanged(QStringLiteral("barcode"), text); });
    }
    barcodeLine->addWidget(barcode);
    m_column->addWidget(m_barcodeRow);

    addTile(m_column, QStringLiteral("category"), QStringLiteral("dropdown"));
    addTile(m_column, QStringLiteral("unit"), QStringLiteral("dropdown"));
    m_column->addWidget(addField(m_form, QStringLiteral("price"), texts.sellingPrice(), true, FieldKind::amount));

    auto* wholesale = new QWidget(m_form);
    auto* wholesaleRow = new QHBoxLayout(wholesale);
    wholesaleRow->setContentsMargins(0, 0, 0, 0);
    wholesaleRow->setSpacing(12);
    wholesaleRow->addWidget(addField(wholesale, QStringLiteral("wholesale_price"), QStringLiteral("Бөөний үнэ"), false, FieldKind::amount), 1);
    wholesaleRow->addWidget(addField(wholesale, QStringLiteral("wholesale_qty"), QStringLiteral("Бөөний тоо хэмжээ"), false, FieldKind::quantity), 1);
    m_column->addWidget(wholesale);
    m_column->addWidget(addField(m_form, QStringLiteral("code"), QStringLiteral("Дотоод код"), true, FieldKind::text));

    // The tax block.
    addTile(m_column, QStringLiteral("vat_type"), QStringLiteral("dropdown"));
    addTile(m_column, QStringLiteral("public_category"), QStringLiteral("dropdown"));
    addTile(m_column, QStringLiteral("vat_free_code"), QStringLiteral("dropdown"));
    addTile(m_column, QStringLiteral("vat_zero_code"), QStringLiteral("dropdown"));
    m_capitalTax = new DefaultCheckButton(
        QStringLiteral("НХАТ тооцогдох эсэх"), m_model.isCapitalTaxable(), [this](bool on) { switchCapitalTax(on); },
        m_canEdit, m_form);
    AutomationHelper::withAutomationId(m_capitalTax, automationId(QStringLiteral("capital_tax"), QStringLiteral("checkbox")));
    m_column->addWidget(m_capitalTax);
    m_column->addStretch(1);

    // The texts of the model, then the choices.
    const auto fill = [this](const char* name, const QString& text) { m_fields.value(QString::fromLatin1(name))->setText(text); };
    // Each name must be one registered in m_fields above. A text changed here comes back through
    // fieldChanged just like a typed one, so the fields are filled only after all of them exist.
    fill("product_name", m_model.name);
    fill("barcode", m_model.barcode);
    fill("price", m_model.price);
    fill("wholesale_price", m_model.wholesalePrice);
    fill("wholesale_qty", m_model.wholesaleQty);
    fill("code", m_model.code);
    renderChoices();
}

void UpsertProductDesktopScreen::setTileValue(const QString& name, const QString& value, bool visible)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("item_type"), QStringLiteral("Бараа, үйлчилгээний төрөл")},
        {QStringLiteral("category"), AppLocalizations().categories()},
        {QStringLiteral("unit"), AppLocalizations().unitOfMeasure()},
        {QStringLiteral("vat_type"), QStringLiteral("НӨАТ төрөл")},
        {QStringLiteral("public_category"), QStringLiteral("НӨАТУС нэгдсэн ангиллын код")},
        {QStringLiteral("vat_free_code"), QStringLiteral("НӨАТ-с чөлөөлөгдөх ангиллын код")},
        {QStringLiteral("vat_zero_code"), QStringLiteral("НӨАТ 0 ангиллын код")},
    };
    static const QSet<QString> taxTiles{QStringLiteral("vat_type"), QStringLiteral("public_category"),
                                        QStringLiteral("vat_free_code"), QStringLiteral("vat_zero_code")};
    DefaultSelectOptionTile* old = m_tiles.value(name);
    // A copy, so that settings not named below carry over and nothing here depends on the old tile
    // once it has been replaced.
    DefaultSelectOptionTileSettings settings = old->settings();
    settings.label = labels.value(name);
    settings.value = value;
    settings.visible = visible;
    settings.chevron = m_canEdit;
    settings.backgroundColor = 0xFFFFFFFF;
    // Only the tax tiles carry the logo. It is made once; later rounds find it in the copied
    // settings.
    if (taxTiles.contains(name) && !settings.leading)
        settings.leading = eReceiptTileLogo();
    // Captures the name and not the tile, so the action still works after the tile has been
    // replaced.
    settings.onTap = [self = QPointer<UpsertProductDesktopScreen>(this), name] {
        if (self)
            self->openTile(name);
    };
    // The map takes whatever tile comes back, which need not be the old one. A pointer got from
    // tile() should therefore be asked for again after a render.
    m_tiles.insert(name, replaceOptionTile(old, std::move(settings)));
}

// Sets all the tiles, because one choice can affect others: the item type decides whether the unit
// and the barcode row are visible, and the VAT type which code tile is. With "vat_free" the
// vat_free_code tile shows, with "vat_zero" the vat_zero_code tile, with any other type neither;
// both read the one taxProductCode.
void UpsertProductDesktopScreen::renderChoices()
{
    const auto nameOf = [](const auto& record) { return record ? record->name.value_or(QString()) : QString(); };
    setTileValue(QStringLiteral("item_type"), labelOf(itemTypeLabels(), m_model.itemType()), true);
    setTileValue(QStringLiteral("category"), nameOf(m_model.category()), true);
    setTileValue(QStringLiteral("unit"), nameOf(m_model.unit()), m_model.isProduct());
    setTileValue(QStringLiteral("vat_type"), labelOf(vatTypeList(), m_model.vatType()), true);
    setTileValue(QStringLiteral("public_category"), nameOf(m_model.publicCategory()), true);
    setTileValue(QStringLiteral("vat_free_code"), nameOf(m_model.taxProductCode()), m_model.vatType() == QLatin1String("vat_free"));
    setTileValue(QStringLiteral("vat_zero_code"), nameOf(m_model.taxProductCode()), m_model.vatType() == QLatin1String("vat_zero"));
    m_barcodeRow->setVisible(m_model.isProduct());
    m_capitalTax->setValue(m_model.isCapitalTaxable());
    m_busy->setCaption(m_model.loadingText());
    updateHandler();
}

// Each name writes one member of the model, so the other texts are left alone; an unknown name
// writes nothing. The search button and the action come afterwards because both are judged by the
// new text.
void UpsertProductDesktopScreen::fieldChanged(const QString& name, const QString& text)
{
    if (name == QLatin1String("product_name"))
        m_model.name = text;
    else if (name == QLatin1String("barcode"))
        m_model.barcode = text;
    else if (name == QLatin1String("price"))
        m_model.price = text;
    else if (name == QLatin1String("wholesale_price"))
        m_model.wholesalePrice = text;
    else if (name == QLatin1String("wholesale_qty"))
        m_model.wholesaleQty = text;
    else if (name == QLatin1String("code"))
        m_model.code = text;
    if (m_search)
        m_search->setEnabled(!m_model.barcode.isEmpty());
    updateHandler();
}

// The save is left empty when the form is read-only, a save is running or the check fails. This
// runs at every edit, hence the silent check: otherwise a refusal would raise a toast with each
// letter.
void UpsertProductDesktopScreen::updateHandler()
{
    const bool saving = m_scope.read(productAddStateNotifierProvider).state() == ProductWidgetState::loading;
    std::function<void()> save;
    if (m_canEdit && !saving && onValidate(true))
        save = [self = QPointer<UpsertProductDesktopScreen>(this)] {
            // Checked again at the press, this time aloud, so a refusal that has arisen since the
            // action was handed over is told to the user.
            if (self && self->onValidate(false))
                startDetached(self->onSave(), QStringLiteral("[UpsertProductDesktopScreen] saving"));
        };
    showFormActions(m_handler, this, m_canEdit, std::move(save), m_options, &UpsertProductDesktopScreen::onClose);
}

QCoro::Task<bool> UpsertProductDesktopScreen::onClose()
{
    co_return true;
}

// Valid means that the model has no refusal. A refusal gives false in both modes; its toast
// appears only when `silent` is false and it has a text.
bool UpsertProductDesktopScreen::onValidate(bool silent)
{
    const std::optional<ProductFormModel::Refusal> refusal = m_model.validate();
    if (!refusal)
        return true;
    if (!silent && !refusal->toast.isEmpty())
        toastError(refusal->toast);
    return false;
}

// The action is renewed here too, as it depends on the same state: loading takes the save away,
// and finished or error gives it back if the form is valid.
void UpsertProductDesktopScreen::showSaveState()
{
    const bool loading = m_scope.read(productAddStateNotifierProvider).state() == ProductWidgetState::loading;
    m_stack->setCurrentWidget(loading ? static_cast<QWidget*>(m_busy) : m_scroll);
    updateHandler();
}

bool UpsertProductDesktopScreen::showsBusy() const
{
    return m_stack->currentWidget() == m_busy;
}

// All refusals come before the state is set to loading, so they leave nothing to undo. After that,
// as long as the scope lives, the state has to reach finished or error, or each form listening on
// this scope would stay on its loading view.
QCoro::Task<> UpsertProductDesktopScreen::onSave()
{
    // Everything the save needs after its waits is taken now: the form may close meanwhile.
    ProviderScope& scope = m_scope;
    const Alive session(&scope);
    // Reached through the scope, so after a wait this reference may be used only once `session`
    // has been checked.
    ProductAddStateNotifier& saveState = scope.read(productAddStateNotifierProvider);
    if (!m_canEdit || saveState.state() == ProductWidgetState::loading)
        co_return;
    // The gate hides the form from anybody else; the save asks again where it runs.
    if (!PermissionWidget::managerOrRefuse(scope))
        co_return;
    if (!QirInputField::validateForm(m_form)) {
        // From the first failed press on, the fields made by addField check themselves at each
        // edit.
        m_validateAlways = true;
        co_return;
    }
    if (!onValidate(false))
        co_return;
    // A missing PosService, missing info and a missing flag all count as no ERP and let the save
    // go on.
    const auto pos = getIt.find<PosService>();
    const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
    if (info && info->isOdooEnabled.value_or(false)) {
        toastError(QStringLiteral("Энэ үйлдэлийг хийх боломжгүй байна. (Odoo ERP холбогдсон байна)"));
        co_return;
    }

    // The image view holds the current pictures, so they are copied into the model before upsert()
    // builds the request from it.
    m_model.imageList = imageListJson();
    ProductUpsert save = m_model.upsert();
    QPointer<UpsertProductDesktopScreen> self(this);
    // Reaches showSaveState through the listener: the loading view comes up and the save action
    // goes before the request is started.
    saveState.set(ProductWidgetState::loading);

    bool saved = false;
    // An exception counts as a failed save: `saved` stays false and the code below sets the error
    // state, so the form does not remain on the loading view.
    try {
        // The shared pointer keeps the notifier alive through the wait, even if the provider lets
        // go of it meanwhile.
        const std::shared_ptr<ProductsNotifier> products = productsNotifierProvider.watch(scope);
        auto saving = products->upsertProduct(std::move(save));
        saved = co_await saving;
    } catch (const std::exception& e) {
        logError(QStringLiteral("Product save error: ") + QString::fromUtf8(e.what()));
    }
    // The shared save state and the sale screen follow the outcome even when the form has
    // closed meanwhile; only the form itself is left alone then. Without the scope, nothing is.
    if (!session)
        co_return;
    saveState.set(saved ? ProductWidgetState::finished : ProductWidgetState::error);
    // Done after a failed save as well, so the next reader gets a renewed product list whatever
    // became of the request.
    productsNotifierProvider.invalidate(scope);
    scope.read(libraryRefreshProvider).increment();
    // Another wait, so the scope is asked about again right after it and the form before it is
    // closed.
    co_await sleepFor(kAfterSave);
    if (!session)
        co_return;
    // A failed save ends here with the form still open, so the user can try again with the same
    // texts.
    if (!saved) {
        logError(QStringLiteral("[UpsertProductDesktopScreen] the product was not saved"));
        co_return;
    }
    if (const auto core = getIt.find<CoreService>())
        core->notify();
    QirTemplateController::instance().restaurant().syncCategories();
    QirTemplateController::instance().saleState().refreshItems();
    if (!self)
        co_return;
    // Queued, so this coroutine has come to its end before the dialog closes and may destroy the
    // form. The form can also go before the queued call runs, hence the second check inside it.
    QMetaObject::invokeMethod(
        self,
        [self] {
            if (self)
                closeDialog(self, QVariant(true));
        },
        Qt::QueuedConnection);
}

// The counterpart of imagesOf. An uploaded picture a.png becomes {"name": "a.png", "is_uploaded":
// true}; a newly picked one gets "is_uploaded": false and a "file" object with its path and name,
// but without its bytes. An entry that is neither uploaded nor has a file is left out.
Json UpsertProductDesktopScreen::imageListJson() const
{
    Json list = Json::array();
    for (const ImageEntry& entry : *m_images->images()) {
        if (entry.isUploaded) {
            list.push_back(Json{{"name", entry.name.toStdString()}, {"is_uploaded", true}});
        } else if (entry.file) {
            list.push_back(Json{{"is_uploaded", false},
                                {"file", Json{{"path", entry.file->path.toStdString()}, {"name", entry.file->name.toStdString()}}}});
        }
    }
    return list;
}

void UpsertProductDesktopScreen::getCategoryData(const ItemCategoryModel& category)
{
    m_model.applyCategoryDefaults(category);
    renderChoices();
}

// The choose methods share one pattern: the model applies the choice, then renderChoices shows the
// result. None of them asks m_canEdit; openTile does that before a dialog opens, so another caller
// has to ask it too.
void UpsertProductDesktopScreen::chooseItemType(const QString& key)
{
    m_model.chooseItemType(key);
    renderChoices();
}

void UpsertProductDesktopScreen::chooseCategory(const QString& pk)
{
    m_model.chooseCategory(pk);
    renderChoices();
}

void UpsertProductDesktopScreen::chooseUnit(const QString& pk)
{
    m_model.chooseUnit(pk);
    renderChoices();
}

void UpsertProductDesktopScreen::chooseVatType(const QString& key)
{
    m_model.chooseVatType(key);
    renderChoices();
}

void UpsertProductDesktopScreen::choosePublicCategory(const QString& pk)
{
    m_model.choosePublicCategory(pk);
    renderChoices();
}

// Serves the exempt and the zero-rated tile alike: the model keeps one code, and the VAT type
// decides which tile shows it.
void UpsertProductDesktopScreen::chooseTaxProductCode(const QString& pk)
{
    m_model.chooseTaxProductCode(pk);
    renderChoices();
}

void UpsertProductDesktopScreen::switchCapitalTax(bool on)
{
    if (!m_canEdit)
        return;
    const auto pos = getIt.find<PosService>();
    if (const std::optional<QString> refusal = m_model.switchCapitalTax(on, pos ? pos->posInfo() : std::nullopt))
        toastError(*refusal);
    // Set from the model and not from `on`: after a refusal the button shows what the model holds,
    // not what was pressed.
    m_capitalTax->setValue(m_model.isCapitalTaxable());
    updateHandler();
}

QCoro::Task<> UpsertProductDesktopScreen::getCode()
{
    const auto api = getIt.find<ApiService>();
    if (!api)
        co_return;
    QPointer<UpsertProductDesktopScreen> self(this);
    auto asking = api->getB10SuggestCode(QStringLiteral("ITE"));
    const GenericResponse reply = co_await asking;
    if (!self) {
        logError(QStringLiteral("[UpsertProductDesktopScreen] the suggested code came after the form closed"));
        co_return;
    }
    // textOf copes with a reply without an object, so a failed reply and a successful one without
    // a code end alike: the reply is logged and the field keeps its text.
    const QString suggested = textOf(reply.ret, "code");
    if (!reply.success || suggested.isEmpty()) {
        logError(QStringLiteral("[UpsertProductDesktopScreen] no suggested code: ") + reply.body);
        co_return;
    }
    // The model takes the suggestion first and the field then shows the model's code, so the user
    // sees what suggestCode kept rather than the raw reply.
    self->m_model.suggestCode(suggested);
    self->m_fields.value(QStringLiteral("code"))->setText(self->m_model.code);
}

QCoro::Task<> UpsertProductDesktopScreen::checkBarCode()
{
    // Taken before the wait, so edits made meanwhile do not change what is asked. Only the request
    // is trimmed; the field keeps the text as typed.
    const QString barcode = m_model.barcode.trimmed();
    const auto products = getIt.find<ProductService>();
    if (m_model.barcode.isEmpty() || !products)
        co_return;
    QPointer<UpsertProductDesktopScreen> self(this);
    auto asking = products->getBarcodeType(barcode);
    const GenericResponse reply = co_await asking;
    if (!self || !reply.success)
        co_return;
    // The list must exist, be an array, be non-empty and begin with an object; otherwise the name
    // stays as it is. Only the first item counts: {"items": [{"name": "Milk"}, {"name": "Tea"}]}
    // puts Milk in the name field.
    const auto items = reply.ret.find("items");
    if (items == reply.ret.end() || !items->is_array() || items->empty() || !items->front().is_object())
        co_return;
    // Nothing here writes m_model.name; the text gets there through the field's change signal and
    // fieldChanged.
    self->m_fields.value(QStringLiteral("product_name"))->setText(textOf(items->front(), "name"));
}

// The names are the keys of m_tiles, and a name without a branch opens nothing. The type,
// category, unit and VAT type dialogs preselect the present choice; the classification dialogs
// start without one.
void UpsertProductDesktopScreen::openTile(const QString& name)
{
    if (!m_canEdit)
        return;
    if (name == QLatin1String("item_type")) {
        openChoice(QStringLiteral("Бараа үйлчилгээний төрөл"), QStringLiteral("Бараа үйлчилгээний төрөл сонгоно уу"),
                   itemTypeLabels(), m_model.itemType(), false, std::nullopt,
                   [](UpsertProductDesktopScreen& form, const QString& key) { form.chooseItemType(key); });
    } else if (name == QLatin1String("category")) {
        QList<KeyLabel> options;
        for (const ItemCategoryModel& category : m_model.categories())
            options.append({category.pk.value_or(QString()), category.name.value_or(QString())});
        openChoice(QStringLiteral("Ангилал"), QStringLiteral("Бараа үйлчилгээний ангилал сонгоно уу"), options,
                   m_model.category() ? m_model.category()->pk : std::nullopt, false, std::nullopt,
                   [](UpsertProductDesktopScreen& form, const QString& pk) { form.chooseCategory(pk); });
    } else if (name == QLatin1String("unit")) {
        QList<KeyLabel> options;
        for (const UomModel& unit : m_model.catalogue().units)
            options.append({unit.pk.value_or(QString()), unit.name.value_or(QString())});
        openChoice(QStringLiteral("Хэмжих нэгж"), QStringLiteral("Хэмжих нэгж сонгоно уу"), options,
                   m_model.unit() ? m_model.unit()->pk : std::nullopt, false, std::nullopt,
                   [](UpsertProductDesktopScreen& form, const QString& pk) { form.chooseUnit(pk); });
    } else if (name == QLatin1String("vat_type")) {
        // On a mobile layout the VAT types fill the screen, and openChoice then leaves out the
        // search.
        const bool mobile = QirResponsiveView::infoOf(this).isMobile();
        openChoice(QStringLiteral("НӨАТ төрөл"), QStringLiteral("НӨАТ төрөл сонгоно уу"), vatTypeList(), m_model.vatType(),
                   mobile, std::nullopt, [](UpsertProductDesktopScreen& form, const QString& key) { form.chooseVatType(key); });
    } else if (name == QLatin1String("public_category")) {
        // Three quarters of the window: a height of 800 gives 600, the same as the fallback.
        const double high = window() ? window()->height() * 0.75 : 600;
        openChoice(QStringLiteral("НӨАТУС нэгдсэн ангиллын код"), QStringLiteral("НӨАТУС нэгдсэн ангиллын код сонгоно уу"),
                   classificationOptions(m_model.catalogue().hasVat), std::nullopt, false, high,
                   [](UpsertProductDesktopScreen& form, const QString& pk) { form.choosePublicCategory(pk); });
    } else if (name == QLatin1String("vat_free_code")) {
        openChoice(QStringLiteral("НӨАТ-с чөлөөлөгдөх ангиллын код"),
                   QStringLiteral("НӨАТ-с чөлөөлөгдөх ангиллын код сонгоно уу"),
                   classificationOptions(m_model.catalogue().vatFree), std::nullopt, false, std::nullopt,
                   [](UpsertProductDesktopScreen& form, const QString& pk) { form.chooseTaxProductCode(pk); });
    } else if (name == QLatin1String("vat_zero_code")) {
        openChoice(QStringLiteral("НӨАТ 0 ангиллын код"), QStringLiteral("НӨАТ 0 ангиллын код сонгоно уу"),
                   classificationOptions(m_model.catalogue().vatZero), std::nullopt, false, std::nullopt,
                   [](UpsertProductDesktopScreen& form, const QString& pk) { form.chooseTaxProductCode(pk); });
    }
}

// `apply` gets the form as an argument instead of capturing it, so the check that the form still
// exists sits in one place, the callback below, and the callers can pass lambdas without captures.
void UpsertProductDesktopScreen::openChoice(const QString& title, const QString& subtitle, const QList<KeyLabel>& options,
                                            const std::optional<QString>& preselected, bool fullscreen,
                                            std::optional<double> height,
                                            std::function<void(UpsertProductDesktopScreen&, const QString&)> apply)
{
    showCatalogueChoice({.title = title,
                         .subtitle = subtitle,
                         .options = options,
                         .preselected = preselected,
                         .searchable = !fullscreen,
                         .height = height,
                         .dialog = fullscreen ? CatalogueChoice::Dialog::fullscreen : CatalogueChoice::Dialog::custom},
                        [self = QPointer<UpsertProductDesktopScreen>(this), apply = std::move(apply)](const QString& key) {
                            if (self)
                                apply(*self, key);
                        });
}

// A name that was not registered gives null, as value() returns a default and inserts nothing.
QirInputField* UpsertProductDesktopScreen::field(const QString& name) const
{
    return m_fields.value(name);
}

DefaultSelectOptionTile* UpsertProductDesktopScreen::tile(const QString& name) const
{
    return m_tiles.value(name);
}

void UpsertProductDesktopScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A fourteenth of the width on each side, but at least 16: a form 1400 wide gets 100, one 200
    // wide gets 16 because 200 / 14 is only 14.
    const int side = std::max(16, width() / 14);
    m_column->setContentsMargins(side, 20, side, 20);
    // The image box is a square, a seventh of the form wide.
    const int box = std::max(96, width() / 7);
    // The lower bound takes over below a width of 672: at 1400 the box is 200, at 600 it is 96,
    // because 600 / 7 is only 85.
    m_images->setFixedSize(box, box);
}

} // namespace zarv
