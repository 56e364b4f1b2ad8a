/*
 * Lays out, fills and draws the table of gift cards under one programme, with its title row. One
 * function turns a width into column spans; the title row places its labels by it and the table
 * derives its column widths and text areas from it, which keeps titles and cells in line while
 * both widgets are equally wide. The model takes a list of cards but keeps a live watch on each by
 * id, so a later change to one card repaints just its row, and a card that disappears has its row
 * hidden. The delegate asks the model for text, colours and fonts, and the table for the content
 * area and hovered row. A click or key press on a code cell copies the code and shows a toast.
 */
#include "features/gift_cards/presentation/gift_card_table.h"

#include "features/gift_cards/domain/gift_card_list_notifier.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/one_line_label.h"
#include "kit/overlay/toast_service.h"

#include <QBrush>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyledItemDelegate>

namespace zarv {

namespace {

constexpr int kMargin = 12;
constexpr int kSpacing = 8;
constexpr int kIconSize = 14;
constexpr int kIconGap = 4;

// The colours are written as ARGB and must go through QColor::fromRgba: QColor's plain QRgb
// constructor drops the alpha byte, which would turn this text fully black.
constexpr QRgb kText = 0xDE000000; // black at 87 %
constexpr QRgb kNumber = 0xFF616161;
constexpr QRgb kCode = 0xFF1976D2;
constexpr QRgb kGreen = 0xFF388E3C;
constexpr QRgb kGrey = 0xFF757575;
constexpr QRgb kRed = 0xFFD32F2F;
constexpr QRgb kGreenChip = 0xFFE8F5E9;
constexpr QRgb kRedChip = 0xFFFFEBEE;
constexpr QRgb kHover = 0xFFF7FBFF;
constexpr QRgb kRowLine = 0xFFEEEEEE;

// Starts from the application font so the cells keep its family, and overrides just size and
// weight.
QFont cellFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

/// Paints a table's cells from what its model gives: the row's hover tint and line under
/// it, then the cell's text (the code after its copy icon, the status in its chip).
class GiftCardRowDelegate final : public QStyledItemDelegate {
public:
    // The table is passed as the parent as well, so it owns the delegate; setItemDelegate does not
    // take ownership.
    explicit GiftCardRowDelegate(GiftCardTable* table) : QStyledItemDelegate(table), m_table(table) {}

    // Draws back to front: tint, line, content, then focus frame. The painter is shared by the
    // view's cells, hence the save and restore around the changes to font, pen and hints.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QRect cell = option.rect;
        if (index.row() == m_table->hoveredRow())
            painter->fillRect(cell, QColor::fromRgba(kHover));
        // QRect::bottom() is the last pixel row inside the cell, so the line stays within it. The
        // columns adjoin, so the pieces drawn cell by cell join into one line across the row.
        painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), QColor::fromRgba(kRowLine));

        // The cell's own rectangle also holds the gap to the next column, so the text is placed in
        // the narrower content span instead.
        QRect area = m_table->contentRect(index.row(), GiftCardColumns::Column(index.column()));
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFont font = qvariant_cast<QFont>(index.data(Qt::FontRole));
        const QColor colour = qvariant_cast<QBrush>(index.data(Qt::ForegroundRole)).color();
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        painter->setFont(font);
        const QFontMetrics metrics(font);

        if (index.column() == GiftCardColumns::status) {
            const QColor background = qvariant_cast<QBrush>(index.data(Qt::BackgroundRole)).color();
            QColor border = colour;
            border.setAlphaF(0.2f);
            // The chip fits its text plus 8 px of padding and 1 px of border on each side, but
            // never exceeds the column: a 50 px text gives 68 px, and in a 60 px column the chip
            // is 60 px and the text is elided to 42.
            const int width = std::min(area.width(), metrics.horizontalAdvance(text) + 2 * 8 + 2);
            const int height = metrics.height() + 2 * 3 + 2;
            // The half-pixel offset and the size less one put the 1 px outline on pixel centres,
            // so it is drawn sharp inside the intended width and height.
            const QRectF chip(area.center().x() - width / 2.0 + 0.5, area.center().y() - height / 2.0 + 0.5, width - 1, height - 1);
            painter->setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(chip, 10, 10);
            painter->fillPath(path, background);
            painter->setPen(QPen(border, 1));
            painter->drawPath(path);
            painter->setPen(colour);
            painter->drawText(chip.adjusted(9, 0, -9, 0), Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, width - 18));
        } else {
            const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
            if (!icon.isNull()) {
                const QRect iconRect(area.left(), area.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
                icon.paint(painter, iconRect);
                // QRect::right() is the last pixel inside the rectangle, hence the extra 1. With
                // the area starting at 100 the icon covers 100 to 113 and the text starts at 118.
                area.setLeft(iconRect.right() + 1 + kIconGap);
            }
            painter->setPen(colour);
            painter->drawText(area, int(alignment | Qt::AlignVCenter), metrics.elidedText(text, Qt::ElideRight, area.width()));
        }
        // Drawn last so that neither tint nor chip covers it. Antialiasing goes off again because
        // the status branch may have turned it on.
        if (option.state & QStyle::State_HasFocus) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(QPen(QColor::fromRgba(kCode), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(cell.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

    // No width is asked for, since fitColumns sets the column widths outright.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, GiftCardColumns::kCellHeight}; }

private:
    GiftCardTable* m_table;
};

} // namespace

// ---- Columns ----------------------------------------------------------------------------

std::array<GiftCardColumns::Span, GiftCardColumns::count> GiftCardColumns::spans(int width)
{
    // One weight per column in the order of the Column values; the number column has 0 because its
    // width is fixed. The sum must be kept equal to the total of the weights.
    static constexpr int stretch[] = {0, 12, 12, 10, 8, 8, 6};
    static constexpr int stretchSum = 56;
    // What remains for the weighted columns after both margins, the gaps between columns and the
    // number column. It is held at 0 when the width is too small for those.
    const int shared = std::max(0, width - 2 * kMargin - (count - 1) * kSpacing - kNumberWidth);
    std::array<Span, count> out{};
    int x = kMargin;
    int given = 0;
    for (int i = 0; i < count; ++i) {
        int w = kNumberWidth;
        if (i > 0) {
            // Integer division rounds down, so the last column takes whatever is left and the
            // widths add up to exactly the shared space. With 600 to share, the columns get 128,
            // 128, 107, 85 and 85, and the last one 600 - 533 = 67 rather than 64.
            w = i == count - 1 ? shared - given : shared * stretch[i] / stretchSum;
            given += w;
        }
        out[std::size_t(i)] = {x, w};
        x += w + kSpacing;
    }
    return out;
}

QStringList GiftCardColumns::titles()
{
    // The order must follow the Column values, since headerData and the title row pick titles by
    // column index.
    return {QStringLiteral("№"), QStringLiteral("Код"), QStringLiteral("Ангилал"), QStringLiteral("Харилцагч"),
            QStringLiteral("Үлдэгдэл"), QStringLiteral("Хүчинтэй хугацаа"), QStringLiteral("Төлөв")};
}

Qt::Alignment GiftCardColumns::alignment(int column)
{
    return column == number || column == balance || column == status ? Qt::AlignHCenter : Qt::AlignLeft;
}

GiftCardStatusLook GiftCardStatusLook::of(const GiftCardRecord& card)
{
    // Expiry is tested before the active flag, so a card that is still active but past its date
    // shows as expired, in the alert colours.
    if (card.isExpired())
        return {QStringLiteral("Хугацаа дууссан"), true};
    if (card.active)
        return {QStringLiteral("Идэвхтэй"), false};
    return {QStringLiteral("Идэвхгүй"), true};
}

// ---- Header -----------------------------------------------------------------------------

GiftCardTableHeader::GiftCardTableHeader(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("giftCardTableHeader"));
    setStyleSheet(QStringLiteral("#giftCardTableHeader { background: #F7F9FC; border-bottom: 1px solid #E0E0E0; }"
                                 " #giftCardTableHeader QLabel { color: #556070; font-size: 14px; font-weight: bold; }"));
    setFixedHeight(GiftCardColumns::kCellHeight); // the line under the titles included
    // The width hint is ignored, so long titles do not force the layout wider; the labels take the
    // widths they are given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const QStringList titles = GiftCardColumns::titles();
    for (int i = 0; i < titles.size(); ++i) {
        auto* title = new OneLineLabel(titles[i], this);
        title->setObjectName(QStringLiteral("giftCardColumn%1").arg(i));
        title->setAlignment(GiftCardColumns::alignment(i) | Qt::AlignVCenter);
        m_titles.append(title);
    }
}

// The labels are in no layout, so each resize has to place them by hand. Their height is one less
// than the row's to leave the bottom border uncovered.
void GiftCardTableHeader::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const auto spans = GiftCardColumns::spans(width());
    for (int i = 0; i < m_titles.size(); ++i)
        m_titles[i]->setGeometry(spans[std::size_t(i)].x, 0, spans[std::size_t(i)].width, GiftCardColumns::kCellHeight - 1);
}

// ---- Model ------------------------------------------------------------------------------

GiftCardTableModel::GiftCardTableModel(ProviderScope& scope, QObject* parent) : QAbstractTableModel(parent), m_scope(scope) {}

GiftCardTableModel::~GiftCardTableModel() = default;

// Replaces all rows in one model reset. Clearing the old entries also drops their subscriptions,
// so no callback with an old row number outlives the rows it was made for.
void GiftCardTableModel::setCards(const QList<GiftCardRecord>& cards)
{
    beginResetModel();
    m_rows.clear();
    // Room for all entries is made up front, so adding one does not move those already in place.
    m_rows.reserve(std::size_t(cards.size()));
    for (int i = 0; i < cards.size(); ++i) {
        Entry& entry = m_rows.emplace_back();
        entry.row.index = i;
        entry.row.cardId = cards[i].id;
        // Only the id is taken from the given card; the row's content is the watcher's state,
        // which may hold no card at all. The row then exists but stays hidden.
        entry.watcher = giftCardByIdProvider(m_scope, cards[i].id);
        entry.row.card = entry.watcher->state();
        // The callback captures the row number rather than a reference to the entry. The number
        // stays right because rows are not inserted, removed or sorted between resets.
        entry.subscription = entry.watcher->listen([this, i](const std::optional<GiftCardRecord>& card) { cardChanged(i, card); });
    }
    endResetModel();
}

// Takes over a card's new state. The cached look has to go before dataChanged is emitted, because
// views react by reading data() again. rowShownChanged follows only when the card appears or
// disappears, not on ordinary edits.
void GiftCardTableModel::cardChanged(int at, const std::optional<GiftCardRecord>& card)
{
    Entry& entry = m_rows[std::size_t(at)];
    const bool wasShown = entry.row.card.has_value();
    entry.row.card = card;
    entry.look.reset();
    Q_EMIT dataChanged(index(at, 0), index(at, GiftCardColumns::count - 1));
    if (wasShown != card.has_value())
        Q_EMIT rowShownChanged(at, card.has_value());
}

const GiftCardTableModel::Look& GiftCardTableModel::lookOf(const Entry& entry) const
{
    // Works out the derived texts and flags on first use and keeps them until cardChanged drops
    // them, so repeated painting does not format them again. The entry must hold a card, which
    // data() checks before calling.
    if (!entry.look) {
        const GiftCardRecord& card = *entry.row.card;
        entry.look = Look{.balance = card.formattedPoints(),
                          .positive = card.points > 0,
                          .expiry = card.expirationDate.value_or(QStringLiteral("-")),
                          .expired = card.isExpired(),
                          .status = GiftCardStatusLook::of(card)};
    }
    return *entry.look;
}

int GiftCardTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent has to report 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GiftCardTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GiftCardColumns::count;
}

QVariant GiftCardTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= GiftCardColumns::count)
        return {};
    const Entry& entry = m_rows[std::size_t(index.row())];
    // A row without a card answers every role with an empty value. This check also protects the
    // dereferences below and in lookOf.
    if (!entry.row.card)
        return {};
    const GiftCardRecord& card = *entry.row.card;
    const auto column = GiftCardColumns::Column(index.column());
    using namespace GiftCardColumns;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        // Numbers follow the position in the given list, not among the visible rows: if the second
        // of three cards disappears, the others still read 1 and 3.
        case number: return QString::number(entry.row.index + 1);
        case code: return card.code;
        case program: return card.programName;
        case partner: return card.partnerName;
        case balance: return lookOf(entry).balance;
        case expiry: return lookOf(entry).expiry;
        case status: return lookOf(entry).status.label;
        case count: break;
        }
        return {};
    case Qt::ToolTipRole:
        // These three texts can be cut short by the delegate, so the tooltip offers them in full.
        if (column == code || column == program || column == partner)
            return data(index, Qt::DisplayRole);
        return {};
    case Qt::ForegroundRole: {
        QRgb colour = kText;
        if (column == number)
            colour = kNumber;
        else if (column == code)
            colour = kCode;
        else if (column == balance)
            colour = lookOf(entry).positive ? kGreen : kGrey;
        else if (column == expiry && lookOf(entry).expired)
            colour = kRed;
        else if (column == status)
            colour = lookOf(entry).status.alert ? kRed : kGreen;
        return QBrush(QColor::fromRgba(colour));
    }
    case Qt::BackgroundRole:
        if (column == status)
            return QBrush(QColor::fromRgba(lookOf(entry).status.alert ? kRedChip : kGreenChip));
        return {};
    case Qt::FontRole:
        if (column == status)
            return cellFont(10, QFont::Bold);
        // An expired date gets the heavier weight here as well as the red colour above; both use
        // the same cached flag.
        if (column == code || column == balance || (column == expiry && lookOf(entry).expired))
            return cellFont(12, QFont::DemiBold);
        return cellFont(12, QFont::Normal);
    case Qt::TextAlignmentRole:
        return int(GiftCardColumns::alignment(column) | Qt::AlignVCenter);
    case Qt::DecorationRole:
        if (column == code) {
            // Created once on first use and shared by all tables, instead of being built for each
            // painted cell.
            static const QIcon copy = kitIcon(KitIcon::note, 0xFF9E9E9E);
            return copy;
        }
        return {};
    default:
        return {};
    }
}

QVariant GiftCardTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < GiftCardColumns::count)
        return GiftCardColumns::titles()[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GiftCardTableModel::flags(const QModelIndex& index) const
{
    // Enabled lets a cell become the current one for keyboard use; the selectable and editable
    // flags are left out on purpose of a read-only table.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// ---- Table ------------------------------------------------------------------------------

QString GiftCardTable::copiedMessage()
{
    return QStringLiteral("Код хуулагдлаа");
}

GiftCardTable::GiftCardTable(ProviderScope& scope, QWidget* parent) : QTableView(parent), m_model(new GiftCardTableModel(scope, this))
{
    setObjectName(QStringLiteral("giftCardTable"));
    setModel(m_model);
    setItemDelegate(new GiftCardRowDelegate(this));
    horizontalHeader()->hide();
    // Without a minimum of 0 the header would enforce the style's smallest section size, and
    // narrow columns would no longer match the computed spans.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(GiftCardColumns::kCellHeight);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, move events arrive only while a button is held, and neither the hover tint
    // nor the cursor would follow the pointer.
    setMouseTracking(true);
    setTabKeyNavigation(false); // Tab leaves the table; the arrows move between its cells
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    fitHeight();

    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == GiftCardColumns::code)
            copyCode(index);
    });
    // Keeps the row's visibility and the table's height in step when a single card appears or
    // disappears.
    connect(m_model, &GiftCardTableModel::rowShownChanged, this, [this](int row, bool shown) {
        setRowHidden(row, !shown);
        fitHeight();
    });
    // Connected after setModel, so the view and its headers have handled the reset first. They lay
    // out their sections afresh, with rows visible, so it is enough to hide the rows without a
    // card. The old hovered row is forgotten because its number may now belong to another card.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_hoveredRow = -1;
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (!m_model->row(row).card)
                setRowHidden(row, true);
        fitHeight();
    });
}

void GiftCardTable::setCards(const QList<GiftCardRecord>& cards)
{
    m_model->setCards(cards);
}

QString GiftCardTable::text(int row, GiftCardColumns::Column column) const
{
    return m_model->index(row, column).data(Qt::DisplayRole).toString();
}

QRect GiftCardTable::contentRect(int row, GiftCardColumns::Column column) const
{
    // Uses the spans of the latest fitColumns for the horizontal part and the view's own row
    // geometry for the vertical one, in viewport coordinates, as the delegate's painter expects.
    const GiftCardColumns::Span span = m_spans[std::size_t(column)];
    return {span.x, rowViewportPosition(row), span.width, rowHeight(row)};
}

void GiftCardTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void GiftCardTable::fitColumns()
{
    const int width = viewport()->width();
    m_spans = GiftCardColumns::spans(width);
    // Each column starts where its content does; the gaps and margins fall to the column
    // before (the first takes the left margin).
    for (int i = 0; i < GiftCardColumns::count; ++i) {
        // The first column is 12 + kNumberWidth + 8 wide: left margin, content and the gap before
        // the code. The last one runs to the viewport's edge. In a very narrow table a span can
        // start beyond that edge, hence the clamp to 0 below.
        const int start = i == 0 ? 0 : m_spans[std::size_t(i)].x;
        const int end = i == GiftCardColumns::count - 1 ? width : m_spans[std::size_t(i) + 1].x;
        setColumnWidth(i, std::max(0, end - start));
    }
}

void GiftCardTable::fitHeight()
{
    // The header's length leaves out hidden rows, so three visible rows give three row heights and
    // an empty table gives 0. As the table is always as tall as its rows, it can do without scroll
    // bars.
    setFixedHeight(verticalHeader()->length());
}

void GiftCardTable::setHoveredRow(int row)
{
    // Moves within one row stop here, so they cause no repaint.
    if (row == m_hoveredRow)
        return;
    const auto updateRow = [this](int at) {
        if (at >= 0)
            viewport()->update(QRect(0, rowViewportPosition(at), viewport()->width(), rowHeight(at)));
    };
    // Both the row losing the tint and the one gaining it need repainting. update() only schedules
    // the paint, so the delegate already sees the new row number when it runs.
    updateRow(m_hoveredRow);
    m_hoveredRow = row;
    updateRow(m_hoveredRow);
}

void GiftCardTable::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    // rowAt gives -1 when no row lies under the pointer, which clears the tint and brings back the
    // arrow cursor.
    const int row = rowAt(at.y());
    setHoveredRow(row);
    // The hand covers the whole code cell, gap included, which is the same area that reacts to a
    // click.
    viewport()->setCursor(row >= 0 && columnAt(at.x()) == GiftCardColumns::code ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool GiftCardTable::viewportEvent(QEvent* event)
{
    // No move event comes once the pointer has left, so the tint has to be cleared here. Leave
    // concerns the viewport and is therefore caught in this handler.
    if (event->type() == QEvent::Leave)
        setHoveredRow(-1);
    return QTableView::viewportEvent(event);
}

void GiftCardTable::keyPressEvent(QKeyEvent* event)
{
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Key presses copy only from the code column; other keys and cells go on to the base class,
    // which moves the current cell with the arrows.
    if (press && currentIndex().isValid() && currentIndex().column() == GiftCardColumns::code) {
        copyCode(currentIndex());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GiftCardTable::copyCode(const QModelIndex& index)
{
    // Reads the code from the model's card rather than the painted text, which may be elided. A
    // row without a card copies nothing and shows no toast.
    const std::optional<GiftCardRecord>& card = m_model->row(index.row()).card;
    if (!card)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(card->code);
    // The toast service is looked up at each copy, and the message is skipped when none is found.
    if (auto toasts = getIt.find<ToastService>())
        toasts->showToastMessage(copiedMessage());
}

} // namespace zarv
