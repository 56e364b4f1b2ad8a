/*
 * Shows a table's ordering page: category rows, an item grid and the checkout sidebar. Stored
 * items are copied by reloadItems into an index, rebuildGrid filters that index by category,
 * search text and the table's time item, and the resulting cells go to the grid view, which paints
 * them and reports clicks by cell index. A click on an unlocked tile ends in handleItemTap, which
 * selects the table before the item is added. Provider listeners drive the refreshes, and the
 * items must be reloaded before categories or grid are rebuilt, since both read what the reload
 * leaves behind. One busy flag covers item taps and going back.
 */
#include "features/restaurant/presentation/ordering/qir_order_request_page.h"

#include "backend/domain/pos_service.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/restaurant/data/restaurant_service.h"
#include "features/restaurant/domain/restaurant_catalogue.h"
#include "features/restaurant/domain/restaurant_table.h"
#include "features/restaurant/domain/restaurant_ui_notifier.h"
#include "features/restaurant/domain/time_charge.h"
#include "features/restaurant/presentation/floor_glyphs.h"
#include "features/restaurant/presentation/ordering/qir_restaurant_main_sidebar.h"
#include "features/restaurant/presentation/ordering/restaurant_checkout.h"
#include "features/restaurant/presentation/restaurant_main_wrapper.h"
#include "features/sale/sale_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_input_field.h"
#include "kit/navigation/nested_navigator.h"
#include "utilities/automation_helper.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/qir_utils.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <limits>

namespace zarv::restaurant {

using namespace std::chrono_literals;

namespace {

// Serves as the space between tiles in both directions and between category rows. Painting and hit
// testing in the grid both build their pitch from it, so the two stay in step.
constexpr double kGap = 10;
const QString kScreen = QStringLiteral("qir_order_request_page");
constexpr QRgb kAccentGreen = 0xFF2E7D32;
constexpr QRgb kBlue = 0xFF1565C0;
constexpr int kRowPadding = 12;
constexpr int kRowGap = 6;
constexpr int kRowPixelSize = 15;
/// The stacked squares standing in for a category's picture.
const QString kCategoryGlyph = QStringLiteral("▦");

// Rows beyond the palette fall back to the accent green. Only the upper end is checked, so the row
// must not be negative.
QColor categoryColour(int row)
{
    return QColor::fromRgba(row < int(categoryColors.size()) ? categoryColors[size_t(row)] : kAccentGreen);
}

/// A padlock, closed or open.
void drawPadlock(QPainter& painter, const QRectF& box, bool closed, const QColor& colour)
{
    painter.save();
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF body(box.left() + box.width() * 0.2, box.top() + box.height() * 0.45, box.width() * 0.6, box.height() * 0.45);
    QPainterPath shackle;
    const double left = body.left() + body.width() * 0.2;
    const double right = body.right() - body.width() * 0.2;
    const double top = box.top() + box.height() * 0.1;
    shackle.moveTo(left, body.top());
    shackle.lineTo(left, top + (right - left) / 2);
    // Qt counts degrees counter-clockwise from three o'clock, so starting at 180 and sweeping -180
    // runs clockwise over the top from the left leg to the right one. The left leg ends exactly
    // where the arc starts: in a 24 by 24 box the shackle is 8.64 wide and the arc begins at 2.4 +
    // 4.32 = 6.72 from the top.
    shackle.arcTo(QRectF(left, top, right - left, right - left), 180, -180);
    shackle.lineTo(right, closed ? body.top() : top + (right - left));
    painter.drawPath(shackle);
    painter.setBrush(colour);
    painter.drawRoundedRect(body, 2, 2);
    painter.restore();
}

/// A covered dish, the picture of a tile without image.
void drawDish(QPainter& painter, const QRectF& box, const QColor& colour)
{
    painter.save();
    painter.setPen(QPen(colour, 2.5));
    painter.setBrush(Qt::NoBrush);
    // The ellipse reaches from 0.3 to 1.2 of the box height, so its middle lies at 0.75, the
    // height of the plate line below. Only the upper half is drawn, which keeps the picture inside
    // the box.
    const QRectF dome(box.left() + box.width() * 0.15, box.top() + box.height() * 0.3, box.width() * 0.7, box.height() * 0.9);
    // Angles are in sixteenths of a degree here, so 180 * 16 is half a turn.
    painter.drawChord(dome, 0, 180 * 16);
    painter.drawLine(QPointF(box.left() + box.width() * 0.05, box.top() + box.height() * 0.75),
                     QPointF(box.right() - box.width() * 0.05, box.top() + box.height() * 0.75));
    // In a square box the knob's lower edge, 0.25 + 0.05, just touches the top of the dome at 0.3.
    painter.drawEllipse(QPointF(box.center().x(), box.top() + box.height() * 0.25), box.width() * 0.05, box.width() * 0.05);
    painter.restore();
}

} // namespace

// Makes the table current first and adds the item afterwards, so the notifier already points at
// the right table when addItem runs. The table and the item are held by value across the
// suspension, but the scope is a reference and must outlive the task. A null table is accepted:
// tapCell passes one when no real table is selected.
QCoro::Task<> handleItemTap(ProviderScope& scope, TableHiveModelPtr table, std::shared_ptr<ItemModel> item)
{
    RestaurantUiNotifier& floor = scope.read(restaurantUiNotifierProvider);
    // Stays empty when there is no table, no registered service or no record for the table;
    // tableKeyOf then has only the table itself to go by.
    std::optional<QString> storeKey;
    if (table)
        if (const auto restaurant = getIt.find<RestaurantService>())
            if (const std::optional<BoxKey> key = restaurant->records().keyOf(table.get()))
                storeKey = keyText(*key);
    const QString key = tableKeyOf(table.get(), storeKey);
    floor.setCurrentTable(key);
    // A table with a booked date keeps its active flag as it was. The flag is set on the shared
    // model, and nothing is written to storage at this point.
    if (table && !table->bookedDate)
        table->isActive = true;
    co_await floor.addItem(std::move(item));
}

// ---- The grid ----------------------------------------------------------------------------

ItemGridView::ItemGridView(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    // Without tracking, move events come only while a button is held, and the hover effect would
    // not follow the pointer.
    setMouseTracking(true);
    setObjectName(QStringLiteral("itemGrid"));
    // The loader is shared, so the finished picture may belong to another widget; the whole view
    // is repainted rather than searching for its tile. A failed load needs no repaint because the
    // dish is already shown.
    connect(&NetworkImageLoader::shared(), &NetworkImageLoader::finished, this, [this](const QString&, bool loaded) {
        if (loaded)
            update();
    });
}

// Takes over the cells and sizes the widget to hold them all, which gives the scroll area its
// range. The row count is rounded up: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows. The column
// count divides here and in cellRect, so it must be at least one.
void ItemGridView::setCells(GridCells cells, double tileHeight, double width)
{
    m_cells = std::move(cells);
    m_columns = m_cells.columns();
    m_tileHeight = tileHeight;
    m_width = width;
    const qsizetype rows = (m_cells.size() + m_columns - 1) / m_columns;
    setFixedSize(int(width), int(std::max<double>(0, rows * (tileHeight + kGap))));
    update();
}

// Four pixels stay free at each side and the rest is shared among the columns. With a width of
// 448, 3 columns and a tile height of 100, a tile is (448 - 8 - 20) / 3 = 140 wide, and index 4
// (row 1, column 1) starts at x = 4 + 150 = 154, y = 110.
QRectF ItemGridView::cellRect(int index) const
{
    const double tileWidth = (m_width - 8 - (m_columns - 1) * kGap) / m_columns;
    const int row = index / m_columns;
    const int column = index % m_columns;
    return QRectF(4 + column * (tileWidth + kGap), row * (m_tileHeight + kGap), tileWidth, m_tileHeight);
}

// The tap area of the padlock, 30 pixels square and 4 away from the tile's top and right edges.
// Painting and mouseReleaseEvent both use it, so the picture and the place that reacts cannot
// drift apart.
QRectF ItemGridView::lockRect(int index) const
{
    const QRectF cell = cellRect(index);
    return QRectF(cell.right() - 34, cell.top() + 4, 30, 30);
}

// Gives an empty text for an empty cell or an item that is not goods. A stock that parses as a
// number is formatted as a quantity, other text is shown as it stands, and the unit is put in
// front when there is one.
QString ItemGridView::stockText(int index) const
{
    const std::shared_ptr<ItemModel> cell = m_cells.at(index);
    if (!cell || !isGoods(*cell))
        return QString();
    const ItemModel& item = *cell;
    // Read at paint time and not kept in the cell. The page repaints the grid on each cart change,
    // which is how the label follows the stock.
    QString stock = m_scope.read(cartBHProvider).itemStockByPk(item.pk.value_or(QString())).state();
    bool number = false;
    const double value = stock.toDouble(&number);
    if (number)
        stock = QirUtils::quantity(value);
    const QString unit = item.uomName.value_or(QString()).trimmed();
    return unit.isEmpty() ? stock : unit + QStringLiteral(": ") + stock;
}

// Inverts cellRect by dividing by the pitch, then checks the real tile so that gaps and margins
// count as no cell. With 140 by 100 tiles the pitch is 150 by 110: the point (155, 115) gives row
// 1, column 1 and hits index 4 of 3 columns, while (148, 50) gives column 0, whose tile ends at
// 144, and so returns -1.
int ItemGridView::cellAt(const QPointF& point) const
{
    // The cell under the point is the only candidate: the tiles lie apart on a regular grid.
    const double rowPitch = m_tileHeight + kGap;
    const double columnPitch = (m_width - 8 - (m_columns - 1) * kGap) / m_columns + kGap;
    // Negative positions do occur while a button is held and the pointer leaves the widget. They
    // are refused before the cast, which cuts towards zero and would turn -5 into row 0.
    if (rowPitch <= 0 || columnPitch <= 0 || point.y() < 0 || point.x() < 4)
        return -1;
    const qsizetype row = qsizetype(point.y() / rowPitch);
    // The clamp keeps a point far to the right in its own row; otherwise column 3 of 3 would name
    // the first cell of the next row.
    const int column = std::min(m_columns - 1, int((point.x() - 4) / columnPitch));
    const qsizetype index = row * m_columns + column;
    if (index >= m_cells.size() || !m_cells.at(index) || !cellRect(int(index)).contains(point))
        return -1;
    return int(index);
}

// Paints only the rows touched by the exposed area, so the cost follows the viewport and not the
// size of the catalogue. With a pitch of 110, an area from 230 to 500 covers rows 2 to 4.
void ItemGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect visible = event->rect();
    const int firstRow = std::max(0, int(visible.top() / (m_tileHeight + kGap)));
    const int lastRow = int(visible.bottom() / std::max(1.0, m_tileHeight + kGap));
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const int index = row * m_columns + column;
            // Cells are numbered row by row, so the first index past the end means that no later
            // cell exists either.
            if (index >= m_cells.size())
                return;
            const std::shared_ptr<ItemModel> item = m_cells.at(index);
            if (!item)
                continue;
            QRectF tile = cellRect(index);
            // The hovered tile grows by one percent on each side: 140 wide becomes 142.8, well
            // within the gap. Picture and texts are placed from the grown tile and move with it,
            // while hit testing keeps the plain cellRect.
            if (index == m_hovered)
                tile.adjust(-tile.width() * 0.01, -tile.height() * 0.01, tile.width() * 0.01, tile.height() * 0.01);
            const bool locked = item->isLocked.value_or(false);
            painter.setPen(QPen(QColor(0xFFE0E0E0), 1));
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(tile, 10, 10);
            // The picture: the dish on light grey.
            const QRectF picture(tile.left() + 8, tile.top() + 8, tile.height() - 16, tile.height() - 16);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xFFF2F2F2));
            painter.drawRoundedRect(picture, 8, 8);
            const QString imagePath = item->imagePath.value_or(QString());
            const std::optional<QImage> image =
                imagePath.isEmpty() ? std::nullopt : NetworkImageLoader::shared().image(imagePath);
            if (image && !image->isNull()) {
                // The saved state takes the rounded clip away again; left in place, it would cut
                // off everything painted after this picture.
                painter.save();
                QPainterPath clip;
                clip.addRoundedRect(picture, 8, 8);
                painter.setClipPath(clip);
                // Scales until the square is covered and lets the clip cut the excess. A 200 by
                // 100 image in an 84 pixel square becomes 168 by 84, and 42 pixels are lost on
                // each side.
                const QSizeF scaled = QSizeF(image->size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
                painter.drawImage(QRectF(picture.center().x() - scaled.width() / 2, picture.center().y() - scaled.height() / 2,
                                         scaled.width(), scaled.height()),
                                  *image);
                painter.restore();
            } else {
                // Pictures are requested while painting, so rows that are never scrolled into view
                // cause no downloads. The dish is drawn until the loader's finished signal
                // triggers a repaint.
                if (!imagePath.isEmpty())
                    NetworkImageLoader::shared().request(imagePath);
                const double glyph = std::min(48.0, picture.width() * 0.6);
                drawDish(painter, QRectF(picture.center().x() - glyph / 2, picture.center().y() - glyph / 2, glyph, glyph),
                         QColor(0xFF9E9E9E));
            }
            const QRectF text(picture.right() + 10, tile.top() + 8, tile.right() - picture.right() - 48, tile.height() - 16);
            QFont name = font();
            name.setPixelSize(15);
            name.setWeight(QFont::DemiBold);
            painter.setFont(name);
            painter.setPen(locked ? QColor(0xFF9E9E9E) : QColor(0xFF212121));
            // The title is cut to roughly two lines before it is wrapped, because word wrapping
            // itself adds no ellipsis. A text width of 100 allows 180 pixels of title, wrapped in
            // a box 130 wide.
            const QString title = QFontMetricsF(name).elidedText(QirUtils::capitalize(item->name), Qt::ElideRight,
                                                                 text.width() * 2 - 20);
            painter.drawText(QRectF(text.left(), text.top() + 14, text.width() + 30, text.height() * 0.6),
                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title);
            QFont price = font();
            price.setPixelSize(15);
            price.setWeight(QFont::Bold);
            painter.setFont(price);
            painter.setPen(locked ? QColor(0xFFBDBDBD) : QColor(kBlue));
            painter.drawText(QRectF(text.left(), text.bottom() - 22, text.width() + 30, 22), Qt::AlignLeft | Qt::AlignBottom,
                             QirUtils::currency(item->price));
            if (isGoods(*item)) {
                QFont small = font();
                small.setPixelSize(11);
                painter.setFont(small);
                const QString stock = QFontMetricsF(small).elidedText(stockText(index), Qt::ElideRight, 150);
                // The label is as wide as its text, which was cut to 150 pixels above, plus 10 for
                // padding. It lies over the picture's corner, so it has to be painted after the
                // picture.
                const QRectF label(tile.left() + 6, tile.top() + 6, QFontMetricsF(small).horizontalAdvance(stock) + 10, 18);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0xE6FFFFFF));
                painter.drawRoundedRect(label, 4, 4);
                painter.setPen(QColor(0xFF424242));
                painter.drawText(label, Qt::AlignCenter, stock);
            }
            // The veil comes after picture, texts and stock label so that all of them fade; at
            // alpha 178 of 255 it is about 70 percent white.
            if (locked) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(255, 255, 255, 178));
                painter.drawRoundedRect(tile, 10, 10);
                QFont veil = font();
                veil.setPixelSize(14);
                veil.setWeight(QFont::Bold);
                painter.setFont(veil);
                painter.setPen(QColor(0xFF757575));
                drawPadlock(painter, QRectF(tile.center().x() - 12, tile.center().y() - 26, 24, 24), true, QColor(0xFF757575));
                painter.drawText(QRectF(tile.left(), tile.center().y(), tile.width(), 20), Qt::AlignCenter,
                                 QStringLiteral("Locked"));
            }
            // Drawn after the veil to keep its full colour, since a locked tile is unlocked here.
            // It uses the index and not the hovered tile, so it stays inside its tap area when the
            // tile grows.
            drawPadlock(painter, lockRect(index).adjusted(4, 4, -4, -4), locked,
                        locked ? QColor(0xFFE53935) : QColor(0xFF43A047));
        }
    }
}

// Repaints only when the pointer enters another cell, not on each move within one.
void ItemGridView::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = cellAt(event->position());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void ItemGridView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = -1;
    update();
}

// The cell is decided by where the button is released. The padlock lies inside the tile, so it is
// tested first; otherwise tapping it would also count as choosing the item.
void ItemGridView::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = cellAt(event->position());
    if (index < 0)
        return;
    if (lockRect(index).contains(event->position()))
        Q_EMIT lockTapped(index);
    else
        Q_EMIT tapped(index);
}

// ---- The category rows -------------------------------------------------------------------

CategoryRow::CategoryRow(QString name, int count, QColor colour, bool selected, QWidget* parent)
    : QToolButton(parent), m_name(std::move(name)), m_count(count), m_colour(std::move(colour)), m_selected(selected)
{
    // The name is painted by paintEvent, not by QToolButton, but setting the text keeps it
    // available to the base class and accessibility tools. It is read from m_name because the
    // parameter has already been moved from.
    setText(m_name);
    setToolTip(m_name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// One source for the face: size hints, pill and name are measured with the font that paintEvent
// draws with, otherwise the cut text would not fit its room.
QFont CategoryRow::rowFont(int pixelSize) const
{
    QFont face = font();
    face.setPixelSize(pixelSize);
    face.setWeight(QFont::DemiBold);
    return face;
}

QString CategoryRow::countText() const
{
    return QString::number(m_count);
}

// QRect's right edge is left + width - 1, hence the + 1. In a row 200 by 40 with a count 20 pixels
// wide, the pill is max(26, 34) = 34 wide and starts at 199 - 12 - 34 + 1 = 154, with y at 8. The
// minimum of 26 keeps a single digit from looking squeezed.
QRect CategoryRow::countRect() const
{
    // The count's pill, at the right and centred in height.
    const QFontMetrics metrics(rowFont(kRowPixelSize));
    const int width = std::max(26, metrics.horizontalAdvance(countText()) + 14);
    return QRect(rect().right() - kRowPadding - width + 1, (height() - 24) / 2, width, 24);
}

int CategoryRow::glyphWidth() const
{
    return QFontMetrics(rowFont(kRowPixelSize)).horizontalAdvance(kCategoryGlyph);
}

CategoryRow::Look CategoryRow::look() const
{
    // The name on one line in the room beside the count, cut with an ellipsis where it is
    // wider.
    const int left = kRowPadding + glyphWidth() + kRowGap;
    // With a glyph 15 wide and the pill at 154, the name starts at 12 + 15 + 6 = 33 and has 154 -
    // 6 - 33 = 115 pixels. The lower bound of 0 covers rows too narrow for any name.
    const QRect box(left, 4, std::max(0, countRect().left() - kRowGap - left), std::max(0, height() - 8));
    const QFont face = rowFont(kRowPixelSize);
    return {face, box, QFontMetrics(face).elidedText(m_name, Qt::ElideRight, box.width()), Qt::AlignLeft | Qt::AlignVCenter};
}

QString CategoryRow::shownName() const
{
    return look().name;
}

// Measures the text from look(), the one paintEvent draws, so it reports on the name after cutting
// and not on the full name.
int CategoryRow::shownLines() const
{
    const Look shown = look();
    const QFontMetrics metrics(shown.nameFont);
    return metrics.boundingRect(shown.nameBox, shown.flags, shown.name).height() / metrics.lineSpacing();
}

// Asks for room for the uncut name: with a glyph of 15, a name of 80 and a pill of 34 this is 24 +
// 15 + 6 + 80 + 6 + 34 = 165. The minimum hint is the same sum without the name, 85.
QSize CategoryRow::sizeHint() const
{
    const QFontMetrics metrics(rowFont(kRowPixelSize));
    return QSize(2 * kRowPadding + glyphWidth() + kRowGap + metrics.horizontalAdvance(m_name) + kRowGap + countRect().width(), 40);
}

QSize CategoryRow::minimumSizeHint() const
{
    // The column is as narrow as its share of the page: the name is cut instead.
    return QSize(2 * kRowPadding + glyphWidth() + 2 * kRowGap + countRect().width(), 40);
}

// Draws the whole row without calling the base class, so the style adds no frame or pressed look.
// Selection shows as full opacity and a white border.
void CategoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_colour;
    if (!m_selected)
        fill.setAlphaF(0.85);
    // Moved in by one pixel because the 2 pixel border is centred on the outline and its outer
    // half would be cut off at the widget's edge.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(m_selected ? QPen(Qt::white, 2) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, 10, 10);
    painter.setPen(Qt::white);
    painter.setFont(rowFont(kRowPixelSize));
    painter.drawText(QRect(kRowPadding, 0, glyphWidth(), height()), Qt::AlignLeft | Qt::AlignVCenter, kCategoryGlyph);
    const Look shown = look();
    painter.setFont(shown.nameFont);
    painter.drawText(shown.nameBox, shown.flags, shown.name);
    const QRect pill = countRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 64));
    painter.drawRoundedRect(QRectF(pill), 12, 12);
    painter.setPen(Qt::white);
    painter.setFont(rowFont(kRowPixelSize));
    painter.drawText(pill, Qt::AlignCenter, countText());
}

// ---- The page ----------------------------------------------------------------------------

QirOrderRequestPage::QirOrderRequestPage(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("QirOrderRequestPage"));
    // Takes m_table's place while no table is current, so the rest of the page has a model to
    // read. Its default key hides the back button, and tapCell recognises it by its pointer and
    // passes no table on.
    m_placeholder = std::make_shared<TableHiveModel>();
    m_placeholder->pk = kDefaultTableKey;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* menu = new QWidget(this);
    menu->setObjectName(QStringLiteral("orderMenu"));
    menu->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background on this widget; a bare property list would also apply
    // to its children.
    menu->setStyleSheet(QStringLiteral("#orderMenu{background:#FAFAFA}"));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(menu);
    header->setObjectName(QStringLiteral("orderHeader"));
    header->setFixedHeight(70);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#orderHeader{background:white;border-bottom:1px solid #E0E0E0}"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 16, 0);
    m_back = new QToolButton(header);
    AutomationHelper::withAutomationId(m_back, AutomationHelper::generateAutomationId(
                                                   QStringLiteral("back"), QStringLiteral("button"), kScreen));
    m_back->setToolTip(QStringLiteral("Буцах"));
    m_back->setIcon(kitIcon(KitIcon::arrowBack, 0xFF212121));
    m_back->setIconSize(QSize(26, 26));
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, [this] { navigateBack(); });
    headerRow->addWidget(m_back);
    auto* title = new QLabel(QStringLiteral("Меню"), header);
    title->setStyleSheet(QStringLiteral("font-size:20px;font-weight:bold"));
    headerRow->addStretch();
    headerRow->addWidget(title);
    headerRow->addStretch();
    m_clock = new QLabel(header);
    m_clock->setStyleSheet(QStringLiteral("color:#1565C0;font-size:14pt;font-weight:600"));
    m_amount = new QLabel(header);
    m_amount->setStyleSheet(QStringLiteral("color:#1565C0;font-size:14pt"));
    headerRow->addWidget(m_clock);
    headerRow->addWidget(m_amount);
    column->addWidget(header);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 10, 12, 10);
    m_searchField = new QirInputField({.prefixIcon = iconView(KitIcon::search, 0xFF757575),
                                       .height = 50,
                                       .borderType = BorderType::full,
                                       .onChanged = [this](const QString& text) { setSearch(text); },
                                       .fillColor = 0xFFFFFFFF},
                                      menu);
    searchRow->addWidget(m_searchField, 1);
    auto* document = new QToolButton(menu);
    document->setIcon(kitIcon(KitIcon::note, 0xFF424242));
    document->setIconSize(QSize(24, 24));
    document->setFixedSize(50, 50);
    searchRow->addSpacing(8);
    searchRow->addWidget(document);
    column->addLayout(searchRow);

    m_body = new QWidget(menu);
    auto* bodyRow = new QHBoxLayout(m_body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(12);
    m_categoryScroll = new QScrollArea(m_body);
    m_categoryScroll->setFrameShape(QFrame::NoFrame);
    m_categoryScroll->setWidgetResizable(true);
    m_categoryScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categoryList = new QWidget(m_categoryScroll);
    m_categoryColumn = new QVBoxLayout(m_categoryList);
    m_categoryColumn->setContentsMargins(8, 0, 0, 8);
    m_categoryColumn->setSpacing(kGap);
    m_categoryScroll->setWidget(m_categoryList);
    m_gridScroll = new QScrollArea(m_body);
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid fixes its own size in setCells, so its scroll area is not set to resize it, unlike
    // the category list's.
    m_grid = new ItemGridView(m_scope, m_gridScroll);
    m_gridScroll->setWidget(m_grid);
    // The viewport can narrow without m_body changing, for example when the vertical scroll bar
    // appears, so both are watched.
    m_gridScroll->viewport()->installEventFilter(this);
    connect(m_grid, &ItemGridView::tapped, this, [this](int index) { tapCell(index); });
    connect(m_grid, &ItemGridView::lockTapped, this, [this](int index) { toggleLock(index); });
    m_body->installEventFilter(this);
    bodyRow->addWidget(m_categoryScroll, 1);
    bodyRow->addWidget(m_gridScroll, 3);
    column->addWidget(m_body, 1);
    row->addWidget(menu, 2);

    m_sidebar = new QirRestaurantMainSidebar(m_scope,
                                             [] {
                                                 if (NestedNavigator* navigator = RestaurantMainWrapper::navigatorKey())
                                                     navigator->pop();
                                             },
                                             this);
    row->addWidget(m_sidebar, 1);

    RestaurantUiNotifier& floor = m_scope.read(restaurantUiNotifierProvider);
    // The notifier also reports changes that leave the table alone; comparing with m_lastKey
    // limits ensureTable to real changes of key. The table is refreshed first so that the header
    // is computed from the new one. The callback captures this, so the subscription must not
    // outlive the page.
    m_subscriptions.push_back(floor.listen([this](const RestaurantUiState& state) {
        const QString key = state.currentTablePk.value_or(QString());
        refreshTable();
        if (m_lastKey != key) {
            m_lastKey = key;
            ensureTable(key.isEmpty() ? kDefaultTableKey : key);
        }
        updateHeader();
    }));
    // A cart change affects what is stored for held tables and the stock labels, but not which
    // cells exist, so a repaint is enough.
    m_subscriptions.push_back(m_scope.read(cartBHProvider).listen([this](const OpenCarts&) {
        syncServiceTempCarts();
        m_grid->update();
    }));
    m_subscriptions.push_back(m_scope.read(itemsProvider).listen([this](const QList<ItemModel>&) {
        reloadItems();
        rebuildCategories();
        rebuildGrid();
    }));
    m_subscriptions.push_back(m_scope.read(categoriesProvider).listen([this](const QList<ItemCategoryModel>&) { rebuildCategories(); }));

    // The first fill is done by hand. Items come before the table because refreshTable already
    // builds the grid from the index, and m_lastKey is set so that a later notification with the
    // same key does not repeat ensureTable.
    reloadItems();
    refreshTable();
    const QString key = floor.state().currentTablePk.value_or(QString());
    m_lastKey = key;
    ensureTable(key.isEmpty() ? kDefaultTableKey : key);

    // The tick only triggers a refresh: the elapsed time is computed from the clock's current time
    // on each run, so a late or skipped tick adds no error.
    m_clockTick = Clock::instance().createTimer(ClockTimer::Mode::Repeating, this);
    connect(m_clockTick, &ClockTimer::timeout, this, [this] { updateHeader(); });
    m_clockTick->start(1s);
    rebuildCategories();
    rebuildGrid();
    updateHeader();
}

QirOrderRequestPage::~QirOrderRequestPage() = default;

RestaurantCheckout* QirOrderRequestPage::checkout() const
{
    return m_sidebar->checkout();
}

// Compares models by pointer and rebuilds the grid only when another object takes over, because
// the table's time item decides what the grid leaves out. The back button is updated on each call.
void QirOrderRequestPage::refreshTable()
{
    const TableHiveModelPtr current = m_scope.read(restaurantUiNotifierProvider).state().currentTableModel;
    const TableHiveModelPtr next = current ? current : m_placeholder;
    if (next != m_table) {
        m_table = next;
        rebuildGrid();
    }
    m_back->setVisible(showsBackButton());
}

// Schedules both steps for the next turn of the event loop. The floor listener calls this method,
// and selecting a table directly would change the notifier in the middle of its own notification.
void QirOrderRequestPage::ensureTable(const QString& key)
{
    const QPointer<QirOrderRequestPage> self(this);
    // A default selection when no table is current, after this frame.
    const std::optional<QString> current = m_scope.read(restaurantUiNotifierProvider).state().currentTablePk;
    // The flag allows one pending selection at a time, however often the method is called before
    // the timer fires.
    if (!key.isEmpty() && !(current && !current->isEmpty()) && !m_selectionScheduled) {
        m_selectionScheduled = true;
        QTimer::singleShot(0, this, [self, key] {
            if (!self)
                return;
            self->m_selectionScheduled = false;
            RestaurantUiNotifier& floor = self->m_scope.read(restaurantUiNotifierProvider);
            // Checked again because a table may have been chosen between scheduling and this turn;
            // the default must not replace it.
            const std::optional<QString> now = floor.state().currentTablePk;
            if (!now || now->isEmpty())
                floor.setCurrentTable(key, false);
        });
    }
    // The cart is requested whether or not a selection was scheduled, so a table that is already
    // current gets one too.
    QTimer::singleShot(0, this, [self, key] {
        if (self)
            self->m_scope.read(cartBHProvider).getOrCreateCartForTable(key.isEmpty() ? kDefaultTableKey : key);
    });
}

// Mirrors the carts of tables to storage after each cart change, provided the point of sale's
// activity keeps held carts. Without the service or its info nothing is written.
void QirOrderRequestPage::syncServiceTempCarts()
{
    const auto pos = getIt.find<PosService>();
    const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
    if (!info || !CartPricing::keepsHeldTableCarts(info->posActivity))
        return;
    QList<CartState> carts;
    // Carts without a table id are left out; the coroutine below dereferences the id without
    // checking it again.
    for (const CartRef& cart : m_scope.read(cartBHProvider).carts())
        if (cart && cart->tableId && !cart->tableId->isEmpty())
            carts.append(*cart);
    // Works on copies because carts can change while a write is awaited. Scope and list are passed
    // as arguments, not captured: parameters live in the coroutine's frame, whereas captures would
    // vanish with the temporary lambda at the first suspension.
    startDetached(
        [](ProviderScope& scope, QList<CartState> held) -> QCoro::Task<> {
            CartPersistence& persistence = scope.read(cartPersistenceProvider);
            for (const CartState& cart : held) {
                // An emptied cart has its stored copy removed, so the table does not come back
                // with its old items.
                if (cart.items.isEmpty()) {
                    co_await persistence.removeCart(*cart.tableId);
                } else {
                    co_await persistence.saveCart(cart);
                }
            }
        }(m_scope, carts),
        QStringLiteral("[OrderRequest] held table carts"));
}

// Lists name and count in the order rebuildCategories gives its buttons, with the entry for all
// categories first. A category without counted items gets 0.
QList<QPair<QString, int>> QirOrderRequestPage::categoryRows() const
{
    QList<QPair<QString, int>> rows;
    QList<ItemCategoryModel> categories{allCategoriesEntry()};
    categories.append(m_scope.read(categoriesProvider).state());
    for (const ItemCategoryModel& category : categories)
        rows.append({category.name.value_or(QString()), m_counts.value(category.pk.value_or(QString()), 0)});
    return rows;
}

void QirOrderRequestPage::rebuildCategories()
{
    if (m_counts.isEmpty())
        m_counts = categoryItemCounts(m_items);
    // The row that was tapped is among them: the rows go from the event loop.
    while (QLayoutItem* item = m_categoryColumn->takeAt(0)) {
        // The closing stretch has no widget, so only its layout item is deleted.
        if (QWidget* widget = item->widget()) {
            // Taken out of the layout, the old row is still a child of the list and would stay on
            // screen beside the new rows until its deletion.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QList<ItemCategoryModel> categories{allCategoriesEntry()};
    categories.append(m_scope.read(categoriesProvider).state());
    // No chosen category means the entry for all of them, so exactly that key is compared with the
    // rows.
    const QString selected = m_category ? m_category->pk.value_or(QString()) : kAllCategoriesPk;
    for (int i = 0; i < categories.size(); ++i) {
        const ItemCategoryModel category = categories[i];
        const bool isSelected = category.pk.value_or(QString()) == selected;
        const int count = m_counts.value(category.pk.value_or(QString()), 0);
        auto* button = new CategoryRow(category.name.value_or(QString()), count, categoryColour(i), isSelected, m_categoryList);
        AutomationHelper::withAutomationId(button, AutomationHelper::generateAutomationId(QStringLiteral("category"),
                                                                                          QStringLiteral("button"), kScreen,
                                                                                          category.name.value_or(QString())));
        // Rows follow the tile height but never drop below 40: a height of 32.5 gives 40, one of
        // 56.7 gives 56.
        button->setFixedHeight(int(std::max(40.0, m_layout.categoryItemHeight)));
        connect(button, &QToolButton::clicked, this, [this, category] { selectCategory(category); });
        m_categoryColumn->addWidget(button);
    }
    m_categoryColumn->addStretch();
}

void QirOrderRequestPage::rebuildGrid()
{
    if (!m_grid)
        return;
    // The table's time-charge item is never offered on the grid.
    const QString timeItem = m_table ? m_table->inventoryItemId.value_or(QString()) : QString();
    m_cells = GridCells(m_index.items(), m_index.positions(m_category, m_search, timeItem), m_layout.columnCount);
    const int width = m_gridScroll->viewport()->width();
    // Page and view must hold the same cells, because the view's signals carry only an index,
    // which tapCell and toggleLock look up in m_cells.
    m_grid->setCells(m_cells, m_layout.categoryItemHeight, width);
}

void QirOrderRequestPage::reloadItems()
{
    // The page's own copies: a padlock flip stays in memory and never reaches the store.
    m_items.clear();
    const QList<ItemModel>& stored = m_scope.read(itemsProvider).state();
    m_items.reserve(stored.size());
    for (const ItemModel& item : stored)
        m_items.append(std::make_shared<ItemModel>(item));
    // Has to be renewed here: rebuildCategories recounts only when the counts are empty and would
    // otherwise show the old numbers. As the copies are new as well, padlock flips last only until
    // the next reload.
    m_counts = categoryItemCounts(m_items);
    m_index = ItemSearchIndex(m_items, m_index);
}

void QirOrderRequestPage::setSearch(const QString& text)
{
    m_search = text;
    rebuildGrid();
}

// The entry for all categories is stored as no category, which rebuildCategories translates back
// to its key when it marks the selected row.
void QirOrderRequestPage::selectCategory(const std::optional<ItemCategoryModel>& category)
{
    m_category = category && category->pk != kAllCategoriesPk ? category : std::nullopt;
    rebuildCategories();
    rebuildGrid();
}

// Locked tiles and taps during a running one are ignored. The flag is set before the task starts,
// so there is no moment in which a second tap could slip through.
void QirOrderRequestPage::tapCell(int index)
{
    const std::shared_ptr<ItemModel> shown = m_cells.at(index);
    if (!shown)
        return;
    const ItemModel& cell = *shown;
    if (cell.isLocked.value_or(false) || m_busy)
        return;
    m_busy = true;
    // The cart side gets its own copy, so a later padlock flip on the grid does not reach an item
    // already ordered.
    auto item = std::make_shared<ItemModel>(cell);
    // The page may be closed while the tap is awaited, hence the guarded pointer, which is checked
    // before each use. The placeholder is passed as no table.
    startDetached(
        [](QPointer<QirOrderRequestPage> self, ProviderScope& scope, TableHiveModelPtr table,
           std::shared_ptr<ItemModel> item) -> QCoro::Task<> {
            // Busy until the turn after the tap was handled, so that a second tap of the same
            // moment finds the page still busy.
            const auto release = [self] {
                QTimer::singleShot(0, self.data(), [self] {
                    if (self)
                        self->m_busy = false;
                });
            };
            try {
                co_await handleItemTap(scope, table, item);
            } catch (...) {
                // A failed tap must release the page too, or it would ignore taps and the back
                // button from then on. The exception is passed on to startDetached.
                if (self)
                    release();
                throw;
            }
            if (self)
                release();
        }(QPointer<QirOrderRequestPage>(this), m_scope, m_table == m_placeholder ? nullptr : m_table, item),
        QStringLiteral("[OrderRequest] item tap"));
}

// Flips the flag on the page's copy of the item, which the view shares, so a repaint is enough to
// show it and tapCell sees it on the next tap. An unset flag counts as unlocked, so the first flip
// locks.
void QirOrderRequestPage::toggleLock(int index)
{
    const std::shared_ptr<ItemModel> shown = m_cells.at(index);
    if (!shown)
        return;
    ItemModel& item = *shown;
    item.isLocked = !item.isLocked.value_or(false);
    m_grid->update();
}

// Without a real table there is nothing to leave, so the default key hides the button.
bool QirOrderRequestPage::showsBackButton() const
{
    return m_table && m_table->pk != kDefaultTableKey;
}

// Computes the charge up to the present moment and returns an empty text when there is none.
// Without a product store the lookup finds no item, and timeChargeOf has to manage without it.
QString QirOrderRequestPage::timeAmountLabel() const
{
    const auto storage = getIt.find<StorageService>();
    const auto products = storage ? storage->productBox() : nullptr;
    const std::optional<TimeCharge> charge =
        m_table ? timeChargeOf(*m_table, Clock::instance().now(),
                               [&products](const QString& pk) -> std::shared_ptr<ItemModel> {
                                   const ItemModel* stored = products ? products->find(BoxKey(pk)) : nullptr;
                                   return stored ? std::make_shared<ItemModel>(*stored) : nullptr;
                               })
                : std::nullopt;
    return charge ? Format::formatCurrency(charge->amount) : QString();
}

QString QirOrderRequestPage::timeText() const
{
    // Asks for visibility relative to the page, so the answer does not depend on whether the page
    // itself is on screen.
    if (!m_clock->isVisibleTo(this) || m_clock->text().isEmpty())
        return QString();
    return m_clock->text() + (m_amount->text().isEmpty() ? QString() : QStringLiteral(" ") + m_amount->text());
}

void QirOrderRequestPage::updateHeader()
{
    // A clock needs a table of the paid type with a running timer. The timer is dereferenced below
    // on the strength of this check.
    const bool timed = m_table && m_table->tableType == QLatin1String("paid") && m_table->timer;
    m_clock->setVisible(timed);
    m_amount->setVisible(timed);
    if (!timed) {
        // Cleared as well as hidden, so that no time of the previous table is left in the labels
        // for the next one.
        m_clock->clear();
        m_amount->clear();
        return;
    }
    m_clock->setText(elapsedClockText(*m_table->timer, Clock::instance().now()));
    const QString amount = timeAmountLabel();
    m_amount->setText(amount.isEmpty() ? QString() : QStringLiteral("(") + amount + QStringLiteral(")"));
}

// Refused while an item tap is running, so the current table is not taken away in the middle of
// adding to it. The table is popped before the navigator leaves the page.
void QirOrderRequestPage::navigateBack()
{
    if (m_busy)
        return;
    m_busy = true;
    m_scope.read(restaurantUiNotifierProvider).popCurrentTable();
    if (NestedNavigator* navigator = RestaurantMainWrapper::navigatorKey())
        navigator->pop();
    m_busy = false;
}

bool QirOrderRequestPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches and passes the event on. Comparing the widths ends the cycle in which
    // rebuilding the grid shows or hides the scroll bar and so resizes the viewport again: once
    // both widths agree, nothing more is done.
    if (watched == m_body && event->type() == QEvent::Resize)
        relayout();
    else if (m_gridScroll && watched == m_gridScroll->viewport() && event->type() == QEvent::Resize &&
             m_grid->width() != m_gridScroll->viewport()->width())
        rebuildGrid();
    return QWidget::eventFilter(watched, event);
}

void QirOrderRequestPage::relayout()
{
    const ProductLayout next = computeProductLayout(m_body->width());
    // Category rows take only their height from the layout and are rebuilt only when it changes.
    // The grid is rebuilt each time, because its tiles stretch with the width even when the column
    // count stays the same.
    const bool changed = next.columnCount != m_layout.columnCount || next.categoryItemHeight != m_layout.categoryItemHeight;
    // Must be stored before the rebuilds, as both read m_layout.
    m_layout = next;
    if (changed)
        rebuildCategories();
    rebuildGrid();
}

} // namespace zarv::restaurant
