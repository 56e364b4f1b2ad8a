#pragma once

#include "features/inventory/domain/product_form_model.h"
#include "features/sale/sale_feature.h"
#include "foundation/records/catalogue/public_item_category_model.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zarv {

class DefaultSelectOptionTile;
class DialogHandler;
struct DefaultSelectOptionTileSettings;

/// One single-choice dialog of the catalogue forms (a DefaultCheckSelection with a fresh
/// handler and an empty title).
struct CatalogueChoice {
    /// Which of the kit's dialogs shows the picker.
    enum class Dialog { custom, box, fullscreen };

    QString title{};
    QString subtitle{};
    QList<KeyLabel> options{};
    std::optional<QString> preselected{};
    bool searchable = false;
    /// The picker's total height; the kit's default when none.
    std::optional<double> height{};
    Dialog dialog = Dialog::custom;
};

/// Opens the picker; confirming a choice calls `apply` with its key (the caller guards
/// against its own end). Nothing opens without a dialog service.
void showCatalogueChoice(CatalogueChoice choice, std::function<void(const QString& key)> apply);

/// The title-bar action of a catalogue form on `handler` (nothing without one), with the
/// form's close callback `onClose`: while `canEdit`, "Хадгалах", which runs `save` (none: the
/// action is disabled); otherwise the menu of `options` for `form` when there are options,
/// else no action.
void showFormActions(const std::shared_ptr<DialogHandler>& handler, QWidget* form, bool canEdit, std::function<void()> save,
                     const TemplateOptionsMenu& options, std::function<QCoro::Task<bool>()> onClose);

/// A tile shows its value from its settings: a tile of `settings` takes the place of `old`
/// (its object name, accessible name and tool tip, its place in the layout) and is
/// answered; `old` goes.
DefaultSelectOptionTile* replaceOptionTile(DefaultSelectOptionTile* old, DefaultSelectOptionTileSettings settings);

/// "code - name" options of classification entries, keyed by their pk.
QList<KeyLabel> classificationOptions(const QList<PublicItemCategoryModel>& entries);

} // namespace zarv
