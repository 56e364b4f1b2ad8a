#pragma once

#include <QLabel>

namespace zarv {

/// A one-line label that draws its text cut with an ellipsis at its width; text() stays
/// whole. It asks its layout for no width of its own (its minimum width is 0), and without a
/// vertical alignment its text is centred vertically.
class OneLineLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;
    /// The text as drawn: whole, or cut with "…" to the label's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zarv
