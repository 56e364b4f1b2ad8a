/*
 * Shows a row of image cards that slides on by one card per timer tick. The constructor gives each
 * address a load state and a pixel slot under the same index, then starts loading: packaged images
 * are decoded at once, network ones not yet cached arrive through a coroutine. A slide animation
 * drives the offset, and its end moves the current index on. Painting works from that index and
 * offset alone, and picks picture, glyph or spinner by the card's load state.
 */
#include "features/authentication/presentation/promotion_carousel.h"

#include "backend/network/image_cache.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "utilities/app_paths.h"
#include "utilities/clock.h"

#include <QDebug>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <qcorotask.h>

#include <cmath>

namespace zarv {

namespace {

const QString kPackagedPrefix = QStringLiteral("assets/");
constexpr int kDecodeWidth = 1280;
constexpr double kRadius = 20.0;
constexpr QRgb kFailedGlyph = 0xFF9E9E9E;

/// Loads one network image into the cache and reports it to the carousel, when it is still
/// there.
QCoro::Task<> fetchInto(std::shared_ptr<ImageCache> cache, QString url, QPointer<PromotionCarousel> carousel,
                        std::function<void(bool)> done)
{
    // The parameters are taken by value, so they live in the coroutine frame across the wait, and
    // the shared pointer keeps the cache alive even if the carousel is destroyed meanwhile.
    auto fetching = cache->precache(url);
    // The callback captures the carousel as a plain pointer, so it may run only if the guarded
    // pointer is still set after the wait.
    const bool ok = co_await fetching;
    if (carousel)
        done(ok);
}

// Scales the image evenly and centres it on the box. Filling takes the larger ratio, so the image
// covers the box and overhangs; otherwise the smaller one keeps it whole. For 1000x1000 in 640x360
// the ratios are 0.64 and 0.36, giving 640x640 or 360x360. An empty image returns the box itself,
// which avoids dividing by zero.
QRectF fitted(const QSizeF& image, const QRectF& box, bool fill)
{
    if (image.isEmpty())
        return box;
    const double scale = fill ? std::max(box.width() / image.width(), box.height() / image.height())
                              : std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size = image * scale;
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

PromotionCarousel::PromotionCarousel(QStringList images, QWidget* parent) : QWidget(parent), m_images(std::move(images))
{
    setObjectName(QStringLiteral("signin_promotion_carousel"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_cache = getIt.find<ImageCache>();
    if (!m_cache)
        m_cache = std::make_shared<ImageCache>();
    // Both lists must reach full length before loadAll(), because the loaders write their results
    // by index.
    for (int i = 0; i < m_images.size(); ++i) {
        m_loads.append(Load::pending);
        m_pixels.append(QImage());
    }

    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kAnimationMs);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_offset = value.toDouble();
        update();
    });
    // Offset and index change together, so nothing jumps: at offset 1 the next card already stands
    // in the centre, and afterwards the same card is there with offset 0.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        m_offset = 0.0;
        if (!m_images.isEmpty())
            m_current = (m_current + 1) % int(m_images.size());
        update();
    });

    m_spin = new QVariantAnimation(this);
    m_spin->setDuration(1000);
    m_spin->setStartValue(0);
    m_spin->setEndValue(360);
    // Loops until stopped. The one angle serves all pending cards.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });

    m_autoPlay = Clock::instance().createTimer(ClockTimer::Mode::Repeating, this);
    connect(m_autoPlay, &ClockTimer::timeout, this, &PromotionCarousel::next);
    if (m_images.size() > 1)
        m_autoPlay->start(std::chrono::milliseconds(kAutoPlayMs));
    loadAll();
}

PromotionCarousel::~PromotionCarousel() = default;

bool PromotionCarousel::failed(int index) const
{
    return index >= 0 && index < m_loads.size() && m_loads.at(index) == Load::failed;
}

bool PromotionCarousel::loaded(int index) const
{
    return index >= 0 && index < m_loads.size() && m_loads.at(index) == Load::ready;
}

void PromotionCarousel::next()
{
    // A call during a slide is dropped, not queued. The timer's 5000 ms leave room for the 1500 ms
    // slide to end first.
    if (m_images.size() < 2 || m_slide->state() == QAbstractAnimation::Running)
        return;
    m_slide->start();
}

QSize PromotionCarousel::sizeHint() const
{
    return QSize(640, 360);
}

void PromotionCarousel::loadAll()
{
    for (int i = 0; i < m_images.size(); ++i) {
        if (m_images.at(i).startsWith(kPackagedPrefix))
            loadPackaged(i);
        else
            loadNetwork(i);
    }
    // Checked after the loop, when packaged and cached images are already settled, so the spinner
    // runs only if a download is still open.
    if (m_loads.contains(Load::pending))
        m_spin->start();
}

void PromotionCarousel::loadPackaged(int index)
{
    const QString address = m_images.at(index);
    QImageReader reader(AppPaths::assetDir() + QLatin1Char('/') + address.mid(kPackagedPrefix.size()));
    const QSize size = reader.size();
    // The size is asked before decoding, so a large picture is scaled while it is read: 2560x1440
    // becomes 1280x720. Narrower images keep their size, as do those whose size the reader can't
    // tell in advance.
    if (size.isValid() && size.width() > kDecodeWidth)
        reader.setScaledSize(QSize(kDecodeWidth, int(std::lround(double(size.height()) * kDecodeWidth / size.width()))));
    QImage image = reader.read();
    if (image.isNull()) {
        qDebug().noquote() << QStringLiteral("[SignIn] Promotion asset load error (") + address + QStringLiteral("): ") +
                                  reader.errorString();
        m_loads[index] = Load::failed;
        return;
    }
    m_pixels[index] = std::move(image);
    m_loads[index] = Load::ready;
}

void PromotionCarousel::loadNetwork(int index)
{
    const QString url = m_images.at(index);
    if (const std::optional<QImage> held = m_cache->image(url)) {
        m_pixels[index] = *held;
        m_loads[index] = Load::ready;
        return;
    }
    QPointer<PromotionCarousel> self(this);
    fetchInto(m_cache, url, self, [this, index, url](bool ok) {
        // A successful download is not enough: the picture must also come back out of the cache,
        // or the card counts as failed.
        const std::optional<QImage> held = ok ? m_cache->image(url) : std::nullopt;
        if (held) {
            m_pixels[index] = *held;
            m_loads[index] = Load::ready;
        } else {
            m_loads[index] = Load::failed;
        }
        // Stops the animation once the last image is settled; otherwise it would go on repainting
        // the widget for nothing.
        if (!m_loads.contains(Load::pending))
            m_spin->stop();
        update();
    });
}

void PromotionCarousel::paintCard(QPainter& painter, const QRectF& card, int index) const
{
    // A soft shadow: rings of fading grey around the card.
    for (int ring = 10; ring >= 1; --ring) {
        // Each ring is nearly transparent, but the rings overlap, so the shadow darkens towards
        // the card. The outermost reaches 10 pixels past each side, moved down by 4.
        QColor shadow(0, 0, 0, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        const double grow = ring * 2.0;
        painter.drawRoundedRect(card.adjusted(-grow / 2, -grow / 2 + 4, grow / 2, grow / 2 + 4), kRadius + grow / 2,
                                kRadius + grow / 2);
    }
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    painter.fillPath(path, Qt::white);
    // The clip cuts an overhanging image to the rounded corners. Saving and restoring confines it
    // to this card, since the same painter draws the next one.
    painter.save();
    painter.setClipPath(path);
    const Load load = m_loads.at(index);
    if (load == Load::ready) {
        const QImage& image = m_pixels.at(index);
        const bool packaged = m_images.at(index).startsWith(kPackagedPrefix);
        painter.drawImage(fitted(image.size(), card, !packaged), image);
    } else if (load == Load::failed) {
        const int size = 48;
        painter.drawPixmap(QRectF(card.center() - QPointF(size / 2.0, size / 2.0), QSizeF(size, size)).toRect(),
                           kitPixmap(KitIcon::image, kFailedGlyph, size, devicePixelRatioF()));
    } else {
        const double size = 56;
        QRectF spinner(card.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
        QPen pen(QColor(0, 0, 0, 138), 3);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const int angle = m_spin->currentValue().toInt();
        // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign makes
        // the three-quarter ring turn clockwise.
        painter.drawArc(spinner.adjusted(3, 3, -3, -3), -angle * 16, 270 * 16);
    }
    painter.restore();
}

void PromotionCarousel::paintEvent(QPaintEvent*)
{
    if (m_images.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The card size: 0.8 of the width at 16:9, within the height.
    double cardWidth = width() * kViewportFraction;
    double cardHeight = cardWidth * 9.0 / 16.0;
    // In a widget 1000 wide and 300 high the card would be 800x450; it is cut to 276 high, and the
    // width follows at about 491.
    if (cardHeight > height() - 24) {
        cardHeight = std::max(1.0, height() - 24.0);
        cardWidth = cardHeight * 16.0 / 9.0;
    }
    const double step = cardWidth;
    const int count = int(m_images.size());
    // Neighbours first, the centre card last (on top).
    for (int relative : {-2, 2, -1, 1, 0}) {
        if (count == 1 && relative != 0)
            continue;
        const double position = relative - m_offset; // 0 is the centre
        const double distance = std::min(1.0, std::abs(position));
        // At offset 0.25 the outgoing card stands at -0.25 with scale 0.925 and the incoming one
        // at 0.75 with scale 0.775. From one step away on, the scale stays at 0.7.
        const double scale = 1.0 - kEnlargeFactor * distance;
        const QPointF centre(width() / 2.0 + position * step, height() / 2.0);
        const QSizeF size(cardWidth * scale, cardHeight * scale);
        const QRectF card(centre - QPointF(size.width() / 2, size.height() / 2), size);
        if (!card.intersects(QRectF(rect())))
            continue;
        // The remainder of a negative number is negative in C++, hence the second step: current 0,
        // relative -2 and 5 images give -2, then 3.
        const int index = ((m_current + relative) % count + count) % count;
        paintCard(painter, card, index);
    }
}

} // namespace zarv
