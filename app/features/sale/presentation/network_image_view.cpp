/*
 * Shows the picture at an address, with a spinner while it loads and a drawn placeholder when
 * there is none. load() settles the state: a picture held by the shared loader is shown at once,
 * an empty or failed address gives the placeholder, and anything else is requested. A waiting view
 * listens to the loader's common finished signal, picks out its own address and then stops
 * listening. Painting relies on two caches, a scaled copy in each view and placeholder renderings
 * shared between views.
 */
#include "features/sale/presentation/network_image_view.h"

#include "features/sale/data/network_image_loader.h"
#include "kit/basics/kit_paint.h"
#include "kit/controls/busy_spinner.h"
#include "utilities/app_paths.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <memory>

namespace zarv {

namespace {

/// The no-picture drawing, read from the asset folder once (again only if the folder
/// changes), and its renderings by size.
struct PlaceholderCache {
    QString file;
    std::unique_ptr<QSvgRenderer> renderer;
    // Keyed by the side in device pixels, since paintEvent applies the screen's ratio before
    // asking: a box of 40 at ratio 2 is held under 80.
    QHash<int, QImage> bySide;
};

PlaceholderCache& placeholderCache()
{
    static PlaceholderCache* cache = [] {
        // Let go with the application, not after it.
        qAddPostRoutine([] {
            // Runs when the application object goes, after the static is set, so the call does not
            // re-enter its initialisation. The cache is emptied but not deleted, which keeps the
            // reference valid.
            placeholderCache().renderer.reset();
            placeholderCache().bySide.clear();
            placeholderCache().file.clear();
        });
        return new PlaceholderCache();
    }();
    return *cache;
}

} // namespace

QImage NetworkImageView::placeholderImage(int side)
{
    if (side <= 0)
        return {};
    PlaceholderCache& cache = placeholderCache();
    const QString file = AppPaths::assetDir() + QStringLiteral("/images/no_image.svg");
    if (file != cache.file || !cache.renderer) {
        cache.file = file;
        cache.renderer = std::make_unique<QSvgRenderer>(file);
        cache.bySide.clear();
    }
    // The renderer of an unreadable file is kept, so the file is not parsed again at each paint;
    // callers get a null image and must check for it.
    if (!cache.renderer->isValid())
        return {};
    if (const auto held = cache.bySide.constFind(side); held != cache.bySide.constEnd())
        return *held;
    QImage drawing(side, side, QImage::Format_ARGB32_Premultiplied);
    drawing.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is copied into the cache.
        QPainter painter(&drawing);
        painter.setRenderHint(QPainter::Antialiasing);
        // A drawing of 200 by 100 in a side of 60 becomes 60 by 30 and is centred 15 down; the
        // strips above and below stay transparent.
        const QSizeF size = QSizeF(cache.renderer->defaultSize()).scaled(QSizeF(side, side), Qt::KeepAspectRatio);
        cache.renderer->render(&painter, QRectF((side - size.width()) / 2, (side - size.height()) / 2, size.width(),
                                                size.height()));
    }
    // Tiles come in a handful of sizes; a window resized by hand should not grow this forever.
    if (cache.bySide.size() >= 16)
        cache.bySide.clear();
    cache.bySide.insert(side, drawing);
    return drawing;
}

NetworkImageView::NetworkImageView(const QString& address, Fit fit, double cornerRadius, QWidget* parent)
    : QWidget(parent), m_address(address), m_fit(fit), m_cornerRadius(cornerRadius)
{
    setObjectName(QStringLiteral("itemPicture"));
    load();
}

void NetworkImageView::setAddress(const QString& address)
{
    if (address == m_address)
        return;
    // Stops waiting for the old address; load() connects again only if the new one has to be
    // fetched.
    disconnect(&NetworkImageLoader::shared(), &NetworkImageLoader::finished, this, &NetworkImageView::onFinished);
    m_address = address;
    m_image = QImage();
    m_scaled = QImage();
    load();
}

void NetworkImageView::load()
{
    if (m_address.isEmpty()) {
        display(Shown::placeholder);
        return;
    }
    NetworkImageLoader& loader = NetworkImageLoader::shared();
    if (const std::optional<QImage> held = loader.image(m_address)) {
        m_image = *held;
        display(Shown::picture);
        return;
    }
    // An address the loader has marked as failed is not requested again from here.
    if (loader.status(m_address) == NetworkImageLoader::Status::failed) {
        display(Shown::placeholder);
        return;
    }
    // The order matters if the loader answers from inside request(): the loading state is set
    // first, so it cannot overwrite the result, and the connection is already there to receive it.
    display(Shown::loading);
    connect(&loader, &NetworkImageLoader::finished, this, &NetworkImageView::onFinished, Qt::UniqueConnection);
    loader.request(m_address);
}

void NetworkImageView::onFinished(const QString& address, bool loaded)
{
    if (address != m_address)
        return;
    disconnect(&NetworkImageLoader::shared(), &NetworkImageLoader::finished, this, &NetworkImageView::onFinished);
    // Success alone is not enough: if the loader no longer holds the image, the view falls back to
    // the placeholder.
    const std::optional<QImage> held = loaded ? NetworkImageLoader::shared().image(address) : std::nullopt;
    m_scaled = QImage();
    if (held) {
        m_image = *held;
        display(Shown::picture);
    } else {
        display(Shown::placeholder);
    }
}

void NetworkImageView::display(Shown shown)
{
    m_shown = shown;
    // The spinner is made the first time a view has to wait, so a view whose picture is already
    // held never creates one.
    if (shown == Shown::loading && !m_spinner) {
        m_spinner = new BusySpinner(SpinnerKind::circular, 0xFF9E9E9E, 16, this);
        m_spinner->setStrokeWidth(2);
    }
    if (m_spinner) {
        m_spinner->setVisible(shown == Shown::loading);
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    }
    update();
}

void NetworkImageView::resizeEvent(QResizeEvent*)
{
    m_scaled = QImage();
    if (m_spinner)
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

QRect NetworkImageView::placeholderRect() const
{
    const int side = qMax(0, qMin(width(), height()));
    // Cover fills the shorter side. Otherwise the placeholder takes two thirds of it, at least 24
    // but never more than the side: 90 gives 60, 30 gives 24 and 20 gives 20.
    const int placeholderSide = m_fit == Fit::cover ? side : qMin(side, qMax(24, side * 2 / 3));
    return QRect((width() - placeholderSide) / 2, (height() - placeholderSide) / 2, placeholderSide, placeholderSide);
}

void NetworkImageView::paintEvent(QPaintEvent*)
{
    // The spinner is a child widget and paints itself.
    if (m_shown == Shown::loading)
        return;
    const qreal ratio = devicePixelRatioF();
    QPainter painter(this);
    if (m_shown == Shown::placeholder || m_image.isNull()) {
        const QRect box = placeholderRect();
        QImage drawing = placeholderImage(qRound(box.width() * ratio));
        if (drawing.isNull())
            return;
        drawing.setDevicePixelRatio(ratio);
        painter.drawImage(box.topLeft(), drawing);
        return;
    }
    // The size is compared in device pixels, so a move to a screen with another ratio rebuilds the
    // copy even though the widget's size is unchanged.
    if (m_scaled.isNull() || m_scaled.size() != size() * ratio) {
        m_scaled = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so the geometry below can be given in the widget's logical
        // units.
        m_scaled.setDevicePixelRatio(ratio);
        m_scaled.fill(Qt::transparent);
        QPainter scaled(&m_scaled);
        scaled.setRenderHint(QPainter::SmoothPixmapTransform);
        scaled.setRenderHint(QPainter::Antialiasing);
        const QSizeF box = size();
        // For a picture of 200 by 100 in a box of 50 by 50, cover gives 100 by 50 placed at x =
        // -25, cutting both sides; the other fit gives 50 by 25 placed at y = 12.5.
        const QSizeF drawn = QSizeF(m_image.size()).scaled(box, m_fit == Fit::cover ? Qt::KeepAspectRatioByExpanding
                                                                                     : Qt::KeepAspectRatio);
        const QRectF target((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2, drawn.width(),
                            drawn.height());
        // The clip follows the widget's edges, not the picture's, so a picture that leaves bands
        // free may not reach the rounded corners.
        if (m_cornerRadius > 0)
            scaled.setClipPath(roundedRectPath(QRectF(rect()), m_cornerRadius));
        else
            scaled.setClipRect(rect());
        scaled.drawImage(target, m_image);
    }
    painter.drawImage(0, 0, m_scaled);
}

} // namespace zarv
