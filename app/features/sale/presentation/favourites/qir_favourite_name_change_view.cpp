/*
 * Builds the small form that renames a favourite page. Each edit of the field passes through
 * refreshButton, which gives the button a tap action or leaves it without one; the tap writes the
 * name to the shared tab state and then closes the dialog.
 */
#include "features/sale/presentation/favourites/qir_favourite_name_change_view.h"

#include "features/sale/presentation/home/qir_sale_tabbar_state.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_route.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zarv {

QirFavouriteNameChangeView::QirFavouriteNameChangeView(qint64 tabIndex, QWidget* parent)
    : QWidget(parent), m_tabIndex(tabIndex)
{
    setObjectName(QStringLiteral("qirFavouriteNameChangeView"));
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QirInputFieldSettings settings;
    settings.hint = QStringLiteral("Нэр");
    settings.borderType = BorderType::full;
    settings.onChanged = [this](const QString&) { refreshButton(); };
    m_field = new QirInputField(settings, this);
    column->addWidget(m_field);
    m_button = new QirDynamicButton(QirDynamicButtonSettings{}, this);
    column->addWidget(m_button);
    refreshButton();
}

void QirFavouriteNameChangeView::refreshButton()
{
    QirDynamicButtonSettings settings;
    settings.label = QStringLiteral("Нэр солих");
    settings.fullWidth = true;
    settings.borderRadius = 8;
    // Only an empty string leaves onTap unset, so a single space already counts as a name. The
    // action reads the field when tapped, not when it was built, and does nothing if the form is
    // gone by then.
    if (!m_field->text().isEmpty())
        settings.onTap = [self = QPointer<QirFavouriteNameChangeView>(this)] {
            if (!self)
                return;
            QirSaleTabbarState::instance().changeName(self->m_field->text(), self->m_tabIndex);
            closeDialog(self);
        };
    m_button->setSettings(std::move(settings));
}

} // namespace zarv
