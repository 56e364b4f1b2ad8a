/*
 * Builds the parts that catalogue forms share: a single-choice picker, the title-bar action, a
 * permission gate, and a scrolling column of fields and tiles looked up by name. Choices travel as
 * keys, so a picker reports the key of the confirmed option and leaves the caller to act on it.
 * Tiles are replaced rather than updated, which means a tile pointer holds only until the next
 * showTile for that name. A column's fields share one flag with their edit handlers, and switching
 * it on makes existing and later fields validate at each edit.
 */
#include "features/inventory/presentation/catalogue_form_parts.h"

#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/theme/theme_settings.h"
#include "utilities/app_paths.h"
#include "utilities/automation_helper.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace zarv {

// One handler goes both into the picker's settings and into the dialog's options, so the two refer
// to the same dialog.
void showCatalogueChoice(CatalogueChoice choice, std::function<void(const QString& key)> apply)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto handler = std::make_shared<DialogHandler>();
    DefaultCheckSelectionSettings pick{.title = choice.title,
                                       .subtitle = choice.subtitle,
                                       .searchable = choice.searchable,
                                       .handler = handler,
                                       .height = choice.height};
    for (const KeyLabel& entry : choice.options) {
        auto option = std::make_shared<DefaultCheckSelectionOption>();
        option->key = entry.key;
        option->label = entry.label;
        // The preselection is the very object that goes into the list, not a second option with an
        // equal key. A key that matches no entry leaves nothing preselected; if several entries
        // share it, the last one wins.
        if (choice.preselected && entry.key == *choice.preselected)
            pick.preselected = option;
        pick.options.append(option);
    }
    // An empty option can arrive here, and then `apply` does not run.
    pick.onSave = [apply = std::move(apply)](const CheckSelectionOption& option) {
        if (option && apply)
            apply(option->key);
    };
    auto* content = new DefaultCheckSelection(std::move(pick));
    switch (choice.dialog) {
    case CatalogueChoice::Dialog::custom:
        dialogs->showCustomDialogBox(content, QString(), {.handler = handler});
        break;
    case CatalogueChoice::Dialog::box:
        // This dialog is started as a detached task, so the function does not wait for it to
        // close; the result comes through `onSave` alone.
        startDetached(dialogs->showDialogBox(content, QString(), {.handler = handler}),
                      QStringLiteral("[Inventory] a choice dialog"));
        break;
    case CatalogueChoice::Dialog::fullscreen:
        dialogs->showFullscreenDialogBox(content, QString(),
                                         {.contentPadding = QMargins(), .handler = handler, .screenState = ScreenState::mobile});
        break;
    }
}

void showFormActions(const std::shared_ptr<DialogHandler>& handler, QWidget* form, bool canEdit, std::function<void()> save,
                     const TemplateOptionsMenu& options, std::function<QCoro::Task<bool>()> onClose)
{
    if (!handler)
        return;
    if (canEdit) {
        DialogAction action{.label = AppLocalizations().buttonSave()};
        action.onTap = std::move(save);
        handler->change(QList<DialogAction>{action}, onClose);
    } else if (options) {
        DialogAction menu{.label = QString()};
        // The menu is built when the title bar asks for it, by which time the form may be gone.
        // The guarded pointer then yields an empty menu instead of passing a dead widget to
        // `options`.
        menu.customControl = [guarded = QPointer<QWidget>(form), options]() -> QWidget* {
            return new QirMainTabbarMenuOptions(guarded ? options(guarded) : QList<QirTabbarMenuItem>{});
        };
        handler->change(QList<DialogAction>{menu}, onClose);
    } else {
        handler->change(std::nullopt, onClose);
    }
}

// The file is looked for once, when the builder is made; the picture itself is loaded anew for
// each label the builder creates.
std::function<QWidget*(QWidget* parent)> eReceiptTileLogo()
{
    const QString path = AppPaths::assetDir() + QStringLiteral("/images/ebarimtlogo_colored.png");
    if (!QFile::exists(path))
        return iconView(KitIcon::note, MaterialColors::grey);
    return [path](QWidget* parent) -> QWidget* {
        auto* logo = new QLabel(parent);
        logo->setFixedSize(24, 24);
        // The proportions are kept, so a 48 × 24 picture becomes 24 × 12 inside the 24 × 24 label.
        logo->setPixmap(QPixmap(path).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return logo;
    };
}

PermissionWidget* catalogueFormGate(ProviderScope& scope, QWidget* body, const QString& refusalName, QWidget* parent)
{
    auto* refusal = new QLabel(QStringLiteral("Эрхгүй байна"));
    refusal->setObjectName(refusalName);
    refusal->setAlignment(Qt::AlignCenter);
    return new PermissionWidget(scope, body, refusal, parent);
}

// `old` must have a parent widget, because the new tile is created in it and its layout is
// searched for the place to take.
DefaultSelectOptionTile* replaceOptionTile(DefaultSelectOptionTile* old, DefaultSelectOptionTileSettings settings)
{
    // Read before `settings` is moved into the new tile; afterwards its content can no longer be
    // relied on.
    const bool visible = settings.visible;
    auto* next = new DefaultSelectOptionTile(std::move(settings), old->parentWidget());
    next->setObjectName(old->objectName());
    next->setAccessibleName(old->accessibleName());
    next->setToolTip(old->toolTip());
    // replaceWidget hands back the layout item of the old tile, which the caller has to delete.
    // The tile itself is not deleted by this.
    if (QLayout* layout = old->parentWidget()->layout())
        delete layout->replaceWidget(old, next);
    old->hide();
    // Deferred, since the replacement may be running inside a signal of the old tile.
    old->deleteLater();
    // A child added to a parent that is already on screen stays hidden until it is shown
    // explicitly.
    next->setVisible(visible);
    return next;
}

CatalogueFormColumn::CatalogueFormColumn(const QString& formName, QString screen) : m_screen(std::move(screen))
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_view = scroll;
    m_form = new QWidget(scroll);
    m_form->setObjectName(formName);
    m_column = new QVBoxLayout(m_form);
    m_column->setSpacing(14);
    // The scroll area now owns the form, so whoever takes the view also takes every field and tile
    // in it.
    scroll->setWidget(m_form);
}

QirInputField* CatalogueFormColumn::addField(const QString& name, QirInputFieldSettings settings,
                                             std::function<void(const QString&)> changed)
{
    // These three settings are the column's own and override whatever the caller put in them.
    settings.height = 56;
    settings.borderType = BorderType::full;
    settings.labelWhenFilled = true;
    auto* input = new QirInputField(std::move(settings), m_form);
    AutomationHelper::withAutomationId(input, AutomationHelper::generateAutomationId(name, QStringLiteral("input"), m_screen));
    m_fields.insert(name, input);
    // The handler holds the shared flag instead of the column and is tied to the form's lifetime.
    // `changed` runs before the check, so a validator that reads the caller's state sees the new
    // text.
    QObject::connect(&input->controller(), &TextController::changed, m_form, [always = m_checkAtEveryEdit, input, changed = std::move(changed)](const QString& text) {
        if (changed)
            changed(text);
        if (*always)
            input->validate();
    });
    m_column->addWidget(input);
    return input;
}

void CatalogueFormColumn::fitTo(int width)
{
    // A width of 700 gives 50 on each side; 140 would give 10 and is raised to 16. The minimum
    // applies below 224.
    const int side = std::max(16, width / 14);
    m_column->setContentsMargins(side, 20, side, 20);
}

// The name must be added here first, because showTile ignores a name it does not know.
void CatalogueFormColumn::addTile(const QString& name)
{
    auto* tile = new DefaultSelectOptionTile({.label = QString(), .borderType = SelectionOptionBorderType::full}, m_form);
    AutomationHelper::withAutomationId(tile, AutomationHelper::generateAutomationId(name, QStringLiteral("dropdown"), m_screen));
    m_column->addWidget(tile);
    m_tiles.insert(name, tile);
}

void CatalogueFormColumn::showTile(const QString& name, DefaultSelectOptionTileSettings settings)
{
    // The map is updated with the replacement at once, so tile() does not return the tile that is
    // about to be deleted.
    if (DefaultSelectOptionTile* old = m_tiles.value(name))
        m_tiles.insert(name, replaceOptionTile(old, std::move(settings)));
}

QList<KeyLabel> classificationOptions(const QList<PublicItemCategoryModel>& entries)
{
    QList<KeyLabel> options;
    // Missing parts become empty strings: code "12" with name "Tea" reads "12 - Tea", without a
    // code " - Tea". An entry without a pk gets an empty key.
    for (const PublicItemCategoryModel& entry : entries)
        options.append({entry.pk.value_or(QString()),
                        entry.code.value_or(QString()) + QStringLiteral(" - ") + entry.name.value_or(QString())});
    return options;
}

} // namespace zarv
