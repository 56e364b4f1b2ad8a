#pragma once

#include "features/inventory/domain/category_form_model.h"
#include "features/inventory/presentation/catalogue_form_parts.h"
#include "features/sale/sale_feature.h"
#include "foundation/records/catalogue/item_category_model.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class DefaultCheckButton;
class DefaultSelectOptionTile;
class DialogHandler;
class PermissionWidget;
class ProviderScope;
class QirInputField;

/// The form of one category: creating (no category), editing, or showing it read-only
/// (`canEdit` false), inside a dialog whose handler gets the title-bar action and the close
/// callback. Only a manager sees it (the fallback says "Эрхгүй байна").
///
/// Top to bottom: the type, the name, the parent (only on a "HOTEL" or "SERVICE" POS), the
/// code (a new category, or one without a code, asks the back-office for one with the
/// prefix "CAT"), the priority, the VAT type, the unified classification, the VAT-exempt or
/// zero-rated code of that VAT type, and the capital-city tax switch. The rules are
/// CategoryFormModel's.
///
/// "Хадгалах" is enabled while the form's silent check holds; a successful save refreshes
/// the sale screen's category views and the product library and closes the dialog with
/// true. The detail view's title bar carries the caller's menu instead. Answers that come
/// after the form closed leave it alone.
class UpsertCategoryDesktopScreen : public QWidget {
    Q_OBJECT
public:
    /// `scope` holds the category list and the library refresh counter.
    UpsertCategoryDesktopScreen(ProviderScope& scope, std::optional<ItemCategoryModel> category, bool canEdit,
                                std::shared_ptr<DialogHandler> handler, TemplateOptionsMenu options = {},
                                QWidget* parent = nullptr);
    ~UpsertCategoryDesktopScreen() override;

    /// The close check of the dialog: always true.
    static QCoro::Task<bool> onClose();
    /// Whether saving is allowed (silent).
    bool onValidate() const { return m_model.validate(); }
    /// The save of the title-bar action; does nothing while an earlier one is out.
    QCoro::Task<> onSave();
    bool isSaving() const { return m_saving; }

    /// The choices as their dialogs apply them.
    void chooseItemType(const QString& key);
    void chooseParent(const QString& pk);
    void chooseVatType(const QString& key);
    void choosePublicCategory(const QString& pk);
    void chooseTaxProductCode(const QString& pk);
    /// The capital-tax switch moved to `on`.
    void switchCapitalTax(bool on);

    const CategoryFormModel& model() const { return m_model; }
    bool canEdit() const { return m_model.canEdit(); }
    /// The text field of `name`: "name", "code", "priority".
    QirInputField* field(const QString& name) const { return m_column.field(name); }
    /// The tile of `name`: "item_type", "parent", "vat_type", "public_category",
    /// "vat_free_code", "vat_zero_code".
    DefaultSelectOptionTile* tile(const QString& name) const { return m_column.tile(name); }
    DefaultCheckButton* capitalTaxRow() const { return m_capitalTax; }
    PermissionWidget* gate() const { return m_gate; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    void addField(const QString& name, const QString& hint, bool numeric);
    void fieldChanged(const QString& name, const QString& text);
    /// Shows the choices of the model again (tiles and the switch) and the action.
    void renderChoices();
    void updateHandler();
    QCoro::Task<> getCode();
    void openTile(const QString& name);

    ProviderScope& m_scope;
    std::shared_ptr<DialogHandler> m_handler;
    TemplateOptionsMenu m_options;
    CategoryFormModel m_model;
    bool m_showsParent = false;

    PermissionWidget* m_gate = nullptr;
    CatalogueFormColumn m_column;
    DefaultCheckButton* m_capitalTax = nullptr;
    /// A save is out at the back-office: the action is disabled and a press does nothing,
    /// so that one press makes one category.
    bool m_saving = false;
};

} // namespace zarv
