#pragma once

#include <QColor>
#include <QWidget>

namespace zarv {

/// The line symbols of the customer window, drawn in one colour.
enum class DisplaySymbol { shop, cart, offerTag, phone, hanger, fastFood, star };

/// A square widget that draws one symbol at its size.
class DisplaySymbolView : public QWidget {
public:
    DisplaySymbolView(DisplaySymbol symbol, int side, QColor colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplaySymbol m_symbol;
    QColor m_colour;
};

/// The splash background: a diagonal gradient from the top left (#667EEA, #764BA2,
/// #667EEA).
class DisplayGradientBackground : public QWidget {
public:
    explicit DisplayGradientBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A ring with a gap that turns while it is shown.
class DisplaySpinner : public QWidget {
public:
    explicit DisplaySpinner(int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_angle = 0;
};

} // namespace zarv
