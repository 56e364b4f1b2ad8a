// A private cupsd with one cups-pdf queue as a program, for the demo: prints the socket and
// the queue once the server runs, then keeps it until SIGTERM or SIGINT and removes it.
#include "private_cupsd.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const QString reason = zarv::tools::PrivateCupsd::unavailableReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "private_cupsd: %s\n", qPrintable(reason));
        return 3;
    }
    zarv::tools::PrivateCupsd cups;
    if (!cups.start()) {
        std::fprintf(stderr, "private_cupsd: %s\n", qPrintable(cups.error()));
        return 1;
    }
    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier stop(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::printf("private cupsd socket: %s\nprivate cupsd queue: %s\n", qPrintable(cups.socketPath()),
                qPrintable(cups.queueName()));
    std::fflush(stdout);
    return app.exec();
}
