#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "features/appointments/domain/sale_order_helpers.h"
#include "foundation/records/catalogue/item_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zarv {

class ClockTimer;
class QirInputField;
class StorageService;
class TextController;

/// The figures a draft order line reports to the order-lines card.
struct DraftOrderLineSummary {
    double quantity = 0;
    double unitPrice = 0;
    double lineTotal = 0;

    bool operator==(const DraftOrderLineSummary&) const = default;
};

/// What the order-lines card gives one draft row.
struct InlineDraftOrderLineInputs {
    /// Shown in the first cell: the row's position among the drafts after the saved lines.
    int number = 1;
    /// Its partner is the customer of the pricing request.
    AppointmentRecord appointment{};
    /// What the product search offers.
    QList<AppointmentSaleProduct> products{};
    /// The product chosen when the draft was added.
    std::optional<ItemModel> initialProduct{};
    /// Appends the line map to the order.
    std::function<QCoro::Task<AppendOrderLineResult>(nlohmann::ordered_json line)> appendLine{};
    /// The line was written to the order; the card drops the row.
    std::function<void()> saved{};
    /// The user removed the row; the card drops it.
    std::function<void()> removed{};
    /// The row's figures changed; none while it has no product.
    std::function<void(std::optional<DraftOrderLineSummary>)> changed{};
};

/// One new line of an existing appointment order, edited in the order-lines card until the
/// panel is saved: a product searched in the offered catalogue, a quantity, and the unit
/// price and line total that the back-office prices for them and the order's customer. The
/// figures follow every change at once (quantity × unit price); the back-office is asked
/// 400 ms after the last change, and only the reply to the request made for the current
/// inputs is applied (an older reply that comes late changes nothing). The row reports its
/// figures to the card through `changed`.
class InlineDraftOrderLineRow : public QWidget {
    Q_OBJECT
public:
    explicit InlineDraftOrderLineRow(InlineDraftOrderLineInputs inputs, QWidget* parent = nullptr);
    ~InlineDraftOrderLineRow() override;

    void setNumber(int number);
    /// The order as the panel now has it (its customer prices the next request).
    void setAppointment(const AppointmentRecord& appointment);

    /// Writes the line to the order through the append action, unless the row is saving or
    /// has no product: the quantity (1 when not above 0), the unit price in force, the
    /// discount and the search text as the line's name. Success calls `saved`; a refusal
    /// shows its message in an error toast and the row stays with its values.
    QCoro::Task<> saveLine();

    /// The products the search offers for `text`: the first 20 for an empty text, else those
    /// whose name or code contains it (case-insensitive), at most 15, in list order.
    QList<AppointmentSaleProduct> filterProducts(const QString& text) const;
    /// Takes the offered product `pk` as the row's product (what a tap on an option does).
    void chooseProduct(const QString& pk);

    const std::optional<ItemModel>& product() const { return m_product; }
    bool isPricing() const { return m_pricing; }
    bool isSaving() const { return m_saving; }
    /// None without a product.
    std::optional<DraftOrderLineSummary> summary() const;
    TextController& quantityText() const { return *m_quantity; }
    TextController& searchText() const { return *m_search; }
    /// The discount percent of the line; no control of the row edits it.
    TextController& discountText() const { return *m_discount; }

    QirInputField* searchField() const { return m_searchField; }
    QirInputField* quantityField() const { return m_quantityField; }
    /// The options list under the search field; shown while the field has the focus and
    /// there are options.
    QWidget* optionsList() const { return m_options; }
    /// The texts of the options list, top to bottom: group labels and product names.
    QStringList optionTexts() const;
    QString unitPriceText() const;
    QString totalText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onInputsChanged();
    void schedulePricing();
    QCoro::Task<> runPricing();
    void resetPricing();
    void notifyDraftChanged();
    void takeProduct(const ItemModel& product);
    double quantityValue() const;
    double discountValue() const;
    double effectiveUnitPrice() const;
    double effectiveLineTotal() const;
    void render();
    void showSpinner(QPointer<QWidget>& spinner, bool shown, QHBoxLayout* line, int at, int size);
    void showOptions();
    void hideOptions();
    void rebuildOptions();
    void placeOptions();
    void moveHighlight(int step);
    void chooseHighlighted();

    InlineDraftOrderLineInputs m_inputs;
    std::shared_ptr<StorageService> m_storage;

    TextController* m_quantity = nullptr;
    TextController* m_discount = nullptr;
    TextController* m_search = nullptr;
    std::optional<ItemModel> m_product{};
    ClockTimer* m_pricingTimer = nullptr;
    bool m_pricing = false;
    bool m_saving = false;
    double m_unitPrice = 0;
    double m_backendTotal = 0;
    bool m_backendTotalKnown = false;
    /// Bumped by every change of the inputs and every request: a reply applies only while
    /// its request's number is still the latest.
    quint64 m_pricingGeneration = 0;
    /// The number of the latest request sent; its reply ends the pricing state.
    quint64 m_latestRequest = 0;

    QLabel* m_number = nullptr;
    QirInputField* m_searchField = nullptr;
    QirInputField* m_quantityField = nullptr;
    QHBoxLayout* m_priceLine = nullptr;
    QPointer<QWidget> m_priceSpinner;
    QLabel* m_price = nullptr;
    QLabel* m_total = nullptr;
    QHBoxLayout* m_actionLine = nullptr;
    QToolButton* m_remove = nullptr;
    QPointer<QWidget> m_saveSpinner;

    /// The floating options list: a child of the row's window, above the card.
    QPointer<QWidget> m_options;
    QScrollArea* m_optionsScroll = nullptr;
    QVBoxLayout* m_optionsLayout = nullptr;
    QList<AppointmentSaleProduct> m_shownOptions;
    QList<QWidget*> m_optionEntries;
    int m_highlight = -1;
    bool m_optionsFollowScrolling = false;
};

} // namespace zarv
