/*
 * Puts one screen into a margin-free layout and lets widgets inside it reach the sale module's
 * shared state by climbing their parent chain. The accessors return process-wide instances, so two
 * wrappers hand out the same objects, while the extra providers belong to one wrapper and are kept
 * alive by its shared pointers.
 */
#include "features/sale/presentation/qir_template_wrapper.h"

#include "features/sale/domain/method_channel_qir_template.h"
#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/home/qir_sale_tabbar_state.h"

#include <QVBoxLayout>

namespace zarv {

QirTemplateWrapper::QirTemplateWrapper(QWidget* view, QList<std::shared_ptr<QObject>> providers, QWidget* parent)
    : QWidget(parent), m_providers(std::move(providers)), m_view(view)
{
    setObjectName(QStringLiteral("QirTemplateWrapper"));
    // The bus and the controllers exist before any screen below reads them.
    QirTemplate().controller();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout makes the wrapper the view's parent, and that link is what of() climbs. A null
    // view leaves the page empty.
    if (view)
        column->addWidget(view);
}

QirTemplateWrapper* QirTemplateWrapper::of(const QWidget* widget)
{
    // The walk starts at the widget itself, so a wrapper finds itself and the innermost of nested
    // wrappers wins. A null widget skips the loop.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* wrapper = qobject_cast<QirTemplateWrapper*>(const_cast<QWidget*>(w)))
            return wrapper;
    return nullptr;
}

ControllerRestaurant& QirTemplateWrapper::restaurant() const
{
    return ControllerRestaurant::instance();
}

QirSaleState& QirTemplateWrapper::saleState() const
{
    return QirSaleState::instance();
}

ControllerCore& QirTemplateWrapper::core() const
{
    return ControllerCore::instance();
}

QirSaleItemState& QirTemplateWrapper::itemState() const
{
    return QirSaleItemState::instance();
}

QirSaleTabbarState& QirTemplateWrapper::tabbarState() const
{
    return QirSaleTabbarState::instance();
}

} // namespace zarv
