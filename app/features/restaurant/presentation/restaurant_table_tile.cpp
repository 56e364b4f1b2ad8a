/*
 * Turns a table's data into a painted floor tile and keeps the once-a-second clock behind the
 * elapsed times. tileLook() folds the table, floor state, open carts and current time into a plain
 * TileLook value; RestaurantTable::setLook() compares it with the previous one, places the widget
 * and marks its cached picture stale. The next paint event then redraws that picture through
 * render(), and later paints just copy it. The legend widget at the end explains the dot colours
 * and the paid-table glyph.
 */
#include "features/restaurant/presentation/restaurant_table_tile.h"

#include "features/restaurant/presentation/floor_glyphs.h"
#include "kit/basics/kit_icons.h"
#include "utilities/clock.h"
#include "utilities/qir_utils.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zarv::table_list {

using namespace std::chrono_literals;
using restaurant::TableStatus;

// ---- Clock -------------------------------------------------------------------------------

RestaurantTick::RestaurantTick() : Notifier(std::nullopt) {}

RestaurantTick::~RestaurantTick()
{
    // The timer is deleted here by hand. It is also the context object of its own connection, so
    // the callback that captures this ends with it.
    delete m_timer;
}

void RestaurantTick::start()
{
    // The pointer doubles as the "already started" flag, which lets the floor call start() on each
    // tile rebuild without stacking up timers.
    if (m_timer)
        return;
    m_timer = Clock::instance().createTimer(ClockTimer::Mode::Repeating);
    QObject::connect(m_timer, &ClockTimer::timeout, m_timer, [this] { setState(Clock::instance().now()); });
    m_timer->start(1s);
}

bool RestaurantTick::isRunning() const
{
    return m_timer && m_timer->isActive();
}

const NotifierProvider<RestaurantTick> restaurantTickProvider([](ProviderScope&) { return std::make_shared<RestaurantTick>(); });

// ---- Look --------------------------------------------------------------------------------

std::optional<QString> elapsedText(std::chrono::microseconds elapsed)
{
    // Checked before the cast to seconds, which truncates towards zero: minus half a second would
    // otherwise read as 00:00:00.
    if (elapsed.count() < 0)
        return std::nullopt;
    // 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds, so "01:02:05". Hours are not
    // wrapped into days: 360000 seconds read "100:00:00".
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// Zero-padded to a fixed width, for example "2025-03-07 09:05"; seconds are left out.
QString bookedText(const DateTime& when)
{
    const DateTime::Parts p = when.parts();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.day, 2, 10, QLatin1Char('0'))
        .arg(p.hour, 2, 10, QLatin1Char('0'))
        .arg(p.minute, 2, 10, QLatin1Char('0'));
}

} // namespace

TileLook tileLook(const TableHiveModel& table, double scale, QPointF offset, const restaurant::RestaurantUiState& floor,
                  const QList<CartRef>& carts, const std::optional<DateTime>& now)
{
    TileLook look;
    // Compared by pk, so a table object loaded anew still matches the selection. The test of
    // table.pk comes first because two empty optionals compare equal, which would mark a table
    // without a pk as selected.
    look.selected = floor.isActionMode && floor.selectedTable && table.pk && floor.selectedTable->pk == table.pk;
    look.moveSource = look.selected && floor.isMoveTableMode;
    const double w = table.width.value_or(1.0) * scale;
    const double h = table.height.value_or(1.0) * scale;
    look.circular = table.shape == QLatin1String("circular");
    // A circle takes the longer side for both directions: 4 by 6 units at 20 pixels per unit
    // become 120 by 120 pixels.
    look.size = look.circular ? QSizeF(std::max(w, h), std::max(w, h)) : QSizeF(w, h);
    // The offset is in units and is added before scaling. With x = 10, offset 5 and scale 20 the
    // left edge is at 300 pixels; the screen adds its own inset afterwards.
    look.position = QPointF((table.xPosition.value_or(0.0) + offset.x()) * scale, (table.yPosition.value_or(0.0) + offset.y()) * scale);
    look.rotation = table.rotate.value_or(0.0);

    CartRef firstCart;
    if (table.pk) {
        // The loop goes on after the first match because a table can have several carts: the first
        // one supplies the tooltip's amount, while lines in whichever of them make the table
        // occupied.
        for (const CartRef& cart : carts) {
            if (!cart || cart->tableId != table.pk)
                continue;
            if (!firstCart)
                firstCart = cart;
            if (!cart->items.isEmpty())
                look.hasLines = true;
        }
    }
    // Lines in an open cart outrank the stored status, so a table stored as reserved turns green
    // once something is ordered. A cart without lines leaves the stored status in force.
    look.status = look.hasLines ? TableStatus::occupied : restaurant::parseTableStatus(table.status);
    switch (look.status) {
    case TableStatus::available: look.background = 0xFFFFFFFF; look.dot = 0xFFBDBDBD; break;
    case TableStatus::occupied: look.background = 0xFFA5D6A7; look.dot = 0xFF4CAF50; break;
    case TableStatus::reserved:
    case TableStatus::ordered: look.background = 0xFFFFCC80; look.dot = 0xFFFF9800; break;
    case TableStatus::inactive: look.background = 0xFFE0E0E0; look.dot = 0xFFE57373; break;
    }
    // Must follow the switch, since it replaces the status background with grey. The dot keeps its
    // status colour, so the state of the table being moved stays readable.
    if (look.moveSource) {
        look.background = 0xFFE0E0E0;
        look.nameColour = 0xFF757575;
    }
    look.borderWidth = look.selected ? 3 : 1;
    look.border = look.selected ? (look.moveSource ? 0xFF9E9E9E : 0xFF2196F3) : 0xFFBDBDBD;

    // Tests the stored status text, not look.status. A table stored as "ordered" with a booked
    // date therefore shows that date even when its cart has lines.
    if (table.status == QLatin1String("ordered") && table.bookedDate) {
        look.tooltip = QStringLiteral("Огноо: ") + bookedText(*table.bookedDate);
    } else if (look.hasLines) {
        look.tooltip = QStringLiteral("Дүн: ") + QirUtils::currency(firstCart ? firstCart->totalAmount : 0.0);
        if (table.waiter && table.waiter->value && !table.waiter->value->isEmpty())
            look.tooltip += QStringLiteral("\nЗөөгч: ") + *table.waiter->value;
    }
    if (table.timer) {
        // Until the first tick there is no tick time, so the process clock fills in and the
        // elapsed time appears at once.
        const DateTime at = now ? *now : Clock::instance().now();
        look.elapsed = elapsedText(at - *table.timer);
    }
    look.timeCharged = table.tableType == QLatin1String("paid");
    look.seats = table.peopleCount.value_or(0);
    return look;
}

// ---- Tile --------------------------------------------------------------------------------

namespace {

/// Room around the body for the border and the shadow.
constexpr int kMargin = 6;

/// The seat icon, drawn once per colour: a floor repaints every tile on each tick.
const QPixmap& personPixmap(QRgb colour, qreal ratio)
{
    // The device pixel ratio is part of the key, in hundredths (1.25 becomes 125), so screens with
    // different scaling get their own pixmap. The returned reference points into the hash and a
    // later insert may move the entry, so it is meant for immediate drawing.
    static QHash<QPair<QRgb, int>, QPixmap> cache;
    const QPair<QRgb, int> key(colour, int(ratio * 100));
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, kitPixmap(KitIcon::person, colour, 14, ratio));
    return *it;
}

} // namespace

RestaurantTable::RestaurantTable(TableHiveModelPtr table, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_table(std::move(table)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("restaurantTable"));
    setCursor(Qt::PointingHandCursor);
}

void RestaurantTable::setLook(TileLook look)
{
    // An unchanged look ends here, which spares the tile a new picture and a repaint when a
    // refresh brings nothing new.
    if (look == m_look && !geometry().isEmpty())
        return;
    m_look = std::move(look);
    // The widget holds the turned body whole.
    QTransform turn;
    turn.rotate(m_look.rotation);
    const QRectF body(QPointF(0, 0), m_look.size);
    // The body is turned about its centre and its bounding box is moved back to where that centre
    // lies. A 100 by 60 body at (200, 100) turned by 90 degrees has its centre at (250, 130), so
    // the box spans (220, 80) to (280, 180), and the margin makes the widget 72 by 112.
    QRectF bounds = turn.mapRect(body.translated(-body.center()));
    bounds.translate(m_look.position + QPointF(m_look.size.width() / 2, m_look.size.height() / 2));
    setGeometry(bounds.toAlignedRect().adjusted(-kMargin, -kMargin, kMargin, kMargin));
    setToolTip(m_look.tooltip);
    m_pictureStale = true;
    update();
}

void RestaurantTable::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    // The picture is held in device pixels, so a move to a screen with another pixel ratio changes
    // this size and forces a new pixmap even when the look stays the same.
    const QSize pixels = size() * ratio;
    if (m_pictureStale || m_picture.size() != pixels) {
        if (m_picture.size() != pixels) {
            m_picture = QPixmap(pixels);
            m_picture.setDevicePixelRatio(ratio);
        }
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        render(painter);
        m_pictureStale = false;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void RestaurantTable::render(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the widget's centre, so rotation turns the body in place and the body
    // rectangle runs symmetrically around (0, 0).
    p.translate(QRectF(rect()).center());
    p.rotate(m_look.rotation);
    const QRectF body(QPointF(-m_look.size.width() / 2, -m_look.size.height() / 2), m_look.size);
    QPainterPath shape;
    if (m_look.circular)
        shape.addEllipse(body);
    else
        shape.addRoundedRect(body, 10, 10);

    p.fillPath(shape.translated(0, 2), QColor(0, 0, 0, 26));
    p.fillPath(shape, QColor::fromRgba(m_look.background));
    p.setPen(QPen(QColor::fromRgba(m_look.border), m_look.borderWidth));
    p.drawPath(shape);

    // A circle needs the larger inset to keep the dot inside its edge. At diameter 100 the dot's
    // centre is at (30, -30), about 42 from the middle; with an inset of 4 it would be at (41,
    // -41), about 58 away and outside the radius of 50.
    const double inset = m_look.circular ? 15 : 4;
    // The status dot, top right.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(m_look.dot));
    p.drawEllipse(QRectF(body.right() - inset - 10, body.top() + inset, 10, 10));

    // Labels read upright whatever the rotation; on a small tile they make room above the
    // corner badges.
    p.rotate(-m_look.rotation);
    const bool badges = m_look.elapsed || m_look.timeCharged;
    p.save();
    // The lift is 14 percent of the height up to 12 pixels: 8.4 for a height of 60, 12 for 100.
    // The save and restore around it keep the badges themselves at the corners.
    if (badges)
        p.translate(0, -std::min(12.0, body.height() * 0.14));
    QFont nameFont = font();
    // A quarter of the shorter side, held between 12 and 18 pixels: 40 gives 12, 60 gives 15 and
    // 100 gives 18.
    nameFont.setPixelSize(std::clamp(int(std::min(body.width(), body.height()) / 4), 12, 18));
    nameFont.setWeight(QFont::DemiBold);
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(m_look.nameColour));
    const QFontMetrics metrics(nameFont);
    const QString name = metrics.elidedText(m_table->name, Qt::ElideRight, int(std::max(20.0, body.width() - 8)));
    p.drawText(QRectF(body.left(), body.center().y() - metrics.height(), body.width(), metrics.height()), Qt::AlignCenter, name);
    QFont seatFont = font();
    seatFont.setPixelSize(12);
    p.setFont(seatFont);
    const QRectF seatRow(body.left(), body.center().y() + 4, body.width(), 16);
    const QString seats = QString::number(m_look.seats);
    const int seatWidth = QFontMetrics(seatFont).horizontalAdvance(seats);
    // Centres icon, gap and number as one group. A number 7 pixels wide makes 14 + 4 + 7 = 25, so
    // the group starts 12.5 pixels left of the middle and the text 18 pixels after that.
    const double startX = seatRow.center().x() - (14 + 4 + seatWidth) / 2.0;
    p.drawPixmap(QPointF(startX, seatRow.top() + 1), personPixmap(m_look.nameColour, p.device()->devicePixelRatioF()));
    p.drawText(QRectF(startX + 18, seatRow.top(), seatWidth + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, seats);

    p.restore();
    if (m_look.elapsed) {
        QFont badgeFont = font();
        badgeFont.setPixelSize(10);
        badgeFont.setBold(true);
        p.setFont(badgeFont);
        const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(*m_look.elapsed) + 8;
        const QRectF badge(body.right() - inset - textWidth, body.bottom() - inset - 16, textWidth, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(badge, 4, 4);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, *m_look.elapsed);
    }
    if (m_look.timeCharged)
        drawFloorGlyph(p, FloorGlyph::moneyCircle, QRectF(body.left() + inset, body.bottom() - inset - 18, 18, 18), QColor(0xFF448AFF));
}

void RestaurantTable::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still be over the tile, so dragging off it before letting go cancels the
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// ---- Legend ------------------------------------------------------------------------------

RestaurantTableStatusWidget::RestaurantTableStatusWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("restaurantTableStatus"));
    // The legend lies over the drawing, so mouse input has to pass through to the tiles and the
    // swipe area below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

namespace {

const QString kOccupied = QStringLiteral("Хүнтэй");
const QString kBooked = QStringLiteral("Захиалгатай");
const QString kPaid = QStringLiteral("Төлбөртэй ширээ");

QFont legendFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    return f;
}

} // namespace

QSize RestaurantTableStatusWidget::sizeHint() const
{
    const QFontMetrics m(legendFont(font()));
    // Adds up the same steps that paintEvent() advances by, so the two must change together. With
    // labels of 60, 90 and 110 pixels the parts are 108, 138 and 135, together 381, plus 2 pixels
    // of room at each end.
    const int width = 18 + 10 + m.horizontalAdvance(kOccupied) + 20 + 18 + 10 + m.horizontalAdvance(kBooked) + 20 + 20 + 5 +
                      m.horizontalAdvance(kPaid);
    return QSize(width + 4, 24);
}

void RestaurantTableStatusWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = legendFont(font());
    p.setFont(f);
    const QFontMetrics m(f);
    // Aligns the row to the right edge; at exactly the hinted width it starts at 2.
    double x = width() - sizeHint().width() + 2;
    const double cy = height() / 2.0;
    // Draws a 10 pixel dot centred in a faint 18 pixel disc, then its label. It moves the shared x
    // past both, so the order of the calls is the order on screen.
    const auto marker = [&](QRgb colour, const QString& label) {
        QColor c = QColor::fromRgba(colour);
        QColor faint = c;
        faint.setAlphaF(0.2);
        p.setPen(Qt::NoPen);
        p.setBrush(faint);
        p.drawEllipse(QRectF(x, cy - 9, 18, 18));
        p.setBrush(c);
        p.drawEllipse(QRectF(x + 4, cy - 5, 10, 10));
        x += 18 + 10;
        p.setPen(Qt::black);
        p.drawText(QRectF(x, 0, m.horizontalAdvance(label) + 2, height()), Qt::AlignVCenter, label);
        x += m.horizontalAdvance(label) + 20;
    };
    marker(0xFF4CAF50, kOccupied);
    marker(0xFFFF9800, kBooked);
    drawFloorGlyph(p, FloorGlyph::moneyCircle, QRectF(x, cy - 10, 20, 20), QColor(0xFF448AFF));
    x += 20 + 5;
    p.setPen(Qt::black);
    p.drawText(QRectF(x, 0, m.horizontalAdvance(kPaid) + 2, height()), Qt::AlignVCenter, kPaid);
}

} // namespace zarv::table_list
