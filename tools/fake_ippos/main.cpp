// The fake IPPOS bridge as a program: for the demo run and for manual testing.
#include "fake_ippos.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake_ippos"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The IPPOS bridge on loopback, with a fake card terminal."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption outcomeOption(QStringLiteral("outcome"),
                                     QStringLiteral("How a sale is answered: approve, refuse or no-data."),
                                     QStringLiteral("outcome"), QStringLiteral("approve"));
    parser.addOption(portOption);
    parser.addOption(outcomeOption);
    // On --help or an unknown option this prints its text and ends the process itself, so the code
    // below runs only with options declared above.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // Both tests are needed: "abc" or "-1" leaves ok false, while 70000 parses well and would
    // become 4464 in the cast to quint16 below.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "fake_ippos: invalid port '%s'\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    zarv::fake::FakeIppos server;
    const QString outcome = parser.value(outcomeOption);
    // The names match exactly, case included. "approve" needs no call because the server starts
    // with that outcome, so the last branch only turns away unknown names.
    if (outcome == QLatin1String("refuse"))
        server.setOutcome(zarv::fake::IpposOutcome::refuse);
    else if (outcome == QLatin1String("no-data"))
        server.setOutcome(zarv::fake::IpposOutcome::noData);
    else if (outcome != QLatin1String("approve")) {
        std::fprintf(stderr, "fake_ippos: invalid outcome '%s'\n", qPrintable(outcome));
        return 2;
    }
    // The result is the port really bound, which differs from the requested one when that was 0; a
    // result of 0 means failure.
    const quint16 bound = server.start(static_cast<quint16>(port));
    if (bound == 0) {
        std::fprintf(stderr, "fake_ippos: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("fake_ippos listening on http://127.0.0.1:%u\n", bound);
    // Output to a pipe is buffered, so without the flush a script waiting for this line would not
    // see it while the server runs.
    std::fflush(stdout);
    return app.exec();
}
