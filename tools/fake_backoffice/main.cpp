// The fake back-office as a program: for the demo run and for manual testing.
#include "demo_seed.h"
#include "fake_backoffice.h"
#include "routes_sync.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <nlohmann/json.hpp>

#include <cstdio>

// Sets up replies and recorders from the options first, then listens, then prints where. Returns 2
// for an invalid port, 1 when it cannot listen, else the result of the event loop.
int main(int argc, char** argv)
{
    // Created before the server and so destroyed after it; the parser and the event loop need it
    // too.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake_backoffice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A back-office on loopback with seeded data."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOption);
    QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Seed the demo and print its key and cashier."));
    parser.addOption(demoOption);
    QCommandLineOption syncItemsOption(QStringLiteral("sync-items"),
                                       QStringLiteral("Serve a generated sync catalogue of this many items."), QStringLiteral("count"));
    parser.addOption(syncItemsOption);
    QCommandLineOption recordSalesOption(QStringLiteral("record-sales"),
                                         QStringLiteral("Append the body of every sale upload to this file, one a line."),
                                         QStringLiteral("file"));
    parser.addOption(recordSalesOption);
    QCommandLineOption recordRequestsOption(
        QStringLiteral("record-requests"),
        QStringLiteral("Append every request to this file, one JSON line: method, path, query and body (as text)."),
        QStringLiteral("file"));
    parser.addOption(recordRequestsOption);
    QCommandLineOption refuseSalesOption(QStringLiteral("refuse-sales"), QStringLiteral("Answer 502 to every sale upload."));
    parser.addOption(refuseSalesOption);
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // that parsed.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The range check must come before the cast to quint16 below: 65536 would wrap to 0 and
    // silently ask for a free port. Text such as "abc" or "-1" clears `ok`.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "fake_backoffice: invalid port '%s'\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    zarv::fake::FakeBackoffice server;
    if (parser.isSet(syncItemsOption)) {
        zarv::fake::SyncCatalogueOptions catalogue;
        catalogue.items = parser.value(syncItemsOption).toInt();
        zarv::fake::installSyncCatalogue(server, catalogue);
    }
    // Shared by the refusal and the sale recorder, so both mean exactly the same upload path.
    const QString saleUploadPath = QStringLiteral("/m25_new/v2/inventory_pos_transaction_single_sync/");
    // The body is HTML rather than JSON, so a client that parses it before looking at the status
    // finds no reply object.
    if (parser.isSet(refuseSalesOption))
        server.overrideReply("POST", saleUploadPath, zarv::fake::Reply::json("<html>502 Bad Gateway</html>", 502));
    if (parser.isSet(recordSalesOption)) {
        const QString recordFile = parser.value(recordSalesOption);
        // The lambda copies both strings because `recordFile` is gone once this block ends, long
        // before requests arrive.
        QObject::connect(&server, &zarv::fake::FakeBackoffice::requestReceived,
                         [recordFile, saleUploadPath](const zarv::fake::RecordedRequest& request) {
                             if (request.method != "POST" || request.path != saleUploadPath)
                                 return;
                             // Opened and closed for each upload, so a line is written out when
                             // the handler returns and a later run adds to the same file. If it
                             // cannot be opened, the upload goes unrecorded and the server carries
                             // on.
                             QFile file(recordFile);
                             if (file.open(QIODevice::Append))
                                 file.write(QByteArray(request.body).replace('\n', ' ') + '\n');
                         });
    }
    if (parser.isSet(recordRequestsOption)) {
        const QString recordFile = parser.value(recordRequestsOption);
        QObject::connect(&server, &zarv::fake::FakeBackoffice::requestReceived, [recordFile](const zarv::fake::RecordedRequest& request) {
            const nlohmann::ordered_json line{{"method", request.method.toStdString()},
                                              {"path", request.path.toStdString()},
                                              {"query", request.query.toString(QUrl::FullyDecoded).toStdString()},
                                              {"body", request.body.toStdString()}};
            QFile file(recordFile);
            // An indent of -1 keeps the object on one line, and line breaks inside the body come
            // out escaped. The `replace` handler puts U+FFFD for bytes that are not UTF-8; the
            // default one would throw on such a body.
            if (file.open(QIODevice::Append))
                file.write(QByteArray::fromStdString(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) + '\n');
        });
    }
    // Started after the recorders and overrides are in place, so they cover the first request as
    // well. The result is the port really bound, which matters when 0 was asked for.
    const quint16 bound = server.start(static_cast<quint16>(port));
    if (bound == 0) {
        std::fprintf(stderr, "fake_backoffice: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    if (parser.isSet(demoOption))
        std::printf("%s", qPrintable(zarv::fake::demoBanner(zarv::fake::seedDemo(server))));
    std::printf("fake_backoffice listening on http://127.0.0.1:%u\n", bound);
    // Piped output is usually buffered and exec() blocks, so without the flush a script waiting
    // for the port would not see this line.
    std::fflush(stdout);
    return app.exec();
}
