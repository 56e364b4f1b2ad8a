#pragma once

// The tooltips a cashier reads over a screen: none of them may be a control's automation id.

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace zarv::test {

/// "object name: tooltip" of each widget under `root` (itself included) whose tooltip is an
/// automation id: the object name of a widget of the screen, or words of lower-case letters
/// and digits joined by "_".
inline QStringList idTooltips(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    QSet<QString> ids;
    for (const QWidget* widget : widgets)
        if (!widget->objectName().isEmpty())
            ids.insert(widget->objectName());
    static const QRegularExpression idLike(QStringLiteral("^[\\p{Ll}\\d]+(_[\\p{Ll}\\d]+)+$"));
    QStringList found;
    for (const QWidget* widget : widgets) {
        const QString tip = widget->toolTip();
        if (!tip.isEmpty() && (ids.contains(tip) || idLike.match(tip).hasMatch()))
            found.append(widget->objectName() + QStringLiteral(": ") + tip);
    }
    return found;
}

} // namespace zarv::test
