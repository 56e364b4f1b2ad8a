#pragma once

#include "features/inventory/domain/unit_form_model.h"
#include "features/inventory/presentation/catalogue_form_parts.h"
#include "features/sale/sale_feature.h"
#include "foundation/records/catalogue/uom_model.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class DefaultCheckBox;
class DefaultSelectOptionTile;
class DialogHandler;
class PermissionWidget;
class ProviderScope;
class QirInputField;

/// The form of one unit of measure: creating (no unit), editing, or showing it read-only
/// (`canEdit` false), inside a dialog whose handler gets the title-bar action and the close
/// callback. Only a manager sees it (the fallback says "Эрхгүй байна").
///
/// Top to bottom: the category, the name, the type, the rounding, the description, the
/// factor (for every type but "main_uom") and, for an existing unit, the active flag. The
/// rounding and the factor take digits with one point and two decimals ("," counts as ".").
///
/// "Хадгалах" is always enabled: it runs the checks with their toasts and then the save,
/// which closes the dialog with true once the back-office accepted the unit and keeps it
/// open with its input otherwise. The detail view's title bar carries the caller's menu.
class UpsertUnitDesktopScreen : public QWidget {
    Q_OBJECT
public:
    /// `scope` holds the product notifier (the unit save) and the library refresh counter.
    UpsertUnitDesktopScreen(ProviderScope& scope, std::shared_ptr<DialogHandler> handler, std::optional<UomModel> uom = {},
                            bool canEdit = true, TemplateOptionsMenu options = {}, QWidget* parent = nullptr);
    ~UpsertUnitDesktopScreen() override;

    /// The close check of the dialog: always true.
    static QCoro::Task<bool> onClose();
    /// The checks in their order; the first failure shows its toast.
    bool onValidate();
    /// The save of the title-bar action; does nothing while an earlier one is out.
    QCoro::Task<> onSave();
    bool isSaving() const { return m_saving; }

    /// The choices as their dialogs apply them.
    void chooseCategory(const QString& key);
    void chooseType(const QString& key);

    const UnitFormModel& model() const { return m_model; }
    bool canEdit() const { return m_model.canEdit(); }
    /// The text field of `name`: "name", "rounding", "description", "factor".
    QirInputField* field(const QString& name) const { return m_column.field(name); }
    /// The tile of `name`: "category", "type".
    DefaultSelectOptionTile* tile(const QString& name) const { return m_column.tile(name); }
    /// The active flag's row; null for a new unit.
    QWidget* activeRow() const { return m_activeRow; }
    DefaultCheckBox* activeBox() const { return m_active; }
    PermissionWidget* gate() const { return m_gate; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    void addField(const QString& name, const QString& hint, bool numeric);
    void fieldChanged(const QString& name, const QString& text);
    void renderChoices();
    void updateHandler();
    void openTile(const QString& name);

    ProviderScope& m_scope;
    std::shared_ptr<DialogHandler> m_handler;
    TemplateOptionsMenu m_options;
    UnitFormModel m_model;
    CatalogueFormColumn m_column;

    PermissionWidget* m_gate = nullptr;
    QWidget* m_activeRow = nullptr;
    DefaultCheckBox* m_active = nullptr;
    /// A save is out at the back-office: the action is disabled and a press does nothing,
    /// so that one press makes one unit.
    bool m_saving = false;
};

} // namespace zarv
