#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRgb>
#include <QString>
#include <QWidget>

class QLabel;
class QSvgRenderer;

namespace zarv {

/// The kit's own glyphs (Material Design shapes), drawn in any colour at any size.
enum class KitIcon {
    close, ///< the cross of the frames' close buttons
    clear, ///< the small cross of the scrollable card's close button
    sync,  ///< two turning arrows
    trash, ///< delete
    image, ///< a picture
    search,
    calendar,     ///< a calendar page (the date field's button)
    chevronLeft,
    chevronRight,
    arrowUp,      ///< a small upward chevron (steppers)
    arrowDown,
    arrowBack,    ///< a left arrow (back, the keypad's backspace)
    check,        ///< a check mark
    add,
    remove,       ///< a minus
    person,
    moreHorizontal, ///< three dots
    badge,
    phone,
    card,
    briefcase,
    note,
    firstPage,
    lastPage,
    today,
    weekView,
    calendarMonth,
    dateRange,
    bolt,         ///< a lightning flash
    lock,         ///< a padlock (password fields)
    visibility,   ///< an open eye (show a hidden password)
    visibilityOff, ///< a crossed-out eye (hide a shown password)
    settings,     ///< a gear wheel
    calculator,   ///< a pocket calculator (figures worked out)
    gift,         ///< a wrapped present with a bow (gift cards)
    save,         ///< a floppy disk
    cancel,       ///< a cross in a filled circle
    truck,        ///< a delivery lorry
    schedule,     ///< a clock face
    personAdd,    ///< a person with a plus
    pointOfSale,  ///< a till with its keys and receipt (cash at the counter)
    bank,         ///< a building with columns (a bank account)
    qrCode,
    arrowForward, ///< a right arrow (go on)
    info, ///< an "i" in a filled circle (a note to heed)
    checkCircle, ///< a check mark in a filled circle (all is well)
    circle, ///< an empty ring (a choice not made)
    receipt, ///< a paper slip with a torn edge and its lines (a document made)
    filter, ///< three bars narrowing downwards (filter a list)
};

/// The glyph as a square pixmap of `size` logical pixels in `colour` (alpha honoured).
QPixmap kitPixmap(KitIcon icon, QRgb colour, int size, qreal devicePixelRatio = 1.0);
/// The glyph as an icon that draws sharply at every size.
QIcon kitIcon(KitIcon icon, QRgb colour);
/// A label of exactly `size` × `size` showing the glyph.
QLabel* kitIconLabel(KitIcon icon, QRgb colour, int size, QWidget* parent = nullptr);

/// A vector picture read from a file, drawn as large as the widget allows, keeping its
/// aspect ratio, centred. Draws nothing when the file cannot be read.
class SvgPicture : public QWidget {
    Q_OBJECT
public:
    explicit SvgPicture(const QString& path, QWidget* parent = nullptr);
    bool isValid() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* m_renderer;
};

} // namespace zarv
