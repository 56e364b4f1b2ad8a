/*
 * Gives a widget a fixed text look, by style sheet or by font and palette, and makes text fit a
 * given width. Fitting shrinks first and cuts second: whole pixel sizes are tried downwards, and a
 * one-line text still too wide at the smallest is elided. A helper object attached to a label
 * repeats this at each resize, working from the text it stored at the start.
 */
#include "kit/basics/kit_text.h"

#include "kit/theme/theme_data.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zarv {

void setTextLook(QWidget* widget, double pixelSize, FontWeight weight, QRgb colour, TextSlant slant)
{
    if (!widget)
        return;
    QString css = QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
                      .arg(std::lround(pixelSize))
                      .arg(fontWeightValue(weight))
                      .arg(cssColour(colour));
    if (slant == TextSlant::italic)
        css += QStringLiteral(" font-style: italic;");
    widget->setStyleSheet(css);
}

void setTextLookByFont(QWidget* widget, double pixelSize, FontWeight weight, QRgb colour)
{
    if (!widget)
        return;
    QFont font;
    // QFont refuses a pixel size of 0 or less, so a tiny size becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(fontWeightValue(weight)));
    widget->setFont(font);
    QPalette palette;
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QColor::fromRgba(colour));
    widget->setPalette(palette);
}

QString elidedToWidth(const QFontMetrics& metrics, const QString& text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
}

int fittedPixelSize(QFont font, const QString& text, int width, int pixelSize, int smallest)
{
    // With sizes 16 down to 12, this tries 16, 15, 14 and 13; 12 is returned unmeasured, so the
    // text may still be too wide.
    for (int size = pixelSize; size > smallest; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            return size;
    }
    // A start below `smallest` skips the loop and comes back unchanged: 10 with a smallest of 12
    // gives 10.
    return std::min(smallest, pixelSize);
}

namespace {

/// The label's fit, redone at each resize of the label it watches (and owned by it).
class TextFit : public QObject {
public:
    TextFit(QLabel* label, int pixelSize, int smallest)
        : QObject(label), m_label(label), m_text(label->text()), m_pixelSize(pixelSize), m_smallest(smallest)
    {
        label->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        // A label not laid out yet may have no room; a later resize fits it.
        const int room = m_label->contentsRect().width();
        if (room <= 0)
            return;
        // Each fit starts from the stored size and text, not from what the label shows, so a label
        // made wider gets its larger font and uncut text back.
        QFont face = m_label->font();
        face.setPixelSize(m_pixelSize);
        QString measured = m_text;
        if (m_label->wordWrap()) {
            const QFontMetrics metrics(face);
            measured.clear();
            // Wrapped lines break at spaces, so only the widest single word has to fit.
            for (const QString& word : m_text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (metrics.horizontalAdvance(word) > metrics.horizontalAdvance(measured))
                    measured = word;
        }
        face.setPixelSize(fittedPixelSize(face, measured, room, m_pixelSize, m_smallest));
        if (face.pixelSize() != m_label->font().pixelSize())
            m_label->setFont(face);
        const QString shown = m_label->wordWrap() ? m_text : QFontMetrics(face).elidedText(m_text, Qt::ElideRight, room);
        if (shown != m_label->text())
            m_label->setText(shown);
    }

    QLabel* m_label;
    QString m_text;
    int m_pixelSize;
    int m_smallest;
};

} // namespace

void keepTextFitted(QLabel* label, int pixelSize, int smallest)
{
    if (label)
        new TextFit(label, pixelSize, smallest);
}

} // namespace zarv
