#pragma once

#include "features/inventory/domain/product_form_model.h"
#include "features/sale/sale_feature.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/catalogue/item_model.h"
#include "kit/controls/default_image_view.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace zarv {

class DefaultCheckButton;
class DefaultSelectOptionTile;
class DialogHandler;
class PermissionWidget;
class ProviderScope;
class QirInputField;
class QirLoading;
struct DefaultSelectOptionTileSettings;

/// The form of one product or service: creating (no item), editing, or showing it
/// read-only (`canEdit` false), always inside a dialog whose handler gets the title-bar
/// action and the close callback. It is shown only to a manager (the fallback says
/// "Эрхгүй байна").
///
/// Top to bottom: the image box beside the item type tile and the name; the barcode with
/// its "Хайх" lookup (products; the lookup only when creating); the category and the unit
/// (products); the selling price, the wholesale price and quantity; the code (a new entry
/// asks the back-office for one with the prefix "ITE"); the tax block (VAT type, unified
/// classification, the VAT-exempt or zero-rated code, the capital-city tax switch). The
/// rules behind the fields are ProductFormModel's.
///
/// "Хадгалах" is enabled while no save runs and the checks pass silently; it checks again
/// with messages and runs onSave. The detail view's title bar carries the caller's menu
/// instead. A successful save refreshes the sale screen and closes the dialog with true.
/// Everything that answers after the form closed leaves the form alone.
class UpsertProductDesktopScreen : public QWidget {
    Q_OBJECT
public:
    /// `scope` holds the save state, the product list and the library refresh counter.
    UpsertProductDesktopScreen(ProviderScope& scope, std::optional<ItemModel> item, bool canEdit, bool isProduct,
                               std::shared_ptr<DialogHandler> handler, TemplateOptionsMenu options = {},
                               QWidget* parent = nullptr);
    ~UpsertProductDesktopScreen() override;

    /// The close check of the dialog: always true.
    static QCoro::Task<bool> onClose();
    /// The checks in their order; with `silent` false the first failure shows its toast.
    bool onValidate(bool silent);
    /// The save of the title-bar action.
    QCoro::Task<> onSave();
    /// The tax defaults of a chosen category.
    void getCategoryData(const ItemCategoryModel& category);

    /// The choices as their dialogs apply them.
    void chooseItemType(const QString& key);
    void chooseCategory(const QString& pk);
    void chooseUnit(const QString& pk);
    void chooseVatType(const QString& key);
    void choosePublicCategory(const QString& pk);
    void chooseTaxProductCode(const QString& pk);
    /// The capital-tax switch moved to `on`.
    void switchCapitalTax(bool on);

    const ProductFormModel& model() const { return m_model; }
    bool canEdit() const { return m_canEdit; }
    /// The text field of `name`: "product_name", "barcode", "price", "wholesale_price",
    /// "wholesale_qty", "code".
    QirInputField* field(const QString& name) const;
    /// The tile of `name`: "item_type", "category", "unit", "vat_type", "public_category",
    /// "vat_free_code", "vat_zero_code".
    DefaultSelectOptionTile* tile(const QString& name) const;
    DefaultCheckButton* capitalTaxRow() const { return m_capitalTax; }
    /// The barcode lookup's button; null when editing.
    QPushButton* searchButton() const { return m_search; }
    DefaultImageView* imageView() const { return m_images; }
    QirLoading* busyView() const { return m_busy; }
    bool showsBusy() const;
    PermissionWidget* gate() const { return m_gate; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// What a text field holds: a text, an amount (the price filter and the tugrik sign) or a
    /// quantity (the price filter).
    enum class FieldKind { text, amount, quantity };

    void buildForm();
    QirInputField* addField(QWidget* parent, const QString& name, const QString& hint, bool required, FieldKind kind);
    void addTile(QVBoxLayout* column, const QString& name, const QString& type);
    void setTileValue(const QString& name, const QString& value, bool visible);
    void fieldChanged(const QString& name, const QString& text);
    /// Shows the choices of the model again (tiles, product-only rows, the switch).
    void renderChoices();
    /// The title-bar action for the current input and save state.
    void updateHandler();
    void showSaveState();
    QCoro::Task<> getCode();
    QCoro::Task<> checkBarCode();
    void openTile(const QString& name);
    /// One single-choice dialog; `apply` gets the chosen key.
    void openChoice(const QString& title, const QString& subtitle, const QList<KeyLabel>& options,
                    const std::optional<QString>& preselected, bool fullscreen, std::optional<double> height,
                    std::function<void(UpsertProductDesktopScreen&, const QString&)> apply);
    nlohmann::ordered_json imageListJson() const;

    ProviderScope& m_scope;
    bool m_canEdit;
    std::shared_ptr<DialogHandler> m_handler;
    TemplateOptionsMenu m_options;
    ProductFormModel m_model;
    bool m_validateAlways = false;

    PermissionWidget* m_gate = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_scroll = nullptr;
    QWidget* m_form = nullptr;
    QVBoxLayout* m_column = nullptr;
    QirLoading* m_busy = nullptr;
    DefaultImageView* m_images = nullptr;
    std::shared_ptr<ImageList> m_imageList;
    QWidget* m_barcodeRow = nullptr;
    QPointer<QPushButton> m_search;
    DefaultCheckButton* m_capitalTax = nullptr;
    QHash<QString, QirInputField*> m_fields;
    QHash<QString, DefaultSelectOptionTile*> m_tiles;
    Subscription m_watch;
};

} // namespace zarv
