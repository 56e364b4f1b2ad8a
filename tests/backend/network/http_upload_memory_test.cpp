/*
 * Measures how far the resident set of the process grows while a file of 10 MiB is uploaded
 * through logFile and uploadFile. A local server takes the request on a loopback port, counts the
 * body bytes and drops them, since it shares the process with the client and anything it kept
 * would be measured too. For each upload the kernel's peak counter is reset first, then the
 * current size is read, the upload runs, and the new peak is compared with that size. The order
 * matters, because a peak left from earlier work would hide the growth of this upload.
 */
#include "http_fixture.h"

#include "utilities/app_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace zarv;
using namespace zarv::test;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

/// A back-office that reads every request body and throws it away, so that the only
/// memory an upload takes is the client's. It answers `reply` once the whole body named
/// by Content-Length has arrived.
class DiscardingPeer : public QTcpServer {
public:
    explicit DiscardingPeer(QByteArray reply) : m_reply(std::move(reply))
    {
        // No port is given, so the system picks a free one; address() has to ask for it
        // afterwards.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = nextPendingConnection())
                serve(socket);
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    qint64 bodyBytes = 0;

private:
    void serve(QTcpSocket* socket)
    {
        // Both values are shared pointers because the lambda goes on using them after serve() has
        // returned.
        auto head = std::make_shared<QByteArray>();
        // -1 means that the end of the headers has not been seen yet; from then on it holds the
        // body bytes still to come.
        auto remaining = std::make_shared<qint64>(-1);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, remaining] {
            if (*remaining < 0) {
                *head += socket->readAll();
                // The headers may arrive in pieces, so they are collected until the blank line
                // shows up.
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                *remaining = contentLength(head->left(end)) - (head->size() - end - 4);
                // The read that ends the headers may already hold body bytes. With 120 bytes in
                // head and the blank line at 100, 120 - 100 - 4 = 16 belong to the body, and a
                // Content-Length of 1000 leaves 984.
                bodyBytes += head->size() - end - 4;
                head->clear();
            } else {
                const qint64 got = socket->readAll().size();
                *remaining -= got;
                bodyBytes += got;
            }
            if (*remaining <= 0) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(m_reply.size()) + "\r\n\r\n" + m_reply);
                socket->disconnectFromHost();
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    static qint64 contentLength(const QByteArray& head)
    {
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes before the number is read. Without the header the result is 0, and the reply
        // goes out right after the headers.
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        }
        return 0;
    }

    QByteArray m_reply;
};

/// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 statusBytes(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel writes these values in kB: "VmRSS:   2048 kB" is cut to "2048" and becomes
        // 2097152 bytes.
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

/// Starts a new peak of the resident set at the current size.
bool resetPeakMemory()
{
    // Writing 5 to this file makes Linux set VmHWM back to the present resident size. Where it
    // cannot be written the function returns false and the test is skipped.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

class HttpUploadMemoryTest : public HttpFixture {};

} // namespace

TEST_F(HttpUploadMemoryTest, ATenMegabyteFileIsStreamedFromDisk)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: the resident set measures it, not the upload";
#endif
#endif
    const QString path = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("zarvpos_log.txt"));
    {
        // The inner block closes the file, so all 160 chunks of 64 KiB are flushed before an
        // upload opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray chunk(64 * 1024, 'L');
        for (qint64 written = 0; written < 10 * kMiB; written += chunk.size())
            file.write(chunk);
    }
    DiscardingPeer peer(R"({"path":["B01/zarvpos_log.txt"]})");
    DeploymentSettings settings = DeploymentSettings::current();
    // Each of these modes points at the peer, so the upload reaches it whichever of them is in
    // force.
    for (DevelopmentMode mode : {DevelopmentMode::TESTING, DevelopmentMode::STAGING, DevelopmentMode::PRODUCTION})
        settings.environments[mode] = {peer.address(), peer.address()};
    DeploymentSettings::setCurrent(settings);

    struct Case {
        const char* name;
        std::function<bool()> upload;
    };
    const Case cases[] = {
        {"logFile", [&] { return runTask(http->logFile({{"brc", "B01"}, {"data", QStringList{path}}}, [](double) {})); }},
        {"uploadFile",
         [&] { return !runTask(http->uploadFile({{"brc", "B01"}, {"filenames", "x"}, {"datas", QStringList{path}}})).isEmpty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.bodyBytes = 0;
        if (!resetPeakMemory())
            GTEST_SKIP() << "the peak resident set cannot be reset here";
        const qint64 before = statusBytes("VmRSS");
        ASSERT_GT(before, 0);
        EXPECT_TRUE(c.upload());
        const qint64 peak = statusBytes("VmHWM");
        // The form adds boundaries and text fields around the file, so the body has to be larger
        // than the file itself.
        EXPECT_GT(peer.bodyBytes, 10 * kMiB) << "the whole file went out";
        // A client that read the whole file into memory would grow by at least the 10 MiB of its
        // content and miss this bound.
        EXPECT_LT(peak - before, 10 * kMiB) << "peak " << peak / kMiB << " MiB, before " << before / kMiB << " MiB";
        RecordProperty(std::string("peak_growth_kib_") + c.name, static_cast<int>((peak - before) / 1024));
    }
}
