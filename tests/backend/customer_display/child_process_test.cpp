// The real customer window: the program started with "secondary_display", fed on its
// standard input as the main window feeds it.
#include "backend/customer_display/display_state.h"
#include "backend/customer_display/multi_window_service.h"

#include "support/display_support.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace zarv {
namespace {

/// One customer window, started as the adapter starts it, its answers collected.
class CustomerWindow {
public:
    CustomerWindow()
    {
        m_process.setProgram(QStringLiteral(ZARV_HOST_PROGRAM));
        m_process.setArguments({QStringLiteral("{\"args\":[\"secondary_display\"]}")});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            // Console lines (the log's error lines) share the output with the answers.
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith('{'))
                    m_answers.append(line);
            }
        });
        m_process.start();
    }
    ~CustomerWindow()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool started() { return m_process.waitForStarted(10000); }
    void write(const QByteArray& bytes) { m_process.write(bytes); }
    /// Sends a line and waits for the window's answer to it.
    bool call(const QByteArray& line)
    {
        const qsizetype before = m_answers.size();
        write(line);
        return test::waitUntil([&] { return m_answers.size() > before; });
    }
    QProcess& process() { return m_process; }
    const QList<QByteArray>& answers() const { return m_answers; }
    QString console() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QList<QByteArray> m_answers;
};

TEST(CustomerWindowProcessTest, AnswersEachCallIgnoresGarbageAndEndsWhenItsInputCloses)
{
    test::ChildHome home;
    CustomerWindow window;
    ASSERT_TRUE(window.started());

    ASSERT_TRUE(window.call(WindowChannel::line(QStringLiteral("setTitle"), {{"title", "ZarvPOS Customer Display"}})));
    EXPECT_EQ(window.answers().last(), QByteArray("{\"success\":true}"));
    CartData cart;
    cart.items = {{QStringLiteral("Талх"), 2.0, 500.0, 1000.0}, {QStringLiteral("Сүү"), 1.0, 500.0, 500.0}};
    cart.total = 1500.0;
    ASSERT_TRUE(window.call(WindowChannel::callLine(QStringLiteral("updateState"), DisplayMessage::cart(cart))));

    // Garbage, a non-object, an unknown method and a line of 2 MiB get no answer and leave the
    // window running; the next call is carried out as before.
    const qsizetype answered = window.answers().size();
    window.write("this is not json\n");
    window.write("[1,2,3]\n");
    window.write("{\"method\":\"selfDestruct\"}\n");
    window.write("{\"method\":\"updateState\",\"arguments\":{\"mode\":\"cart\",\"pad\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}}\n");
    ASSERT_TRUE(window.call(WindowChannel::line(QStringLiteral("show"))));
    EXPECT_EQ(window.answers().size(), answered + 1) << "only the last line was answered";
    EXPECT_EQ(window.process().state(), QProcess::Running);

    window.process().closeWriteChannel();
    ASSERT_TRUE(window.process().state() == QProcess::NotRunning || window.process().waitForFinished(10000));
    EXPECT_EQ(window.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.process().exitCode(), 0);
    const QString console = window.console();
    EXPECT_TRUE(console.contains(QStringLiteral("[SecondaryDisplay] Ignored a line that is not JSON"))) << console.toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("[SecondaryDisplay] Ignored a line over 1048576 bytes")));
    EXPECT_TRUE(console.contains(QStringLiteral("[SecondaryDisplay] Ignored the unknown method selfDestruct")));
}

TEST(CustomerWindowProcessTest, CloseEndsTheWindow)
{
    test::ChildHome home;
    CustomerWindow window;
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(window.call(WindowChannel::line(QStringLiteral("close"))));
    ASSERT_TRUE(window.process().state() == QProcess::NotRunning || window.process().waitForFinished(10000));
    EXPECT_EQ(window.process().exitCode(), 0);
}

} // namespace
} // namespace zarv
