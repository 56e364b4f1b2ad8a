#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace zarv {

/// A switch the caller drives: it shows `value` and asks for the other one through its
/// `toggledTo` signal. Thumb 0xFF064DFD when on, grey when off; the track transparent when
/// off, outlined in the primary colour when on and in grey at 50 % when off.
class QirSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QRgb kActiveThumb = 0xFF064DFD;

    explicit QirSwitch(bool value, QWidget* parent = nullptr);
    void setValue(bool value);
    bool value() const { return m_value; }
    QColor thumbColour() const;
    QColor trackOutlineColour() const;

    QSize sizeHint() const override { return QSize(52, 32); }

Q_SIGNALS:
    /// The user moved the switch; the caller decides whether the value changes.
    void toggledTo(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_value;
};

/// A labelled switch row of the settings pages and forms: the label at the left (16, 12 on
/// the mobile screen class) and the switch at the right. While enabled, a tap on the row
/// calls onChanged with the negated value and moving the switch with its new value; while
/// disabled both do nothing. The caller rebuilds it with setValue.
class DefaultCheckButton : public QWidget {
    Q_OBJECT
public:
    DefaultCheckButton(const QString& label, bool value, std::function<void(bool)> onChanged, bool enabled = true,
                       QWidget* parent = nullptr);

    void setValue(bool value) { m_switch->setValue(value); }
    bool value() const { return m_switch->value(); }
    void setRowEnabled(bool enabled);
    bool isRowEnabled() const { return m_enabled; }

    QirSwitch* switchControl() const { return m_switch; }
    QLabel* label() const { return m_label; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void change(bool value);

    QLabel* m_label;
    QirSwitch* m_switch;
    std::function<void(bool)> m_onChanged;
    bool m_enabled;
};

} // namespace zarv
