#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <QMetaObject>

#include <functional>

class QObject;

namespace zarv {

/// The sub-windows of the application: other copies of the program, each a window of its own
/// that this process created and owns. The customer display is the only one.
///
/// Every operation on a window that is gone (or was never created) throws
/// std::runtime_error; nothing else throws.
class MultiWindowService {
public:
    virtual ~MultiWindowService() = default;

    /// Starts a new window with `argument` as its only start argument. Its id (1, 2, …), or
    /// -1 when it could not be started.
    virtual QCoro::Task<int> createWindow(QString argument) = 0;
    /// The ids of the windows created here that are still open, oldest first.
    virtual QList<int> subWindowIds() const = 0;

    virtual void setTitle(int windowId, const QString& title) = 0;
    /// Left, top, width and height in logical pixels of the desktop.
    virtual void setFrame(int windowId, const QRectF& frame) = 0;
    virtual void show(int windowId) = 0;
    virtual void hide(int windowId) = 0;
    /// Closes the window; completes once it is gone.
    virtual QCoro::Task<> close(int windowId) = 0;
    /// Calls `method` on the window with `arguments`. The window's answer is not waited for.
    virtual void invokeMethod(int windowId, const QString& method, const nlohmann::ordered_json& arguments) = 0;
    /// Calls `listener` with a window's id as soon as the window has gone without being
    /// closed here (it crashed, was killed, or failed after it started), while `context`
    /// lives. The window is then no longer among subWindowIds().
    virtual QMetaObject::Connection onWindowEnded(QObject* context, std::function<void(int windowId)> listener) = 0;
};

/// The lines between a window process and its owner. The owner writes one compact JSON
/// object per line on the window's standard input; the window answers each call it carried
/// out with the line {"success":true} on its standard output, and ends (exit code 0) when its
/// standard input closes. Nothing else reaches a window: no socket, no pipe of a name.
///
///   {"method":"setTitle","title":"ZarvPOS Customer Display"}
///   {"method":"setFrame","left":1220.0,"top":100.0,"width":700.0,"height":600.0}
///   {"method":"show"}   {"method":"hide"}   {"method":"close"}
///   {"method":"updateState","arguments":{"mode":"cart","cartData":{…}}}
///
/// A line over kMaxLineBytes, one that is not JSON or not an object, or one of another
/// method, is ignored (and logged by the window).
namespace WindowChannel {

inline constexpr qsizetype kMaxLineBytes = 1024 * 1024;

/// The line (with its "\n") of a call without arguments of its own.
QByteArray line(const QString& method);
/// The line of a call with extra keys: every key of `fields` follows "method".
QByteArray line(const QString& method, const nlohmann::ordered_json& fields);
/// The line of a method call on the window: {"method": method, "arguments": arguments}.
QByteArray callLine(const QString& method, const nlohmann::ordered_json& arguments);
/// The window's answer to a call it carried out, with its "\n".
QByteArray successLine();

} // namespace WindowChannel

} // namespace zarv
