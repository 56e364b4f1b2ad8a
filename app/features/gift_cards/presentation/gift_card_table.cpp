#include "features/gift_cards/presentation/gift_card_table.h"

#include "features/gift_cards/domain/gift_card_list_notifier.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/overlay/toast_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace zarv {

namespace {

constexpr int kCellHeight = 40;

QString colour(QRgb rgb)
{
    return QColor::fromRgba(rgb).name(QColor::HexArgb);
}

/// A one-line label whose text is cut with an ellipsis at its width.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }
};

QLabel* cell(QWidget* parent, const QString& name, Qt::Alignment alignment)
{
    auto* label = new ElidedLabel(parent);
    label->setObjectName(name);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setFixedHeight(kCellHeight);
    return label;
}

void setElided(QLabel* label, const QString& text)
{
    label->setToolTip(text);
    label->setText(text);
}

} // namespace

void GiftCardColumns::lay(QHBoxLayout* row, const QList<QWidget*>& cells)
{
    static constexpr int stretch[] = {0, 12, 12, 10, 8, 8, 6};
    for (int i = 0; i < cells.size() && i < 7; ++i) {
        if (i == 0) {
            cells[i]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            cells[i]->setFixedWidth(kNumberWidth);
        }
        row->addWidget(cells[i], stretch[i]);
    }
}

QStringList GiftCardColumns::titles()
{
    return {QStringLiteral("№"), QStringLiteral("Код"), QStringLiteral("Ангилал"), QStringLiteral("Харилцагч"),
            QStringLiteral("Үлдэгдэл"), QStringLiteral("Хүчинтэй хугацаа"), QStringLiteral("Төлөв")};
}

GiftCardStatusLook GiftCardStatusLook::of(const GiftCardRecord& card)
{
    if (card.isExpired())
        return {QStringLiteral("Хугацаа дууссан"), true};
    if (card.active)
        return {QStringLiteral("Идэвхтэй"), false};
    return {QStringLiteral("Идэвхгүй"), true};
}

GiftCardTableHeader::GiftCardTableHeader(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("giftCardTableHeader"));
    setStyleSheet(QStringLiteral("#giftCardTableHeader { background: #F7F9FC; border-bottom: 1px solid #E0E0E0; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    QList<QWidget*> cells;
    const QStringList titles = GiftCardColumns::titles();
    for (int i = 0; i < titles.size(); ++i) {
        const bool centred = i == 0 || i == 4 || i == 6;
        QLabel* title = cell(this, QStringLiteral("giftCardColumn%1").arg(i), centred ? Qt::AlignHCenter : Qt::AlignLeft);
        title->setText(titles[i]);
        title->setStyleSheet(QStringLiteral("color: #556070; font-size: 14px; font-weight: bold;"));
        cells.append(title);
    }
    GiftCardColumns::lay(row, cells);
}

QString GiftCardTableRow::copiedMessage()
{
    return QStringLiteral("Код хуулагдлаа");
}

GiftCardTableRow::GiftCardTableRow(ProviderScope& scope, int index, qint64 cardId, QWidget* parent)
    : QFrame(parent)
    , m_cardId(cardId)
    , m_number(cell(this, QStringLiteral("giftCardNumber"), Qt::AlignHCenter))
    , m_code(new QPushButton(this))
    , m_program(cell(this, QStringLiteral("giftCardProgramName"), Qt::AlignLeft))
    , m_partner(cell(this, QStringLiteral("giftCardPartner"), Qt::AlignLeft))
    , m_balance(cell(this, QStringLiteral("giftCardBalance"), Qt::AlignHCenter))
    , m_expiry(cell(this, QStringLiteral("giftCardExpiry"), Qt::AlignLeft))
    , m_status(new QLabel(this))
    , m_card(giftCardByIdProvider(scope, cardId))
{
    setObjectName(QStringLiteral("giftCardRow_%1").arg(cardId));
    setAttribute(Qt::WA_Hover);
    m_number->setText(QString::number(index + 1));

    m_code->setObjectName(QStringLiteral("giftCardCode"));
    m_code->setFlat(true);
    m_code->setCursor(Qt::PointingHandCursor);
    m_code->setIcon(kitIcon(KitIcon::note, 0xFF9E9E9E));
    m_code->setIconSize(QSize(14, 14));
    m_code->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_code->setFixedHeight(kCellHeight);
    connect(m_code, &QPushButton::clicked, this, &GiftCardTableRow::copyCode);

    m_status->setObjectName(QStringLiteral("giftCardStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    auto* statusCell = new QWidget(this);
    statusCell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statusCell->setFixedHeight(kCellHeight);
    auto* statusLayout = new QHBoxLayout(statusCell);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(m_status, 0, Qt::AlignCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    GiftCardColumns::lay(row, {m_number, m_code, m_program, m_partner, m_balance, m_expiry, statusCell});

    m_subscription = m_card->listen([this](const std::optional<GiftCardRecord>& card) { render(card); }, Fire::nowAndOnChange);
}

void GiftCardTableRow::render(const std::optional<GiftCardRecord>& card)
{
    setVisible(card.has_value());
    if (!card)
        return;
    m_codeText = card->code;
    m_code->setText(card->code);
    m_code->setToolTip(card->code);
    setElided(m_program, card->programName);
    setElided(m_partner, card->partnerName);
    m_balance->setText(card->formattedPoints());
    setLook(m_balance, "positive", card->points > 0);
    m_expiry->setText(card->expirationDate.value_or(QStringLiteral("-")));
    setLook(m_expiry, "expired", card->isExpired());
    const GiftCardStatusLook look = GiftCardStatusLook::of(*card);
    m_status->setText(look.label);
    setLook(m_status, "alert", look.alert);
}

QString GiftCardTableRow::rowsStyleSheet()
{
    // One sheet for every row of a table: a sheet per cell costs a parse and a polish per
    // cell, which made opening a programme of 200 cards take a quarter of a second.
    static const QString sheet = [] {
        QColor alertBorder = QColor::fromRgba(0xFFD32F2F);
        alertBorder.setAlphaF(0.2f);
        QColor activeBorder = QColor::fromRgba(0xFF388E3C);
        activeBorder.setAlphaF(0.2f);
        return QStringLiteral(
                   "QLabel#giftCardNumber { color: #616161; font-size: 12px; }"
                   " QLabel#giftCardProgramName, QLabel#giftCardPartner { color: rgba(0,0,0,222); font-size: 12px; }"
                   " QPushButton#giftCardCode { color: #1976D2; font-size: 12px; font-weight: 600; text-align: left;"
                   " border: none; background: transparent; padding: 0; }"
                   " QLabel#giftCardBalance { color: %1; font-size: 12px; font-weight: 600; }"
                   " QLabel#giftCardBalance[positive=\"true\"] { color: %2; }"
                   " QLabel#giftCardExpiry { color: rgba(0,0,0,222); font-size: 12px; }"
                   " QLabel#giftCardExpiry[expired=\"true\"] { color: %3; font-weight: 600; }"
                   " QLabel#giftCardStatus { color: %2; background: %4; border: 1px solid %5; border-radius: 10px;"
                   " padding: 3px 8px; font-size: 10px; font-weight: bold; }"
                   " QLabel#giftCardStatus[alert=\"true\"] { color: %3; background: %6; border: 1px solid %7; }")
            .arg(colour(0xFF757575), colour(0xFF388E3C), colour(0xFFD32F2F), colour(0xFFE8F5E9),
                 activeBorder.name(QColor::HexArgb), colour(0xFFFFEBEE), alertBorder.name(QColor::HexArgb));
    }();
    return sheet;
}

void GiftCardTableRow::setLook(QWidget* cell, const char* property, bool on)
{
    if (cell->property(property).toBool() == on)
        return;
    cell->setProperty(property, on);
    // A dynamic property only takes effect on the next polish.
    cell->style()->unpolish(cell);
    cell->style()->polish(cell);
}

void GiftCardTableRow::copyCode()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_codeText);
    if (auto toasts = getIt.find<ToastService>())
        toasts->showToastMessage(copiedMessage());
}

void GiftCardTableRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void GiftCardTableRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void GiftCardTableRow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_hovered)
        painter.fillRect(rect(), QColor::fromRgba(0xFFF7FBFF));
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(0xFFEEEEEE));
    QFrame::paintEvent(event);
}

} // namespace zarv
