// The fake terminal-link program as a program: for the demo run and for manual testing.
#include "fake_terminal_link.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake_terminal_link"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The terminal-link program \"QIR Link\" on loopback, with a fake card terminal."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption outcomeOption(
        QStringLiteral("outcome"),
        QStringLiteral("How a service answers, as service=outcome (approve, decline, decline-exception, server-error-json, "
                       "server-error-text, late, none, socket-closed); repeatable."),
        QStringLiteral("service=outcome"));
    QCommandLineOption notReadyOption(QStringLiteral("not-ready"), QStringLiteral("The status path reports \"ng\"."));
    parser.addOption(portOption);
    parser.addOption(outcomeOption);
    parser.addOption(notReadyOption);
    // The options must be added before this call, because process() ends the program with an error
    // on one it does not know.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // Bad arguments end with code 2 and a failure to listen with code 1, so a calling script can
    // tell them apart.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "fake_terminal_link: invalid port '%s'\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    zarv::fake::FakeTerminalLink server;
    for (const QString& given : parser.values(outcomeOption)) {
        // The text is split at the first "=": "passInquiry=late" gives "passInquiry" and "late".
        // Without a "=" the second part is empty, which is no outcome name, so the entry is
        // refused.
        const QString service = given.section(QLatin1Char('='), 0, 0);
        const auto outcome = zarv::fake::terminalOutcomeFromName(given.section(QLatin1Char('='), 1));
        if (service.isEmpty() || !outcome) {
            std::fprintf(stderr, "fake_terminal_link: invalid outcome '%s'\n", qPrintable(given));
            return 2;
        }
        // When a service is given twice, the later entry wins; a service not given at all
        // approves.
        server.script(service, *outcome);
    }
    // Outcomes and readiness are set before listening starts, so the first request already meets
    // them.
    server.setReady(!parser.isSet(notReadyOption));
    const quint16 bound = server.start(static_cast<quint16>(port));
    if (bound == 0) {
        std::fprintf(stderr, "fake_terminal_link: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Prints the bound port rather than the requested one, since with port 0 a caller learns the
    // address only from here.
    std::printf("fake_terminal_link listening on http://127.0.0.1:%u\n", bound);
    // Needed when the output goes to a pipe, where the line would otherwise stay in the buffer
    // while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
