/*
 * Turns lines on standard input into calls on a window. A detached thread cuts the input into
 * lines and queues them to the UI thread, where handleLine() parses each one, tries the window
 * calls first and the call handler second, and writes one success line once the call is done. The
 * thread and the channel share only ReaderState, whose lock and flag decide whether a line may
 * still be posted. The end of the input and a completed "close" both lead to the finish callback.
 */
#include "backend/customer_display/child_window_channel.h"

#include "backend/customer_display/multi_window_service.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdio>
#include <cstring>
#include <vector>
#include <mutex>
#include <thread>

namespace zarv {

/// Shared by the reader thread and the channel: the thread posts to the application only
/// while `open` is set, which the channel clears (under the lock) before it goes away.
struct ChildWindowChannel::ReaderState {
    std::mutex mutex;
    bool open = true;
    QPointer<ChildWindowChannel> channel; // read on the UI thread only
};

namespace {

void printChannelLine(const QString& message)
{
    qDebug().noquote() << message;
}

/// Posts `work` to the UI thread unless the channel has gone; false once it has.
template<typename Work>
bool postToChannel(const std::shared_ptr<ChildWindowChannel::ReaderState>& state, Work work)
{
    // The lock is held until the work is queued, so the destructor cannot clear `open` between the
    // check and the post.
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->open)
        return false;
    // The event goes to the application object, because the channel may be deleted while the event
    // waits. The channel pointer is read only when the work runs on the UI thread; if it is null
    // by then, the work is dropped.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, work = std::move(work)] {
            if (ChildWindowChannel* channel = state->channel)
                work(*channel);
        },
        Qt::QueuedConnection);
    return true;
}

/// Reads standard input until it ends, in chunks, and posts each whole line; a line over the
/// limit is dropped as it arrives (only a notice is posted), so its size never matters.
void readStandardInput(std::shared_ptr<ChildWindowChannel::ReaderState> state)
{
    std::vector<char> chunk(64 * 1024);
    QByteArray line;
    bool overlong = false;
    // fgets stores at most one byte less than the chunk size, so a line of 65536 bytes or more
    // takes several rounds, and only the round that holds the '\n' completes it.
    while (std::fgets(chunk.data(), int(chunk.size()), stdin)) {
        const qsizetype read = qsizetype(std::strlen(chunk.data()));
        const bool ends = read > 0 && chunk[size_t(read - 1)] == '\n';
        if (!overlong)
            line.append(chunk.data(), ends ? read - 1 : read);
        // A line of exactly the limit still passes. Once over it, the rest of the line is read and
        // thrown away up to its '\n', so the next line starts clean.
        if (!overlong && line.size() > WindowChannel::kMaxLineBytes) {
            overlong = true;
            line.clear();
            line.squeeze();
        }
        if (!ends)
            continue;
        bool posted = false;
        if (overlong) {
            posted = postToChannel(state, [](ChildWindowChannel& channel) { channel.lineTooLong(); });
        } else {
            // Accepts "\r\n" endings too: "{}\r\n" is collected as "{}\r" and posted as "{}".
            if (line.endsWith('\r'))
                line.chop(1);
            posted = postToChannel(state, [whole = line](ChildWindowChannel& channel) { channel.handleLine(whole); });
        }
        // The channel has gone, so the thread ends instead of reading on for nobody.
        if (!posted)
            return;
        line.clear();
        overlong = false;
    }
    // Input that ends without a final '\n' still delivers its last line.
    if (!line.isEmpty() && !overlong)
        postToChannel(state, [whole = line](ChildWindowChannel& channel) { channel.handleLine(whole); });
    // Queued behind the lines posted before it, so those are handled before the application is
    // told to finish.
    postToChannel(state, [](ChildWindowChannel& channel) { channel.inputEnded(); });
}

// A missing key and a value that is not a number, such as the string "700", both give the
// fallback.
double channelNumberOr(const nlohmann::ordered_json& map, const char* key, double fallback)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : fallback;
}

} // namespace

ChildWindowChannel::ChildWindowChannel(QWidget* content, CallHandler handler)
    : QObject(content)
    , m_content(content)
    , m_handler(std::move(handler))
    , m_finish([] { QCoreApplication::exit(0); })
    , m_answer([](const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        // Output to a pipe is usually buffered in blocks; without the flush the answer could wait
        // there while the owner waits for it.
        std::fflush(stdout);
    })
{
}

ChildWindowChannel::~ChildWindowChannel()
{
    // Taking the lock waits for a post in progress. The thread holds its own share of the state,
    // so it can still read `open` after the channel has gone.
    if (m_reader) {
        std::lock_guard<std::mutex> lock(m_reader->mutex);
        m_reader->open = false;
    }
}

void ChildWindowChannel::startReadingStandardInput()
{
    // A second reader would compete for the same input and split the lines between two threads, so
    // a repeated call does nothing.
    if (m_reader)
        return;
    m_reader = std::make_shared<ReaderState>();
    m_reader->channel = this;
    // Detached: a read blocked on the input must not hold up the end of the process.
    std::thread(readStandardInput, m_reader).detach();
}

bool ChildWindowChannel::handleLine(const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return false;
    // Checked here as well because handleLine() is public and may be given a line that did not
    // come through the reader.
    if (line.size() > WindowChannel::kMaxLineBytes) {
        lineTooLong();
        return false;
    }
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested
    // next.
    const nlohmann::ordered_json call = nlohmann::ordered_json::parse(line.constBegin(), line.constEnd(), nullptr, false);
    if (call.is_discarded()) {
        printChannelLine(QStringLiteral("[SecondaryDisplay] Ignored a line that is not JSON (%1 bytes)").arg(line.size()));
        return false;
    }
    if (!call.is_object()) {
        printChannelLine(QStringLiteral("[SecondaryDisplay] Ignored a line that is not an object"));
        return false;
    }
    const auto method = call.find("method");
    if (method == call.end() || !method->is_string()) {
        printChannelLine(QStringLiteral("[SecondaryDisplay] Ignored a line without a method"));
        return false;
    }
    const QString name = QString::fromStdString(method->get<std::string>());
    bool done = false;
    try {
        // The window calls come first, so the call handler does not see a name they claim.
        done = handleWindowCall(name, call);
        if (!done && m_handler) {
            const auto arguments = call.find("arguments");
            // A call without "arguments" reaches the handler as JSON null.
            done = m_handler(name, arguments == call.end() ? nlohmann::ordered_json() : *arguments);
        }
    } catch (const std::exception& e) {
        printChannelLine(QStringLiteral("[SecondaryDisplay] Error handling %1: %2").arg(name, QString::fromUtf8(e.what())));
        return false;
    }
    if (!done) {
        printChannelLine(QStringLiteral("[SecondaryDisplay] Ignored the unknown method ") + name);
        return false;
    }
    // Answered only after the call has been carried out, and before the finish callback, so the
    // answer to "close" is written before the application is told to end.
    if (m_answer)
        m_answer(WindowChannel::successLine());
    if (name == QLatin1String("close") && m_finish)
        m_finish();
    return true;
}

// True means that the name is known, not that the window changed: a missing window or unusable
// values still return true, and handleLine() then answers with success.
bool ChildWindowChannel::handleWindowCall(const QString& method, const nlohmann::ordered_json& call)
{
    QWidget* window = m_content ? m_content->window() : nullptr;
    if (method == QLatin1String("setTitle")) {
        const auto title = call.find("title");
        if (window && title != call.end() && title->is_string())
            window->setWindowTitle(QString::fromStdString(title->get<std::string>()));
        return true;
    }
    if (method == QLatin1String("setFrame")) {
        // Fractions are cut off, so 700.9 becomes 700. A missing width or height becomes 0 and
        // leaves the frame alone, while a missing left or top places the window at 0.
        const int width = int(channelNumberOr(call, "width", 0));
        const int height = int(channelNumberOr(call, "height", 0));
        if (window && width > 0 && height > 0) {
            window->move(int(channelNumberOr(call, "left", 0)), int(channelNumberOr(call, "top", 0)));
            window->resize(width, height);
        }
        return true;
    }
    if (method == QLatin1String("show")) {
        if (window)
            window->show();
        return true;
    }
    if (method == QLatin1String("hide")) {
        if (window)
            window->hide();
        return true;
    }
    // Only hides the window; handleLine() ends the application after the answer has gone out.
    if (method == QLatin1String("close")) {
        if (window)
            window->hide();
        return true;
    }
    return false;
}

void ChildWindowChannel::inputEnded()
{
    printChannelLine(QStringLiteral("[SecondaryDisplay] The main window's input ended; closing"));
    if (m_finish)
        m_finish();
}

void ChildWindowChannel::lineTooLong()
{
    printChannelLine(QStringLiteral("[SecondaryDisplay] Ignored a line over %1 bytes").arg(WindowChannel::kMaxLineBytes));
}

} // namespace zarv
