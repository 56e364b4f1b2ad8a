/*
 * Edits a hall's floor plan in place: pointer moves, typed sizes and toolbar choices become
 * changes to shared table records measured in grid units. Pixel input is divided by the unit size
 * from setCanvasSize, so the canvas must be measured before a drag or lasso means anything.
 * Tapping, lassoing or starting a drag fills the selection, on which moving, sizing, replacing and
 * deleting then act. Deletions wait in a queue until save clamps the tables, sends the queue,
 * sends the rest and takes over the service's list. The resize functions at the end work on one
 * frame in pixels, and writeResize converts it to units.
 */
#include "features/restaurant/domain/table_edit_model.h"

#include "features/restaurant/data/restaurant_service.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zarv::restaurant {

namespace {

// The size a record without one counts as, shared by dragging, slot search and normalising. The
// lasso has its own default of 1.
double sizeOr3(const std::optional<double>& value)
{
    return value.value_or(3.0);
}

// Strict comparisons, so neighbours that share an edge do not overlap: a slot from 10 to 13 is
// free beside a table that starts at 13. Both rectangles must be in the same unit; the slot search
// passes grid units, the lasso pixels.
bool overlaps(const UnitRect& a, const UnitRect& b)
{
    return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

/// A table's unit rectangle as the slot search sees it: missing position 0, missing size 3.
UnitRect occupied(const TableHiveModel& table)
{
    const double x = table.xPosition.value_or(0.0);
    const double y = table.yPosition.value_or(0.0);
    return {x, y, x + sizeOr3(table.width), y + sizeOr3(table.height)};
}

// Limits a move along one axis to the room that is left. A group larger than the canvas gives low
// > high, for which std::clamp is undefined, so it does not move on that axis.
double clampAxisDelta(double delta, double low, double high)
{
    if (low > high)
        return 0.0;
    return std::clamp(delta, low, high);
}

// Cuts the fraction off for display only: 3.7 shows as "3" while the record keeps 3.7.
QString wholeUnits(const std::optional<double>& value)
{
    return QString::number(qint64(std::trunc(sizeOr3(value))));
}

/// A typed size: a finite number above 0, else none.
std::optional<double> typedSize(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0.0)
        return std::nullopt;
    return value;
}

} // namespace

void TableEditModel::setCanvasSize(const QSizeF& pixels)
{
    // A width of 0 would make the unit 0 and the divisions below meaningless, so the previous
    // measures stay in force until a real size arrives.
    if (pixels.width() <= 0.0)
        return;
    // The width alone sets the unit, and the height follows from it: 1200 × 900 pixels give a unit
    // of 20 and a canvas of 60 × 45 units.
    m_unitSize = pixels.width() / 60.0;
    m_canvasUnitsX = pixels.width() / m_unitSize;
    m_canvasUnitsY = std::max(0.0, pixels.height()) / m_unitSize;
}

void TableEditModel::setTables(QList<TableHiveModelPtr> tables)
{
    // The selection points at records of the previous list, so it has to go with them; otherwise a
    // drag would move tables that are no longer shown.
    m_tables = std::move(tables);
    m_selected.clear();
}

bool TableEditModel::isSelected(const TableHiveModel* table) const
{
    // Compares addresses, not keys: two records with equal content are still different tables
    // here.
    return std::any_of(m_selected.begin(), m_selected.end(), [table](const TableHiveModelPtr& t) { return t.get() == table; });
}

void TableEditModel::tapTable(const TableHiveModelPtr& table)
{
    if (!table)
        return;
    if (isSelected(table.get()))
        m_selected.removeIf([&](const TableHiveModelPtr& t) { return t == table; });
    else
        m_selected.append(table);
    // Runs after the toggle, so it also fires when a second tap reduces two tables to one. With
    // none or several selected, the texts keep their last value.
    if (m_selected.size() == 1) {
        m_widthText = wholeUnits(m_selected.first()->width);
        m_heightText = wholeUnits(m_selected.first()->height);
    }
}

// Remembers the press point without showing a lasso yet; the movement in lassoUpdate decides
// whether this press becomes one. Ignored during a group drag, so that one gesture does not do
// both.
void TableEditModel::lassoStart(const QPointF& point)
{
    if (m_draggingGroup)
        return;
    m_lassoStart = point;
    m_lassoEnd = point;
    m_lassoActive = false;
    m_lassoStarted = false;
}

void TableEditModel::lassoUpdate(const QPointF& point)
{
    if (m_draggingGroup || !m_lassoStart)
        return;
    m_lassoEnd = point;
    // Measured from the press point in a straight line: a move of (6, 6) is about 8.5 long and
    // starts the lasso, (5, 5) is about 7.1 and does not. Once started it stays started, even if
    // the pointer comes back.
    if (!m_lassoStarted && QLineF(*m_lassoStart, point).length() >= kLassoThreshold) {
        m_lassoStarted = true;
        m_lassoActive = true;
    }
}

void TableEditModel::lassoEnd()
{
    // A drag took over the gesture, so the lasso is dropped without touching the selection that is
    // being dragged.
    if (m_draggingGroup) {
        m_lassoActive = false;
        m_lassoStart.reset();
        m_lassoEnd.reset();
        m_lassoStarted = false;
        return;
    }
    m_lassoActive = false;
    if (m_lassoStarted && m_lassoStart && m_lassoEnd) {
        // A lasso drawn up or to the left has negative width or height; normalising puts its edges
        // in the order overlaps needs.
        const QRectF lasso = QRectF(*m_lassoStart, *m_lassoEnd).normalized();
        const double u = m_unitSize;
        for (const TableHiveModelPtr& table : m_tables) {
            const double x = table->xPosition.value_or(0.0) * u;
            const double y = table->yPosition.value_or(0.0) * u;
            // The lasso tests the drawn size: a missing size is one unit.
            const UnitRect drawn{x, y, x + table->width.value_or(1.0) * u, y + table->height.value_or(1.0) * u};
            // The selected test keeps a table from entering the selection twice, which would make
            // dragUpdate move it twice per step.
            if (overlaps({lasso.left(), lasso.top(), lasso.right(), lasso.bottom()}, drawn) && !isSelected(table.get()))
                m_selected.append(table);
        }
    }
    m_lassoStart.reset();
    m_lassoEnd.reset();
    m_lassoStarted = false;
}

std::optional<QRectF> TableEditModel::lassoRect() const
{
    if (!m_lassoActive || !m_lassoStart || !m_lassoEnd)
        return std::nullopt;
    return QRectF(*m_lassoStart, *m_lassoEnd).normalized();
}

void TableEditModel::dragStart(const TableHiveModelPtr& table)
{
    if (!table)
        return;
    // Grabbing a table outside the selection replaces the selection; grabbing one inside it keeps
    // the whole group together.
    if (!isSelected(table.get()))
        m_selected = {table};
    m_draggingGroup = true;
}

void TableEditModel::dragUpdate(const QPointF& deltaPixels, double zoom)
{
    if (!m_draggingGroup)
        return;
    // Turns screen movement into units: at zoom 2 and a unit of 20, 80 pixels are 80 / 40 = 2
    // units. The floor of 0.0001 keeps a zoom of 0 from dividing by zero.
    const double scale = std::max(zoom, 0.0001) * m_unitSize;
    // The group is clamped as one body and each table gets the same offset, so the distances
    // between the tables survive at the canvas edge.
    const QPointF move = clampGroupDelta(deltaPixels / scale);
    if (move.isNull())
        return;
    for (const TableHiveModelPtr& table : m_selected) {
        table->xPosition = table->xPosition.value_or(0.0) + move.x();
        table->yPosition = table->yPosition.value_or(0.0) + move.y();
    }
}

void TableEditModel::dragEnd()
{
    if (const std::optional<UnitRect> bounds = groupUnitBounds()) {
        // One offset for the whole group: a left edge at 4.6 moves everything by 0.4. The canvas
        // clamp wins over the grid: on a canvas 33.75 units high, a table of height 3 at top 30.75
        // would round to 31, but has no room left and stays.
        const QPointF snap = clampGroupDelta(QPointF(std::round(bounds->left) - bounds->left, std::round(bounds->top) - bounds->top));
        if (!snap.isNull())
            for (const TableHiveModelPtr& table : m_selected) {
                table->xPosition = table->xPosition.value_or(0.0) + snap.x();
                table->yPosition = table->yPosition.value_or(0.0) + snap.y();
            }
    }
    m_draggingGroup = false;
}

std::optional<UnitRect> TableEditModel::groupUnitBounds() const
{
    if (m_selected.isEmpty())
        return std::nullopt;
    // Inverted extremes, so that the first table replaces all four edges.
    UnitRect bounds{1e300, 1e300, -1e300, -1e300};
    for (const TableHiveModelPtr& table : m_selected) {
        const double x = table->xPosition.value_or(0.0);
        const double y = table->yPosition.value_or(0.0);
        bounds.left = std::min(bounds.left, x);
        bounds.top = std::min(bounds.top, y);
        // A table counts as at least one unit wide and high here, which matches the minimum that
        // normalise enforces.
        bounds.right = std::max(bounds.right, x + std::max(sizeOr3(table->width), 1.0));
        bounds.bottom = std::max(bounds.bottom, y + std::max(sizeOr3(table->height), 1.0));
    }
    return bounds;
}

QPointF TableEditModel::clampGroupDelta(const QPointF& delta) const
{
    const std::optional<UnitRect> b = groupUnitBounds();
    if (!b)
        return {};
    // The range runs from the canvas's near edge to its far one: a group from 5 to 8 on 60 units
    // may move between -5 and 52. A group that sticks out at the left has a positive lower limit
    // and is pulled back in even by a delta of 0.
    return {clampAxisDelta(delta.x(), -b->left, m_canvasUnitsX - b->right),
            clampAxisDelta(delta.y(), -b->top, m_canvasUnitsY - b->bottom)};
}

std::optional<QRectF> TableEditModel::groupBoundingRect() const
{
    // One table needs no group frame, and while a lasso is drawn the frame stays hidden.
    if (m_selected.size() < 2 || m_lassoActive)
        return std::nullopt;
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const TableHiveModelPtr& table : m_selected) {
        const UnitRect r = occupied(*table);
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
    }
    const double u = m_unitSize;
    return QRectF(QPointF(left * u, top * u), QPointF(right * u, bottom * u)).adjusted(-6, -6, 6, 6);
}

// Walks a fixed raster row by row, 10 columns by 15 rows from (10, 10) in steps of 4, which leaves
// one unit between 3-unit tables. Its 150 places equal kMaxTables, but a moved or enlarged table
// can block several, so the search may fail below that limit.
std::optional<QPointF> TableEditModel::findEmpty() const
{
    for (int row = 0; row < 15; ++row) {
        for (int column = 0; column < 10; ++column) {
            const double x = 10.0 + 4.0 * column;
            const double y = 10.0 + 4.0 * row;
            const UnitRect slot{x, y, x + 3.0, y + 3.0};
            const bool taken = std::any_of(m_tables.begin(), m_tables.end(),
                                           [&](const TableHiveModelPtr& t) { return overlaps(slot, occupied(*t)); });
            if (!taken)
                return QPointF(x, y);
        }
    }
    return std::nullopt;
}

// Places the records one at a time. A batch that stops halfway is not rolled back: the tables
// placed before the message stay in the hall.
QString TableEditModel::addTables(const QList<TableHiveModel>& records, const QString& hallId)
{
    const QString full = QStringLiteral("Grid-ийн хязгаар хэтэрсэн байна!");
    if (m_tables.size() >= kMaxTables)
        return full;
    for (const TableHiveModel& record : records) {
        if (m_tables.size() >= kMaxTables)
            return full;
        const std::optional<QPointF> slot = findEmpty();
        if (!slot)
            return QStringLiteral("Grid-ийн сул байрлал олдсонгүй!");
        // A copy of its own, so later edits do not reach the caller's record. It joins m_tables
        // before the next search, which therefore sees its slot as taken: in an empty hall the
        // first two tables land at (10, 10) and (14, 10).
        auto table = std::make_shared<TableHiveModel>(record);
        table->xPosition = slot->x();
        table->yPosition = slot->y();
        table->width = 3.0;
        table->height = 3.0;
        table->shape = QStringLiteral("rectangle");
        table->sector = hallId;
        m_tables.append(table);
    }
    return QString();
}

// Swaps the records without queueing the old ones in m_deleted, so the next save updates those
// tables instead of deleting them. The replacements go to the end of the list, and the number of
// records need not match the selection.
void TableEditModel::replaceSelected(const QList<TableHiveModel>& records)
{
    for (const TableHiveModelPtr& table : m_selected)
        m_tables.removeIf([&](const TableHiveModelPtr& t) { return t == table; });
    for (const TableHiveModel& record : records)
        m_tables.append(std::make_shared<TableHiveModel>(record));
    m_selected.clear();
}

void TableEditModel::deleteSelected()
{
    for (const TableHiveModelPtr& table : m_selected) {
        // The queue holds the record itself, so it outlives its removal from m_tables and save can
        // still pass it to the service.
        m_deleted.append(table);
        m_tables.removeIf([&](const TableHiveModelPtr& t) { return t == table; });
    }
    m_selected.clear();
}

void TableEditModel::setShape(bool rectangle)
{
    m_isRectangle = rectangle;
    for (const TableHiveModelPtr& table : m_selected) {
        table->shape = rectangle ? QStringLiteral("rectangle") : QStringLiteral("circular");
        // A circle needs equal sides and takes the larger one: 4 × 2 becomes 4 × 4. Going back to
        // a rectangle keeps the square, since the former sides are not remembered.
        if (!rectangle) {
            const double side = std::max(sizeOr3(table->width), sizeOr3(table->height));
            table->width = side;
            table->height = side;
        }
    }
}

void TableEditModel::setRotation(double degrees)
{
    m_rotation = degrees;
    for (const TableHiveModelPtr& table : m_selected)
        table->rotate = degrees;
}

void TableEditModel::applyWidthText(const QString& text)
{
    // The text is kept even when it is no valid size, so a half-typed entry stays in the field
    // while the tables keep their width.
    m_widthText = text;
    if (const std::optional<double> value = typedSize(text))
        for (const TableHiveModelPtr& table : m_selected)
            table->width = *value;
}

void TableEditModel::applyHeightText(const QString& text)
{
    m_heightText = text;
    if (const std::optional<double> value = typedSize(text))
        for (const TableHiveModelPtr& table : m_selected)
            table->height = *value;
}

void TableEditModel::normalise()
{
    // A canvas narrower or lower than one unit still holds a table of one unit.
    const double W = std::max(m_canvasUnitsX, 1.0);
    const double H = std::max(m_canvasUnitsY, 1.0);
    for (const TableHiveModelPtr& table : m_tables) {
        double w = std::clamp(sizeOr3(table->width), 1.0, W);
        double h = std::clamp(sizeOr3(table->height), 1.0, H);
        // The side is limited by the shorter canvas edge so that the circle fits both ways: 50 ×
        // 50 on a canvas of 60 × 45 becomes 45 × 45.
        if (table->shape == QLatin1String("circular")) {
            w = h = std::clamp(std::max(w, h), 1.0, std::min(W, H));
        }
        table->width = w;
        table->height = h;
        // Comes after the sizes, because the farthest position depends on them: a table 3 wide on
        // 60 units may start at 57 at most.
        table->xPosition = std::clamp(table->xPosition.value_or(0.0), 0.0, std::max(0.0, W - w));
        table->yPosition = std::clamp(table->yPosition.value_or(0.0), 0.0, std::max(0.0, H - h));
    }
}

QCoro::Task<FloorSaveOutcome> TableEditModel::save(RestaurantService& service)
{
    // The function suspends while the service works, so a second call can arrive in between; it
    // ends at once with ok false and an empty message.
    if (m_saving)
        co_return FloorSaveOutcome{};
    normalise();
    m_saving = true;
    QStringList failures;
    // The shown tables as edited: a reload of the service's records (after the deletions
    // and after the save) puts the stored content back into the shared objects.
    const QList<TableHiveModelPtr> shown = m_tables;
    // Copies by value: `shown` shares its records with the service, so it cannot preserve the
    // edits itself.
    QList<TableHiveModel> edited;
    for (const TableHiveModelPtr& table : shown)
        edited.append(*table);
    const auto failure = [](const FloorItemResult& result) {
        return result.message.isEmpty() ? result.name : result.name + QStringLiteral(": ") + result.message;
    };

    const bool deleted = !m_deleted.isEmpty();
    if (deleted) {
        const QList<TableHiveModelPtr> deleting = m_deleted;
        const QList<FloorItemResult> results = co_await service.deleteTables(deleting);
        // The queue is emptied whatever the results say. A refused deletion is reported below and
        // not sent again unless the table is deleted anew.
        m_deleted.clear();
        for (const FloorItemResult& result : results)
            if (!result.ok)
                failures.append(failure(result));
        // Has to happen before saveTables, which would otherwise send the reloaded content instead
        // of the edits.
        for (qsizetype i = 0; i < shown.size(); ++i)
            *shown[i] = edited[i];
    }

    if (!shown.isEmpty()) {
        const QList<FloorItemResult> results = co_await service.saveTables(service.selectedSector().pk, shown);
        QList<TableHiveModelPtr> fresh = service.currentTables();
        // Results belong to tables by position. A saved table needs nothing more, as `fresh`
        // already holds it; the others get their edits back.
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (i < results.size() && results[i].ok)
                continue;
            if (i < results.size())
                failures.append(failure(results[i]));
            const TableHiveModel& mine = edited[i];
            const bool stored = mine.pk && !mine.pk->isEmpty();
            // Only a table with a pk can be found among the reloaded ones. A new table that was
            // refused has none, so it is appended as its own object and stays on the canvas.
            const auto same = std::find_if(fresh.begin(), fresh.end(), [&](const TableHiveModelPtr& t) { return stored && t->pk == mine.pk; });
            if (same != fresh.end()) {
                **same = mine;
            } else {
                *shown[i] = mine;
                fresh.append(shown[i]);
            }
        }
        m_tables = fresh;
        // The list may now hold other objects than before, and the old selection could point at
        // records that are not shown.
        m_selected.clear();
    } else if (deleted) {
        // A deletion the back-office refused leaves its table in the hall.
        m_tables = service.currentTables();
        m_selected.clear();
    }
    m_saving = false;
    if (!failures.isEmpty())
        co_return FloorSaveOutcome{false, QStringLiteral("Хадгалах үед алдаа гарлаа: ") + failures.join(QStringLiteral("; "))};
    co_return FloorSaveOutcome{true, QStringLiteral("Амжилттай хадгаллаа!")};
}

} // namespace zarv::restaurant

namespace zarv::restaurant {

// Computes from the frame at the start of the resize, not from the previous step, so `movement`
// must be the total since then. Dragging the right or bottom handle changes the size alone; left
// and top also shift the position so that the opposite edge stays put.
ResizeFrame resizedFrame(ResizeHandleType handle, bool circular, const ResizeFrame& start, const QPointF& movement, double zoom, double u)
{
    const QPointF m = movement / std::max(zoom, 0.0001);
    double x = start.position.x();
    double y = start.position.y();
    double width = start.width;
    double height = start.height;
    if (circular) {
        const double s = std::max(start.width, start.height);
        double c = s;
        switch (handle) {
        case ResizeHandleType::right: c = std::max(u, s + m.x()); break;
        case ResizeHandleType::bottom: c = std::max(u, s + m.y()); break;
        case ResizeHandleType::left:
            c = std::max(u, s - m.x());
            // Keeps the right edge in place while the side changes. From x 0 and side 60, a move
            // of -20 gives side 80 and x -20; that passes the limit of -10, so the side becomes 0
            // + 10 + 60 = 70 and the right edge is still at 60.
            x = start.position.x() + s - c;
            if (x < -10.0) {
                c = start.position.x() + 10.0 + s;
                x = -10.0;
            }
            break;
        case ResizeHandleType::top:
            c = std::max(u, s - m.y());
            y = start.position.y() + s - c;
            if (y < -10.0) {
                c = start.position.y() + 10.0 + s;
                y = -10.0;
            }
            break;
        }
        // The edge stop above recomputes the side, so the minimum of one unit is applied once
        // more.
        c = std::max(u, c);
        return {QPointF(std::max(x, -10.0), std::max(y, -10.0)), c, c};
    }
    switch (handle) {
    case ResizeHandleType::right: width = std::max(u, start.width + m.x()); break;
    case ResizeHandleType::bottom: height = std::max(u, start.height + m.y()); break;
    case ResizeHandleType::left:
        width = std::max(u, start.width - m.x());
        // The same fixed right edge as for a circle, but only the width changes. The frame may
        // reach -10 because the body lies 10 pixels inside it and then touches the canvas edge.
        x = start.position.x() + start.width - width;
        if (x < -10.0) {
            x = -10.0;
            width = start.position.x() + 10.0 + start.width;
        }
        break;
    case ResizeHandleType::top:
        height = std::max(u, start.height - m.y());
        y = start.position.y() + start.height - height;
        if (y < -10.0) {
            y = -10.0;
            height = start.position.y() + 10.0 + start.height;
        }
        break;
    }
    return {QPointF(std::max(x, -10.0), std::max(y, -10.0)), width, height};
}

void writeResize(TableHiveModel& table, const ResizeFrame& frame, bool circular, double u)
{
    // Without a unit there is nothing to divide by, and the record stays as it was.
    if (u <= 0.0)
        return;
    double width = std::max(u, frame.width);
    double height = std::max(u, frame.height);
    if (circular)
        width = height = std::max(width, height);
    const QPointF position(std::max(frame.position.x(), -10.0), std::max(frame.position.y(), -10.0));
    table.width = width / u;
    table.height = height / u;
    // Adds the 10 pixels back to get from the frame's corner to the body's: with a unit of 20, a
    // frame at (50, 30) puts the table at (3, 2).
    table.xPosition = (position.x() + 10.0) / u;
    table.yPosition = (position.y() + 10.0) / u;
}

} // namespace zarv::restaurant
