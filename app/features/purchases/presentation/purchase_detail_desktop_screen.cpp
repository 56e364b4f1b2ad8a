/*
 * Builds the detail of one purchase as a widget tree inside the constructor: a placeholder when
 * there is no purchase, otherwise info, lines and summary cards in a scroll area, with a header
 * above them in the wide layout. The card and header builders dereference m_purchase without a
 * check, so they may run only after the constructor has found it set. File-local helpers read the
 * loosely typed line maps and replace missing values with a dash or zero, so a partly filled
 * purchase still renders. The three card builders also store the texts they show in m_infoRows,
 * m_lineRows and m_summaryRows.
 */
#include "features/purchases/presentation/purchase_detail_desktop_screen.h"

#include "kit/basics/kit_icons.h"
#include "kit/l10n/app_localizations.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"
#include "utilities/format.h"
#include "utilities/qir_utils.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarv {

namespace {

// A missing key and a value that is not a number both give 0, so a quantity stored as text adds
// nothing to the sum in the summary card.
double numberIn(const ValueMap& line, const char* key)
{
    const Value* value = line.find(QString::fromLatin1(key));
    return value && value->isNumber() ? value->toReal() : 0.0;
}

// The name sits two levels down, under "item" and then "value". Either level may be absent or
// null, and both cases end in the same dash that valueOf gives for no text.
QString lineName(const ValueMap& line)
{
    const Value* item = line.find(QStringLiteral("item"));
    if (!item || item->isNull())
        return PurchaseDetailDesktopScreen::valueOf(std::nullopt);
    const Value* name = item->toMap().find(QStringLiteral("value"));
    if (!name || name->isNull())
        return PurchaseDetailDesktopScreen::valueOf(std::nullopt);
    return PurchaseDetailDesktopScreen::valueOf(name->toText());
}

// A purchase without a lines list gives an empty list here, so callers need only one check for "no
// lines".
QList<ValueMap> linesOf(const PurchaseHiveModel& purchase)
{
    QList<ValueMap> lines;
    for (const Value& line : purchase.lines.value_or(ValueList()))
        lines.append(line.toMap());
    return lines;
}

// Unlike valueOf, a missing amount is shown as a formatted zero and not as a dash.
QString money(const std::optional<Number>& amount)
{
    return QirUtils::currency(amount ? amount->toReal() : 0.0);
}

QFrame* cardFrame(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    // A dynamic property that style sheet selectors can match. Setting it before the frame is
    // first shown matters, because Qt does not restyle a widget by itself when such a property
    // changes later.
    frame->setProperty("qirRole", "card");
    return frame;
}

// The theme colour is read at the call and written into the text as a fixed value, so a label
// styled with it keeps that colour until the style is set again.
QString primaryStyle(int size, int weight)
{
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
        .arg(QColor(currentTheme().colorScheme.primary).name())
        .arg(size)
        .arg(weight);
}

} // namespace

QString PurchaseDetailDesktopScreen::valueOf(const std::optional<QString>& text)
{
    // Trimming comes first, so "  " and " null " both become "-". The comparison is
    // case-sensitive: "Null" is kept as ordinary text.
    const QString trimmed = text.value_or(QString()).trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("null") ? QStringLiteral("-") : trimmed;
}

PurchaseDetailDesktopScreen::PurchaseDetailDesktopScreen(std::optional<PurchaseHiveModel> purchase, Layout layout,
                                                         QWidget* parent)
    : QWidget(parent), m_purchase(std::move(purchase)), m_layout(layout)
{
    setObjectName(QStringLiteral("purchase_detail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Returning here keeps the builders below from reading an empty optional; the stretches above
    // and below hold the icon and text in the vertical middle.
    if (!m_purchase) {
        column->addStretch(1);
        column->addWidget(kitIconLabel(KitIcon::note, MaterialColors::grey, 56, this), 0, Qt::AlignHCenter);
        auto* text = new QLabel(placeholderText(), this);
        text->setObjectName(QStringLiteral("purchase_detail_placeholder"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addStretch(1);
        return;
    }
    // The other layout loses no data without the header: the number and creation date are also in
    // the info card, and the total is in the summary card.
    if (m_layout == Layout::wide)
        column->addWidget(buildHeader());
    auto* scroll = new QScrollArea(this);
    // Lets the page follow the width of the view, which the word-wrapped labels need in order to
    // wrap instead of forcing a sideways scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    auto* cards = new QWidget(page);
    cards->setMaximumWidth(900);
    centre->addWidget(cards, 1, Qt::AlignTop);
    auto* stack = new QVBoxLayout(cards);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    stack->addWidget(buildInfoCard());
    stack->addWidget(buildLinesCard());
    stack->addWidget(buildSummaryCard());
    stack->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);
}

QWidget* PurchaseDetailDesktopScreen::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("purchase_detail_header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    auto* left = new QVBoxLayout;
    auto* word = new QLabel(AppLocalizations().purchase().toUpper(), header);
    word->setProperty("qirTextRole", "titleSmall");
    left->addWidget(word);
    // The "#" is added outside valueOf, so a purchase without a number reads "#-".
    auto* number = new QLabel(QStringLiteral("#") + valueOf(m_purchase->number), header);
    number->setObjectName(QStringLiteral("purchase_detail_number"));
    number->setProperty("qirTextRole", "titleLarge");
    left->addWidget(number);
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    auto* total = new QLabel(money(m_purchase->totalAmount), header);
    total->setObjectName(QStringLiteral("purchase_detail_total"));
    total->setStyleSheet(primaryStyle(22, 700));
    total->setAlignment(Qt::AlignRight);
    right->addWidget(total);
    auto* created = new QLabel(Format::formats(m_purchase->createdDate), header);
    created->setAlignment(Qt::AlignRight);
    right->addWidget(created);
    row->addLayout(right);
    return header;
}

QWidget* PurchaseDetailDesktopScreen::buildInfoCard()
{
    AppLocalizations texts;
    const PurchaseHiveModel& p = *m_purchase;
    const QList<QPair<QString, QString>> fields{
        {texts.createdDate(), Format::formats(p.createdDate)},
        {texts.paymentDate(), Format::formats(p.paymentDate)},
        {texts.supplier(), valueOf(p.customerName)},
        {texts.customerNo(), valueOf(p.customerCode)},
        {texts.transactionNumber(), valueOf(p.number)},
        {texts.paymentNo(), valueOf(p.invoiceNumber)},
        {texts.transactionValue(), valueOf(p.description)},
    };
    auto* frame = cardFrame(this);
    frame->setObjectName(QStringLiteral("purchase_detail_info"));
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    const int perRow = m_layout == Layout::wide ? 2 : 1;
    // Starts the stored texts afresh, so that they match the grid built below row for row.
    m_infoRows.clear();
    // Fills the grid row by row. With seven fields and two columns, i takes 0, 2, 4 and 6, giving
    // grid rows 0 to 3; the last pass places field 6 and then an empty cell for position 7. With
    // one column there are seven rows.
    for (int i = 0; i < fields.size(); i += perRow) {
        QStringList cells;
        for (int c = 0; c < perRow; ++c) {
            const int at = i + c;
            auto* cell = new QWidget(frame);
            auto* stack = new QVBoxLayout(cell);
            stack->setContentsMargins(0, 0, 0, 0);
            if (at < fields.size()) {
                auto* label = new QLabel(fields.at(at).first, cell);
                label->setProperty("qirTextRole", "bodySmall");
                stack->addWidget(label);
                auto* value = new QLabel(fields.at(at).second, cell);
                value->setProperty("qirTextRole", "titleSmall");
                value->setWordWrap(true);
                stack->addWidget(value);
                cells.append(fields.at(at).first + QStringLiteral(": ") + fields.at(at).second);
            } else {
                cells.append(QString()); // a short last row keeps its columns
            }
            grid->addWidget(cell, i / perRow, c);
        }
        m_infoRows.append(cells);
    }
    return frame;
}

QWidget* PurchaseDetailDesktopScreen::buildLinesCard()
{
    const QList<ValueMap> lines = linesOf(*m_purchase);
    auto* frame = cardFrame(this);
    frame->setObjectName(QStringLiteral("purchase_detail_lines"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 16, 12);
    auto* title = new QHBoxLayout;
    auto* heading = new QLabel(AppLocalizations().menuProducts(), frame);
    heading->setProperty("qirTextRole", "titleMedium");
    title->addWidget(heading);
    auto* badge = new QLabel(QString::number(lines.size()), frame);
    badge->setObjectName(QStringLiteral("purchase_detail_line_count"));
    badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 9px; padding: 1px 7px;")
                             .arg(QColor(currentTheme().colorScheme.primary).name()));
    title->addWidget(badge);
    title->addStretch(1);
    column->addLayout(title);
    m_lineRows.clear();
    // Without lines m_lineRows stays empty, not even holding the column titles. Otherwise its
    // first entry is the title row, so three lines give four entries.
    if (lines.isEmpty()) {
        auto* none = new QLabel(noLinesText(), frame);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
        return frame;
    }
    // Needs exactly four cells, one for each entry of the alignment and width arrays. Each row is
    // a separate layout, so the columns line up only because title and data rows share the same
    // 4:2:2:2 stretch.
    const auto addRow = [&](const QStringList& cells, bool isHeader) {
        auto* row = new QHBoxLayout;
        const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight};
        const int widths[] = {4, 2, 2, 2};
        for (int c = 0; c < 4; ++c) {
            auto* label = new QLabel(cells.at(c), frame);
            label->setAlignment(alignments[c] | Qt::AlignVCenter);
            label->setProperty("qirTextRole", isHeader ? "titleSmall" : "bodyMedium");
            if (c == 0) {
                label->setWordWrap(true);
                // With a line spacing of 16 the cap is 34 pixels; a longer name is cut off there,
                // so one line cannot stretch the table.
                label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2); // two lines at most
            }
            row->addWidget(label, widths[c]);
        }
        column->addLayout(row);
        m_lineRows.append(cells);
    };
    addRow({QStringLiteral("Бараа нэр"), QStringLiteral("Тоо ширхэг"), QStringLiteral("Нэгж/Үнэ"), QStringLiteral("Нийт үнэ")}, true);
    for (const ValueMap& line : lines)
        addRow({lineName(line), QirUtils::quantity(numberIn(line, "qty")), QirUtils::currency(numberIn(line, "price_unit")),
                QirUtils::currency(numberIn(line, "amount"))},
               false);
    return frame;
}

// Only the line count and the quantity are worked out from the lines; VAT and total are the
// purchase's own stored amounts and are not recomputed. Two lines with quantities 2 and 1.5 show a
// count of 2 and a quantity of 3.5. The count is of lines, so an item entered on two lines counts
// twice.
QWidget* PurchaseDetailDesktopScreen::buildSummaryCard()
{
    AppLocalizations texts;
    const QList<ValueMap> lines = linesOf(*m_purchase);
    double quantity = 0;
    for (const ValueMap& line : lines)
        quantity += numberIn(line, "qty");
    m_summaryRows = {
        {QStringLiteral("Барааны төрөл"), QString::number(lines.size())},
        {QStringLiteral("Нийт барааны тоо"), QirUtils::quantity(quantity)},
        {texts.vat(), money(m_purchase->totalVat)},
        {texts.totalAmount(), money(m_purchase->totalAmount)},
    };
    auto* frame = cardFrame(this);
    frame->setObjectName(QStringLiteral("purchase_detail_summary"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 16, 12);
    for (int i = 0; i < m_summaryRows.size(); ++i) {
        // The total is recognised by its position, index 3 of the four rows. It must stay last in
        // m_summaryRows, as a row appended after it would take over the divider and the large
        // coloured style.
        const bool total = i == m_summaryRows.size() - 1;
        if (total) {
            auto* divider = new QFrame(frame);
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        }
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(m_summaryRows.at(i).first, frame);
        label->setProperty("qirTextRole", total ? "titleMedium" : "bodyMedium");
        row->addWidget(label, 1);
        auto* value = new QLabel(m_summaryRows.at(i).second, frame);
        if (total)
            value->setStyleSheet(primaryStyle(18, 700));
        row->addWidget(value);
        column->addLayout(row);
    }
    return frame;
}

} // namespace zarv
