/*
 * Shows the gift-card programmes as cards that open to a table, under a refresh button and a
 * search field. Clicks and typing only call the notifier; the changed state comes back through the
 * screen's subscription, whose render passes it on to each programme widget. The screen remakes
 * those widgets when the listed programmes change and otherwise keeps them, which lets their
 * opening and closing animate. A programme widget builds its table on first need and afterwards
 * refills or hides it.
 */
#include "features/gift_cards/presentation/gift_card_list_screen.h"

#include "features/gift_cards/presentation/gift_card_table.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/qir_search_bar.h"
#include "kit/controls/tezo_header_bar.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QTransform>
#include <QVariantAnimation>

namespace zarv {

namespace {

// The parent must not be null: its pixel ratio decides the resolution of the picture, and it owns
// the label.
QLabel* iconLabel(QWidget* parent, KitIcon icon, QRgb colour, int size)
{
    auto* label = new QLabel(parent);
    label->setPixmap(kitPixmap(icon, colour, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

void addSoftShadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    // Alpha 20 of 255 is about 8 percent black.
    shadow->setColor(QColor(0, 0, 0, 20));
    // The widget takes ownership of the effect, and an effect set earlier would be deleted.
    widget->setGraphicsEffect(shadow);
}

} // namespace

// ---- Programme card ---------------------------------------------------------------------

GiftCardProgramGroupWidget::GiftCardProgramGroupWidget(ProviderScope& scope, GiftCardListNotifier& notifier,
                                                       GiftCardProgramGroup group, QWidget* parent)
    : QFrame(parent)
    , m_scope(scope)
    , m_notifier(notifier)
    , m_group(std::move(group))
    , m_header(new QWidget(this))
    , m_chevron(new QLabel(m_header))
    , m_badge(new QLabel(m_header))
    , m_body(new QWidget(this))
    , m_bodyLayout(new QVBoxLayout(m_body))
    , m_turn(new QVariantAnimation(this))
    , m_height(new QPropertyAnimation(m_body, "maximumHeight", this))
{
    // The id in the name makes applyLook's selector, such as #giftCardProgram_7, match this card
    // alone, so its labels and table do not take on the border. It must be set before applyLook
    // runs.
    setObjectName(QStringLiteral("giftCardProgram_%1").arg(m_group.programId));
    addSoftShadow(this);

    m_header->setObjectName(QStringLiteral("giftCardProgramHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_header->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so eventFilter watches the header's mouse releases.
    m_header->installEventFilter(this);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->setSpacing(10);
    m_chevron->setFixedSize(20, 20);
    // Halfway through its turn the rotated 20 px picture is about 28 px wide (20 times the root of
    // 2). The fixed size and the centring keep the header's layout still meanwhile.
    m_chevron->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(m_chevron);
    headerRow->addWidget(iconLabel(m_header, KitIcon::card, 0xFF1E88E5, 22));
    auto* name = new QLabel(m_group.programName, m_header);
    name->setObjectName(QStringLiteral("giftCardProgramName"));
    name->setStyleSheet(QStringLiteral("color: #1A1F36; font-size: 15px; font-weight: bold; background: transparent;"));
    headerRow->addWidget(name, 1);
    m_badge->setObjectName(QStringLiteral("giftCardBadge"));
    m_badge->setText(QStringLiteral("%1 карт").arg(m_group.cardCount));
    m_badge->setStyleSheet(QStringLiteral("color: #1976D2; background: #E3F2FD; border-radius: 10px; padding: 4px 10px;"
                                          " font-size: 13px; font-weight: 600;"));
    headerRow->addWidget(iconLabel(m_header, KitIcon::badge, 0xFF1976D2, 16));
    headerRow->addWidget(m_badge);

    m_bodyLayout->setContentsMargins(0, 0, 0, 8);
    m_bodyLayout->setSpacing(0);
    // The body is closed by its maximum height, not by hiding it, so that m_height can animate the
    // same property.
    m_body->setMaximumHeight(0);

    auto* column = new QVBoxLayout(this);
    // Leaves room for the 1 px border that applyLook draws; without it the header would cover the
    // border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_body);

    // The chevron turns a quarter to point down while open.
    m_turn->setDuration(200);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
        // Each step rotates a freshly drawn icon by the full angle. Turning the previous picture
        // further would blur it a little more at every step.
        const QPixmap base = kitPixmap(KitIcon::chevronRight, 0xFF42A5F5, 20, devicePixelRatioF());
        m_chevron->setPixmap(base.transformed(QTransform().rotate(angle.toDouble()), Qt::SmoothTransformation));
    });
    m_chevron->setPixmap(kitPixmap(KitIcon::chevronRight, 0xFF42A5F5, 20, devicePixelRatioF()));
    m_height->setDuration(250);
    m_height->setEasingCurve(QEasingCurve::InOutCubic);
    // Lifts the limit once the body is open, so that it can grow when its cards change. The same
    // animation also ends a closing, where the limit must stay at 0, hence the test.
    connect(m_height, &QPropertyAnimation::finished, this, [this] {
        if (m_expanded)
            m_body->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    applyLook();
}

void GiftCardProgramGroupWidget::render(const GiftCardListState& state)
{
    const bool expanded = state.expandedProgramIds.contains(m_group.programId);
    // The cards are looked up only for an open programme, so closed ones cost little on each state
    // change.
    const QList<GiftCardRecord> cards = expanded ? cardsForProgram(state, m_group.programId) : QList<GiftCardRecord>{};
    QList<qint64> ids;
    for (const GiftCardRecord& card : cards)
        ids.append(card.id);
    // Fills the body on the first showing, on reopening, or when the matching cards differ. Ids
    // are compared, not records: the same ids in the same order leave an open body as it stands.
    // This comes before the animation set-up because sizeHint must already measure the new rows.
    if (expanded && (!m_rendered || ids != m_shownIds || !m_expanded))
        rebuildBody(cards);
    m_shownIds = ids;

    if (m_rendered && expanded == m_expanded)
        return;
    // The first render takes its state without moving. The screen makes new widgets whenever the
    // listed programmes change, and an open programme would otherwise unfold again each time.
    const bool animate = m_rendered;
    m_rendered = true;
    m_expanded = expanded;
    applyLook();

    // A click during the turn continues from the angle reached, say 40 degrees, instead of jumping
    // to an end. Before the animation has any values its current value is invalid and counts as 0.
    const double from = m_turn->currentValue().isValid() ? m_turn->currentValue().toDouble() : 0.0;
    m_turn->stop();
    m_turn->setStartValue(from);
    m_turn->setEndValue(expanded ? 90.0 : 0.0);
    m_height->stop();
    const int target = expanded ? m_body->sizeHint().height() : 0;
    if (animate) {
        m_turn->start();
        // Starts from the height actually shown, at most the content's own. Starting from the
        // maximum height would begin at QWIDGETSIZE_MAX for an open body, and nearly the whole
        // closing would pass before anything moved.
        m_height->setStartValue(std::min(m_body->height(), m_body->sizeHint().height()));
        m_height->setEndValue(target);
        m_height->start();
    } else {
        // The turn is not started in this case, so the picture is set to its final angle directly.
        const QPixmap base = kitPixmap(KitIcon::chevronRight, 0xFF42A5F5, 20, devicePixelRatioF());
        m_chevron->setPixmap(base.transformed(QTransform().rotate(expanded ? 90.0 : 0.0), Qt::SmoothTransformation));
        m_body->setMaximumHeight(expanded ? QWIDGETSIZE_MAX : 0);
    }
}

// The empty text and the table parts are each made on first need, then kept and switched by
// hiding. Both stay in the body's layout, where a hidden widget takes up no room.
void GiftCardProgramGroupWidget::rebuildBody(const QList<GiftCardRecord>& cards)
{
    if (cards.isEmpty()) {
        if (!m_emptyText) {
            m_emptyText = new QLabel(QStringLiteral("Энэ ангилалын бэлгийн карт байхгүй байна"), m_body);
            m_emptyText->setObjectName(QStringLiteral("giftCardProgramEmpty"));
            m_emptyText->setAlignment(Qt::AlignCenter);
            m_emptyText->setMinimumHeight(56);
            m_emptyText->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 14px;"));
            m_bodyLayout->addWidget(m_emptyText);
        }
        m_emptyText->show();
        if (m_table) {
            m_table->setCards({});
            m_tableLine->hide();
            m_tableHeader->hide();
            m_table->hide();
        }
        return;
    }
    if (m_emptyText)
        m_emptyText->hide();
    // The line, the header and the table are made together, so testing the table alone answers for
    // all three.
    if (!m_table) {
        m_tableLine = new QFrame(m_body);
        m_tableLine->setFixedHeight(1);
        m_tableLine->setStyleSheet(QStringLiteral("background: #E3E8EF;"));
        m_tableHeader = new GiftCardTableHeader(m_body);
        m_table = new GiftCardTable(m_scope, m_body);
        m_bodyLayout->addWidget(m_tableLine);
        m_bodyLayout->addWidget(m_tableHeader);
        m_bodyLayout->addWidget(m_table);
    }
    m_table->setCards(cards);
    m_tableLine->show();
    m_tableHeader->show();
    m_table->show();
}

// Runs at construction and whenever m_expanded changes, as the colours depend on it. The header
// repeats the 16 px radius at its top corners because its square background would otherwise paint
// over the card's rounded ones.
void GiftCardProgramGroupWidget::applyLook()
{
    setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid %2; border-radius: 16px; }"
                                 " #giftCardProgramHeader { background: %3; border-top-left-radius: 16px;"
                                 " border-top-right-radius: 16px; }")
                      .arg(objectName(), m_expanded ? QStringLiteral("#90CAF9") : QStringLiteral("#E3E8EF"),
                           m_expanded ? QStringLiteral("#F0F7FF") : QStringLiteral("white")));
}

bool GiftCardProgramGroupWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The header still receives the release when the pointer was dragged off it, so the
        // position is checked: letting go outside cancels the click.
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint())) {
            // The widget does not change itself here; the new look arrives through render. A
            // toggle alters only expandedProgramIds, which programGroups does not read, so the
            // screen keeps its widgets and this one is not deleted inside its own handler.
            m_notifier.toggleProgram(m_group.programId);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---- List screen ------------------------------------------------------------------------

QString GiftCardListScreen::emptyText()
{
    return QStringLiteral("Бэлгийн карт олдсонгүй");
}

// The spinner and the header bar are given m_refresh while they are being made. Members are
// initialised in the order the class declares them, so m_refresh must stay declared before both.
GiftCardListScreen::GiftCardListScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(scope.read(giftCardListProvider))
    , m_refresh(new QToolButton)
    , m_refreshSpinner(new BusySpinner(SpinnerKind::circular, 0xFF448AFF, 18, m_refresh))
    , m_headerBar(new TezoHeaderBar(scope, {m_refresh}, this))
    , m_search(new QirSearchBar({.hintText = QStringLiteral("Код / Ангилал / Харилцагч хайх"),
                                 .onChanged = [this](const QString& text) { m_notifier.setSearchText(text); },
                                 .onClear = [this] { m_notifier.setSearchText(QString()); },
                                 .borderRadius = 12,
                                 .fillColor = 0xFFF4F7FB},
                                this))
    , m_content(new QStackedWidget(this))
    , m_loadingPage(new QWidget)
    , m_scroll(new QScrollArea)
    , m_emptyPage(new QWidget)
{
    setObjectName(QStringLiteral("GiftCardListScreen"));
    // A QWidget subclass does not paint a style-sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    // The content's pages stand on the screen's background (the theme paints stacks in its own).
    m_content->setObjectName(QStringLiteral("giftCardContent"));
    setStyleSheet(QStringLiteral("#GiftCardListScreen { background: #F4F7FB; } #giftCardContent { background: transparent; }"));

    m_refresh->setObjectName(QStringLiteral("giftCardRefresh"));
    m_refresh->setToolTip(QStringLiteral("Шинэчлэх"));
    m_refresh->setFixedSize(40, 40);
    m_refresh->setIconSize(QSize(22, 22));
    m_refresh->setAutoRaise(true);
    // Centres the 18 px spinner in the 40 px button: (40 - 18) / 2 = 11.
    m_refreshSpinner->move(11, 11);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        // A second load would make the notifier drop the first one's result and send its requests
        // again, so a click during a load does nothing.
        if (!m_notifier.state().isLoading)
            startDetached(m_notifier.loadCards(), QStringLiteral("gift cards"));
    });

    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("giftCardStrip"));
    strip->setStyleSheet(QStringLiteral("#giftCardStrip { background: white; border-radius: 14px; }"));
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(16, 10, 16, 10);
    stripRow->setSpacing(10);
    stripRow->addWidget(iconLabel(strip, KitIcon::card, 0xFF1E88E5, 24));
    auto* title = new QLabel(QStringLiteral("Бэлгийн карт"), strip);
    title->setObjectName(QStringLiteral("giftCardTitle"));
    title->setStyleSheet(QStringLiteral("color: #1A1F36; font-size: 16px; font-weight: bold;"));
    stripRow->addWidget(title, 1);
    m_search->setObjectName(QStringLiteral("giftCardSearch"));
    m_search->setFixedSize(320, 45);
    stripRow->addWidget(m_search);

    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(new BusySpinner(SpinnerKind::circular, 0xFF448AFF, 36, m_loadingPage), 0, Qt::AlignCenter);

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("giftCardGroups"));
    list->setStyleSheet(QStringLiteral("#giftCardGroups { background: transparent; }"));
    m_groupsLayout = new QVBoxLayout(list);
    m_groupsLayout->setContentsMargins(0, 0, 0, 0);
    m_groupsLayout->setSpacing(12);
    // Takes up the spare height so that a few programmes stay at the top. It must remain the last
    // item, since render inserts just before it.
    m_groupsLayout->addStretch(1);
    m_scroll->setWidget(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport is a widget of its own, and its fill would cover the screen's background.
    m_scroll->viewport()->setAutoFillBackground(false);

    auto* emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(iconLabel(m_emptyPage, KitIcon::card, 0xFFBDBDBD, 72), 0, Qt::AlignHCenter);
    auto* emptyLabel = new QLabel(emptyText(), m_emptyPage);
    emptyLabel->setObjectName(QStringLiteral("giftCardEmpty"));
    emptyLabel->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 16px; font-weight: 500;"));
    emptyLayout->addWidget(emptyLabel, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);

    // The three pages were made without a parent; adding them gives them to the stack, which then
    // owns them.
    m_content->addWidget(m_loadingPage);
    m_content->addWidget(m_scroll);
    m_content->addWidget(m_emptyPage);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(16);
    body->addWidget(strip);
    body->addWidget(m_content, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_headerBar);
    column->addLayout(body, 1);

    // Subscribed last, because the listener may be called at once and render uses the pages and
    // the layout built above.
    m_subscription = m_notifier.listen([this](const GiftCardListState& state) { render(state); }, Fire::nowAndOnChange);
}

void GiftCardListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Loading waits for the first showing, not construction. Later showings start nothing unless
    // the list was invalidated in between.
    m_notifier.ensureLoaded();
}

void GiftCardListScreen::render(const GiftCardListState& state)
{
    m_refresh->setEnabled(!state.isLoading);
    // The icon is taken away during a load so that the spinner stands alone in the button.
    m_refresh->setIcon(state.isLoading ? QIcon() : kitIcon(KitIcon::sync, 0xFF448AFF));
    m_refreshSpinner->setVisible(state.isLoading);

    const QList<GiftCardProgramGroup> groups = programGroups(state);
    // A group's count ignores the search, so typing that leaves the same programmes listed keeps
    // their widgets, as does opening or closing one. A changed id, name, count or order remakes
    // them all.
    if (groups != m_shownGroups) {
        // Deleting a widget also removes it from the layout, which leaves the stretch alone.
        for (GiftCardProgramGroupWidget* widget : m_groups)
            delete widget;
        m_groups.clear();
        for (const GiftCardProgramGroup& group : groups) {
            auto* widget = new GiftCardProgramGroupWidget(m_scope, m_notifier, group);
            // With only the stretch left, count() - 1 is 0 for the first widget, then 1, then 2,
            // which keeps the order of the groups. The layout also gives the widget its parent.
            m_groupsLayout->insertWidget(m_groupsLayout->count() - 1, widget);
            m_groups.append(widget);
        }
        m_shownGroups = groups;
    }
    // Runs for kept and new widgets alike, since a search or a toggle can change the cards shown
    // while the groups stay equal.
    for (GiftCardProgramGroupWidget* widget : m_groups)
        widget->render(state);

    // Loading comes first because the earlier programmes remain in the state during a reload;
    // their widgets are kept behind the spinner page.
    if (state.isLoading)
        m_content->setCurrentWidget(m_loadingPage);
    else if (!groups.isEmpty())
        m_content->setCurrentWidget(m_scroll);
    else
        m_content->setCurrentWidget(m_emptyPage);
}

} // namespace zarv
