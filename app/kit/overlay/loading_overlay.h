#pragma once

#include <QPointer>
#include <QWidget>

namespace zarv {

class BusySpinner;

/// A dimming overlay that shows the application is busy: its area filled with 0xFF201A2F at
/// 80 % and a white fading-circle spinner of 50 in the centre, driven by a 1200 ms cycle.
class LoadingOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kDim = 0xCC201A2F; // 0xFF201A2F at 80 %

    explicit LoadingOverlay(QWidget* parent = nullptr);

    /// An overlay laid over the whole of `target`, following its size, until deleted.
    static LoadingOverlay* cover(QWidget* target);

    BusySpinner* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BusySpinner* m_spinner;
    QPointer<QWidget> m_target;
};

} // namespace zarv
