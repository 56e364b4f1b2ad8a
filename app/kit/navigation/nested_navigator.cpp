/*
 * Keeps a stack of pages that all fill the navigator, the last in the list on top. A push builds a
 * page, stacks it, starts its entrance and then tells the observers; once the page reports that it
 * has settled, those beneath are hidden. A pop shows the one beneath again.
 */
#include "kit/navigation/nested_navigator.h"

#include "kit/navigation/qir_page_route.h"

#include <QPointer>
#include <QResizeEvent>

namespace zarv {

NestedNavigator::NestedNavigator(RouteGenerator onGenerateRoute, QList<std::shared_ptr<NavigatorObserver>> observers,
                                 const QString& initialRoute, QWidget* parent)
    : QWidget(parent), m_generate(std::move(onGenerateRoute)), m_observers(std::move(observers))
{
    setObjectName(QStringLiteral("nestedNavigator"));
    push(RouteSettings{initialRoute}, true);
}

QirPageRoute* NestedNavigator::pushNamed(const QString& name, const QVariant& arguments)
{
    return push(RouteSettings{name, arguments}, false);
}

QirPageRoute* NestedNavigator::push(const RouteSettings& settings, bool initial)
{
    RouteSettings inside = settings;
    inside.host = this;
    QirPageRoute* page = m_generate ? m_generate(inside) : nullptr;
    if (!page)
        return nullptr;
    QirPageRoute* previous = top();
    page->setParent(this);
    page->setGeometry(rect());
    m_pages.append(page);
    // Connected before the entrance, as showInPlace emits settled at once. A page that settles
    // after another was pushed over it hides nothing, since it is still seen beneath the one
    // coming in.
    connect(page, &QirPageRoute::settled, this, [this, page = QPointer<QirPageRoute>(page)] {
        if (page && page == top())
            hideCoveredPages();
    });
    page->show();
    page->raise();
    if (initial)
        page->showInPlace();
    else
        page->enter();
    for (const auto& observer : m_observers)
        observer->didPush(page, previous);
    return page;
}

bool NestedNavigator::pop()
{
    if (m_pages.size() <= 1)
        return false;
    QirPageRoute* page = m_pages.takeLast();
    page->hide();
    QirPageRoute* previous = top();
    // Hidden since the popped page settled, if it had.
    previous->show();
    for (const auto& observer : m_observers)
        observer->didPop(page, previous);
    // Deletion waits for the event loop, so the observers above still get a live page.
    page->deleteLater();
    return true;
}

QirPageRoute* NestedNavigator::top() const
{
    return m_pages.isEmpty() ? nullptr : m_pages.last();
}

void NestedNavigator::hideCoveredPages()
{
    for (int i = 0; i + 1 < m_pages.size(); ++i)
        m_pages[i]->hide();
}

void NestedNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, so a pop uncovers one that already fits.
    for (QirPageRoute* page : m_pages)
        page->setGeometry(rect());
}

} // namespace zarv
