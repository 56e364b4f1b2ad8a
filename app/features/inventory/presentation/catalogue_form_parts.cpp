#include "features/inventory/presentation/catalogue_form_parts.h"

#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"

#include <QLayout>
#include <QPointer>

#include <memory>

namespace zarv {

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
        if (choice.preselected && entry.key == *choice.preselected)
            pick.preselected = option;
        pick.options.append(option);
    }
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
        menu.customControl = [guarded = QPointer<QWidget>(form), options]() -> QWidget* {
            return new QirMainTabbarMenuOptions(guarded ? options(guarded) : QList<QirTabbarMenuItem>{});
        };
        handler->change(QList<DialogAction>{menu}, onClose);
    } else {
        handler->change(std::nullopt, onClose);
    }
}

DefaultSelectOptionTile* replaceOptionTile(DefaultSelectOptionTile* old, DefaultSelectOptionTileSettings settings)
{
    const bool visible = settings.visible;
    auto* next = new DefaultSelectOptionTile(std::move(settings), old->parentWidget());
    next->setObjectName(old->objectName());
    next->setAccessibleName(old->accessibleName());
    next->setToolTip(old->toolTip());
    if (QLayout* layout = old->parentWidget()->layout())
        delete layout->replaceWidget(old, next);
    old->hide();
    old->deleteLater();
    next->setVisible(visible);
    return next;
}

QList<KeyLabel> classificationOptions(const QList<PublicItemCategoryModel>& entries)
{
    QList<KeyLabel> options;
    for (const PublicItemCategoryModel& entry : entries)
        options.append({entry.pk.value_or(QString()),
                        entry.code.value_or(QString()) + QStringLiteral(" - ") + entry.name.value_or(QString())});
    return options;
}

} // namespace zarv
