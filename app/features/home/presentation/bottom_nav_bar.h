#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace zarv {

/// The glyphs of the home's navigation items (Material shapes).
enum class NavGlyph { grid, gear, settingsOutline, calendar, personOutline, giftCard, restaurantMenu, box, fullscreenExit, menu };

/// One navigation item: a label and either a glyph or a vector picture from the asset folder
/// ("assets/icons/report.svg"), tinted in the item's colour.
struct NavItem {
    QString label;
    std::optional<NavGlyph> glyph{};
    QString svgIconPath{};
    /// Only gives the item a fully transparent background; it looks the same.
    bool alphaBg = false;
};

/// `glyph` (or the picture at `svgIconPath`, relative to the asset folder's parent as the
/// paths are written, "assets/…") as a square pixmap of `size` in `colour`.
QPixmap navIconPixmap(const NavItem& item, const QColor& colour, int size);
QPixmap glyphPixmap(NavGlyph glyph, const QColor& colour, int size);
/// The picture at an "assets/…" path tinted in `colour`; a null pixmap when it cannot be read.
QPixmap tintedPicture(const QString& assetPath, const QColor& colour, const QSize& size);
/// The file of an "assets/…" path in the installed asset folder.
QString assetFile(const QString& assetPath);

/// The bottom navigation of the desktop shell: a separating strip (0.5 grey line at 50 %
/// opacity; a white strip 20 high on a mobile-size screen), then the items on white, half
/// the width when the window is wider than high, centred. Each item shows its icon (20 ×
/// 20), a gap of 4 and its label (12, medium); the item at the current index is drawn in
/// #007AFF, the others in black. Items carry the automation id "base_bottomnav_<label>"
/// ("…_active" for the selected one). A tap emits `tapped` with the item's index.
class BottomNavBar : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kSelectedColour = 0xFF007AFF;

    explicit BottomNavBar(QList<NavItem> items, int currentIndex, QWidget* parent = nullptr);

    void setCurrentIndex(int index);
    int currentIndex() const { return m_currentIndex; }
    int count() const { return int(m_items.size()); }
    const QList<NavItem>& items() const { return m_items; }
    /// The clickable widget of item `index`.
    QWidget* itemWidget(int index) const;

Q_SIGNALS:
    void tapped(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void placeBar();

    QList<NavItem> m_items;
    int m_currentIndex;
    QWidget* m_strip;
    QWidget* m_bar;
    QHBoxLayout* m_row;
    QList<QWidget*> m_itemWidgets;
    QList<QLabel*> m_icons;
    QList<QLabel*> m_labels;
};

} // namespace zarv
