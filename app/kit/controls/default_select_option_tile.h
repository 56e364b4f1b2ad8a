#pragma once

#include "kit/basics/kit_enums.h"
#include "kit/controls/qir_input_field.h"

#include <QMargins>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zarv {

/// What the parent gives the selectable row.
struct DefaultSelectOptionTileSettings {
    /// 60 when none.
    std::optional<double> minHeight{};
    QString label{};
    /// None: white with a tap action, grey at 25 % without one.
    std::optional<QRgb> backgroundColor{};
    /// A small space left and right when none.
    std::optional<QMargins> padding{};
    std::optional<QString> value{};
    /// Stands in place of the whole value area.
    ViewFactory trailing{};
    /// Before the label.
    ViewFactory leading{};
    /// A grey forward chevron after the value.
    bool chevron = false;
    /// Not shown and taking no room when false.
    bool visible = true;
    /// The value in blue.
    bool highlight = false;
    SelectionOptionBorderType borderType = SelectionOptionBorderType::underline;
    std::optional<double> radius{};
    std::function<void()> onTap{};
    /// The value area three parts wide instead of two.
    bool wideValue = false;
};

/// A selectable row of forms: the label at the left and the current value at the right,
/// running its tap action (mouse, touch, Enter or Space) when it has one. It grows with a
/// long value up to 200 high, never below its minimum height.
class DefaultSelectOptionTile : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxHeight = 200;

    explicit DefaultSelectOptionTile(DefaultSelectOptionTileSettings settings, QWidget* parent = nullptr);

    const DefaultSelectOptionTileSettings& settings() const { return m_settings; }
    /// The height for a tile `width` wide.
    int heightForTileWidth(int width) const;
    QColor backgroundColour() const;

    QLabel* labelView() const { return m_label; }
    /// Null with a trailing view.
    QLabel* valueView() const { return m_value; }
    QLabel* chevronView() const { return m_chevron; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightForTileWidth(width); }
    QSize sizeHint() const override;
    /// A tile whose visible flag is false stays hidden whatever shows it.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int valueTextSize() const;
    void applyTextLooks();

    DefaultSelectOptionTileSettings m_settings;
    QLabel* m_label = nullptr;
    QLabel* m_value = nullptr;
    QLabel* m_chevron = nullptr;
    bool m_pressed = false;
};

} // namespace zarv
