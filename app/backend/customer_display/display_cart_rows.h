#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace zarv {

/// The lines of the customer's cart as one painted list: per line the name (cut with "…"
/// when it is too long), "x<quantity>" and the amount, in columns of 3 : 1 : 1, 8 apart.
/// Only the lines in view are drawn, so a long cart redraws as fast as a short one.
class DisplayCartRows : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString name;
        QString quantity;
        QString amount;
    };

    static constexpr int kPixelSize = 20;
    static constexpr int kRowSpacing = 8;
    /// Room on the right for the scroll bar of a long cart.
    static constexpr int kRightMargin = 14;

    DisplayCartRows(QList<Row> rows, QColor amountColour, QWidget* parent = nullptr);

    const QList<Row>& rows() const { return m_rows; }
    /// Every text drawn, line by line: name, quantity, amount.
    QStringList texts() const;
    /// The height of one line.
    int rowHeight() const { return m_rowHeight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Row> m_rows;
    QColor m_amountColour;
    QFont m_font;
    QFont m_boldFont;
    int m_rowHeight = 0;
};

} // namespace zarv
