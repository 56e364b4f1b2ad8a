/*
 * Draws an editor for a five-slot bottom menu: a grid of cards for the filled slots above a
 * preview bar of all five. The list of slot texts is the state behind both, and an empty text
 * means an empty slot. Taps and long presses on cards lead to cycleMenuItem and removeItem, which
 * change one middle slot and then call rebuild to make cards and bar anew from the list.
 */
#include "features/others/presentation/menu_change_screen.h"

#include "kit/layout/kit_layout.h"
#include "kit/navigation/screen_registry.h"
#include "utilities/clock.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Inclusive bounds of the slots that may change; positions 0 and 4 lie outside them, so
// cycleMenuItem and removeItem leave those alone.
constexpr int kFirstMiddle = 1;
constexpr int kLastMiddle = 3;

/// The slot of the lower bar: a "+" circle when empty, a dot above the text otherwise.
QWidget* barSlot(const QString& text, QWidget* parent)
{
    auto* slot = new QWidget(parent);
    slot->setObjectName(QStringLiteral("menuBarSlot"));
    slot->setStyleSheet(QStringLiteral("#menuBarSlot { border-top: 1px solid #E0E0E0; }"));
    auto* column = new QVBoxLayout(slot);
    column->setAlignment(Qt::AlignCenter);
    if (text.isEmpty()) {
        auto* plus = new QLabel(QStringLiteral("+"), slot);
        plus->setObjectName(QStringLiteral("menuBarEmpty"));
        plus->setFixedSize(40, 40);
        plus->setAlignment(Qt::AlignCenter);
        plus->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #9E9E9E; border-radius: 20px; color: #9E9E9E;"
                                           " font-size: 20px; }"));
        column->addWidget(plus, 0, Qt::AlignCenter);
    } else {
        auto* dot = new QLabel(slot);
        dot->setFixedSize(6, 6);
        dot->setStyleSheet(QStringLiteral("QLabel { background: #9E9E9E; border-radius: 3px; }"));
        column->addWidget(dot, 0, Qt::AlignCenter);
        auto* label = new QLabel(text, slot);
        label->setObjectName(QStringLiteral("menuBarText"));
        column->addWidget(label, 0, Qt::AlignCenter);
    }
    return slot;
}

} // namespace

MenuChangeCard::MenuChangeCard(const QString& text, bool greyed, QWidget* parent)
    : QAbstractButton(parent), m_greyed(greyed), m_hold(Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this))
{
    setText(text);
    setMaximumSize(150, 80);
    setMinimumHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Fires only while the button is still held, since the release stops the timer. The flag is
    // set before the signal so that the release which follows is not taken for a tap.
    connect(m_hold, &ClockTimer::timeout, this, [this] {
        m_longFired = true;
        Q_EMIT longPressed();
    });
}

void MenuChangeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves room below for the shadow, the same shape moved down by 1.5. At 150 × 80 the card
    // spans 2 to 148 across, the book 14 to 36 and the text 46 to 142.
    const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 30));
    painter.drawRoundedRect(card.translated(0, 1.5), 6, 6);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 6, 6);

    // A small open book.
    const QRectF book(card.left() + 12, card.center().y() - 9, 22, 18);
    QPen pen(QColor(0xFF616161));
    pen.setWidthF(1.6);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(book.left(), book.top(), book.width() / 2, book.height()));
    painter.drawRect(QRectF(book.center().x(), book.top(), book.width() / 2, book.height()));

    painter.setPen(m_greyed ? QColor(0xFF9E9E9E) : QColor(Qt::black));
    const QRectF textRect(book.right() + 10, card.top(), card.right() - book.right() - 16, card.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

// Does not call the press handling of QAbstractButton, so a mouse click emits no clicked();
// connect to tapped and longPressed instead.
void MenuChangeCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_longFired = false;
    m_hold->start(std::chrono::milliseconds(kLongPressMs));
    event->accept();
}

void MenuChangeCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_hold->stop();
    // A release outside the card cancels the tap. The handler of tapped may rebuild the screen,
    // but this card outlives the call because rebuild uses deleteLater.
    if (!m_longFired && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    event->accept();
}

MenuChangeScreen::MenuChangeScreen(QWidget* parent)
    : QWidget(parent),
      m_slots{QStringLiteral("Home"), QStringLiteral("Profile"), QString(), QString(), QStringLiteral("Exit")}
{
    setObjectName(QStringLiteral("menuChangeScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Customize Menu"), this);
    title->setObjectName(QStringLiteral("menuChangeTitle"));
    title->setFixedHeight(56);
    title->setContentsMargins(16, 0, 16, 0);
    QFont font = title->font();
    font.setPixelSize(20);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("QLabel { background: #2196F3; color: white; }"));
    column->addWidget(title);

    m_cardArea = new QWidget(this);
    m_grid = new QGridLayout(m_cardArea);
    m_grid->setContentsMargins(16, 16, 16, 16);
    m_grid->setSpacing(10);
    m_grid->setAlignment(Qt::AlignTop);
    column->addWidget(m_cardArea, 8);

    m_bar = new QWidget(this);
    m_barRow = new QHBoxLayout(m_bar);
    m_barRow->setContentsMargins(0, 0, 0, 0);
    m_barRow->setSpacing(0);
    column->addWidget(m_bar, 2);
    rebuild();
}

void MenuChangeScreen::registerScreens()
{
    ScreenRegistry::registerRouteScreen(ZarvRoutes::menuChange, [](ProviderScope&, const QVariant&, QWidget* parent) -> QWidget* {
        return new MenuChangeScreen(parent);
    });
}

const QStringList& MenuChangeScreen::availableItems()
{
    static const QStringList items{QStringLiteral("Profile"), QStringLiteral("Cart"),     QStringLiteral("Settings"),
                                   QStringLiteral("Orders"),  QStringLiteral("Wishlist"), QStringLiteral("Messages")};
    return items;
}

bool MenuChangeScreen::middleFull() const
{
    for (int i = kFirstMiddle; i <= kLastMiddle; ++i)
        if (m_slots[i].isEmpty())
            return false;
    return true;
}

// Puts the next free item, in the order of availableItems, into a middle slot. With Profile, Cart
// and an empty slot, cycling Profile starts at Cart, finds it taken and chooses Settings. An empty
// slot has index -1 and so starts at Profile.
void MenuChangeScreen::cycleMenuItem(int position)
{
    if (position < kFirstMiddle || position > kLastMiddle || middleFull())
        return;
    const QStringList& items = availableItems();
    const qsizetype n = items.size();
    const qsizetype current = m_slots[position].isEmpty() ? -1 : items.indexOf(m_slots[position]);
    qsizetype k = (current + 1) % n;
    // Ends because there are six items, of which the middle slots hold at most two once
    // middleFull() is false.
    while (m_slots.contains(items[k])) {
        if (k == current)
            return;
        k = (k + 1) % n;
    }
    m_slots[position] = items[k];
    rebuild();
}

void MenuChangeScreen::removeItem(int position)
{
    if (position < kFirstMiddle || position > kLastMiddle)
        return;
    // Clears the text but keeps the entry: the list must stay five long for the positions to hold.
    m_slots[position].clear();
    rebuild();
}

void MenuChangeScreen::rebuild()
{
    // The call may come from a signal of one of these cards, so they are deleted later and not
    // under their running handler.
    for (MenuChangeCard* card : m_cards)
        card->deleteLater();
    m_cards.clear();
    clearLayout(m_grid);
    clearLayout(m_barRow);

    const bool full = middleFull();
    int shown = 0;
    for (int position = 0; position < m_slots.size(); ++position) {
        const QString text = m_slots[position];
        if (text.isEmpty())
            continue;
        const bool middle = position >= kFirstMiddle && position <= kLastMiddle;
        auto* card = new MenuChangeCard(text, full && middle, m_cardArea);
        card->setObjectName(QStringLiteral("menuCard"));
        // The texts in use stay distinct, since cycling skips taken items, so this index is the
        // card's own position.
        const int first = int(m_slots.indexOf(text));
        // While the middle is full no card reacts to a tap; emptying a middle slot by a long press
        // rebuilds the cards with taps connected. The outer cards get the long press too, but
        // removeItem ignores their positions.
        if (!full)
            connect(card, &MenuChangeCard::tapped, this, [this, first] { cycleMenuItem(first); });
        connect(card, &MenuChangeCard::longPressed, this, [this, first] { removeItem(first); });
        // Counts cards and not slots, so empty slots leave no holes: the fourth card goes to row
        // 1, column 0.
        m_grid->addWidget(card, shown / 3, shown % 3);
        card->show();
        m_cards.append(card);
        ++shown;
    }
    for (const QString& text : m_slots)
        m_barRow->addWidget(barSlot(text, m_bar), 1);
}

} // namespace zarv
