#pragma once

#include "foundation/records/sale/cart_item_model.h"
#include "foundation/records/sale/lines_model.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "utilities/date_time.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace zarv {

/// The status of a cart; every cart stays a draft for its whole life.
enum class CartStatus { draft };

/// The kind of a cart: `regular` for every cart opened on the sale screen, `service` for some
/// carts rebuilt from a held table cart.
enum class CartType { regular, service };

/// "CartStatus.draft", "CartType.regular", "CartType.service".
QString toString(CartStatus status);
QString toString(CartType type);

/// One open cart: a sale being built on the sale screen, or the order of a table.
///
/// A cart is a shared object: the cart notifier keeps each one behind a shared pointer, changes
/// it in place and republishes the same pointer, and a cart equals only itself (there is no
/// field-wise equality and no hash). A copy (`CartState next = *cart`, then assignments) is a
/// new cart that replaces the old one in the list; that is this record's copyWith.
struct CartState {
    /// "cart_" followed by the bill number; "" for the empty cart.
    QString id{};
    /// The lines, in the order they were added.
    QList<CartItemModel> items{};
    CartType type = CartType::regular;
    CartStatus status = CartStatus::draft;
    /// Total of the lines, kept current by the cart notifier's recomputation.
    double totalAmount = 0.0;
    double vatAmount = 0.0;
    double cityTaxAmount = 0.0;
    /// Total discount granted by the server's discount calculation.
    double discountAmount = 0.0;
    /// The bill number as decimal digits.
    QString billNo{};
    std::optional<QString> tableId{};
    /// Id of the customer chosen for the sale.
    std::optional<QString> customerId{};
    /// Time of the last quantity edit, discount application, kitchen send or restore.
    std::optional<DateTime> lastUpdated{};
    std::optional<QList<QString>> promotionNames{};
    std::optional<QList<QString>> promotionIds{};
    double cashPaymentAmount = 0.0;
    double bankPaymentAmount = 0.0;
    double loanPaymentAmount = 0.0;
    double qpayAmount = 0.0;
    /// Never set by any operation.
    double totalVat = 0.0;
    /// Never set by any operation.
    double totalCityTax = 0.0;
    /// Due date of the loan part; changed only in place.
    std::optional<DateTime> loanDueDate{};
    /// Free data of the sale (an object); the keys read here are "passenger", "loyalty" and
    /// "isPass".
    std::optional<nlohmann::ordered_json> metadata{};
    double paidAmount = 0.0;
    /// Never set by any operation.
    bool isWithHeb = false;
    std::optional<PosCustomerModel> customer{};
    std::optional<QString> qrCode{};
    /// Never set by any operation; the pass state lives in metadata "isPass".
    bool isPass = false;
    /// The table shown as the cart's current table; a new cart gets its `tableId`.
    std::optional<QString> currentTable{};
    /// True for table carts restored in hotel and service modes.
    bool isService = false;
    /// Never set by any operation.
    std::optional<QString> orderType{};
    /// Counts the edits of the cart: the cart notifier raises it at each publication in which
    /// the cart's content (lines, customer, payments, metadata, QR code, due date, table)
    /// differs from the one before. The discount calculation keeps a reply only for the
    /// revision it was asked for. Not part of the text form.
    quint64 revision = 0;

    /// The empty cart: id "", no lines, `regular`, every other field at its default. The start
    /// of every new cart, and what stands in for a cart that cannot be found.
    static CartState empty() { return CartState{}; }

    bool isEmpty() const { return items.isEmpty(); }
    bool isNotEmpty() const { return !items.isEmpty(); }

    /// The sum of the quantities of all lines.
    double itemCount() const;
    /// What the cash, bank, loan and QR amounts leave unpaid of the total; never below 0.
    double remainingAmount() const;
    /// What the cash, bank, loan and QR amounts pay above the total; never below 0.
    double changeAmount() const;

    /// The transaction total: over the lines that are not rewards (promotion flag exactly
    /// true), the discounted line total when a line has one, else its line amount. The sum is
    /// rounded to 8 decimals only when no such line carries a discounted total.
    double calculateTotal() const;
    /// Over all lines, reward lines included: per-unit VAT × quantity, the sum rounded to 8
    /// decimals.
    double calculateTotalVat() const;
    /// As calculateTotalVat for the per-unit city tax.
    double calculateTotalCityTax() const;
    /// calculateTotal − calculateTotalVat − calculateTotalCityTax, rounded to 8 decimals.
    double calculateTotalNoTax() const;
    /// 1 for an empty cart; otherwise by the VAT type of the first line's item: "has_vat" 1,
    /// "vat_free" 2, "vat_zero" 3, anything else (or none) 1.
    int taxType() const;

    /// Metadata "passenger"; nothing without metadata or without the key.
    std::optional<nlohmann::ordered_json> passenger() const;
    /// Metadata "loyalty"; nothing without metadata or without the key.
    std::optional<nlohmann::ordered_json> getLoyaltyData() const;
    /// Whether metadata "isPass" is the flag true (the text "true" is not).
    bool isPassMeta() const;

    /// "CartState(id: …, items: […], …)": every field by name, in declaration order.
    QString toString() const;

    // ---- The sale lines of the transaction record (cart_sale_lines.cpp) -----------------

    /// One sale line per cart line, in line order, reward and sent lines included: the lines
    /// of the sale's upload record.
    QList<LinesModel> getAllItemLines() const;
    /// The item count of the upload record: the sum of the quantities of all lines, reward
    /// lines included, not rounded.
    double calculateItemCount() const { return itemCount(); }
};

/// How the cart notifier holds its carts.
using CartRef = std::shared_ptr<CartState>;

} // namespace zarv
