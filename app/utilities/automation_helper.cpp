/*
 * Composes automation identifiers and attaches them to widgets.
 */
#include "utilities/automation_helper.h"

#include <QStringList>
#include <QWidget>

namespace zarv::AutomationHelper {

QString generateAutomationId(const QString& elementName, const QString& controlKind, const QString& screenName,
                             const QString& specificIdentifier)
{
    // The screen comes first in the identifier although it is the third parameter.
    QStringList parts{screenName, controlKind, elementName};
    if (!specificIdentifier.isEmpty())
        parts << specificIdentifier;
    return parts.join(QLatin1Char('_')).toLower();
}

QWidget* withAutomationId(QWidget* control, const QString& id)
{
    // A null control is handed back, so calls can be chained without a check.
    if (!control)
        return control;
    control->setObjectName(id);
    control->setAccessibleName(id);
    return control;
}

} // namespace zarv::AutomationHelper
