/*
 * Opens modal dialogs over one window and keeps their stack. The ready-made openers build a frame
 * and hand it to showModal(), which wraps it in a route on the window's overlay layer, records the
 * route in m_routes and starts the fade-in. The route's closed signal takes it out of the list
 * again and moves the focus to the dialog now on top. initialize() has to run before a dialog can
 * open: without a window, openers give null or a task without a value.
 */
#include "kit/dialogs/dialog_service.h"

#include "foundation/log/log_service.h"
#include "kit/basics/kit_debug.h"
#include "kit/overlay/overlay_layer.h"

#include <QApplication>

namespace zarv {

namespace {

Barrier barrierOf(const DialogOptions& options)
{
    return options.dismissible ? Barrier::dismissible : Barrier::blocking;
}

QCoro::Task<std::optional<QVariant>> noResult()
{
    co_return std::nullopt;
}

// Folds the closing value into yes or none: true gives true, while false and a missing value both
// give none. The task is taken by value so that the coroutine frame owns it across the await.
QCoro::Task<std::optional<bool>> confirmedOf(QCoro::Task<std::optional<QVariant>> closing)
{
    const std::optional<QVariant> result = co_await closing;
    if (result && result->toBool())
        co_return true;
    co_return std::nullopt;
}

} // namespace

DialogService::DialogService()
{
    // Needs the QApplication to exist already. With this as context, the connection ends together
    // with the service.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusInside(now); });
}

DialogService::DialogService(QWidget* window) : DialogService()
{
    initialize(window);
}

DialogService::~DialogService() = default;

void DialogService::initialize(QWidget* window)
{
    m_window = window;
    // A layer that is already there is reused, so a repeated call for the same window does not
    // stack a second one.
    if (window && !OverlayLayer::enclosing(window))
        OverlayLayer::install(window);
}

DialogRoute* DialogService::showModal(DialogFrame* frame, Barrier barrier, const DialogTransition& transition,
                                      QRgb barrierColour)
{
    if (!frame)
        return nullptr;
    OverlayLayer* layer = m_window ? OverlayLayer::enclosing(m_window) : nullptr;
    if (!layer) {
        logError(QStringLiteral("[DialogService] no main window: dialog not opened"));
        // The frame was handed over by the caller, so it is deleted here when no route can take
        // it.
        delete frame;
        return nullptr;
    }
    QWidget* window = layer->window();
    auto* route = new DialogRoute(frame, barrier, transition, window);
    route->setBarrierColour(barrierColour);
    route->setGeometry(window->rect());
    layer->add(route);
    connect(layer, &OverlayLayer::resized, route, [route] {
        if (QWidget* parent = route->parentWidget())
            route->setGeometry(parent->rect());
    });
    // Toasts stay above dialogs.
    for (QWidget* toast : window->findChildren<QWidget*>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly))
        toast->raise();
    // Must precede setFocus() below: keepFocusInside() would otherwise still take an older dialog
    // for the top one and pull the focus back to it.
    m_routes.append(route);
    connect(route, &DialogRoute::closed, this, [this, route] {
        m_routes.removeAll(route);
        // Routes destroyed in the meantime have left null pointers behind; they go in the same
        // sweep.
        m_routes.removeAll(nullptr);
        if (DialogRoute* top = topDialog())
            top->setFocus(Qt::OtherFocusReason);
    });
    route->fadeIn();
    route->setFocus(Qt::OtherFocusReason);
    return route;
}

QCoro::Task<std::optional<QVariant>> DialogService::showDialogBox(QWidget* content, const QString& title,
                                                                  DialogOptions options)
{
    DialogRoute* route = showModal(new HalfScreenDialog(title, content, options), barrierOf(options),
                                   DialogTransition::frame(), options.barrierColour);
    if (!route)
        return noResult();
    return route->result();
}

DialogRoute* DialogService::showCustomDialogBox(QWidget* content, const QString& title, DialogOptions options)
{
    // Done before the route is built, so that no widget of the window holds the focus at that
    // moment. The focus change to null is ignored by keepFocusInside().
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    return showModal(new CustomDialog(title, content, options), barrierOf(options), DialogTransition::frame(),
                     options.barrierColour);
}

DialogRoute* DialogService::showFullscreenDialogBox(QWidget* content, const QString& title, DialogOptions options)
{
    QString description = QStringLiteral("null");
    if (content) {
        description = QString::fromLatin1(content->metaObject()->className());
        if (!content->objectName().isEmpty())
            description += QStringLiteral("(\"%1\")").arg(content->objectName());
    }
    kitDebug(QStringLiteral("🔍 [DialogService] showFullscreenDialogBox: ") + description);
    return showModal(new FullScreenDialog(title, content, options), barrierOf(options), DialogTransition::frame(),
                     options.barrierColour);
}

QCoro::Task<std::optional<bool>> DialogService::showConfirmationDialogBox(ConfirmationDialogConfig config,
                                                                          Barrier barrier)
{
    // Checked before the config is moved into the frame.
    if (!config.onConfirm) {
        logError(QStringLiteral("[DialogService] confirmation dialog without onConfirm: not opened"));
        return confirmedOf(noResult());
    }
    DialogRoute* route = showModal(new ConfirmationDialog(std::move(config)), barrier, DialogTransition::quick());
    if (!route)
        return confirmedOf(noResult());
    return confirmedOf(route->result());
}

DialogRoute* DialogService::showSelectOptionDialogBox(SelectOptionDialogConfig config)
{
    return showModal(new SelectOptionDialog(std::move(config)), Barrier::blocking, DialogTransition::quick());
}

QList<DialogRoute*> DialogService::openDialogs() const
{
    QList<DialogRoute*> open;
    // Appending in opening order makes the list run from lowest to highest, which topDialog()
    // relies on when it takes the last entry.
    for (const QPointer<DialogRoute>& route : m_routes)
        if (route && route->isOpen())
            open.append(route);
    return open;
}

DialogRoute* DialogService::topDialog() const
{
    const QList<DialogRoute*> open = openDialogs();
    return open.isEmpty() ? nullptr : open.last();
}

void DialogService::keepFocusInside(QWidget* now)
{
    DialogRoute* top = topDialog();
    // Focus going nowhere, or to another top-level window such as a popup menu, is left alone;
    // only focus landing elsewhere in the dialog's own window is brought back.
    if (!top || !now || now->window() != top->window())
        return;
    if (DialogRoute::of(now) == top)
        return;
    // Back to the widget of the dialog that had it last (a code being typed goes on into its
    // field), else to the dialog itself. Qt keeps that widget for the dialog and forgets it
    // when it goes; holding a pointer of our own to whatever took the focus is not safe, as
    // focus also passes through widgets that are being destroyed.
    QWidget* inside = top->focusWidget();
    QWidget* target = inside && inside != top && DialogRoute::of(inside) == top && inside->isVisible() && inside->isEnabled()
                          ? inside
                          : top;
    // This raises focusChanged again; the nested call finds the focus inside the top dialog and
    // returns, so it does not loop.
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace zarv
