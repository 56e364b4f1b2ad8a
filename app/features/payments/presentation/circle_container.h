#pragma once

#include "kit/theme/theme_settings.h"

#include <QWidget>

class QPainter;

namespace zarv {

/// The failure badge of the processing page: a ring around a cross, 140 × 140.
class CircleContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 140;
    static constexpr double kStrokeWidth = 5;
    static constexpr double kProgress = 100;
    static constexpr int kIconSize = 84;
    static constexpr QRgb kRingColour = MaterialColors::grey;
    static constexpr QRgb kArcColour = MaterialColors::black;

    explicit CircleContainer(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// Draws the badge's ring on a square of `side`: a circle of radius (side − stroke) / 2 in
/// `ring`, and over it an arc in `arc` with round ends from the top, sweeping `progress`
/// (clamped to 0 … 1) of a full turn.
struct CirclePainter {
    QRgb ring = CircleContainer::kRingColour;
    QRgb arc = CircleContainer::kArcColour;
    double strokeWidth = CircleContainer::kStrokeWidth;
    double progress = CircleContainer::kProgress;

    void paint(QPainter& painter, double side) const;
};

} // namespace zarv
