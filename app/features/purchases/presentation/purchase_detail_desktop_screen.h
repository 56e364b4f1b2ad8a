#pragma once

#include "foundation/records/system/purchase_hive_model.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;

namespace zarv {

/// One downloaded purchase, read-only: on a wide layout a header (the word "ХУДАЛДАН
/// АВАЛТ", "#" and the number, the total and the created date), then the identifying
/// fields (two a row, one on a narrow layout), the lines and the totals. Without a purchase
/// only "Гүйлгээ сонгоно уу". The totals shown are the record's; the line count and the
/// total quantity come from the lines.
class PurchaseDetailDesktopScreen : public QWidget {
    Q_OBJECT
public:
    enum class Layout { wide, narrow };

    PurchaseDetailDesktopScreen(std::optional<PurchaseHiveModel> purchase, Layout layout, QWidget* parent = nullptr);

    static QString placeholderText() { return QStringLiteral("Гүйлгээ сонгоно уу"); }
    static QString noLinesText() { return QStringLiteral("Бараа байхгүй"); }
    /// A text field as shown: trimmed, "-" for none, blank or "null".
    static QString valueOf(const std::optional<QString>& text);

    const std::optional<PurchaseHiveModel>& purchase() const { return m_purchase; }
    /// The info fields' rows: per row its cells' "label: value" texts (a padding cell is "").
    QList<QStringList> infoRows() const { return m_infoRows; }
    /// The line rows (heading first) as their four cell texts.
    QList<QStringList> lineRows() const { return m_lineRows; }
    /// The summary's label and value pairs, in order.
    QList<QPair<QString, QString>> summaryRows() const { return m_summaryRows; }

private:
    QWidget* buildHeader();
    QWidget* buildInfoCard();
    QWidget* buildLinesCard();
    QWidget* buildSummaryCard();

    std::optional<PurchaseHiveModel> m_purchase;
    Layout m_layout;
    QList<QStringList> m_infoRows;
    QList<QStringList> m_lineRows;
    QList<QPair<QString, QString>> m_summaryRows;
};

} // namespace zarv
