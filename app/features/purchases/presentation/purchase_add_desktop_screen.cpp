/*
 * Runs the form in which one new purchase is entered and sent. The supplier, VAT mode, dates and
 * description are held by the form, while the lines and totals live in the shared notifier and
 * come back through render() when its state changes. Edits of the form's own values lead to
 * registerAction(), which hands the dialog a fresh save and close action, so the save button
 * follows onValidate(). A tap on save runs onSave(): the input validators, the line check, then
 * the notifier's insertPurchase. From there m_saving holds back a second send until the first has
 * failed.
 */
#include "features/purchases/presentation/purchase_add_desktop_screen.h"

#include "backend/domain/domain_toasts.h"
#include "backend/state/user_notifier.h"
#include "features/purchases/presentation/purchase_item_row.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "kit/layout/qir_responsive.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"
#include "utilities/format.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>

namespace zarv {

namespace {

// These keys go to setNoatType() unchanged, so they must stay spelled as PurchaseState::noatType
// expects them.
const QString kHasVat = QStringLiteral("has_vat");
const QString kVatFree = QStringLiteral("vat_free");

// A key other than the two gives an empty text, so a tile would show no choice.
QString vatLabel(const QString& key)
{
    return key == kHasVat ? QStringLiteral("НӨАТ тооцно") : key == kVatFree ? QStringLiteral("НӨАТ-гүй") : QString();
}

// Hands the column for the card's content out through `body`, which must not be null. With an
// empty title no head row is made, and `trailing` is then not placed.
QFrame* card(QWidget* parent, const QString& title, QVBoxLayout** body, QWidget* trailing = nullptr)
{
    auto* frame = new QFrame(parent);
    frame->setProperty("qirRole", "card");
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    if (!title.isEmpty()) {
        auto* head = new QHBoxLayout;
        auto* label = new QLabel(title.toUpper(), frame);
        label->setProperty("qirTextRole", "titleMedium");
        head->addWidget(label, 1);
        if (trailing)
            head->addWidget(trailing);
        column->addLayout(head);
    }
    *body = column;
    return frame;
}

/// Two fields side by side, or stacked on a mobile screen.
QBoxLayout* pair(bool mobile, QWidget* first, QWidget* second)
{
    // The cast gives both branches one type, since a QVBoxLayout pointer and a QHBoxLayout pointer
    // do not convert to each other.
    auto* layout = mobile ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
    layout->setSpacing(12);
    layout->addWidget(first, 1);
    layout->addWidget(second, 1);
    return layout;
}

} // namespace

// The notifier is kept by reference and has to outlive the form. A null handler is allowed:
// registerAction() then just refreshes the tiles.
PurchaseAddDesktopScreen::PurchaseAddDesktopScreen(ProviderScope& scope, std::shared_ptr<DialogHandler> handler, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_handler(std::move(handler)), m_notifier(scope.read(purchaseNotifierProvider))
{
    setObjectName(QStringLiteral("purchase_add_screen"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_loading = new QirLoading({.height = 56, .width = 56, .colour = MaterialColors::grey,
                                .caption = QStringLiteral("Худалдан авалт бүртгэж байна ...")},
                               this);
    m_loading->setObjectName(QStringLiteral("purchase_add_loading"));
    m_stack->addWidget(m_loading);
    m_form = buildForm();
    m_stack->addWidget(m_form);
    // Listening starts after the stack and the form are built, because the listener is also called
    // at once and render() uses m_stack without a check.
    m_watch = m_notifier.listen([this](const PurchaseState& state) { render(state); }, Fire::nowAndOnChange);
    registerAction();
    // start() changes the notifier's state, so it waits until the form is first shown. The weak
    // pointer covers a form deleted before that.
    afterFirstShow(this, [self = QPointer<PurchaseAddDesktopScreen>(this)] {
        if (self)
            self->start();
    });
}

PurchaseAddDesktopScreen::~PurchaseAddDesktopScreen() = default;

QWidget* PurchaseAddDesktopScreen::buildForm()
{
    // Read once while building: a window that changes its size class later keeps the field pairs
    // as they were laid out here.
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    AppLocalizations texts;
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(page);
    content->setMaximumWidth(1040);
    outer->addWidget(content, 1, Qt::AlignTop);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The controls keep their callbacks and run them later, so these hold a weak pointer and do
    // nothing once the form is gone.
    QPointer<PurchaseAddDesktopScreen> self(this);

    QVBoxLayout* main = nullptr;
    column->addWidget(card(content, QStringLiteral("Гол мэдээлэл"), &main));
    // Tiles start without a value; refreshTiles() writes the chosen text into them later.
    const auto selectTile = [content](const QString& label, const char* name, std::function<void()> onTap) {
        auto* tile = new DefaultSelectOptionTile({.minHeight = 50,
                                                  .label = label,
                                                  .value = QString(),
                                                  .chevron = true,
                                                  .borderType = SelectionOptionBorderType::full,
                                                  .onTap = std::move(onTap)},
                                                 content);
        tile->setObjectName(QString::fromLatin1(name));
        return tile;
    };
    m_supplierTile = selectTile(texts.supplier(), "purchase_supplier", [self] {
        if (self)
            self->showSupplierDialog();
    });
    m_vatTile = selectTile(texts.vatType(), "purchase_vat", [self] {
        if (self)
            self->showVatDialog();
    });
    main->addLayout(pair(mobile, m_supplierTile, m_vatTile));
    // The dates passed in are ignored because onValidate() reads them from the lists shared with
    // the fields; what is needed here is a new state of the save button.
    const auto rebuild = [self](const DateList&) {
        if (self)
            self->registerAction();
    };
    // The field receives the shared list itself, not a copy, and onSave() later reads the creation
    // date from that same list.
    m_createdField = new QirDateField({.hintText = texts.createdDate(),
                                       .fullWidth = true,
                                       .value = m_created,
                                       .onChanged = rebuild,
                                       .disableFutureDates = true,
                                       .labelWhenFilled = true},
                                      content);
    m_createdField->setObjectName(QStringLiteral("purchase_created_date"));
    m_paymentField = new QirDateField({.hintText = QStringLiteral("Төлөх огноо"),
                                       .fullWidth = true,
                                       .value = m_payment,
                                       .onChanged = rebuild,
                                       .validator = [](const DateList& dates) -> std::optional<QString> {
                                           // No date comes in two shapes: an empty list, or a
                                           // first entry holding nothing, as setPaymentDate()
                                           // passes for none.
                                           if (dates.isEmpty() || !dates.first())
                                               return QStringLiteral("Огноо сонгох шаардлагатай!");
                                           return std::nullopt;
                                       },
                                       .labelWhenFilled = true},
                                      content);
    m_paymentField->setObjectName(QStringLiteral("purchase_payment_date"));
    main->addLayout(pair(mobile, m_createdField, m_paymentField));
    m_description = new QirInputField({.hint = texts.transactionValue(),
                                       .borderType = BorderType::full,
                                       .onChanged =
                                           [self](const QString&) {
                                               if (!self)
                                                   return;
                                               // Once a save has been refused by the validators,
                                               // typing rechecks the whole form, so the outcome
                                               // shown follows the text.
                                               if (self->m_validating)
                                                   QirInputField::validateForm(self->m_form);
                                               // With the rest filled in, the first character typed
                                               // enables save and emptying the field disables it
                                               // again.
                                               self->registerAction();
                                           },
                                       .labelWhenFilled = true},
                                      content);
    m_description->setObjectName(QStringLiteral("purchase_description"));
    main->addWidget(m_description);

    auto* addRow = new QirDynamicButton({.height = 40,
                                         .label = texts.addRow(),
                                         .onTap =
                                             [self] {
                                                 // The gate hides the button; the check is here.
                                                 if (self && PermissionWidget::managerOrRefuse(self->m_scope))
                                                     self->m_notifier.addItem();
                                             },
                                         .leadingIcon = KitIcon::add,
                                         .buttonStyle = QirButtonStyle::main},
                                        content);
    addRow->setObjectName(QStringLiteral("purchase_add_row"));
    // Kept apart from its permission gate so that addRowButton() can ask whether the button itself
    // is shown.
    m_addRow = addRow;
    QVBoxLayout* lines = nullptr;
    column->addWidget(card(content, QStringLiteral("Барааны мэдээлэл"), &lines, new PermissionWidget(m_scope, addRow, nullptr, content)));
    m_items = new PurchaseItemRow(m_scope, content);
    lines->addWidget(m_items);

    QVBoxLayout* summary = nullptr;
    column->addWidget(card(content, QString(), &summary));
    auto* vatRow = new QHBoxLayout;
    vatRow->addWidget(new QLabel(texts.vat(), content), 1);
    // Left blank here; render() writes this figure and the total as soon as the constructor starts
    // listening.
    m_vatSummary = new QLabel(content);
    m_vatSummary->setObjectName(QStringLiteral("purchase_vat_total"));
    vatRow->addWidget(m_vatSummary);
    summary->addLayout(vatRow);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    summary->addWidget(divider);
    auto* totalRow = new QHBoxLayout;
    auto* totalTitle = new QLabel(texts.totalAmount(), content);
    totalTitle->setProperty("qirTextRole", "titleMedium");
    totalRow->addWidget(totalTitle, 1);
    m_totalSummary = new QLabel(content);
    m_totalSummary->setObjectName(QStringLiteral("purchase_total"));
    // The theme colour is written into the sheet at build time, so a theme changed while the form
    // is open does not reach this label.
    m_totalSummary->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 700;")
                                      .arg(QColor(currentTheme().colorScheme.primary).name()));
    totalRow->addWidget(m_totalSummary);
    summary->addLayout(totalRow);
    column->addStretch(1);
    // Set after the page has its layout, as QScrollArea requires; the scroll area then owns the
    // page.
    scroll->setWidget(page);
    return scroll;
}

// The suppliers are loaded before the list is taken, and m_suppliers then serves both the choice
// dialog and chooseSupplier() for as long as the form is open.
void PurchaseAddDesktopScreen::start()
{
    UserNotifier& users = m_scope.read(userNotifierProvider);
    users.loadSuppliers();
    m_suppliers = users.suppliers();
    // The notifier outlives this form, so a busy flag left from earlier work would put the loading
    // view in place of the fields.
    m_notifier.changeProductAddState(PurchaseWidgetState::idle);
    // A new purchase starts with VAT. This also overwrites the mode of the previous entry, which
    // the notifier's clear() leaves standing.
    chooseVat(kHasVat);
}

void PurchaseAddDesktopScreen::render(const PurchaseState& state)
{
    // The insert and the list download share one flag, so the form is covered during either of
    // them. Its inputs are hidden, not destroyed, and keep their content.
    m_stack->setCurrentWidget(state.purchaseAddState == PurchaseWidgetState::loading ? m_loading : m_form);
    if (m_vatSummary)
        m_vatSummary->setText(Format::formatCurrency(m_notifier.totalVat()));
    if (m_totalSummary)
        m_totalSummary->setText(Format::formatCurrency(m_notifier.totalAmount()));
    // After a save found a blank input, every change of the lines checks the form again.
    if (m_validating && m_form)
        QirInputField::validateForm(m_form);
}

bool PurchaseAddDesktopScreen::showsLoading() const
{
    return m_stack->currentWidget() == m_loading;
}

QWidget* PurchaseAddDesktopScreen::addRowButton() const
{
    // isVisibleTo() asks about hiding between the button and this form, whether or not the form is
    // on screen. A gate that hides the button gives null, and so does the loading view, because
    // the stack hides the form behind it.
    return m_addRow && m_addRow->isVisibleTo(this) ? m_addRow.data() : nullptr;
}

void PurchaseAddDesktopScreen::refreshTiles()
{
    if (m_supplierTile && m_supplierTile->valueView())
        m_supplierTile->valueView()->setText(m_supplier ? m_supplier->name.value_or(QString()) : QString());
    if (m_vatTile && m_vatTile->valueView())
        m_vatTile->valueView()->setText(m_vat ? vatLabel(*m_vat) : QString());
}

// Must run after a change to anything onValidate() reads, since the dialog keeps the action it was
// last given. An action without onTap stands for the disabled button: with just the description
// missing, onTap stays empty until the next call finds a text.
void PurchaseAddDesktopScreen::registerAction()
{
    refreshTiles();
    if (!m_handler)
        return;
    QPointer<PurchaseAddDesktopScreen> self(this);
    DialogAction save{.label = AppLocalizations().buttonSave()};
    // m_saving is tested as well because the values stay valid during a recording, and validity
    // alone would leave the button live.
    if (!m_saving && onValidate())
        save.onTap = [self] {
            if (self)
                startDetached(self->onSave(), QStringLiteral("[PurchaseAddDesktopScreen] saving a purchase"));
        };
    m_handler->change(QList<DialogAction>{save}, [self]() -> QCoro::Task<bool> {
        // QCoro runs a task at once up to its first suspension, so the captured pointer is read
        // while the lambda still exists. With the form gone nothing is left to forget, and true
        // lets the dialog close.
        if (!self)
            co_return true;
        auto closing = self->onClose();
        co_return co_await closing;
    });
}

bool PurchaseAddDesktopScreen::onValidate() const
{
    // The order matters: first() may not be called on an empty list, and its result may itself
    // hold no date.
    const bool dates = !m_created->isEmpty() && m_created->first() && !m_payment->isEmpty() && m_payment->first();
    return m_description && !m_description->text().isEmpty() && m_supplier && m_vat && dates;
}

// Stops at the first incomplete line in entry order and toasts one message. A line with a product,
// quantity 0 and no price reports the quantity; its price is not looked at.
bool PurchaseAddDesktopScreen::linesAreComplete() const
{
    for (const PurchaseLineRef& line : m_notifier.state().purchaseItemList) {
        if (!line->itemId || line->itemId->isEmpty()) {
            DomainToasts::error(noProductMessage());
            return false;
        }
        // A missing quantity and a zero are refused alike; the price below follows the same rule.
        if (!line->qty || line->qty->toReal() == 0.0) {
            DomainToasts::error(noQuantityMessage());
            return false;
        }
        if (!line->priceUnit || line->priceUnit->toReal() == 0.0) {
            DomainToasts::error(noPriceMessage());
            return false;
        }
    }
    return true;
}

QCoro::Task<> PurchaseAddDesktopScreen::onSave()
{
    // The disabled button is not the sole way in, as this method is public, so a running recording
    // is checked for here too.
    if (m_saving)
        co_return;
    if (!QirInputField::validateForm(m_form)) {
        // Stays set for the life of the form; from now on render() and the description field
        // repeat the check on changes.
        m_validating = true;
        co_return;
    }
    // The values are tested again at the moment of sending, because the lines below dereference
    // the supplier and take the first entry of both date lists.
    if (!linesAreComplete() || !onValidate())
        co_return;
    // Set before registerAction(), which reads it to take the tap away from the save button.
    m_saving = true;
    registerAction();
    // The user may close the dialog while the reply is awaited, so no member is touched afterwards
    // before this pointer is checked.
    QPointer<PurchaseAddDesktopScreen> self(this);
    PurchaseNotifier& notifier = m_notifier;
    auto recording = notifier.insertPurchase(QPointer<QWidget>(this), *m_supplier, Format::formats(m_created->first()),
                                             Format::formats(m_payment->first()), m_description->text());
    const GenericResponse reply = co_await recording;
    if (!self || reply.success)
        co_return; // the dialog closes or has closed; no second recording from it
    // Reached after a failure alone: the notifier has kept the lines, so the same purchase can be
    // sent again.
    m_saving = false;
    registerAction();
}

QCoro::Task<bool> PurchaseAddDesktopScreen::onClose()
{
    // The lines live in the process-wide notifier and would turn up in the next entry if they were
    // left there.
    m_notifier.clear();
    co_return true;
}

// A pk that matches no supplier keeps the earlier choice; if two suppliers share a pk, the later
// one wins.
void PurchaseAddDesktopScreen::chooseSupplier(const QString& pk)
{
    for (const CustomerSupplierModel& supplier : m_suppliers)
        if (supplier.pk == pk)
            m_supplier = supplier;
    registerAction();
}

void PurchaseAddDesktopScreen::chooseVat(const QString& key)
{
    // An unknown key is dropped before either side is set, so the form and the notifier hold the
    // same mode after each choice made here.
    if (key != kHasVat && key != kVatFree)
        return;
    m_vat = key;
    m_notifier.setNoatType(key);
    registerAction();
}

void PurchaseAddDesktopScreen::setCreatedDate(const std::optional<DateTime>& date)
{
    // For no date this passes a list with one empty entry, not an empty list, which is why the
    // checks test both.
    if (m_createdField)
        m_createdField->setDates(DateList{date});
}

void PurchaseAddDesktopScreen::setPaymentDate(const std::optional<DateTime>& date)
{
    if (m_paymentField)
        m_paymentField->setDates(DateList{date});
}

void PurchaseAddDesktopScreen::showSupplierDialog()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    QList<CheckSelectionOption> options;
    CheckSelectionOption preselected;
    for (const CustomerSupplierModel& supplier : m_suppliers) {
        auto option = std::make_shared<DefaultCheckSelectionOption>(
            DefaultCheckSelectionOption{.key = supplier.pk.value_or(QString()), .label = supplier.name.value_or(QString())});
        // The preselected option is the same shared object that goes into the list, not an equal
        // copy.
        if (m_supplier && m_supplier->pk == supplier.pk)
            preselected = option;
        options.append(option);
    }
    // The choice dialog needs a handler of its own; registering on m_handler would replace this
    // form's save and close actions.
    auto handler = std::make_shared<DialogHandler>();
    QPointer<PurchaseAddDesktopScreen> self(this);
    auto* selection = new DefaultCheckSelection({.title = AppLocalizations().supplier(),
                                                 .handler = handler,
                                                 .preselected = preselected,
                                                 .onSave =
                                                     [self](const CheckSelectionOption& chosen) {
                                                         // A null option means nothing was picked, and the
                                                         // earlier supplier then stays.
                                                         if (self && chosen)
                                                             self->chooseSupplier(chosen->key);
                                                     },
                                                 .options = options});
    dialogs->showCustomDialogBox(selection, QString(), {.handler = handler});
}

// Works as showSupplierDialog() does, with two fixed options. The choice ends in chooseVat(), so
// the amounts of lines already entered are recomputed.
void PurchaseAddDesktopScreen::showVatDialog()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    QList<CheckSelectionOption> options;
    CheckSelectionOption preselected;
    for (const QString& key : {kHasVat, kVatFree}) {
        auto option = std::make_shared<DefaultCheckSelectionOption>(DefaultCheckSelectionOption{.key = key, .label = vatLabel(key)});
        if (m_vat == key)
            preselected = option;
        options.append(option);
    }
    auto handler = std::make_shared<DialogHandler>();
    QPointer<PurchaseAddDesktopScreen> self(this);
    const QString title = AppLocalizations().vatType();
    auto* selection = new DefaultCheckSelection({.title = title,
                                                 .handler = handler,
                                                 .preselected = preselected,
                                                 .onSave =
                                                     [self](const CheckSelectionOption& chosen) {
                                                         if (self && chosen)
                                                             self->chooseVat(chosen->key);
                                                     },
                                                 .options = options});
    dialogs->showCustomDialogBox(selection, title, {.handler = handler});
}

} // namespace zarv
