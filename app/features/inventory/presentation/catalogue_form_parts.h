#pragma once

#include "features/inventory/domain/product_form_model.h"
#include "features/sale/sale_feature.h"
#include "foundation/records/catalogue/public_item_category_model.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class QWidget;

namespace zarv {

class DefaultSelectOptionTile;
class DialogHandler;
class PermissionWidget;
class ProviderScope;
class QirInputField;
struct DefaultSelectOptionTileSettings;
struct QirInputFieldSettings;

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

/// The e-receipt logo at the head of a tax tile, 24 × 24; the grey note glyph where the
/// picture is not shipped.
std::function<QWidget*(QWidget* parent)> eReceiptTileLogo();

/// The manager-only gate of a catalogue form: `body` for a manager, for anybody else the
/// centred refusal "Эрхгүй байна" (named `refusalName`); a child of `parent`.
PermissionWidget* catalogueFormGate(ProviderScope& scope, QWidget* body, const QString& refusalName, QWidget* parent);

/// A tile shows its value from its settings: a tile of `settings` takes the place of `old`
/// (its object name, accessible name and tool tip, its place in the layout) and is
/// answered; `old` goes.
DefaultSelectOptionTile* replaceOptionTile(DefaultSelectOptionTile* old, DefaultSelectOptionTileSettings settings);

/// The column of a catalogue form: its text fields and option tiles by name, added top to
/// bottom with the automation ids of `screen`. Once checkAtEveryEdit is on, a field checks
/// itself at each edit (after a failed save).
class CatalogueFormColumn {
public:
    /// The form (named `formName`) inside a frameless scroll area, not yet owned by anyone:
    /// the caller places view().
    CatalogueFormColumn(const QString& formName, QString screen);

    /// A field 56 high, fully outlined, from `settings`; `changed` gets every edit.
    QirInputField* addField(const QString& name, QirInputFieldSettings settings, std::function<void(const QString&)> changed);
    /// An empty, fully outlined tile; showTile gives it its look.
    void addTile(const QString& name);
    /// The tile of `name` from now on shows `settings`.
    void showTile(const QString& name, DefaultSelectOptionTileSettings settings);
    void checkAtEveryEdit() { *m_checkAtEveryEdit = true; }
    /// The side margins of a form `width` wide: a fourteenth of it, at least 16.
    void fitTo(int width);

    /// The scroll area around the form.
    QWidget* view() const { return m_view; }
    QWidget* form() const { return m_form; }
    QVBoxLayout* layout() const { return m_column; }
    QirInputField* field(const QString& name) const { return m_fields.value(name); }
    DefaultSelectOptionTile* tile(const QString& name) const { return m_tiles.value(name); }

private:
    QWidget* m_view;
    QWidget* m_form;
    QVBoxLayout* m_column;
    QString m_screen;
    /// Shared with the fields' edit handlers, which may outlive the column by a moment.
    std::shared_ptr<bool> m_checkAtEveryEdit = std::make_shared<bool>(false);
    QHash<QString, QirInputField*> m_fields;
    QHash<QString, DefaultSelectOptionTile*> m_tiles;
};

/// "code - name" options of classification entries, keyed by their pk.
QList<KeyLabel> classificationOptions(const QList<PublicItemCategoryModel>& entries);

} // namespace zarv
