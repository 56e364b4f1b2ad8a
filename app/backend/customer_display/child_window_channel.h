#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace zarv {

/// The window side of the lines of WindowChannel: reads the owner's lines from this
/// process's standard input, carries out the window calls (title, frame, show, hide, close)
/// on the top-level window of `content`, hands every other method call to the call handler,
/// answers each call it carried out on standard output, and ends the application with exit
/// code 0 when standard input closes or the window is closed.
///
/// Lines that cannot be carried out (not JSON, not an object, over the size limit, of an
/// unknown method) are ignored with a console line; the window stays as it was.
class ChildWindowChannel : public QObject {
    Q_OBJECT
public:
    /// Handles a method call that is not a window call; false when it does not know it.
    using CallHandler = std::function<bool(const QString& method, const nlohmann::ordered_json& arguments)>;

    ChildWindowChannel(QWidget* content, CallHandler handler);
    ~ChildWindowChannel() override;

    /// Starts reading standard input on a reader thread of its own; the lines are handled on
    /// this object's thread, in order.
    void startReadingStandardInput();

    /// Handles one line (without its "\n"). True when it was carried out and answered.
    bool handleLine(const QByteArray& line);
    /// What the application does when input ends or the window is closed (QCoreApplication::
    /// exit(0) by default; tests watch it).
    void setFinish(std::function<void()> finish) { m_finish = std::move(finish); }
    /// Where the answers go (standard output by default).
    void setAnswerSink(std::function<void(const QByteArray& line)> sink) { m_answer = std::move(sink); }

    /// The reader's notices, handled on this object's thread.
    void inputEnded();
    void lineTooLong();

    struct ReaderState;

private:
    bool handleWindowCall(const QString& method, const nlohmann::ordered_json& call);

    QPointer<QWidget> m_content;
    CallHandler m_handler;
    std::function<void()> m_finish;
    std::function<void(const QByteArray&)> m_answer;
    std::shared_ptr<ReaderState> m_reader;
};

} // namespace zarv
