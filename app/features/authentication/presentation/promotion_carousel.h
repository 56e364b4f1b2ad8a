#pragma once

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QVariantAnimation;

namespace zarv {

class ClockTimer;
class ImageCache;

/// The promotion carousel of the sign-in screen: one white card (corners 20, soft grey
/// shadow) per image, in list order, each 0.8 of the width at 16:9, the centre one full
/// size and its neighbours smaller (scale factor 0.3), endless, moving on every 5 s with a
/// 1500 ms slide. An address that starts with "assets/" is a packaged image (fitted whole,
/// decoded at a width of 1280); any other is a network image taken from the image cache
/// (filling its card, a spinner of 56 while it loads). A failed image shows a grey
/// "unavailable image" glyph.
class PromotionCarousel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAutoPlayMs = 5000;
    static constexpr int kAnimationMs = 1500;
    static constexpr double kViewportFraction = 0.8;
    static constexpr double kEnlargeFactor = 0.3;

    explicit PromotionCarousel(QStringList images, QWidget* parent = nullptr);
    ~PromotionCarousel() override;

    const QStringList& images() const { return m_images; }
    /// The image in the centre.
    int currentIndex() const { return m_current; }
    /// Whether the image of `index` is shown as failed (the grey glyph).
    bool failed(int index) const;
    /// Whether the image of `index` is ready to draw.
    bool loaded(int index) const;

    /// Moves on to the next image (what the 5 s timer does).
    void next();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Load { pending, ready, failed };
    void loadAll();
    void loadPackaged(int index);
    void loadNetwork(int index);
    void paintCard(QPainter& painter, const QRectF& card, int index) const;

    QStringList m_images;
    QList<Load> m_loads;
    QList<QImage> m_pixels;
    int m_current = 0;
    double m_offset = 0.0; ///< 0 … 1 while sliding to the next image
    ClockTimer* m_autoPlay = nullptr;
    QVariantAnimation* m_slide = nullptr;
    QVariantAnimation* m_spin = nullptr;
    std::shared_ptr<ImageCache> m_cache;
};

} // namespace zarv
