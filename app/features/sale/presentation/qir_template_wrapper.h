#pragma once

#include <QList>
#include <QObject>
#include <QWidget>

#include <memory>

namespace zarv {

class ControllerCore;
class ControllerRestaurant;
class QirSaleItemState;
class QirSaleState;
class QirSaleTabbarState;

/// Exposes the sale module's notifiers to every screen of the view it wraps: the given
/// further providers first, then the restaurant controller, the library state, the core
/// controller and the item state (process-wide singletons). A screen finds the wrapper
/// around it with of().
class QirTemplateWrapper : public QWidget {
    Q_OBJECT
public:
    QirTemplateWrapper(QWidget* view, QList<std::shared_ptr<QObject>> providers = {}, QWidget* parent = nullptr);

    /// The wrapper around `widget`, or null.
    static QirTemplateWrapper* of(const QWidget* widget);

    ControllerRestaurant& restaurant() const;
    QirSaleState& saleState() const;
    ControllerCore& core() const;
    QirSaleItemState& itemState() const;
    /// The library tabs and favourites of the sale home.
    QirSaleTabbarState& tabbarState() const;

    /// The first further provider of type T, or null.
    template<typename T>
    T* provider() const
    {
        for (const std::shared_ptr<QObject>& candidate : m_providers)
            if (T* typed = qobject_cast<T*>(candidate.get()))
                return typed;
        return nullptr;
    }

    QWidget* view() const { return m_view; }

private:
    QList<std::shared_ptr<QObject>> m_providers;
    QWidget* m_view;
};

} // namespace zarv
