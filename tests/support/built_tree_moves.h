#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace zarv::test {

/// Notes, while it lives, every widget of the application moved to another parent while it
/// already holds what `built` looks for (by default: any child widget). Under the
/// application's style sheet such a move styles the whole tree again, widget by widget, so a
/// screen that builds its parts where they are shown moves none. Each entry is the class
/// name, '#' and the object name.
class BuiltTreeMoves : public QObject {
public:
    using Built = std::function<bool(const QWidget& widget)>;

    explicit BuiltTreeMoves(Built built = {}) : m_built(std::move(built)) { qApp->installEventFilter(this); }
    ~BuiltTreeMoves() override { qApp->removeEventFilter(this); }

    QStringList moved;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange)
            if (auto* widget = qobject_cast<QWidget*>(watched))
                if (m_built ? m_built(*widget) : !widget->findChildren<QWidget*>().isEmpty())
                    moved.append(QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#')
                                 + widget->objectName());
        return QObject::eventFilter(watched, event);
    }

private:
    Built m_built;
};

} // namespace zarv::test
