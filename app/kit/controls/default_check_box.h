#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zarv {

/// A check box the caller drives: it shows `value` (none is the mixed mark) and reports the
/// value a tap asks for through onChanged; the caller rebuilds it with setValue. Without a
/// callback it is disabled. Corner radius 4; border 1.5 in the primary colour while the
/// value is true, grey at 50 % otherwise; filled in the primary colour when selected, grey
/// at 50 % when disabled, transparent otherwise; the primary colour at 10 % while pressed.
/// Space toggles it from the keyboard.
class DefaultCheckBox : public QAbstractButton {
    Q_OBJECT
public:
    using Callback = std::function<void(std::optional<bool>)>;
    /// How a tap moves the value: to its negation (none counts as false), or along the
    /// tristate cycle false → true → none → false.
    enum class Cycle { twoState, triState };

    static constexpr int kSide = 18;

    DefaultCheckBox(std::optional<bool> value, Callback onChanged, QWidget* parent = nullptr,
                    Cycle cycle = Cycle::twoState);

    /// The caller's rebuild.
    void setValue(std::optional<bool> value);
    void setOnChanged(Callback onChanged);
    std::optional<bool> value() const { return m_value; }
    /// The value the next tap asks for.
    std::optional<bool> nextValue() const;

    /// The colours drawn now (tests and the tiles that mirror them).
    QColor borderColour() const;
    QColor fillColour() const;

    QSize sizeHint() const override { return QSize(kSide + 6, kSide + 6); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<bool> m_value;
    Callback m_onChanged;
    Cycle m_cycle;
};

/// A tristate check row: the title and subtitle (each the empty text when none) and a check
/// box; a tap on the row or the box calls onChanged with the next value of the tristate
/// cycle. The caller rebuilds it with setValue. Lists make it by the page: it sets no style
/// sheet of its own.
class DefaultCheckBoxTile : public QWidget {
    Q_OBJECT
public:
    DefaultCheckBoxTile(std::optional<QString> title, std::optional<QString> subtitle, std::optional<bool> value,
                        DefaultCheckBox::Callback onChanged, QWidget* parent = nullptr);

    void setValue(std::optional<bool> value) { m_box->setValue(value); }
    DefaultCheckBox* checkBox() const { return m_box; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    DefaultCheckBox* m_box;
};

} // namespace zarv
