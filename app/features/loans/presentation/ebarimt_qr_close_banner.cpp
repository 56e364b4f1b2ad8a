/*
 * Builds the QR notice and keeps it in step with the display notifier. The state listener alone
 * shows or hides it; the button merely asks the notifier to hide the QR, and the banner goes when
 * the state says so. It is placed anew on each showing and each resize of the layer.
 */
#include "features/loans/presentation/ebarimt_qr_close_banner.h"

#include "backend/state/app_providers.h"
#include "features/loans/presentation/loan_ui.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/overlay/overlay_layer.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarv {

EbarimtQrCloseBanner::EbarimtQrCloseBanner(OverlayLayer& layer, EbarimtQrDisplayNotifier& notifier)
    : QWidget(layer.window()), m_notifier(notifier)
{
    setObjectName(QStringLiteral("ebarimtQrCloseBanner"));
    // A QWidget subclass does not paint the background and border of its style sheet without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ebarimtQrCloseBanner{background:white;border-radius:12px;border:1px solid #e0e0e0}"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(kitPixmap(KitIcon::image, qRgb(38, 50, 56), 28));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->addWidget(loan_ui::text(QStringLiteral("И-Баримтын QR"), 14, true, this));
    texts->addWidget(loan_ui::text(QStringLiteral("Хоёрдогч дэлгэцэд харагдаж байна"), 12, false, this));
    row->addLayout(texts);
    m_close = new QPushButton(kitIcon(KitIcon::close, qRgb(255, 255, 255)), QStringLiteral("QR хаах"), this);
    m_close->setObjectName(QStringLiteral("ebarimtQrClose"));
    m_close->setStyleSheet(QStringLiteral("QPushButton{background:#263238;color:white;border-radius:6px;padding:8px 14px;font-weight:600}"));
    row->addWidget(m_close);
    connect(m_close, &QPushButton::clicked, this, [this] { startDetached(m_notifier.hide(), QStringLiteral("e-receipt QR hide")); });
    connect(&layer, &OverlayLayer::resized, this, [this] { place(); });
    layer.add(this);
    // Comes last because nowAndOnChange runs the callback at once, and that shows, sizes and
    // raises the finished banner.
    m_watch = m_notifier.listen(
        [this](const EbarimtQrDisplayState& state) {
            setVisible(state.isShown);
            if (state.isShown) {
                place();
                raise();
            }
        },
        Fire::nowAndOnChange);
}

void EbarimtQrCloseBanner::place()
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    // The position is worked out from width() and height(), so the size has to be settled first.
    adjustSize();
    const QRect area = window->rect();
    // QRect::right() is one less than the left edge plus the width, hence the + 1. In a window
    // 1000 wide a banner 300 wide gets x = 999 + 1 - 16 - 300 = 684, which leaves 16 free on the
    // right.
    move(area.right() + 1 - kMargin - width(), area.bottom() + 1 - kMargin - height());
}

} // namespace zarv
