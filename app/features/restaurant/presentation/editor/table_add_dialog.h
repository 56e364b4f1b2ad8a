#pragma once

#include "features/restaurant/domain/table_add_form.h"
#include "foundation/records/catalogue/product_search_index.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedLayout;
class QVBoxLayout;

namespace zarv::restaurant {

/// The form that creates several tables of the current hall at once, or edits the selected
/// tables together: base name, naming mode, count, seats and the time charge with its
/// minutes and product. A valid input closes the dialog and hands the records over; a
/// refusal is an error toast and the form stays.
class TableAddDialog : public QWidget {
    Q_OBJECT
public:
    using Registered = std::function<void(QList<TableHiveModel>)>;

    /// `tables`: the tables to edit (none: create). `items`: the saleable products (none:
    /// ProductService's). `hallTables`: the hall's tables (none: RestaurantService's
    /// current tables).
    TableAddDialog(QList<TableHiveModel> tables, Registered onRegistered, std::optional<QList<ItemRef>> items = std::nullopt,
                   std::optional<QList<TableHiveModelPtr>> hallTables = std::nullopt, QWidget* parent = nullptr);

    /// Runs the checks and, when they pass, closes the dialog and hands the records over.
    void onRegister();

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* countField() const { return m_count; }
    QLineEdit* seatField() const { return m_seats; }
    QLineEdit* minutesField() const { return m_minutes; }
    QCheckBox* paidBox() const { return m_paid; }
    QRadioButton* autoNaming() const { return m_auto; }
    const QList<QLineEdit*>& tableNameFields() const { return m_nameFields; }
    void chooseItem(const QString& pk);
    bool showsEmptyCatalogue() const;

private:
    void updateTableControllers();
    void rebuildNameBlock();
    void refreshPaid();
    void showItemSelection();

    QList<TableHiveModel> m_tables;
    Registered m_onRegistered;
    QList<ItemRef> m_items;
    QList<TableHiveModelPtr> m_hallTables;
    std::optional<QString> m_selectedItemId;
    QLineEdit* m_name;
    QRadioButton* m_auto;
    QRadioButton* m_manual;
    QLineEdit* m_count;
    QLineEdit* m_seats;
    QCheckBox* m_paid;
    QWidget* m_paidBlock;
    QLineEdit* m_minutes;
    QPushButton* m_itemRow;
    QWidget* m_namesBlock;
    QVBoxLayout* m_namesColumn;
    QList<QLineEdit*> m_nameFields;
    QStackedLayout* m_stack;
    QWidget* m_form;
    QWidget* m_warning;
};

} // namespace zarv::restaurant
