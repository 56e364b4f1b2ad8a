#pragma once

// Drives the dialogs of the kit in tests: a themed main window with its overlay layer and a
// dialog service, clicks on the barrier, the kit's console lines.

#include "kit/basics/kit_debug.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/overlay_layer.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_plugin.h"
#include "utilities/app_paths.h"

#include <QApplication>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

namespace zarv::test {

/// What a dialog's task delivered, once it has: `done` turns true when the task completed.
template<typename T>
struct Outcome {
    bool done = false;
    T value{};
};

namespace detail {
template<typename T>
QCoro::Task<> keepOutcome(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    T value = co_await task;
    out->value = std::move(value);
    out->done = true;
}
} // namespace detail

/// Follows `task` without blocking: the returned outcome fills in when the task completes
/// (after the test lets the event loop run).
template<typename T>
std::shared_ptr<Outcome<T>> follow(QCoro::Task<T>&& task)
{
    auto out = std::make_shared<Outcome<T>>();
    detail::keepOutcome(std::move(task), out);
    return out;
}

/// Collects the kit's console lines ("zarv.kit") while it lives.
class KitDebugLines {
public:
    KitDebugLines()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&KitDebugLines::handle);
    }
    ~KitDebugLines() { qInstallMessageHandler(m_previous); }
    KitDebugLines(const KitDebugLines&) = delete;
    KitDebugLines& operator=(const KitDebugLines&) = delete;

    QStringList all() const { return lines(); }
    bool contains(const QString& line) const { return lines().contains(line); }
    void clear() { lines().clear(); }

private:
    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QByteArray(context.category) == "zarv.kit")
            lines().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};

/// A main window of the given size with the light preset applied, its overlay layer
/// installed and a dialog service over it.
class DialogWindow {
public:
    explicit DialogWindow(QSize size = QSize(1280, 720))
    {
        AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
        if (const ThemePresetsResult loaded = ThemePlugin::loadPresets(); loaded.presets)
            applyTheme(ThemePlugin::getThemeData(loaded.presets->lightTheme));
        window.setObjectName(QStringLiteral("mainWindow"));
        window.resize(size);
        OverlayLayer::install(&window);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        dialogs.initialize(&window);
    }
    ~DialogWindow()
    {
        // Routes go before the window; pending deletions run.
        for (DialogRoute* route : dialogs.openDialogs())
            delete route;
        QApplication::processEvents();
    }

    /// Waits until the dialog's fade-in has finished and its layout is done, or until it has
    /// closed (a dialog can close itself and go while it fades in).
    static void settle(DialogRoute* route)
    {
        const QPointer<DialogRoute> shown(route);
        if (shown)
            (void)QTest::qWaitFor([&shown] { return !shown || !shown->isFading(); }, 2000);
        QApplication::processEvents();
    }
    /// A click on the barrier, in the window's top-left corner (outside every card).
    void tapOutside(DialogRoute* route, QPoint at = QPoint(5, 5))
    {
        QTest::mouseClick(route, Qt::LeftButton, Qt::NoModifier, at);
    }
    /// Clicks a button of the dialog found by its object name; false when there is none.
    template<typename T = QPushButton>
    static T* find(QWidget* in, const QString& name)
    {
        return in ? in->findChild<T*>(name) : nullptr;
    }
    /// Lets queued work (deletions, resumed openers) run.
    static void drain()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget window;
    DialogService dialogs;
};

} // namespace zarv::test
