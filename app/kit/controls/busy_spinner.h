#pragma once

#include <QRgb>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace zarv {

/// The shapes of the kit's busy indicators.
enum class SpinnerKind {
    circular,     ///< a turning arc whose length breathes (cycle 1333 ms)
    fadingCircle, ///< twelve dots on a circle fading one after another (cycle 1200 ms)
    foldingCube,  ///< four squares folding in turn (cycle 2400 ms)
};

/// A busy indicator of `size` × `size` logical pixels that runs for as long as it lives.
/// Its animation driver is created with it and released with it.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    BusySpinner(SpinnerKind kind, QRgb colour, int size, QWidget* parent = nullptr);

    SpinnerKind kind() const { return m_kind; }
    QRgb colour() const { return m_colour; }
    /// Width of the circular arc (3 unless set).
    void setStrokeWidth(double width);
    double strokeWidth() const { return m_strokeWidth; }
    /// The colour of the odd shapes (the folding cube's second and fourth squares); the
    /// spinner's colour unless set.
    void setAlternateColour(QRgb colour);
    QRgb alternateColour() const { return m_alternate.value_or(m_colour); }
    /// The driver's cycle.
    int cycleMs() const;
    bool isRunning() const;

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SpinnerKind m_kind;
    QRgb m_colour;
    int m_size;
    double m_strokeWidth = 3;
    std::optional<QRgb> m_alternate;
    QVariantAnimation* m_driver = nullptr;
};

} // namespace zarv
