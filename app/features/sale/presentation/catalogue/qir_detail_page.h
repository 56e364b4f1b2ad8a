#pragma once

#include "foundation/records/catalogue/discount_promotion_item.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace zarv {

/// One promotion's full record, downloaded afresh (the core template's
/// `downloadDiscountDetail` with the promotion's pk, "" without one) after the first frame
/// and shown read-only: the sections "Үндсэн мэдээлэл", "Хямдралын тохиргоо" and
/// "Хямдралын нөхцөл", then the selected items and the reward items. The record is read as
/// a plain map: an absent flag counts as false and an absent value shows as "null".
class QirDetailPage : public QWidget {
    Q_OBJECT
public:
    /// One row of a section: its label and either chips or a text.
    struct Row {
        QString label;
        std::optional<QStringList> chips;
        QString text;
        /// "label: text" or "label: [chip, chip]".
        QString describe() const;
    };
    struct Section {
        QString title;
        QList<Row> rows;
    };
    /// A table under a heading: its header cells and the cells of each entry; no header
    /// means the text "-".
    struct Table {
        QString heading;
        QStringList header;
        QList<QStringList> entries;
    };
    /// What the record shows, in order.
    struct Content {
        QList<Section> sections;
        Table selected;
        Table rewards;
    };

    explicit QirDetailPage(DiscountPromotionItem promotion, QWidget* parent = nullptr);

    /// The content of a detail record.
    static Content contentOf(const nlohmann::ordered_json& detail);
    /// The plain text form of a value: texts as sent, numbers as the reply wrote them,
    /// "null" for an absent or null value.
    static QString valueText(const nlohmann::ordered_json* value);

    bool isLoading() const { return m_loading; }
    const std::optional<nlohmann::ordered_json>& detail() const { return m_detail; }
    /// The text shown without a record.
    static QString notFoundText() { return QStringLiteral("Хямдралын мэдээлэл олдсонгүй"); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    void rebuild();
    QWidget* sectionView(const Section& section, QWidget* parent) const;
    QWidget* tableView(const Table& table, bool limited, QWidget* parent) const;

    DiscountPromotionItem m_promotion;
    QVBoxLayout* m_column;
    QWidget* m_shown = nullptr;
    bool m_loading = true;
    bool m_started = false;
    std::optional<nlohmann::ordered_json> m_detail;
};

} // namespace zarv
