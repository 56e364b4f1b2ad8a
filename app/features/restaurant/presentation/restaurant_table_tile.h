#pragma once

#include "features/cart/cart_feature.h"
#include "features/restaurant/domain/restaurant_table.h"
#include "features/restaurant/domain/restaurant_ui_notifier.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "utilities/date_time.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace zarv {

class ClockTimer;


namespace table_list {

/// The restaurant clock: the current local time once a second, from one second after start()
/// on, on the process clock.
class RestaurantTick : public Notifier<std::optional<DateTime>> {
public:
    RestaurantTick();
    ~RestaurantTick() override;
    /// Starts the ticking (once; later calls do nothing).
    void start();
    bool isRunning() const;

private:
    ClockTimer* m_timer = nullptr;
};

extern const NotifierProvider<RestaurantTick> restaurantTickProvider;

/// "hours:minutes:seconds" of an elapsed time: the hours with at least two digits, minutes and
/// seconds with two; none for a negative time.
std::optional<QString> elapsedText(std::chrono::microseconds elapsed);

/// How a floor tile looks, worked out from the table, the floor state and the open carts.
struct TileLook {
    bool selected = false;
    bool moveSource = false;
    bool hasLines = false;
    restaurant::TableStatus status = restaurant::TableStatus::available;
    bool circular = false;
    /// Pixels: the circle's diameter twice for a circular table.
    QSizeF size{};
    /// Top-left corner in pixels.
    QPointF position{};
    double rotation = 0.0;
    QRgb background = 0xFFFFFFFF;
    QRgb dot = 0xFFBDBDBD;
    QRgb border = 0xFFBDBDBD;
    int borderWidth = 1;
    QRgb nameColour = 0xFF000000;
    QString tooltip{};
    std::optional<QString> elapsed{};
    bool timeCharged = false;
    qint64 seats = 0;
    bool operator==(const TileLook&) const = default;
};

/// The look of `table` at `scale` pixels per unit with the floor `offset` (units).
TileLook tileLook(const TableHiveModel& table, double scale, QPointF offset, const restaurant::RestaurantUiState& floor,
                  const QList<CartRef>& carts, const std::optional<DateTime>& now);

/// The floor tile of one table. It paints the look that the table list hands it and runs its
/// tap action on a click.
class RestaurantTable : public QWidget {
    Q_OBJECT
public:
    RestaurantTable(TableHiveModelPtr table, std::function<void()> onTap, QWidget* parent = nullptr);

    const TableHiveModelPtr& table() const { return m_table; }
    const TileLook& look() const { return m_look; }
    /// Takes the new look, places the tile and repaints.
    void setLook(TileLook look);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    /// Draws the tile into `painter` over the widget's rectangle.
    void render(QPainter& painter) const;

    TableHiveModelPtr m_table;
    std::function<void()> m_onTap;
    TileLook m_look;
    /// The tile as last drawn; drawn again only after its look changed.
    QPixmap m_picture;
    bool m_pictureStale = true;
};

/// The legend of the floor colours: "Хүнтэй", "Захиалгатай" and "Төлбөртэй ширээ".
class RestaurantTableStatusWidget : public QWidget {
    Q_OBJECT
public:
    explicit RestaurantTableStatusWidget(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace table_list
} // namespace zarv
