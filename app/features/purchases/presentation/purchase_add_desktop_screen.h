#pragma once

#include "features/purchases/domain/purchase_notifier.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/sale/customer_supplier_model.h"
#include "kit/controls/qir_date_field.h"

#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_route.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QStackedLayout;

namespace zarv {

class DialogHandler;
class ProviderScope;
class PurchaseItemRow;

/// The form of one new purchase, the content of the dialog "Худалдан авалт бүртгэх": the
/// supplier, the VAT mode, the creation and payment dates, the description, the product
/// lines (PurchaseItemRow) and the totals. It places "Хадгалах" in the dialog's title bar
/// (enabled while onValidate holds) and takes over the dialog's close button (onClose
/// forgets the lines). While the notifier records or reloads, a loading view stands in
/// place of the form.
///
/// One recording at a time: from the tap that sends until its reply failed, "Хадгалах"
/// does nothing and shows disabled; after a success it stays so until the dialog is gone.
class PurchaseAddDesktopScreen : public QWidget {
    Q_OBJECT
public:
    PurchaseAddDesktopScreen(ProviderScope& scope, std::shared_ptr<DialogHandler> handler, QWidget* parent = nullptr);
    ~PurchaseAddDesktopScreen() override;

    static QString noProductMessage() { return QStringLiteral("Барааны мэдээлэл оруулна уу !!!"); }
    static QString noQuantityMessage() { return QStringLiteral("Тоо ширхэг оруулна уу !!!"); }
    static QString noPriceMessage() { return QStringLiteral("Нэгжийн үнэ оруулна уу !!!"); }

    /// Whether the purchase may be saved: a description, a supplier, a VAT mode and both dates.
    bool onValidate() const;
    /// Checks the form and the lines and records the purchase.
    QCoro::Task<> onSave();
    /// The dialog's close check: forgets the lines entered; always true.
    QCoro::Task<bool> onClose();

    /// Makes the supplier with `pk` the chosen one (what the supplier choice saves).
    void chooseSupplier(const QString& pk);
    /// Makes the VAT option with `key` the chosen one and recomputes the lines.
    void chooseVat(const QString& key);
    /// Sets the picked dates (what the two date fields do).
    void setCreatedDate(const std::optional<DateTime>& date);
    void setPaymentDate(const std::optional<DateTime>& date);

    bool showsLoading() const;
    QirInputField* descriptionField() const { return m_description; }
    DefaultSelectOptionTile* supplierTile() const { return m_supplierTile; }
    DefaultSelectOptionTile* vatTile() const { return m_vatTile; }
    PurchaseItemRow* itemTable() const { return m_items; }
    /// "Мөр нэмэх" while it is shown to the user, else null.
    QWidget* addRowButton() const;
    QLabel* vatSummary() const { return m_vatSummary; }
    QLabel* totalSummary() const { return m_totalSummary; }
    const std::optional<CustomerSupplierModel>& chosenSupplier() const { return m_supplier; }
    const std::optional<QString>& chosenVat() const { return m_vat; }

    /// The supplier and VAT choices (their tiles' taps).
    void showSupplierDialog();
    void showVatDialog();

private:
    void start();
    void registerAction();
    void render(const PurchaseState& state);
    void refreshTiles();
    QWidget* buildForm();
    bool linesAreComplete() const;

    ProviderScope& m_scope;
    std::shared_ptr<DialogHandler> m_handler;
    PurchaseNotifier& m_notifier;
    QList<CustomerSupplierModel> m_suppliers;
    std::optional<CustomerSupplierModel> m_supplier;
    std::optional<QString> m_vat;
    std::shared_ptr<DateList> m_created = std::make_shared<DateList>();
    std::shared_ptr<DateList> m_payment = std::make_shared<DateList>();
    bool m_validating = false;
    /// A recording was sent and has not failed.
    bool m_saving = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_form = nullptr;
    QPointer<QirInputField> m_description;
    QPointer<DefaultSelectOptionTile> m_supplierTile;
    QPointer<DefaultSelectOptionTile> m_vatTile;
    QPointer<QirDateField> m_createdField;
    QPointer<QirDateField> m_paymentField;
    QPointer<PurchaseItemRow> m_items;
    QPointer<QWidget> m_addRow;
    QPointer<QLabel> m_vatSummary;
    QPointer<QLabel> m_totalSummary;
    Subscription m_watch;
};

} // namespace zarv
