/*
 * Shows one button per configured item in a column and runs the tapped item's callback after
 * closing the dialog. The choice is reported through that callback alone; the route closes without
 * a value.
 */
#include "kit/dialogs/select_option_dialog.h"

#include "foundation/log/log_service.h"
#include "kit/dialogs/dialog_route.h"
#include "utilities/automation_helper.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace zarv {

SelectOptionDialog::SelectOptionDialog(SelectOptionDialogConfig config, QWidget* parent)
    : DialogFrame(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("selectOptionDialog"));
    setProperty("qirRole", QStringLiteral("dialog"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    for (int i = 0; i < m_config.items.size(); ++i) {
        const SelectOptionDialogItem& item = m_config.items[i];
        QPushButton* button = dialogButton(item.label, item.style, 50, this);
        AutomationHelper::withAutomationId(
            button, AutomationHelper::generateAutomationId(QStringLiteral("option"), QStringLiteral("button"),
                                                           QStringLiteral("select_option_dialog"),
                                                           QString::number(i + 1)));
        column->addWidget(button);
        // The callback is copied into the handler, so it does not depend on the loop's reference
        // to the item.
        connect(button, &QPushButton::clicked, this, [this, onTap = item.onTap] {
            // Closing first lets the callback open another dialog without this one beneath it. The
            // button survives the call, as the route deletes its widgets later from the event
            // loop.
            closeDialog(this);
            if (!onTap)
                return;
            // An exception must not travel out through Qt's signal delivery, so it ends here in
            // the log.
            try {
                onTap();
            } catch (const std::exception& e) {
                logError(QStringLiteral("[DialogService] option failed: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                logError(QStringLiteral("[DialogService] option failed"));
            }
        });
    }
}

QRect SelectOptionDialog::placement(const QSize& window) const
{
    const DialogGeometry::CardBounds bounds = DialogGeometry::selectOption(window);
    // The inset is taken off both sides: a window of 800 with an inset of 100 leaves 600, and the
    // height is measured for that width.
    const int width = int(window.width() - 2 * bounds.horizontalInset);
    return DialogGeometry::inset(window, bounds, wantedHeight(width));
}

} // namespace zarv
