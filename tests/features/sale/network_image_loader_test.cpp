/*
 * Checks how item pictures are fetched over HTTP, cached and shown, against a fake server on
 * loopback. The fixture sets up one route for each kind of answer, and load() turns the loader's
 * finished signal into a plain result that a test can wait for. The tests then compare that result
 * with the loader's status, the cache and the number of requests the server saw. The last one
 * registers the fixture's loader in the service locator, so that the picture widgets use it.
 */
#include "features/sale/sale_feature.h"

#include "backend/network/image_cache.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/app_paths.h"

#include "fake_backoffice.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QHBoxLayout>
#include <QTest>

using namespace zarv;
using namespace zarv::fake;

namespace {

// Encodes a filled image in memory. The buffer writes straight into bytes, and the format is named
// because there is no file name to derive it from.
QByteArray png(QSize size, QColor colour = Qt::red)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Reply picture(const QByteArray& bytes)
{
    Reply reply;
    reply.body = bytes;
    reply.contentType = "image/png";
    return reply;
}

/// The item picture host on loopback, with one loader over a cache of its own.
class NetworkImageLoaderTest : public ::testing::Test {
protected:
    NetworkImageLoaderTest() : server(FakeBackoffice::Routes::none)
    {
        // EXPECT is used because ASSERT contains a return and cannot stand in a constructor.
        EXPECT_NE(server.start(), 0);
        server.route("GET", QStringLiteral("/milk.png"), [](const RecordedRequest&) { return picture(png({64, 48})); });
        // The target is worked out for each request and not when the route is set, from the
        // address the server has by then.
        server.route("GET", QStringLiteral("/moved.png"), [this](const RecordedRequest&) {
            return Reply::redirect(302, server.baseUrl().resolved(QUrl(QStringLiteral("/milk.png"))));
        });
        server.route("GET", QStringLiteral("/to-file.png"), [](const RecordedRequest&) {
            return Reply::redirect(302, QUrl(QStringLiteral("file:///etc/passwd")));
        });
        server.route("GET", QStringLiteral("/to-https.png"), [](const RecordedRequest&) {
            return Reply::redirect(301, QUrl(QStringLiteral("https://127.0.0.1:1/milk.png")));
        });
        server.route("GET", QStringLiteral("/loop.png"), [this](const RecordedRequest&) {
            return Reply::redirect(302, server.baseUrl().resolved(QUrl(QStringLiteral("/loop.png"))));
        });
        // Goes over the byte limit by 1024 bytes.
        server.route("GET", QStringLiteral("/huge.png"), [](const RecordedRequest&) {
            return picture(QByteArray(NetworkImageLoader::kMaxImageBytes + 1024, 'x'));
        });
        // One pixel wider than allowed but only two high, so the side limit is reached with little
        // data.
        server.route("GET", QStringLiteral("/wide.png"), [](const RecordedRequest&) {
            return picture(png({NetworkImageLoader::kMaxImageSide + 1, 2}));
        });
        // Announced as image/png although the body cannot be decoded.
        server.route("GET", QStringLiteral("/text.png"), [](const RecordedRequest&) {
            return picture(QByteArrayLiteral("not a picture"));
        });
    }

    QString at(const char* path) const { return server.baseUrl().resolved(QUrl(QString::fromLatin1(path))).toString(); }

    /// Requests `address` and waits for the outcome.
    bool load(const QString& address)
    {
        // The spy must exist before the request, or an outcome reported within request() itself
        // would be missed.
        QSignalSpy done(&loader, &NetworkImageLoader::finished);
        loader.request(address);
        // Waits up to 20 seconds of real time while events run. Running out of time gives false,
        // just like a failed load.
        if (!QTest::qWaitFor([&] { return !done.isEmpty(); }, 20000))
            return false;
        // The second argument of the signal is whether the load succeeded.
        return done.first().at(1).toBool();
    }

    FakeBackoffice server;
    // Declared before the loader, which is built from it. Destruction runs the other way, so the
    // loader ends first, then the cache, then the server.
    std::shared_ptr<ImageCache> cache = std::make_shared<ImageCache>();
    NetworkImageLoader loader{cache};
};

} // namespace

TEST_F(NetworkImageLoaderTest, APictureIsFetchedOnceAndKept)
{
    const QString milk = at("/milk.png");
    EXPECT_TRUE(load(milk));
    ASSERT_TRUE(loader.image(milk).has_value());
    EXPECT_EQ(loader.image(milk)->size(), QSize(64, 48));
    EXPECT_TRUE(cache->contains(milk));
    // The address is already held, so this must not reach the server; the count below stays at 1.
    loader.request(milk);
    QApplication::processEvents();
    EXPECT_EQ(server.requestsTo(QStringLiteral("/milk.png")).size(), 1);
}

// A redirect may not change the scheme, not even from http to https. Addresses that are not http
// at all, or have no scheme, fail without an exception being made for local files or inline data.
TEST_F(NetworkImageLoaderTest, OnlyHttpAddressesAndSameSchemeRedirectsAreFollowed)
{
    struct Case {
        const char* name;
        QString address;
        bool loaded;
    };
    const Case cases[] = {
        {"a redirect on the same scheme", at("/moved.png"), true},
        {"a redirect to a file", at("/to-file.png"), false},
        {"a redirect from http to https", at("/to-https.png"), false},
        {"endless redirects", at("/loop.png"), false},
        {"a file address", QStringLiteral("file:///etc/hostname"), false},
        {"a data address", QStringLiteral("data:image/png;base64,iVBORw0KGgo="), false},
        {"an ftp address", QStringLiteral("ftp://127.0.0.1/milk.png"), false},
        {"no address at all", QStringLiteral("milk.png"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.address), c.loaded);
        EXPECT_EQ(loader.status(c.address),
                  c.loaded ? NetworkImageLoader::Status::loaded : NetworkImageLoader::Status::failed);
    }
    // The first request plus kMaxRedirects followed ones all arrive at the same path before the
    // loader gives up.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/loop.png")).size(), NetworkImageLoader::kMaxRedirects + 1);
}

TEST_F(NetworkImageLoaderTest, OversizedOrBrokenPicturesAreRefused)
{
    EXPECT_FALSE(load(at("/huge.png")));
    EXPECT_FALSE(load(at("/wide.png")));
    EXPECT_FALSE(load(at("/text.png")));
    EXPECT_FALSE(load(at("/absent.png")));
    // None of the four failures may leave an entry behind.
    EXPECT_EQ(cache->size(), 0);
    // A failed address is not asked again while the rows scroll past it.
    loader.request(at("/absent.png"));
    QApplication::processEvents();
    EXPECT_EQ(server.requestsTo(QStringLiteral("/absent.png")).size(), 1);
}

TEST_F(NetworkImageLoaderTest, TheRowPictureShowsLoadingThenThePicture)
{
    AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
    // The fixture owns the loader, so the shared pointer gets a deleter that does nothing. The
    // registration has to be taken back before the fixture ends, which the last line does.
    getIt.registerSingleton<NetworkImageLoader>(std::shared_ptr<NetworkImageLoader>(&loader, [](NetworkImageLoader*) {}));
    NetworkImageView view(at("/milk.png"), NetworkImageView::Fit::cover, 8);
    // Nothing is held for the address yet, and no event has run since the widget was made.
    EXPECT_EQ(view.shown(), NetworkImageView::Shown::loading);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.shown() != NetworkImageView::Shown::loading; }, 20000));
    EXPECT_EQ(view.shown(), NetworkImageView::Shown::picture);
    // No waiting this time: the picture is held by now, so the widget has it as soon as it is
    // constructed.
    NetworkImageView again(at("/milk.png"), NetworkImageView::Fit::cover);
    EXPECT_EQ(again.shown(), NetworkImageView::Shown::picture) << "from the cache at once";
    // An address that fails to load ends in the placeholder, and the wait is needed because the
    // server has to answer first.
    NetworkImageView broken(at("/text.png"), NetworkImageView::Fit::contain);
    EXPECT_TRUE(QTest::qWaitFor([&] { return broken.shown() == NetworkImageView::Shown::placeholder; }, 20000));
    NetworkImageView none(QString(), NetworkImageView::Fit::contain);
    EXPECT_EQ(none.shown(), NetworkImageView::Shown::placeholder);

    // A tile and a row over the held picture, for a look.
    ItemModel milk;
    milk.name = QStringLiteral("Сүү");
    milk.itemTypeKey = QStringLiteral("product");
    milk.totalQty = Number(5);
    milk.uomName = QStringLiteral("ширхэг");
    milk.price = 1500;
    milk.imagePath = at("/milk.png");
    QWidget shelf;
    auto* row = new QHBoxLayout(&shelf);
    // The layout makes the shelf the parent of both widgets, so they are deleted together with it.
    row->addWidget(new ProductTile(milk, {}, {}));
    row->addWidget(new QirLibraryItemData(ItemData::fromItem(milk)), 1);
    shelf.resize(560, 180);
    shelf.show();
    QApplication::processEvents();
    EXPECT_EQ(shelf.findChild<NetworkImageView*>(QStringLiteral("tilePicture"))->shown(), NetworkImageView::Shown::picture);
    EXPECT_FALSE(zarv::test::saveScreenshot(shelf, QStringLiteral("sale_tile_with_picture")).isEmpty());
    getIt.unregister<NetworkImageLoader>();
}
