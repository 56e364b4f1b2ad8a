#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QStackedLayout;
class QToolButton;
class QVariantAnimation;

namespace zarv {

class ClockTimer;

/// A file the user picked, as the file dialog describes it, its content read when picked.
struct PickedFile {
    QString path{};
    QString name{};
    qint64 size = 0;
    QByteArray bytes{};

    bool operator==(const PickedFile&) const = default;
};

/// One picture of a product: either already in the image store (`isUploaded`, under its
/// stored `name`) or picked on this machine (`file`).
struct ImageEntry {
    bool isUploaded = false;
    std::optional<PickedFile> file{};
    QString name{};

    bool operator==(const ImageEntry&) const = default;
};

using ImageList = QList<ImageEntry>;

/// The image picker and carousel of the product form. A square as high as its place. With
/// no image: the "no image" picture and "Зураг оруулах"; a tap asks the picker, and the
/// picked list (empty when cancelled) replaces the shown one and goes to the change
/// callback. With images: a carousel of pages 80 % of the width (aspect ratio 2, endless,
/// the centred page enlarged) that advances by itself every 4 s when it holds two or more
/// images; when deletable, a delete button removes the centred image from the shown list
/// without calling the change callback.
///
/// The shown list starts as the caller's own list object, so a deletion is seen by the
/// caller until a pick replaces the list.
class DefaultImageView : public QWidget {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const ImageList&)>;
    /// Lets the user choose pictures; empty when the dialog was cancelled.
    using ImagePicker = std::function<QCoro::Task<ImageList>()>;

    enum class Deletion { allowed, none };

    static constexpr int kAdvanceMs = 4000;
    static constexpr int kTransitionMs = 800;

    DefaultImageView(std::shared_ptr<ImageList> images, ChangeCallback onChange, Deletion deletion,
                     QWidget* parent = nullptr);

    /// The file picker the tile asks (the application's image file picking).
    void setPicker(ImagePicker picker) { m_picker = std::move(picker); }
    /// Where uploaded images are fetched from: this address followed by the image's name.
    /// The deployment's image store unless set.
    void setImageBaseUrl(const QString& base);

    const std::shared_ptr<ImageList>& images() const { return m_images; }
    /// The image in the centre of the carousel.
    int currentIndex() const { return m_current; }
    bool isAdvancing() const;

    /// What the tile's tap does: asks the picker and takes what it returns.
    void pick();

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void advance();
    void removeCurrent();
    void placeDeleteButton();
    QRectF carouselRect() const;
    QPixmap pixmapOf(const ImageEntry& entry);

    std::shared_ptr<ImageList> m_images;
    ChangeCallback m_onChange;
    Deletion m_deletion;
    ImagePicker m_picker;
    QString m_imageBaseUrl;
    int m_current = 0;
    double m_shift = 0; // 0 … 1 while moving to the next page

    QWidget* m_pickTile = nullptr;
    QToolButton* m_delete = nullptr;
    ClockTimer* m_autoPlay = nullptr;
    QVariantAnimation* m_transition = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    QHash<QString, QPixmap> m_fetched;
};

} // namespace zarv
