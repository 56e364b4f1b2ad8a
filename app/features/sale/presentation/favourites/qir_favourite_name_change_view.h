#pragma once

#include <QWidget>

namespace zarv {

class QirDynamicButton;
class QirInputField;

/// The content of the rename dialog of a favourite page: a field (hint "Нэр", empty at
/// first) and the button "Нэр солих", enabled while the field holds any text. The button
/// renames the page `tabIndex` in the tab state and closes the dialog.
class QirFavouriteNameChangeView : public QWidget {
    Q_OBJECT
public:
    explicit QirFavouriteNameChangeView(qint64 tabIndex, QWidget* parent = nullptr);

    QirInputField* field() const { return m_field; }
    QirDynamicButton* button() const { return m_button; }

private:
    void refreshButton();

    qint64 m_tabIndex;
    QirInputField* m_field = nullptr;
    QirDynamicButton* m_button = nullptr;
};

} // namespace zarv
