/*
 * Keeps the stack of pages and turns each push into a coroutine that finishes when its page
 * leaves. Both pushNamed and push go through pushPage, which records the page, shows it and then
 * waits on the page's completion object; pop or the destructor fills that object in. The stack
 * entry and the waiting coroutine share the completion, so it outlives the entry. One guarded
 * handle gives the rest of the process the current navigator.
 */
#include "kit/navigation/root_navigator.h"

#include "foundation/notifiers/lifetime.h"

#include <qcorosignal.h>

namespace zarv {

namespace {

QPointer<RootNavigator>& navigatorHandle()
{
    // Being a QPointer, the handle reads null again once the navigator it names is destroyed.
    static QPointer<RootNavigator> handle;
    return handle;
}

/// Tells the push that its page is gone, with the page's result.
class PageCompletion : public QObject {
    Q_OBJECT
public:
    std::optional<QVariant> result;
    void complete(const QVariant& value)
    {
        if (result)
            return;
        // Stored before the signal, since a coroutine resumed by it reads the result at once. The
        // first result stands: a later call returns above without emitting.
        result = value;
        Q_EMIT completed();
    }
Q_SIGNALS:
    void completed();
};

} // namespace

struct RootNavigator::Page {
    QPointer<QWidget> widget;
    std::optional<ZarvRoutes> route;
    std::optional<PageTransitionType> transition;
    std::shared_ptr<PageCompletion> completion = std::make_shared<PageCompletion>();
};

RootNavigator::RootNavigator(ProviderScope& scope, QWidget* parent) : QStackedWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("root_navigator"));
}

RootNavigator::~RootNavigator()
{
    // The stack is emptied before the waiting pushes are told, so code that runs on a completion
    // finds no pages left here.
    std::vector<std::unique_ptr<Page>> pages = std::move(m_pages);
    for (auto& page : pages)
        page->completion->complete(QVariant());
}

QCoro::Task<QVariant> RootNavigator::pushNamed(QString name, QVariant arguments)
{
    const PageRoute page = ZarvRouter::generateRoute(RouteSettings{name, arguments});
    QWidget* screen = page.build(m_scope, this);
    auto pushing = pushPage(screen, page.route, page.transition);
    QVariant result = co_await pushing;
    co_return result;
}

void RootNavigator::openNamed(const QString& name, const QVariant& arguments)
{
    QCoro::Task<QVariant> opening = pushNamed(name, arguments);
    Q_UNUSED(opening); // runs on; its result is not needed
}

QCoro::Task<QVariant> RootNavigator::push(QWidget* screen, std::optional<PageTransitionType> transition)
{
    auto pushing = pushPage(screen, std::nullopt, transition);
    QVariant result = co_await pushing;
    co_return result;
}

QCoro::Task<QVariant> RootNavigator::pushPage(QWidget* screen, std::optional<ZarvRoutes> route,
                                              std::optional<PageTransitionType> transition)
{
    const Alive alive(this);
    auto page = std::make_unique<Page>();
    page->widget = screen;
    page->route = route;
    page->transition = transition;
    // A second owner, taken before `page` moves into the stack: pop destroys the entry while this
    // coroutine still needs the completion.
    std::shared_ptr<PageCompletion> completion = page->completion;
    addWidget(screen);
    setCurrentWidget(screen);
    m_pages.push_back(std::move(page));
    Q_EMIT pagesChanged();
    // A slot of pagesChanged may already have popped this page. Its signal would then have fired
    // before the wait began, and waiting for it would never end.
    if (!completion->result) {
        auto completing = qCoro(completion.get(), &PageCompletion::completed);
        co_await completing;
        if (!alive)
            co_return {};
    }
    QVariant result = completion->result.value_or(QVariant());
    co_return result;
}

bool RootNavigator::pop(const QVariant& result)
{
    if (m_pages.size() <= 1)
        return false;
    std::unique_ptr<Page> page = std::move(m_pages.back());
    m_pages.pop_back();
    // The widget may have been deleted elsewhere, which leaves the pointer null. Deleting later
    // lets a screen's own handler call pop and still return into a live object.
    if (page->widget) {
        removeWidget(page->widget);
        page->widget->deleteLater();
    }
    if (!m_pages.empty() && m_pages.back()->widget)
        setCurrentWidget(m_pages.back()->widget);
    Q_EMIT pagesChanged();
    // Comes last, so that the code waiting on the push resumes with the page below already
    // current.
    page->completion->complete(result);
    return true;
}

std::vector<RootNavigator::PageInfo> RootNavigator::pages() const
{
    std::vector<PageInfo> out;
    for (const auto& page : m_pages)
        out.push_back(PageInfo{page->route, page->transition, page->widget.data()});
    return out;
}

QWidget* RootNavigator::top() const
{
    return m_pages.empty() ? nullptr : m_pages.back()->widget.data();
}

RootNavigator* navigatorKey()
{
    return navigatorHandle().data();
}

void setNavigatorKey(RootNavigator* navigator)
{
    navigatorHandle() = navigator;
}

} // namespace zarv

#include "root_navigator.moc"
