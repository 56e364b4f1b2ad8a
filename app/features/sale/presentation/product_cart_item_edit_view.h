#pragma once

#include "foundation/records/sale/cart_item_model.h"

#include <QWidget>

#include <memory>

namespace zarv {

class CartBH;
class DialogHandler;
class ProviderScope;
class QirInputField;
class QirQuantitySelection;

/// The content of the dialog in which the cashier changes the quantity of one line of the
/// selected cart and, when allowed, its unit price; a quantity of 0 removes the line. It
/// changes the cart only through the cart's line operations, and registers its Save button
/// with the dialog's handler after its first frame.
class ProductCartItemEditView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kPriceWarning = "Барааны үнийг зөв оруулна уу";
    static constexpr const char* kCashierNotice = "Үнэ өөрчлөх эрх менежерт байна";

    ProductCartItemEditView(CartItemModel item, std::shared_ptr<DialogHandler> handler, ProviderScope& scope,
                            QWidget* parent = nullptr);

    /// Whether the unit is the piece unit ("Ширхэг", surrounding blanks aside): whole
    /// quantities only.
    static bool isPieceUom(const CartItemModel& item);
    /// The price as the field starts with it: the shortest decimal form, whole numbers with
    /// ".0" ("1500.0").
    static QString initialPriceText(double price);

    double editedQuantity() const { return m_quantity; }
    bool isCashier() const { return m_isCashier; }
    QirQuantitySelection* quantitySelection() const { return m_quantitySelection; }
    /// Null for a cashier.
    QirInputField* priceField() const { return m_priceField; }

    /// Validates and applies the edit, then closes the dialog; a wrong price shows the
    /// warning and keeps the dialog open.
    void onSave();

    /// Opens the dialog for `line`, titled `title`: in the dialog service's scrollable card,
    /// or (`customCard` false: the last-line hot key) in its half-screen card.
    static void open(const CartItemModel& line, const QString& title, ProviderScope& scope, bool customCard = true);

private:
    void initHandler();

    CartItemModel m_item;
    std::shared_ptr<DialogHandler> m_handler;
    CartBH& m_cart;
    double m_quantity = 0.0;
    bool m_isCashier = true;
    QirQuantitySelection* m_quantitySelection = nullptr;
    QirInputField* m_priceField = nullptr;
};

} // namespace zarv
