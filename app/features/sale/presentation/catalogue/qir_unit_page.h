#pragma once

#include <QMetaObject>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zarv {

class QirInputField;

/// The stored units of measure under a search field, without paging: every build lists
/// the units of the unit store whose name contains the search text (ignoring case). A row
/// opens the unit's form ("editUnitOfMeasure") unless the ERP link is on. Rebuilt on every
/// search change and every change of the unit store; no unit shows "UOM олдсонгүй".
class QirUnitPage : public QWidget {
    Q_OBJECT
public:
    explicit QirUnitPage(QWidget* parent = nullptr);
    ~QirUnitPage() override;

    QirInputField* searchField() const { return m_search; }
    /// The rows shown (the empty text excluded).
    QList<QWidget*> rows() const { return m_rows; }
    QLabel* emptyText() const { return m_empty; }

private:
    void rebuild();

    QirInputField* m_search;
    QVBoxLayout* m_column;
    QLabel* m_empty;
    QList<QWidget*> m_rows;
    QString m_searchText;
    QMetaObject::Connection m_unitSub;
};

} // namespace zarv
