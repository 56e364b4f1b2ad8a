#pragma once

#include <QWidget>

namespace zarv {

class BusySpinner;
class QirLoading;

/// A box of the given size (aligned to the top of where it is put) holding a circular busy
/// indicator: stroke 3, black at 54 %. The screens use 84 × 84 and 56 × 56.
class DefaultLoadingWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kColour = 0x8A000000;

    /// `strokeWidth` is accepted for the callers' sake; the indicator always strokes 3.
    DefaultLoadingWidget(int height, int width, double strokeWidth = 3, QWidget* parent = nullptr);

    BusySpinner* spinner() const { return m_spinner; }

private:
    BusySpinner* m_spinner;
};

/// The pairing screen's download indicator: a centred QirLoading of 56 × 56 (grey colour
/// setting), captioned "50%" (the caption never changes).
class SyncLoadingWidget : public QWidget {
    Q_OBJECT
public:
    explicit SyncLoadingWidget(QWidget* parent = nullptr);
    QirLoading* loading() const { return m_loading; }

private:
    QirLoading* m_loading;
};

} // namespace zarv
