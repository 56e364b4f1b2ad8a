// The update feeds of the two release channels and the promotion images of the asset
// buckets, served beside the back-office for the demo; and the registration of the ERP,
// payment and report routes.
#include "api_routes.h"
#include "erp_routes.h"
#include "route_support.h"

#include <QFile>

namespace zarv::fake {

namespace {

/// A 1×1 PNG.
const QByteArray kPixel = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// Lists 2.1.168 before 2.1.170, so a reader that takes the first item gets the older release; it
// has to compare versions. The second title is in CDATA, the first is plain text.
QByteArray appcast(const char* channel)
{
    QByteArray feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>ZARV POS</title>
    <item>
      <title>2.1.168</title>
      <enclosure url="http://127.0.0.1/updates/pos/CHANNEL/windows/zarvpos-2.1.168.msi" sparkle:version="2.1.168"
                 sparkle:edSignature="c2lnbmF0dXJlLTE2OA==" length="48213504" type="application/octet-stream"/>
    </item>
    <item>
      <title><![CDATA[2.1.170]]></title>
      <enclosure url="http://127.0.0.1/updates/pos/CHANNEL/windows/zarvpos-2.1.170.msi" sparkle:version="2.1.170"
                 sparkle:edSignature="c2lnbmF0dXJlLTE3MA==" length="48340992" type="application/octet-stream"/>
    </item>
  </channel>
</rss>
)";
    // Case-sensitive, so it fills both enclosure addresses and leaves the <channel> tags alone.
    feed.replace("CHANNEL", channel);
    return feed;
}

Reply xmlReply(const QByteArray& body)
{
    // Reply::json serves as the general constructor here; the body is passed as it is and only the
    // content type is changed.
    Reply reply = Reply::json(body);
    reply.contentType = "application/xml";
    return reply;
}

void registerUpdateFeeds(FakeBackoffice& server)
{
    for (const char* channel : {"RavelinPosV2", "RavelinPosV2-PreProd"}) {
        // Built once per channel and copied into the handler, since this variable ends with the
        // loop pass. The first channel is served at
        // "/updates/pos/RavelinPosV2/windows/appcast.xml".
        const QByteArray feed = appcast(channel);
        server.route("GET", QStringLiteral("/updates/pos/%1/windows/appcast.xml").arg(QLatin1String(channel)),
                     [feed](const RecordedRequest&) { return xmlReply(feed); });
    }
}

/// The picture of a content entry: the drawn one its name names, else a 1×1 PNG.
QByteArray promotionPicture(const QString& path)
{
    // Only the last path segment counts: "/assets/media/content/a.png" looks for the resource
    // ":/media/a.png", whichever bucket was asked. A name without a resource fails to open and
    // gets the pixel.
    QFile drawn(QStringLiteral(":/media/") + path.section(QLatin1Char('/'), -1));
    if (drawn.open(QIODevice::ReadOnly))
        return drawn.readAll();
    return kPixel;
}

void registerPromotionImages(FakeBackoffice& server)
{
    for (const char* bucket : {"/assets/media/content/", "/assets-staging/media/content/"}) {
        server.routePrefix("GET", QString::fromLatin1(bucket), [](const RecordedRequest& request) {
            // The prefix route catches whatever lies below the bucket, so other endings, ".PNG"
            // included, are turned away here.
            if (!request.path.endsWith(QLatin1String(".png")))
                return notFound();
            Reply reply = Reply::json(promotionPicture(request.path));
            reply.contentType = "image/png";
            return reply;
        });
    }
}

} // namespace

void registerAppRoutes(FakeBackoffice& server)
{
    registerUpdateFeeds(server);
    registerPromotionImages(server);
}

// Called by registerApiRoutes, so a group added here reaches the servers set up through it.
void registerErpApiRoutes(FakeBackoffice& server)
{
    registerErpRoutes(server);
    registerPaymentRoutes(server);
    registerReportRoutes(server);
    registerAppRoutes(server);
}

} // namespace zarv::fake
