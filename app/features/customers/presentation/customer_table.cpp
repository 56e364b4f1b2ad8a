/*
 * Draws the customer table's header and rows as separate widgets that agree on their columns. Both
 * keep a list of cells in the order of CustomerTableColumns::all() and pass it to place() on every
 * resize, so equal widths give equal column edges. A row builds its cells once from a customer and
 * keeps each label's whole text in the tooltip, from which the visible text is shortened again at
 * each new width. Sorting and opening a customer are only reported through callbacks; the widgets
 * change no data.
 */
#include "features/customers/presentation/customer_table.h"

#include "backend/domain/customer_helpers.h"
#include "features/customers/domain/customer_display_text.h"
#include "kit/basics/kit_icons.h"
#include "kit/layout/kit_layout.h"
#include "kit/overlay/toast_service.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace zarv {

namespace {

constexpr QRgb kTableBlue = 0xFF2563EB;
constexpr QRgb kTableGrey = 0xFF6B7280;

// Trimming serves the test only: a text of blanks becomes "-", while any other text is returned
// with its blanks as they were.
QString cellOrDash(const QString& text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

// The tooltip is more than a help text here: it holds the whole string, from which the row's
// resizeEvent() shortens the label again and which cellText() reads back.
QLabel* plainCell(const QString& text, QWidget* parent, QRgb colour = 0xFF111827, bool semibold = false,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(parent);
    label->setAlignment(align);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(colour).name()));
    // A provisional cut at 400 pixels, as the column's width is not known yet; it keeps a very
    // long text from giving the label a huge size hint.
    label->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, 400));
    label->setToolTip(text);
    return label;
}

/// A two-line location text with the whole text as tooltip.
QLabel* locationCell(const QString& text, QWidget* parent)
{
    // plainCell() may have shortened the text to one line, so the whole text is set again below
    // before wrapping is turned on. The wrap flag is also what makes resizeEvent() treat the label
    // as a two-line cell.
    QLabel* label = plainCell(cellOrDash(text), parent);
    label->setText(cellOrDash(text));
    label->setWordWrap(true);
    // Caps the label at two lines plus 2 pixels: a line spacing of 16 gives 34. place() reads this
    // maximum to centre the cell in the row.
    label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 2);
    return label;
}

// The holder fills the column and the coloured label floats inside it, so the pill stays as wide
// as its text. centrePills() finds the label by its object name, and cellText() reads the holder's
// property. The background is the text colour at alpha 30 of 255: 0xFF3B82F6 gives rgba(59, 130,
// 246, 30).
QWidget* pillCell(const QString& text, QRgb colour, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* pill = new QLabel(text, holder);
    pill->setObjectName(QStringLiteral("pill"));
    pill->setAlignment(Qt::AlignCenter);
    const QColor c(colour);
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 30); border-radius: 10px;"
                                       " padding: 2px 10px; font-size: 12px; font-weight: 600; }")
                            .arg(c.name())
                            .arg(c.red())
                            .arg(c.green())
                            .arg(c.blue()));
    pill->adjustSize();
    holder->setProperty("pillText", text);
    return holder;
}

// Needs cells that already have their final size. Cells without a direct child named "pill" are
// passed over; a pill 60 wide in a cell 100 wide moves to x = 20.
void centrePills(const QList<QWidget*>& cells)
{
    for (QWidget* cell : cells)
        if (auto* pill = cell->findChild<QLabel*>(QStringLiteral("pill"), Qt::FindDirectChildrenOnly)) {
            pill->adjustSize();
            pill->move((cell->width() - pill->width()) / 2, (cell->height() - pill->height()) / 2);
        }
}

// The holder's property comes first because a pill's holder is no label itself. For labels the
// tooltip wins over the text, which may be cut; a cell that is neither, such as the view button's,
// gives an empty string.
QString cellText(QWidget* cell)
{
    if (const QVariant pill = cell->property("pillText"); pill.isValid())
        return pill.toString();
    if (auto* label = qobject_cast<QLabel*>(cell))
        return label->toolTip().isEmpty() ? label->text() : label->toolTip();
    return QString();
}

} // namespace

namespace CustomerTableColumns {

// Cells are matched to these entries by index alone, so a column added or moved here needs the
// same change in CustomerTableRow's m_cells and in the header's centred indexes. An empty sort key
// marks a column that cannot be sorted.
const QList<Column>& all()
{
    static const QList<Column> columns{
        {"№", "", 48, 0},
        {"Нэр", "name", 0, 1.1},
        {"Төрөл", "type", 0, 0.8},
        {"Хүйс", "gender", 0, 0.7},
        {"Утас", "phone", 0, 1.0},
        {"И-мэйл", "email", 0, 1.1},
        {"Төрсөн огноо", "dateOfBirth", 0, 1.0},
        {"Улс", "country", 0, 0.8},
        {"Аймаг/Хот", "state", 0, 1.0},
        {"Дэлгэрэнгүй хаяг", "street", 0, 1.2},
        {"Регистр", "registerNo", 0, 0.9},
        {"OP number", "tezoAdminId", 0, 0.8},
        {"", "", 48, 0},
    };
    return columns;
}

void place(const QList<QWidget*>& cells, int width, int height)
{
    const QList<Column>& columns = all();
    // The widest of `texts` in the given font, with the cell's margin of 6 on each side and
    // `padding` inside on each side.
    const auto widest = [](std::initializer_list<const char*> texts, int pixelSize, QFont::Weight weight, int padding) {
        // Sizes and weights must match those of the cells, 12 semibold for pills and 13 normal for
        // the province. The results are kept in statics, so they are measured on the first call
        // only.
        QFont font = QGuiApplication::font();
        font.setPixelSize(pixelSize);
        font.setWeight(weight);
        const QFontMetrics metrics(font);
        int most = 0;
        for (const char* text : texts)
            most = std::max(most, metrics.horizontalAdvance(QString::fromUtf8(text)));
        // For a text 70 wide with padding 10 this is 70 + 20 + 12 + 2 = 104, the last 2 being
        // spare room.
        return double(most + 2 * padding + 2 * 6 + 2);
    };
    // A pill column holds its widest pill whole (a padding of 10 on each side); the province
    // column holds the longest one-word province names whole, so that none is broken inside
    // itself.
    static const double typeColumn = widest({"Байгууллага", "Хувь хүн"}, 12, QFont::DemiBold, 10);
    static const double genderColumn = widest({"Эрэгтэй", "Эмэгтэй", "Бусад"}, 12, QFont::DemiBold, 10);
    static const double stateColumn = widest({"Улаанбаатар", "Өвөрхангай", "Баянхонгор", "Говьсүмбэр"}, 13, QFont::Normal, 0);
    QList<SharedColumn> shared;
    for (const Column& c : columns) {
        // qstrcmp() returns 0 for equal strings. Columns other than these three state no least
        // width of their own.
        const double least = qstrcmp(c.sortKey, "type") == 0     ? typeColumn
                             : qstrcmp(c.sortKey, "gender") == 0 ? genderColumn
                             : qstrcmp(c.sortKey, "state") == 0  ? stateColumn
                                                                 : 0.0;
        shared.append({double(c.fixedWidth), c.flex, least});
    }
    const QList<double> widths = shareColumns(shared, width);
    // Kept as a fraction and cut only when a cell is placed, so rounding does not add up: three
    // columns of 100.6 start at 0, 100 and 201, not at 200.
    double x = 0;
    for (int i = 0; i < columns.size() && i < cells.size(); ++i) {
        const double w = widths[i];
        // A cell of capped height (the two-line location texts) stands in the row's middle.
        const int cellHeight = std::min(height, cells[i]->maximumHeight());
        // The 6 pixels on each side leave a gap of 12 between neighbours, and a column narrower
        // than 12 gets width 0 instead of a negative one. A cell capped at 34 in a height of 60
        // starts at y = 13; an uncapped cell takes the full height.
        cells[i]->setGeometry(QRect(int(x) + 6, (height - cellHeight) / 2, std::max(0, int(w) - 12), cellHeight));
        x += w;
    }
}

} // namespace CustomerTableColumns

CustomerTableHeader::CustomerTableHeader(QString sortColumn, bool ascending, std::function<void(const QString&)> onSort,
                                         QWidget* parent)
    : QWidget(parent), m_onSort(std::move(onSort))
{
    setObjectName(QStringLiteral("customer_table_header"));
    setFixedHeight(44);
    const QList<CustomerTableColumns::Column>& columns = CustomerTableColumns::all();
    for (int i = 0; i < columns.size(); ++i) {
        const auto& column = columns[i];
        // The test for a non-empty key matters when no sort is set: an empty sortColumn equals the
        // empty keys of the first and last columns, which would then both get an arrow.
        const bool sorted = QLatin1String(column.sortKey) == sortColumn && *column.sortKey;
        QString title = QString::fromUtf8(column.title);
        if (sorted)
            title += ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
        // Number, type, gender and view button, the columns whose row cells are centred as well.
        const bool centred = i == 0 || i == 2 || i == 3 || i == columns.size() - 1;
        auto* label = new QLabel(title, this);
        label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        label->setWordWrap(true); // a narrow column breaks its title into two lines, whole
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 12.5px; font-weight: bold;")
                                 .arg(QColor(sorted ? kTableBlue : kTableGrey).name()));
        label->setProperty("sortKey", QString::fromLatin1(column.sortKey));
        // Lets clicks pass through the labels to the header, where mouseReleaseEvent() works out
        // the column from the position.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cells.append(label);
    }
}

void CustomerTableHeader::resizeEvent(QResizeEvent*)
{
    QList<QWidget*> cells(m_cells.begin(), m_cells.end());
    CustomerTableColumns::place(cells, width(), height());
}

void CustomerTableHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // Widening each cell by 6 undoes the margin from place(), so the gaps between titles react
    // too: a column from 48 to 148 has its cell at 54 to 142 and is hit over its whole width.
    // Columns without a sort key end the search without a callback.
    for (QLabel* cell : m_cells)
        if (cell->geometry().adjusted(-6, 0, 6, 0).contains(event->position().toPoint())) {
            const QString key = cell->property("sortKey").toString();
            if (!key.isEmpty() && m_onSort)
                m_onSort(key);
            return;
        }
}

void CustomerTableHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xFFF3F4F6));
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0xFFE5E7EB));
}

CustomerTableRow::CustomerTableRow(int position, const Customer& customer, const QString& displayName,
                                   std::function<void()> onView, QWidget* parent)
    : QWidget(parent), m_position(position)
{
    setFixedHeight(kHeight);
    // Only these three exact values get a pill; anything else, the "-" fallback included, shows a
    // centred dash.
    const QString gender = customerStringField(customer, "gender", QStringLiteral("-"));
    QWidget* genderCell = nullptr;
    if (gender == QLatin1String("male"))
        genderCell = pillCell(QStringLiteral("Эрэгтэй"), 0xFF3B82F6, this);
    else if (gender == QLatin1String("female"))
        genderCell = pillCell(QStringLiteral("Эмэгтэй"), 0xFFEC4899, this);
    else if (gender == QLatin1String("other"))
        genderCell = pillCell(QStringLiteral("Бусад"), 0xFF9CA3AF, this);
    else
        genderCell = plainCell(QStringLiteral("-"), this, 0xFF111827, false, Qt::AlignCenter);

    m_view = new QToolButton(this);
    // Carries the position from zero, while the first cell shows it from one: the row numbered 21
    // has the button ending in 20.
    m_view->setObjectName(QStringLiteral("customer_list_button_view_%1").arg(position));
    m_view->setToolTip(QStringLiteral("Дэлгэрэнгүй"));
    m_view->setIcon(kitIcon(KitIcon::visibility, kTableBlue));
    m_view->setIconSize(QSize(16, 16));
    m_view->setFixedSize(32, 32);
    m_view->setCursor(Qt::PointingHandCursor);
    m_view->setStyleSheet(QStringLiteral("QToolButton { background: rgba(37, 99, 235, 25); border-radius: 8px; border: none; }"));
    connect(m_view, &QToolButton::clicked, this, [onView = std::move(onView)] {
        if (onView)
            onView();
    });
    // The button has a fixed size and cannot fill a column, so place() sizes this holder instead
    // and resizeEvent() centres the button in it.
    auto* viewCell = new QWidget(this);
    m_view->setParent(viewCell);

    // The order must follow CustomerTableColumns::all(), and the view cell must stay last, because
    // resizeEvent() takes it from the end of the list.
    m_cells = {
        plainCell(QString::number(position + 1), this, kTableGrey, false, Qt::AlignCenter),
        plainCell(displayName, this, 0xFF111827, true),
        isCustomerPerson(customer) ? pillCell(QStringLiteral("Хувь хүн"), 0xFF3B82F6, this)
                                   : pillCell(QStringLiteral("Байгууллага"), 0xFF8B5CF6, this),
        genderCell,
        plainCell(cellOrDash(customer.phone.value_or(QString())), this),
        plainCell(cellOrDash(customer.email.value_or(QString())), this, kTableGrey),
        plainCell(formatDateOfBirth(customerStringField(customer, "dateOfBirth")), this),
        locationCell(customerStringField(customer, "countryName"), this),
        locationCell(customerStringField(customer, "stateName"), this),
        locationCell(streetLine(customer), this),
        plainCell(registerCell(customer), this),
        plainCell(customerStringField(customer, "tezoAdminId", QStringLiteral("-")), this, kTableGrey),
        viewCell,
    };
}

// Empty parts are left out, so no stray comma appears: "A" and "B" give "A, B", "B" alone gives
// "B". With neither, the result is empty and locationCell() turns it into a dash.
QString CustomerTableRow::streetLine(const Customer& customer)
{
    QStringList parts;
    for (const char* key : {"street", "street2"})
        if (const QString part = customerStringField(customer, key); !part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral(", "));
}

// Persons and companies keep their number under different keys. It passes through maskRegisterNo()
// before it reaches the label, so the tooltip and cellTexts() hold the same masked form as the
// cell.
QString CustomerTableRow::registerCell(const Customer& customer)
{
    const char* key = isCustomerPerson(customer) ? "ref" : "companyRegistry";
    return maskRegisterNo(customerStringField(customer, key, QStringLiteral("-")));
}

// Gives the whole texts, not the shortened ones on screen, with an empty last entry for the view
// button.
QStringList CustomerTableRow::cellTexts() const
{
    QStringList texts;
    for (QWidget* cell : m_cells)
        texts.append(cellText(cell));
    return texts;
}

// Placing comes first, because shortening and centring both read the cells' new widths. Each label
// starts again from its tooltip, so a row that grows wider gets back the text it had lost.
void CustomerTableRow::resizeEvent(QResizeEvent*)
{
    CustomerTableColumns::place(m_cells, width(), height());
    // One-line texts end in an ellipsis at their cell's width, the two-line locations after
    // their second line, a word too long for a line broken inside it (the whole text is the
    // tooltip).
    for (QWidget* cell : m_cells)
        if (auto* label = qobject_cast<QLabel*>(cell); label && !label->toolTip().isEmpty())
            label->setText(label->wordWrap() ? elideLines(label->toolTip(), label->font(), label->width(), 2)
                                             : label->fontMetrics().elidedText(label->toolTip(), Qt::ElideRight, label->width()));
    centrePills(m_cells);
    QWidget* viewCell = m_cells.last();
    m_view->move((viewCell->width() - m_view->width()) / 2, (viewCell->height() - m_view->height()) / 2);
}

void CustomerTableRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Stripes follow the position in the whole list, not the place on the page: position 21 is
    // tinted wherever it appears, and a page with an odd offset starts with a tinted row.
    painter.fillRect(rect(), QColor(m_position % 2 == 1 ? 0xFFF8FAFC : 0xFFFFFFFF));
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0xFFEEF0F3));
}

} // namespace zarv
