#pragma once

#include "features/authentication/domain/dev_mode_taps.h"

#include <QWidget>

namespace zarv {

/// Wraps the version line: every tap is counted, and the twenty-first turns developer mode
/// on (DevModeTaps), each with its information toast. A switcher built afresh counts from
/// zero again.
class DevModeSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit DevModeSwitcher(QWidget* child, QWidget* parent = nullptr);

    const DevModeTaps& taps() const { return m_taps; }

Q_SIGNALS:
    /// After a tap was counted and its toast (if any) shown.
    void tapHandled();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void tap();

    DevModeTaps m_taps;
};

} // namespace zarv
