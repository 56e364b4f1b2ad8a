#pragma once

#include "features/gift_cards/domain/gift_card_records.h"
#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/subscription.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QList>
#include <QString>
#include <QTableView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zarv {

class ProviderScope;

/// The seven columns of the card table, shared by its header and its rows: "№" 38 pixels
/// wide, the others sharing the rest in the proportions 1.2, 1.2, 1.0, 0.8, 0.8, 0.6, with
/// 12 pixels at either end and 8 between columns.
namespace GiftCardColumns {
enum Column { number, code, program, partner, balance, expiry, status, count };
inline constexpr int kNumberWidth = 38;
inline constexpr int kCellHeight = 40;
/// Where a column's content stands in a row `width` wide.
struct Span {
    int x = 0;
    int width = 0;
};
std::array<Span, count> spans(int width);
QStringList titles();
Qt::Alignment alignment(int column);
} // namespace GiftCardColumns

/// The status chip's label and colours: expired first, then active, then inactive.
struct GiftCardStatusLook {
    QString label;
    /// Red (expired or inactive) rather than green.
    bool alert = false;
    bool operator==(const GiftCardStatusLook&) const = default;
    static GiftCardStatusLook of(const GiftCardRecord& card);
};

/// The titles of the seven columns.
class GiftCardTableHeader : public QFrame {
    Q_OBJECT
public:
    explicit GiftCardTableHeader(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> m_titles;
};

/// One card of a programme's table: its position (from 0) and its card id. The row
/// follows that one card of the session's list; it shows nothing while the list holds no
/// card with its id.
struct GiftCardTableRow {
    int index = 0;
    qint64 cardId = 0;
    std::optional<GiftCardRecord> card{};
};

/// The rows of one programme's table, one per card, seven columns each. Every cell gives
/// the text it shows (Qt::DisplayRole), its colour (Qt::ForegroundRole), font, alignment
/// and, where a text may be cut, its tooltip; the status cell gives its chip's background
/// (Qt::BackgroundRole) and the code cell its copy icon (Qt::DecorationRole).
class GiftCardTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GiftCardTableModel(ProviderScope& scope, QObject* parent = nullptr);
    ~GiftCardTableModel() override;

    /// One row per card, in this order; each then watches its card through
    /// giftCardByIdProvider.
    void setCards(const QList<GiftCardRecord>& cards);
    const GiftCardTableRow& row(int at) const { return m_rows[std::size_t(at)].row; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    /// The row's card came or went.
    void rowShownChanged(int row, bool shown);

private:
    /// A card's cell texts and looks, made when a row is first painted.
    struct Look {
        QString balance;
        bool positive = false;
        QString expiry;
        bool expired = false;
        GiftCardStatusLook status;
    };
    struct Entry {
        GiftCardTableRow row;
        mutable std::optional<Look> look{};
        std::shared_ptr<DerivedNotifier<std::optional<GiftCardRecord>>> watcher{};
        Subscription subscription{};
    };
    const Look& lookOf(const Entry& entry) const;
    void cardChanged(int at, const std::optional<GiftCardRecord>& card);

    ProviderScope& m_scope;
    std::vector<Entry> m_rows;
};

/// A programme's card table: the rows of a GiftCardTableModel painted in the columns of
/// the header, as tall as its shown rows (the list around it scrolls). The pointer over a
/// row tints it; a tap on a code (or Return or Space on a code cell) copies it to the
/// clipboard and shows "Код хуулагдлаа".
class GiftCardTable : public QTableView {
    Q_OBJECT
public:
    explicit GiftCardTable(ProviderScope& scope, QWidget* parent = nullptr);

    static QString copiedMessage(); ///< "Код хуулагдлаа"

    void setCards(const QList<GiftCardRecord>& cards);
    GiftCardTableModel* cards() const { return m_model; }
    /// The number of rows, shown or not.
    int rowCount() const { return m_model->rowCount(); }
    /// The shown text of a cell.
    QString text(int row, GiftCardColumns::Column column) const;
    /// The row under the pointer, -1 for none.
    int hoveredRow() const { return m_hoveredRow; }
    /// Where a cell's content stands in the viewport.
    QRect contentRect(int row, GiftCardColumns::Column column) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void copyCode(const QModelIndex& index);
    void setHoveredRow(int row);
    void fitColumns();
    void fitHeight();

    GiftCardTableModel* m_model;
    std::array<GiftCardColumns::Span, GiftCardColumns::count> m_spans{};
    int m_hoveredRow = -1;
};

} // namespace zarv
