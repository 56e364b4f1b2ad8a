/*
 * Shows a list of pictures as a carousel, or a tile to tap when the list is empty. A pick or a
 * deletion ends in render, which chooses between the two, starts or stops the timer and requests
 * uploaded pictures not yet asked for. The timer calls advance, which changes m_current at once
 * and animates m_shift; paintEvent places the pages from these two values. Replies arrive later,
 * fill m_fetched and ask for a repaint.
 */
#include "kit/controls/default_image_view.h"

#include "backend/settings/deployment_settings.h"
#include "foundation/log/log_service.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "utilities/app_paths.h"
#include "utilities/clock.h"

#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <exception>

namespace zarv {

namespace {

constexpr double kPageFraction = 0.8;
constexpr double kSideScale = 0.7; // pages beside the centre are drawn at this size
constexpr QRgb kDeleteRed = 0xFFF44336;

/// The tile shown without images: a tap asks for pictures.
class PickTile : public QWidget {
public:
    PickTile(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("imagePickTile"));
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* picture = new SvgPicture(AppPaths::assetDir() + QStringLiteral("/images/no_image.svg"), this);
        picture->setObjectName(QStringLiteral("imagePlaceholder"));
        // Lets the press and release reach the tile itself when they land on the picture.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(picture, 1);
        auto* caption = new QLabel(QStringLiteral("Зураг оруулах"), this);
        caption->setObjectName(QStringLiteral("imagePickCaption"));
        caption->setAlignment(Qt::AlignCenter);
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextLook(caption, 12, FontWeight::w400, 0xDE000000);
        column->addWidget(caption);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

/// `source` fitted into `box` (whole picture, centred).
QRectF fitted(const QSizeF& source, const QRectF& box)
{
    // An empty size has no aspect ratio to keep. Otherwise 400 by 100 in a box of 160 by 80
    // becomes 160 by 40, with 20 free above and below.
    if (source.isEmpty())
        return box;
    const QSizeF size = source.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
}

// The parameters are taken by value because the coroutine may go on after pick has returned, so it
// must own the picker and the callback. A failed pick is logged and leaves the shown list as it
// is.
QCoro::Task<> runPick(QPointer<DefaultImageView> view, DefaultImageView::ImagePicker picker,
                      std::function<void(ImageList)> take)
{
    ImageList picked;
    try {
        QCoro::Task<ImageList> asking = picker();
        picked = co_await asking;
    } catch (const std::exception& e) {
        logError(QStringLiteral("[DefaultImageView] picking failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // The callback holds a plain pointer to the view, so it may run only while the view still
    // exists.
    if (view)
        take(std::move(picked));
}

} // namespace

// A null list is replaced by an empty one, so that the other methods can use m_images without a
// check.
DefaultImageView::DefaultImageView(std::shared_ptr<ImageList> images, ChangeCallback onChange, Deletion deletion,
                                   QWidget* parent)
    : QWidget(parent),
      m_images(images ? std::move(images) : std::make_shared<ImageList>()),
      m_onChange(std::move(onChange)),
      m_deletion(deletion),
      m_imageBaseUrl(DeploymentSettings::current().imageStore)
{
    setObjectName(QStringLiteral("defaultImageView"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_pickTile = new PickTile([this] { pick(); }, this);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("imageDeleteButton"));
    m_delete->setIcon(kitIcon(KitIcon::trash, kDeleteRed));
    m_delete->setIconSize(QSize(24, 24));
    m_delete->setAutoRaise(true);
    m_delete->setCursor(Qt::PointingHandCursor);
    connect(m_delete, &QToolButton::clicked, this, [this] { removeCurrent(); });

    m_autoPlay = Clock::instance().createTimer(ClockTimer::Mode::Repeating, this);
    connect(m_autoPlay, &ClockTimer::timeout, this, [this] { advance(); });
    m_transition = new QVariantAnimation(this);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setDuration(kTransitionMs);
    m_transition->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shift = v.toDouble();
        update();
    });
    connect(m_transition, &QVariantAnimation::finished, this, [this] {
        // The animation ends at 1, which puts the pages in the same places as 0, so the reset
        // causes no jump.
        m_shift = 0;
        update();
    });
    render();
}

bool DefaultImageView::isAdvancing() const
{
    return m_autoPlay->isActive();
}

void DefaultImageView::setImageBaseUrl(const QString& base)
{
    // Pictures are kept under their full address, so with a new base the same names are fetched
    // anew.
    m_imageBaseUrl = base;
    render();
}

QSize DefaultImageView::sizeHint() const
{
    return QSize(200, 200);
}

void DefaultImageView::pick()
{
    if (!m_picker) {
        logWarning(QStringLiteral("[DefaultImageView] no image picker"));
        return;
    }
    // The task is not awaited; its answer comes back through this lambda. The index is reset and
    // the view rendered before the change callback runs, so that the callback finds the view up to
    // date.
    runPick(QPointer<DefaultImageView>(this), m_picker, [this](ImageList picked) {
        m_images = std::make_shared<ImageList>(std::move(picked));
        m_current = 0;
        render();
        if (m_onChange)
            m_onChange(*m_images);
    });
}

void DefaultImageView::render()
{
    const bool empty = m_images->isEmpty();
    m_pickTile->setVisible(empty);
    m_delete->setVisible(!empty && m_deletion == Deletion::allowed);
    // Deleting the last of three pictures leaves index 2 in a list of two; the carousel then goes
    // on from the first.
    if (m_current >= m_images->size())
        m_current = 0;
    if (m_images->size() >= 2) {
        // A timer already running is left alone, so that a render does not restart its wait.
        if (!m_autoPlay->isActive())
            m_autoPlay->start(std::chrono::milliseconds(kAdvanceMs));
    } else {
        m_autoPlay->stop();
        // Stopping the animation early does not emit finished, so the shift is reset by hand.
        m_transition->stop();
        m_shift = 0;
    }
    // Fetch the uploaded images not fetched yet.
    for (const ImageEntry& entry : *m_images) {
        if (!entry.isUploaded || entry.name.isEmpty())
            continue;
        const QString address = m_imageBaseUrl + entry.name;
        const QUrl url(address);
        if (m_fetched.contains(address) || !(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
            continue;
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        // The null pixmap marks the address as asked for, so that later renders send no second
        // request. It stays in place when the request or the decoding fails.
        m_fetched.insert(address, QPixmap());
        QNetworkReply* reply = m_network->get(QNetworkRequest(url));
        connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
            reply->deleteLater();
            QPixmap pm;
            if (reply->error() == QNetworkReply::NoError && pm.loadFromData(reply->readAll()))
                m_fetched.insert(address, pm);
            update();
        });
    }
    placeDeleteButton();
    update();
}

void DefaultImageView::advance()
{
    if (m_images->size() < 2)
        return;
    // With three pictures, 2 is followed by 0.
    m_current = (m_current + 1) % int(m_images->size());
    m_transition->stop();
    m_transition->start();
    update();
}

void DefaultImageView::removeCurrent()
{
    if (m_images->isEmpty())
        return;
    // The index stays, so the picture after the removed one moves into the centre.
    m_images->removeAt(m_current);
    render();
}

QRectF DefaultImageView::carouselRect() const
{
    // A view of 300 by 200 gives a side of 200 and a carousel of 200 by 100 at (50, 50). Its
    // centred page is 160 wide and ends at 230, where placeDeleteButton puts the button just
    // inside.
    const double side = std::min(width(), height());
    const double h = side / 2.0; // aspect ratio 2
    return QRectF((width() - side) / 2.0, (height() - h) / 2.0, side, h);
}

void DefaultImageView::placeDeleteButton()
{
    const QRectF carousel = carouselRect();
    const double pageWidth = carousel.width() * kPageFraction;
    const double right = carousel.center().x() + pageWidth / 2;
    m_delete->adjustSize();
    m_delete->move(int(right - 2.5 - m_delete->width()), int(carousel.top() + 2.5));
    m_delete->raise();
}

void DefaultImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double side = std::min(width(), height());
    m_pickTile->setGeometry(QRect(int((width() - side) / 2), int((height() - side) / 2), int(side), int(side)));
    placeDeleteButton();
}

QPixmap DefaultImageView::pixmapOf(const ImageEntry& entry)
{
    if (entry.isUploaded)
        return m_fetched.value(m_imageBaseUrl + entry.name);
    QPixmap pm;
    if (entry.file)
        pm.loadFromData(entry.file->bytes);
    return pm;
}

void DefaultImageView::paintEvent(QPaintEvent*)
{
    if (m_images->isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF carousel = carouselRect();
    p.setClipRect(carousel);
    const int count = int(m_images->size());
    const double pageWidth = carousel.width() * kPageFraction;
    // While moving, the page that was centred slides left as the current one arrives.
    const double position = m_shift > 0 ? -1.0 + m_shift : 0.0;
    // Pages up to 1.5 from the centre are drawn, so at rest k is -1, 0 and 1. A single picture is
    // not repeated as its own neighbour.
    for (int k = -2; k <= 2; ++k) {
        const double offset = k + position; // pages from the centre
        if (std::abs(offset) > 1.5 || (count == 1 && k != 0))
            continue;
        // In C++ the remainder keeps the sign: with three pictures, current 0 and k -1 it is -1,
        // and the added count turns that into 2.
        const int index = ((m_current + k) % count + count) % count;
        const double distance = std::abs(offset);
        const double scale = 1.0 - (1.0 - kSideScale) * std::min(1.0, distance);
        // Side pages sit right beside the enlarged centre one, so that their edges show.
        double along = distance * pageWidth * (1.0 + scale) / 2.0;
        // With pages 160 wide, a neighbour at distance 1 lies 136 away: half the centred page, 80,
        // and half its own, 56. Farther out the pages keep the side size, so a full step adds 112.
        // Both formulas give 136 at distance 1, so a moving page does not jump.
        if (distance > 1.0)
            along = pageWidth * (1.0 + kSideScale) / 2.0 + (distance - 1.0) * pageWidth * kSideScale;
        const double centreX = carousel.center().x() + (offset < 0 ? -along : along);
        const QRectF page(centreX - pageWidth * scale / 2,
                          carousel.center().y() - carousel.height() * scale / 2, pageWidth * scale,
                          carousel.height() * scale);
        const QPixmap pm = pixmapOf((*m_images)[index]);
        // Null while the picture is being fetched and when it cannot be decoded; a grey area holds
        // its place.
        if (pm.isNull()) {
            p.fillRect(page.adjusted(4, 0, -4, 0), QColor(0xEE, 0xEE, 0xEE));
            continue;
        }
        p.drawPixmap(fitted(pm.size(), page), pm, QRectF(pm.rect()));
    }
}

} // namespace zarv
