/*
 * Shows either the gift-card list or a locked placeholder, depending on the level of the signed-in
 * user. The wrapper's subscription turns each user notification into a yes or no, and showFor
 * swaps the one view in the stacked layout when that answer changes. The placeholder draws its
 * backdrop in stages (bare frame, grey, blur, tint) when it is resized, and painting then only
 * copies the stored image.
 */
#include "features/gift_cards/presentation/gift_card_wrapper_screen.h"

#include "backend/state/user_notifier.h"
#include "features/gift_cards/presentation/gift_card_list_screen.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/basics/kit_icons.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>

namespace zarv {

namespace {

/// The bare frame of the list: the background, the header bar and the search strip, with
/// no data in it.
QImage emptyFrame(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(0xFFF4F7FB));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, size.width(), 70), Qt::white);
    painter.fillRect(QRect(0, 69, size.width(), 1), QColor::fromRgba(0xFFE0E0E0));
    QPainterPath strip;
    strip.addRoundedRect(QRectF(20, 90, size.width() - 40, 65), 14, 14);
    painter.fillPath(strip, Qt::white);
    painter.setPen(QPen(QColor::fromRgba(0xFF1E88E5), 3));
    painter.drawRoundedRect(QRectF(38, 110, 24, 24), 4, 4);
    painter.fillRect(QRectF(75, 113, 140, 18), QColor::fromRgba(0xFF1A1F36));
    QPainterPath search;
    // The field ends 36 pixels from the right edge: a width of 1000 puts it at x 644 to 964. Its
    // 45 pixels leave 10 of the strip free above and below.
    search.addRoundedRect(QRectF(size.width() - 356, 100, 320, 45), 12, 12);
    painter.fillPath(search, QColor::fromRgba(0xFFF4F7FB));
    return image;
}

/// `source` in greyscale (luminance 0.2126 R + 0.7152 G + 0.0722 B) at 65 % opacity over white.
QImage greyed(const QImage& source)
{
    // Unpremultiplied pixels are needed, since the weights apply to the plain channel values. The
    // blue 1E88E5 (30, 136, 229) gives 120, which ends at about 167 after the 65 % blend over
    // white.
    QImage grey = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb p = line[x];
            const int l = qBound(0, qRound(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)), 255);
            line[x] = qRgba(l, l, l, qAlpha(p));
        }
    }
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setOpacity(0.65);
    painter.drawImage(0, 0, grey);
    return out;
}

/// `source` blurred (a Gaussian of sigma 5; Qt's blur radius is about twice the sigma).
QImage blurred(const QImage& source)
{
    QGraphicsScene scene;
    // The scene takes ownership of the item, and the item of its effect, so both go with the scene
    // on return.
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(source));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(10);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter painter(&out);
    // The source rectangle is passed explicitly because the blur widens the item's bounds; equal
    // rectangles keep the picture unscaled and in place.
    scene.render(&painter, QRectF(out.rect()), QRectF(source.rect()));
    return out;
}

} // namespace

// ---- Locked view --------------------------------------------------------------------------

QString GiftCardLockedView::message()
{
    return QStringLiteral("Ахлах хөтөч харах боломжтой.");
}

GiftCardLockedView::GiftCardLockedView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("giftCardLocked"));
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("giftCardLockedCard"));
    card->setStyleSheet(QStringLiteral("#giftCardLockedCard { background: white; border-radius: 14px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 60));
    card->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(24, 18, 24, 18);
    row->setSpacing(12);
    auto* lock = new QLabel(card);
    lock->setPixmap(kitPixmap(KitIcon::lock, 0xFFEF6C00, 28, devicePixelRatioF()));
    row->addWidget(lock);
    auto* text = new QLabel(message(), card);
    text->setObjectName(QStringLiteral("giftCardLockedMessage"));
    text->setStyleSheet(QStringLiteral("color: #1A1F36; font-size: 14px; font-weight: 600;"));
    row->addWidget(text);
    auto* centre = new QVBoxLayout(this);
    centre->addWidget(card, 0, Qt::AlignCenter);
}

void GiftCardLockedView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // An empty size gives an image that cannot be painted on, so the earlier backdrop stays.
    if (width() <= 0 || height() <= 0)
        return;
    QImage image = blurred(greyed(emptyFrame(size())));
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(158, 158, 158, 64)); // grey at 25 %
    // Painting ends before the image is shared with m_backdrop; copying it under an active painter
    // would make a deep copy.
    painter.end();
    m_backdrop = image;
}

void GiftCardLockedView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawImage(0, 0, m_backdrop);
}

// Accepting pointer events here stops them from travelling on to the parent, including those the
// card and its labels leave unhandled. Other events keep their usual handling.
bool GiftCardLockedView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

// ---- Wrapper ------------------------------------------------------------------------------

GiftCardWrapperScreen::GiftCardWrapperScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("GiftCardWrapperScreen"));
    // The listener fires during this call, so the first view exists when the constructor returns,
    // and m_stack must be set by then. As the last member, the subscription is destroyed before
    // the members its callback uses.
    m_subscription = scope.read(currentUserProvider).listen(
        [this](const std::optional<UserModel>& user) { showFor(canViewGiftCards(user ? user->userLevel : std::nullopt)); },
        Fire::nowAndOnChange);
}

// "Manager" and "MANAGER" pass, "managers" does not, and a missing level counts as not allowed.
bool GiftCardWrapperScreen::canViewGiftCards(const std::optional<QString>& userLevel)
{
    return userLevel.value_or(QString()).toLower() == QLatin1String("manager");
}

// Keeps one view alive at a time. Deleting a view clears its QPointer and takes it out of the
// layout, which lets the opposite branch run at the next change. A repeated answer matches neither
// branch, so a manager's list survives other changes to the user.
void GiftCardWrapperScreen::showFor(bool allowed)
{
    if (allowed && !m_list) {
        delete m_locked;
        m_list = new GiftCardListScreen(m_scope, this);
        m_stack->addWidget(m_list);
        m_stack->setCurrentWidget(m_list);
    } else if (!allowed && !m_locked) {
        delete m_list;
        m_locked = new GiftCardLockedView(this);
        m_stack->addWidget(m_locked);
        m_stack->setCurrentWidget(m_locked);
    }
}

} // namespace zarv
