#pragma once

#include "features/purchases/domain/purchase_notifier.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/catalogue/product_search_index.h"

#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_input_field.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>


namespace zarv {

class ProviderScope;

/// What the quantity and unit-price inputs keep of an edit: only digits and one ".", a "0"
/// before a leading ".", at most two decimals; a second "." keeps the text before.
QString purchaseDecimalInput(const QString& before, const QString& after);

/// The two number inputs of a purchase line.
enum class PurchaseNumber {
    quantity,  ///< "Тоо ширхэг", at most five characters
    unitPrice, ///< "Нэгж үнэ", at most twelve characters
};

/// The quantity and unit-price inputs keep an edit as typed: a "0" before a leading "." and
/// at most two decimals, but nothing dropped, so that a text that is no number ("-3", "1e5")
/// stays in sight with purchaseNumberRefusal's reason instead of turning into another number.
QString purchaseNumberInput(const QString& before, const QString& after);
/// Why a quantity or a unit price as typed cannot be taken, in the cashier's words: a
/// negative number, a text with anything but digits and one ".", or more characters than
/// its input holds. None for a number and for a blank text (the form marks a blank input on
/// saving).
std::optional<QString> purchaseNumberRefusal(PurchaseNumber input, const QString& text);

/// The lines of the purchase being entered, as the entry screen's section "Барааны
/// мэдээлэл" shows them: per line the product choice, the quantity and unit-price inputs,
/// the line's VAT and total, and the delete button (disabled while only one line is left).
/// A header row and one row per line on desktop, a card per line on mobile and tablet.
///
/// The lines, their inputs and the amounts belong to the PurchaseNotifier; the table passes
/// edits on and follows its state. The rows are rebuilt when lines come or go; an edit only
/// refreshes the amounts, so the input being typed in keeps its focus. The products offered
/// are the catalogue's items as the table found them when it was made.
class PurchaseItemRow : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseItemRow(ProviderScope& scope, QWidget* parent = nullptr);
    ~PurchaseItemRow() override;

    static QString chooseProductText() { return QStringLiteral("Бараа сонгох"); }
    static QString deleteTooltip() { return QStringLiteral("Мөр устгах"); }

    /// The widgets of the line at `position` (null when there is none).
    QirInputField* quantityField(int position) const;
    QirInputField* priceField(int position) const;
    DefaultSelectOptionTile* productTile(int position) const;
    QToolButton* deleteButton(int position) const;
    QLabel* vatLabel(int position) const;
    QLabel* totalLabel(int position) const;
    int rowCount() const { return int(m_rows.size()); }
    bool isMobileLayout() const { return m_mobile; }

    /// The products the choice offers: products marked for purchase, in catalogue order.
    QList<ItemRef> purchasableProducts() const;
    /// Opens the product choice of the line at `position`.
    void showItemSelectionDialog(int position);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        QPointer<QWidget> widget;
        QPointer<DefaultSelectOptionTile> product;
        QPointer<QirInputField> quantity;
        QPointer<QirInputField> price;
        QPointer<QLabel> vat;
        QPointer<QLabel> total;
        QPointer<QToolButton> remove;
    };

    void render(const PurchaseState& state);
    void rebuildRows(const PurchaseState& state);
    void refreshRows(const PurchaseState& state);
    Row buildRow(const PurchaseState& state, int position);
    QWidget* buildHeader();
    void onEdited(const TextControllerRef& controller, bool quantity, const QString& text);
    QString productName(const std::optional<QString>& itemId) const;

    ProviderScope& m_scope;
    PurchaseNotifier& m_notifier;
    QList<ItemRef> m_products;
    bool m_mobile = false;
    bool m_built = false;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_header;
    QList<Row> m_rows;
    /// The inputs the rows were built over, kept alive as long as the rows are.
    QList<TextControllerRef> m_shownControllers;
    Subscription m_watch;
};

} // namespace zarv
