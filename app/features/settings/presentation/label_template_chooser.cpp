/*
 * Shows the three label templates as cards with a live preview and closes the dialog with the
 * number of the tapped one. The chooser builds a TemplateCard per number, and each card asks
 * labelTemplatePreview for a tag filled from the same sample item, with a Code128View as its
 * barcode. The number is a string throughout: it selects the preview layout, names the card and is
 * the dialog's result.
 */
#include "features/settings/presentation/label_template_chooser.h"

#include "features/settings/presentation/settings_icons.h"
#include "foundation/records/catalogue/item_model.h"
#include "kit/dialogs/dialog_route.h"
#include "utilities/barcode_symbol.h"
#include "utilities/format.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zarv {

namespace {

constexpr QRgb kTemplateBlue = 0xFF1976D2;

QLabel* templateText(const QString& text, int pixelSize, int weight, QWidget* parent, QRgb colour = 0xFF000000,
                  qreal letterSpacing = 0)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    // Without a positive spacing the font's own letter spacing is left alone; only the digits
    // under the barcode of template 3 pass one.
    if (letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(QColor::fromRgba(colour).name()));
    return label;
}

/// A one-line text cut with an ellipsis to `width`.
QLabel* templateElided(const QString& text, int pixelSize, int weight, int width, QWidget* parent)
{
    QLabel* label = templateText(text, pixelSize, weight, parent);
    // The label is made with the full text first, because the cut has to be measured with its
    // final font. A text that fits `width` is left unchanged.
    label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, width));
    label->setMaximumWidth(width);
    return label;
}

Code128View* templateBarcode(const QString& digits, QSize size, QWidget* parent)
{
    auto* view = new Code128View(digits, parent);
    // A width of 0 means that only the height is fixed and the layout decides the width. Template
    // 2 uses this with QSize(0, 25) to fill what its caption leaves free.
    if (size.width() > 0)
        view->setFixedSize(size);
    else
        view->setFixedHeight(size.height());
    return view;
}

/// A card of the chooser: tapping it closes the dialog with its number.
class TemplateCard : public QFrame {
public:
    TemplateCard(const QString& number, bool current, QWidget* parent) : QFrame(parent), m_number(number)
    {
        // The number is part of the object name so that the style rule hits this card alone and
        // not the frames inside it. For the current template "2" the rule starts
        // "#labelTemplateCard2" and has a 2px blue border; other cards get a 1px grey one.
        setObjectName(QStringLiteral("labelTemplateCard") + number);
        setCursor(Qt::PointingHandCursor);
        setProperty("templateNumber", number);
        setProperty("highlighted", current);
        setStyleSheet(QStringLiteral("#labelTemplateCard%1 { background: %2; border: %3px solid %4; border-radius: 12px; }")
                          .arg(number, current ? QStringLiteral("#E3F2FD") : QStringLiteral("white"),
                               QString::number(current ? 2 : 1),
                               current ? QColor::fromRgba(kTemplateBlue).name() : QStringLiteral("#E0E0E0")));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 14);
        auto* top = new QHBoxLayout;
        QLabel* title = templateText(QStringLiteral("Загвар ") + number, 15, 700, this, current ? kTemplateBlue : 0xFF212121);
        title->setObjectName(QStringLiteral("labelTemplateTitle"));
        top->addWidget(title);
        top->addStretch(1);
        if (current) {
            auto* badge = settingsIconLabel(SettingsGlyph::checkCircle, kTemplateBlue, 24, this);
            badge->setObjectName(QStringLiteral("labelTemplateCheck"));
            top->addWidget(badge);
        }
        column->addLayout(top);
        auto* area = new QFrame(this);
        area->setObjectName(QStringLiteral("labelTemplateArea"));
        area->setStyleSheet(QStringLiteral("#labelTemplateArea { background: #F5F5F5; border: none; border-radius: 8px; }"));
        auto* areaColumn = new QVBoxLayout(area);
        areaColumn->setContentsMargins(12, 12, 12, 12);
        areaColumn->addWidget(labelTemplatePreview(number, LabelTemplateChooser::sampleItem(), area), 0, Qt::AlignCenter);
        column->addWidget(area);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must fall inside the card, so dragging off it before letting go cancels the
        // choice. Both the position and rect() are in the card's own coordinates.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            closeDialog(this, QVariant(m_number));
    }

private:
    QString m_number;
};

} // namespace

// The bar pattern is worked out once here, and painting only draws it into the current size. The
// text cannot be changed afterwards; a new text needs a new view.
Code128View::Code128View(const QString& text, QWidget* parent) : QWidget(parent), m_bars(code128Modules(text))
{
    setObjectName(QStringLiteral("code128View"));
    setMinimumSize(40, 10);
}

void Code128View::paintEvent(QPaintEvent*)
{
    // With no bar pattern for the text the widget stays blank but keeps its place in the layout.
    if (!m_bars)
        return;
    QPainter painter(this);
    paintSymbol(painter, *m_bars, QRectF(rect()));
}

// Builds the tag for one template number, with `parent` as its owner. A missing name or barcode is
// treated as an empty text. The branches differ in order and sizes: 1 puts the price first, 2 is a
// captioned table, 3 puts the name first and repeats the digits under the bars.
QWidget* labelTemplatePreview(const QString& templateNumber, const ItemModel& item, QWidget* parent)
{
    auto* tag = new QFrame(parent);
    tag->setObjectName(QStringLiteral("labelTemplatePreview"));
    const QString name = item.name.value_or(QString());
    const QString price = Format::formatCurrency(item.price);
    const QString digits = item.barcode.value_or(QString());
    auto* column = new QVBoxLayout(tag);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    if (templateNumber == QLatin1String("1")) {
        column->addWidget(templateText(price, 18, 900, tag), 0, Qt::AlignHCenter);
        column->addWidget(templateElided(name, 12, 400, 130, tag), 0, Qt::AlignHCenter);
        column->addWidget(templateBarcode(digits, QSize(130, 30), tag), 0, Qt::AlignHCenter);
    } else if (templateNumber == QLatin1String("2")) {
        auto* block = new QWidget(tag);
        // The fixed width gives the rows a common right edge: each value stretches over what its
        // caption and the 6 pixel gap leave of the 160.
        block->setFixedWidth(160);
        auto* rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(3);
        // Puts a grey caption before `value`, which must already be a child of `block`.
        const auto row = [&](const QString& caption, QWidget* value) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(templateText(caption, 11, 400, block, 0xFF757575));
            line->addWidget(value, 1);
            rows->addLayout(line);
        };
        row(QStringLiteral("Нэр:"), templateElided(name, 11, 700, 120, block));
        row(QStringLiteral("Үнэ:"), templateText(price, 14, 700, block));
        row(QStringLiteral("Code:"), templateBarcode(digits, QSize(0, 25), block));
        column->addWidget(block);
    } else if (templateNumber == QLatin1String("3")) {
        column->addWidget(templateElided(name, 12, 600, 130, tag), 0, Qt::AlignHCenter);
        column->addWidget(templateText(price, 22, 900, tag), 0, Qt::AlignHCenter);
        column->addWidget(templateBarcode(digits, QSize(130, 30), tag), 0, Qt::AlignHCenter);
        column->addWidget(templateText(digits, 10, 400, tag, 0xFF000000, 1.5), 0, Qt::AlignHCenter);
    } else {
        // Any number other than 1 to 3 ends here, before the white background and the shadow are
        // set, so just an empty frame is returned.
        return tag; // an empty preview
    }
    tag->setStyleSheet(QStringLiteral("#labelTemplatePreview { background: white; border-radius: 4px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(tag);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    // The tag takes ownership of the effect. A widget holds one graphics effect at a time, so
    // setting another would delete this shadow.
    tag->setGraphicsEffect(shadow);
    return tag;
}

ItemModel LabelTemplateChooser::sampleItem()
{
    ItemModel item;
    item.name = QStringLiteral("Бараа");
    item.price = 15000;
    item.barcode = QStringLiteral("123456789012");
    return item;
}

LabelTemplateChooser::LabelTemplateChooser(const QString& currentTemplate, QWidget* parent)
    : QWidget(parent), m_current(currentTemplate)
{
    setObjectName(QStringLiteral("labelTemplateChooser"));
    setFixedWidth(kWidth);
    // The height is capped, not fixed; the scroll area takes the stretch, so the header and the
    // back button stay visible while the cards scroll.
    setMaximumHeight(kMaxHeight);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#labelTemplateChooser { background: #F5F5F5; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* iconBox = new QLabel(this);
    iconBox->setPixmap(settingsPixmap(SettingsGlyph::printer, kTemplateBlue, 24));
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setFixedSize(40, 40);
    iconBox->setStyleSheet(QStringLiteral("QLabel { background: #E3F2FD; border-radius: 10px; }"));
    header->addWidget(iconBox);
    QLabel* title = templateText(QStringLiteral("Шошгоны загвар"), 18, 700, this);
    title->setObjectName(QStringLiteral("labelTemplateHeader"));
    header->addWidget(title, 1);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport, which is why the horizontal scroll bar can be
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* list = new QWidget;
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    // A current template that is none of these three strings highlights no card. m_cards keeps
    // plain pointers; the cards belong to `list`.
    for (const QString& number : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}) {
        auto* card = new TemplateCard(number, number == m_current, list);
        m_cards.append(card);
        cards->addWidget(card);
    }
    // QScrollArea takes ownership of the list, which was made without a parent. Its layout has to
    // be in place before this call, or the cards would not be shown.
    scroll->setWidget(list);
    scroll->setMinimumHeight(200);
    column->addWidget(scroll, 1);

    auto* back = new QPushButton(QStringLiteral("Буцах"), this);
    back->setObjectName(QStringLiteral("labelTemplateBack"));
    back->setFlat(true);
    back->setMinimumHeight(44);
    back->setCursor(Qt::PointingHandCursor);
    // Closes without a value, whereas a card passes its number, so the caller can tell going back
    // from a choice.
    connect(back, &QPushButton::clicked, this, [this] { closeDialog(this); });
    m_back = back;
    column->addWidget(back);
}

} // namespace zarv
