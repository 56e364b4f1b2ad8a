#include "features/sale/presentation/network_image_view.h"

#include "core/utilities/app_paths.h"
#include "features/sale/data/network_image_loader.h"
#include "shared/ui/busy_spinner.h"
#include "shared/ui/kit_icons.h"
#include "shared/ui/kit_paint.h"

#include <QPainter>
#include <QPainterPath>

namespace zarv {

NetworkImageView::NetworkImageView(const QString& address, Fit fit, double cornerRadius, QWidget* parent)
    : QWidget(parent), m_address(address), m_fit(fit), m_cornerRadius(cornerRadius)
{
    setObjectName(QStringLiteral("itemPicture"));
    m_placeholder = new SvgPicture(AppPaths::assetDir() + QStringLiteral("/images/no_image.svg"), this);
    m_placeholder->setObjectName(QStringLiteral("noImage"));
    m_spinner = new BusySpinner(SpinnerKind::circular, 0xFF9E9E9E, 16, this);
    m_spinner->setStrokeWidth(2);
    if (address.isEmpty()) {
        display(Shown::placeholder);
        return;
    }
    NetworkImageLoader& loader = NetworkImageLoader::shared();
    if (const std::optional<QImage> held = loader.image(address)) {
        m_image = *held;
        display(Shown::picture);
        return;
    }
    if (loader.status(address) == NetworkImageLoader::Status::failed) {
        display(Shown::placeholder);
        return;
    }
    display(Shown::loading);
    connect(&loader, &NetworkImageLoader::finished, this, &NetworkImageView::onFinished);
    loader.request(address);
}

void NetworkImageView::onFinished(const QString& address, bool loaded)
{
    if (address != m_address)
        return;
    disconnect(&NetworkImageLoader::shared(), &NetworkImageLoader::finished, this, &NetworkImageView::onFinished);
    const std::optional<QImage> held = loaded ? NetworkImageLoader::shared().image(address) : std::nullopt;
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
    m_placeholder->setVisible(shown == Shown::placeholder);
    m_spinner->setVisible(shown == Shown::loading);
    resizeEvent(nullptr);
    update();
}

void NetworkImageView::resizeEvent(QResizeEvent*)
{
    const int side = qMax(0, qMin(width(), height()));
    const int placeholderSide = m_fit == Fit::cover ? side : qMin(side, qMax(24, side * 2 / 3));
    m_placeholder->setGeometry((width() - placeholderSide) / 2, (height() - placeholderSide) / 2, placeholderSide,
                               placeholderSide);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void NetworkImageView::paintEvent(QPaintEvent*)
{
    if (m_shown != Shown::picture || m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF box = size();
    QSizeF drawn = QSizeF(m_image.size()).scaled(box, m_fit == Fit::cover ? Qt::KeepAspectRatioByExpanding
                                                                           : Qt::KeepAspectRatio);
    const QRectF target((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    if (m_cornerRadius > 0)
        painter.setClipPath(roundedRectPath(QRectF(rect()), m_cornerRadius));
    else
        painter.setClipRect(rect());
    painter.drawImage(target, m_image);
}

} // namespace zarv
