#pragma once

#include "foundation/records/sale/pos_customer_model.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace zarv {

class QirInputField;
class QirLibraryCustomer;

/// The customer page of the checkout sidebar: downloads the customer list, filters it by
/// name, last name or phone, and publishes the cart commands on the sale module's bus: a tap
/// on the cart's own customer takes it off, a tap on another puts that one on (both close
/// the page), "Тэмдэглэл нэмэх" asks for a note. The plus button asks for the new-customer
/// form. The page itself never changes the cart.
class QirCustomerPage : public QWidget {
    Q_OBJECT
public:
    /// `selected`: the selected cart's customer; `close`: takes the page off the navigator.
    QirCustomerPage(std::optional<PosCustomerModel> selected, std::function<void()> close, QWidget* parent = nullptr);

    /// The customers of `all` whose name, last name or phone holds `text`, ignoring case, in
    /// list order.
    static QList<PosCustomerModel> filterCustomers(const QList<PosCustomerModel>& all, const QString& text);

    QirInputField* searchField() const { return m_search; }
    QToolButton* addButton() const { return m_add; }
    QList<QirLibraryCustomer*> rows() const { return m_rows; }
    /// Whether the empty-list placeholder shows.
    bool showsPlaceholder() const { return m_placeholder != nullptr; }

    /// The tap on a row.
    void tapCustomer(const PosCustomerModel& customer);

private:
    void onSearchChanged(const QString& text);
    void rebuildList();

    std::optional<PosCustomerModel> m_selected;
    std::function<void()> m_close;
    QirInputField* m_search = nullptr;
    QToolButton* m_add = nullptr;
    QWidget* m_listHolder = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_placeholder = nullptr;
    QList<QirLibraryCustomer*> m_rows;
    QList<PosCustomerModel> m_filtered;
};

} // namespace zarv
