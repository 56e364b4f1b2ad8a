/*
 * Builds the half-screen, custom and full-screen dialogs on a common base that supplies the title
 * bar, the close path and the action buttons. Each constructor describes its bar in a BarLook,
 * adds it and puts the content below; addTitleBar registers the close button and the action row
 * with the frame. When the handler reports a change, the row is rebuilt from the handler's list.
 * Close button and Escape share requestClose, which lets the handler's guard decide first. Without
 * a title bar there is neither row nor button, so no actions show and Escape does nothing.
 */
#include "kit/dialogs/dialog_frames.h"

#include "foundation/log/log_service.h"
#include "kit/basics/kit_debug.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/one_line_label.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/layout/kit_layout.h"
#include "kit/theme/theme_data.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <exception>

namespace zarv {

namespace {

constexpr int kDefaultContentPadding = 16;

/// A bar with an optional thin line along its bottom edge.
class TitleBar : public QWidget {
public:
    explicit TitleBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("dialogTitleBar")); }
    // Asks for no repaint, so it belongs before the bar is first shown, as in addTitleBar. A width
    // of 0 means no line.
    void setBottomLine(QRgb colour, double width)
    {
        m_lineColour = colour;
        m_lineWidth = width;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_lineWidth <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(m_lineColour), m_lineWidth));
        // Raised by half the pen's width so that the whole stroke stays inside the bar: at a
        // height of 84 and a width of 0.5 it covers 83.5 to 84.
        const double y = height() - m_lineWidth / 2;
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }

public:
    // Empty until addTitleBar has built both sides, which is why resizeEvent checks it.
    std::function<void()> onResize;

private:
    QRgb m_lineColour = 0;
    double m_lineWidth = 0;
};

/// The close side or the actions side of a title bar. The narrower side widens to the wider
/// one's width, so the title between them stays centred, as far as that leaves the title its
/// own width: when the bar is too narrow for both, the title moves off the centre rather than
/// being cut. A title is cut only when even that does not fit, and the actions never are.
class TitleSide : public QWidget {
public:
    // With the fixed policy the row gives a side just its hint, and the title takes what is left.
    explicit TitleSide(QWidget* bar) : QWidget(bar), m_bar(bar) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred); }
    // Called on one side, it links both. Each side filters its own events, so that a layout change
    // in one reaches the other.
    void pairWith(TitleSide* other, QLabel* title)
    {
        m_other = other;
        other->m_other = this;
        m_title = title;
        other->m_title = title;
        installEventFilter(this);
        other->installEventFilter(other);
    }
    /// The bar's width changed: the balance is worked out afresh.
    void barResized() { updateGeometry(); }
    QSize sizeHint() const override
    {
        const QSize own = ownHint();
        if (!m_other)
            return own;
        // Asks for the other side's own width, not its sizeHint, which would ask back here without
        // end.
        const int other = m_other->ownHint().width();
        int balance = std::max(0, other - own.width());
        if (balance > 0 && m_title && m_bar && m_bar->layout()) {
            const QMargins margins = m_bar->layout()->contentsMargins();
            const int room = m_bar->width() - margins.left() - margins.right();
            // The title with a little air on either side.
            const int title = m_title->fontMetrics().horizontalAdvance(m_title->text()) + 16;
            // Take an own width of 48, 120 on the other side and a title of 100 + 16. In a bar
            // with room for 400, the 72 wanted fit into the 116 left over and both sides end at
            // 120. With room for 320 just 36 are left, so this side gets 84 and the title sits off
            // centre; with 280 nothing is added.
            balance = std::clamp(room - own.width() - other - title, 0, balance);
        }
        return QSize(own.width() + balance, own.height());
    }
    // The same as the hint, so that a tight row takes width from the title and not from the
    // buttons.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // What one side holds changed (the actions): the other follows its width.
        if (watched == this && event->type() == QEvent::LayoutRequest && m_other)
            m_other->updateGeometry();
        return QWidget::eventFilter(watched, event);
    }

private:
    QSize ownHint() const { return layout() ? layout()->sizeHint() : QSize(0, 0); }

    QWidget* m_bar = nullptr;
    // Null until pairWith; a side without a partner reports just its own width.
    TitleSide* m_other = nullptr;
    QLabel* m_title = nullptr;
};

/// Tells a scroll view's frame when the widget it scrolls asks for another height (a block
/// shown or hidden, a message under a field): the frame's layout then asks its dialog for a
/// new placement, as the content of a frame without a scroll view does by itself.
class ContentHeightWatch : public QObject {
public:
    // The watched content becomes the parent and deletes the watch with itself, so the creator
    // need not keep a pointer.
    ContentHeightWatch(QWidget* content, QWidget* scroll) : QObject(content), m_scroll(scroll)
    {
        content->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && m_scroll)
            m_scroll->updateGeometry();
        // The event is passed on, so the content still handles its own layout request.
        return QObject::eventFilter(watched, event);
    }

private:
    // Turns null when the scroll view is destroyed; the filter then does nothing.
    QPointer<QWidget> m_scroll;
};

/// The middle of a title bar: the room the two sides leave.
QWidget* third(QWidget* bar, QHBoxLayout* row)
{
    auto* part = new QWidget(bar);
    // The ignored width policy keeps a long title from widening the bar, and the stretch of 1
    // gives this part whatever the fixed sides leave.
    part->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(part, 1);
    return part;
}

QToolButton* closeButton(QWidget* parent, KitIcon icon, QRgb colour, int iconSize)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("dialogCloseButton"));
    button->setAccessibleName(QStringLiteral("dialogCloseButton"));
    button->setIcon(kitIcon(icon, colour));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not focus it, so pressing it leaves the focus in a
    // field of the content.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QLabel* titleLabel(QWidget* parent, const QString& title, double size, QRgb colour)
{
    auto* label = new OneLineLabel(title, parent);
    label->setObjectName(QStringLiteral("dialogTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextLook(label, size, FontWeight::w700, colour);
    return label;
}

/// The colour of the half-screen and full-screen titles: the theme's medium title.
QRgb titleColour()
{
    const ThemeData& theme = currentTheme();
    const QRgb colour = theme.textTheme.titleMedium.color;
    // An alpha of 0 counts as a colour that was not set.
    return qAlpha(colour) ? colour : theme.colorScheme.primary;
}

/// The content with padding around it.
QWidget* padded(QWidget* parent, QWidget* content, const QMargins& padding)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("dialogContent"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(padding);
    column->setSpacing(0);
    // Without content the box stays as an empty padded area. Adding the content to the layout
    // makes the box its parent.
    if (content)
        column->addWidget(content, 1);
    return box;
}

/// The content padded by `padding`, 16 on every side when none, taking the rest of the frame.
void addPaddedContent(QVBoxLayout* column, QWidget* frame, QWidget* content, const std::optional<QMargins>& padding)
{
    // Margins given as 0 stay 0; the default applies just when no padding is set.
    const int d = kDefaultContentPadding;
    column->addWidget(padded(frame, content, padding.value_or(QMargins(d, d, d, d))), 1);
}

/// Runs the close guard and closes the frame's dialog on exactly true.
QCoro::Task<> closeAfterGuard(QPointer<QWidget> frame, DialogHandler::CloseGuard guard)
{
    // The guard can take its time, and the dialog may be gone when it answers, so the frame is
    // held by a QPointer and checked before closing. The guard is passed by value so that the
    // function object lives as long as this coroutine.
    bool allowed = false;
    try {
        allowed = co_await guard();
    } catch (const std::exception& e) {
        // A guard that throws counts as a refusal: the dialog stays open.
        logError(QStringLiteral("[DialogService] close guard failed: ") + QString::fromUtf8(e.what()));
        co_return;
    } catch (...) {
        logError(QStringLiteral("[DialogService] close guard failed"));
        co_return;
    }
    if (allowed && frame)
        closeDialog(frame);
}


} // namespace

// --- TitledDialogFrame ---------------------------------------------------------------------

TitledDialogFrame::TitledDialogFrame(const char* frameName, const char* objectName, QWidget* content,
                                     const DialogOptions& options, ActionLook look, QWidget* parent)
    : DialogFrame(parent), m_options(options), m_content(content), m_handler(options.handler), m_look(look)
{
    // Style sheets select the frame by this name, as the full-screen dialog's does.
    setObjectName(QLatin1String(objectName));
    setAttribute(Qt::WA_StyledBackground);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    kitDebug(QLatin1String(frameName) + QStringLiteral(".initState: ")
             + (m_handler ? QStringLiteral("true") : QStringLiteral("false")));
    // No buttons are built here, because the action row comes later with the title bar. A change
    // reported before that finds no row and is passed over; setActionArea then reads the handler's
    // current list.
    if (m_handler)
        m_subscription = m_handler->listen([this](const bool& changed) { onHandlerChange(changed); });
}

// Escape works just where a close button was registered. True means that closing was requested; a
// guard may still refuse it.
bool TitledDialogFrame::closeByKey()
{
    if (!m_closeButton)
        return false;
    requestClose();
    return true;
}

void TitledDialogFrame::requestClose()
{
    // With a guard this call does not wait for the answer: it returns once the guard suspends, and
    // closeAfterGuard closes the frame later or not at all.
    if (m_handler && m_handler->onClose()) {
        closeAfterGuard(QPointer<QWidget>(this), m_handler->onClose());
        return;
    }
    closeDialog(this);
}

// Places the close side, the title and the actions side in that order. The two sides are paired
// once both and the title exist, and the action row is registered last because setActionArea fills
// it at once.
QWidget* TitledDialogFrame::addTitleBar(QVBoxLayout* column, const QString& title, const BarLook& look)
{
    auto* bar = new TitleBar(this);
    // A height of 0 leaves the bar as high as its padding and contents need, as in the custom
    // dialog.
    if (look.height > 0)
        bar->setFixedHeight(look.height);
    if (look.lineWidth > 0)
        bar->setBottomLine(look.lineColour, look.lineWidth);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(look.padding);
    row->setSpacing(0);

    // Built even without a close button, since the empty side can still widen to match the actions
    // and keep the title centred.
    auto* left = new TitleSide(bar);
    row->addWidget(left);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(look.closePadding);
    QToolButton* close = nullptr;
    if (look.withClose) {
        close = closeButton(left, look.closeIcon, look.closeColour, look.closeSize);
        if (!look.closeStyle.isEmpty()) {
            close->setAutoRaise(false);
            close->setStyleSheet(look.closeStyle);
        }
        leftRow->addWidget(close, 0, Qt::AlignVCenter);
    }
    // Holds the button at the left edge when the side is widened to balance the actions.
    leftRow->addStretch(1);

    QWidget* centre = third(bar, row);
    auto* centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    QLabel* titleText = titleLabel(centre, title, look.titleSize, look.titleColour);
    centreRow->addWidget(titleText);

    auto* right = new TitleSide(bar);
    row->addWidget(right);
    left->pairWith(right, titleText);
    // The sides' hints depend on the bar's width, but layouts cache hints, so a resize has to ask
    // for new ones.
    bar->onResize = [left, right] {
        left->barResized();
        right->barResized();
    };
    right->setObjectName(QStringLiteral("dialogActions"));
    auto* actions = new QHBoxLayout(right);
    actions->setContentsMargins(0, 0, look.actionsRightMargin, 0);
    actions->setSpacing(10);
    column->addWidget(bar);
    if (close)
        setCloseButton(close);
    setActionArea(actions);
    return bar;
}

// Fills the row right away, so actions the handler already has show without waiting for a change.
void TitledDialogFrame::setActionArea(QHBoxLayout* row)
{
    m_actionRow = row;
    rebuildActions();
}

// Storing the button is also what makes closeByKey work; click and key then take the same way
// through the guard.
void TitledDialogFrame::setCloseButton(QToolButton* button)
{
    m_closeButton = button;
    connect(button, &QToolButton::clicked, this, [this] { requestClose(); });
}

void TitledDialogFrame::onHandlerChange(bool changed)
{
    // The flag is logged and not used otherwise: true and false both rebuild the row.
    kitDebug(QStringLiteral("HandlerChange: ") + (changed ? QStringLiteral("true") : QStringLiteral("false")));
    rebuildActions();
}

void TitledDialogFrame::rebuildActions()
{
    if (!m_actionRow)
        return;
    // Old controls go from the event loop: an action may be the button being pressed.
    clearLayout(m_actionRow);
    // Comes before the actions so that they gather at the right edge when the side is wider than
    // they need.
    m_actionRow->addStretch(1);
    if (!m_handler || !m_handler->actions())
        return;
    QWidget* area = m_actionRow->parentWidget();
    // Counts an action with a custom control too: when the first action is custom and the second a
    // button, that button is named dialogAction_2.
    int index = 0;
    for (const DialogAction& action : *m_handler->actions()) {
        ++index;
        // The factory is called anew on each rebuild. When it returns null the action is left out,
        // with no button in its place. A frame whose look does not show custom controls makes a
        // button from the label instead.
        if (m_look.showsCustomControls && action.customControl) {
            if (QWidget* custom = action.customControl()) {
                custom->setParent(area);
                m_actionRow->addWidget(custom, 0, Qt::AlignVCenter);
                // setParent hides a widget, so it has to be shown again.
                custom->show();
            }
            continue;
        }
        QPushButton* button = dialogButton(action.label, QirButtonStyle::main, m_look.buttonHeight, area, m_look.cornerRadius);
        button->setObjectName(QStringLiteral("dialogAction_%1").arg(index));
        if (!action.icon.isNull())
            button->setIcon(action.icon);
        // An action without onTap still shows, but disabled. The slot below keeps its own copy of
        // onTap, since the handler's list can change after this loop.
        button->setEnabled(bool(action.onTap));
        if (action.onTap)
            connect(button, &QPushButton::clicked, this, [onTap = action.onTap] { onTap(); });
        m_actionRow->addWidget(button, 0, Qt::AlignVCenter);
        button->show();
    }
}

// --- HalfScreenDialog ----------------------------------------------------------------------

HalfScreenDialog::HalfScreenDialog(const QString& title, QWidget* content, const DialogOptions& options, QWidget* parent)
    : TitledDialogFrame("HalfScreenDialog", "halfScreenDialog", content, options, ActionLook{70, -1, true}, parent)
{
    setProperty("qirRole", QStringLiteral("dialog"));
    QVBoxLayout* column = this->column();
    if (options.withTitle) {
        BarLook look;
        look.height = 70;
        look.closePadding = QMargins(16, 0, 16, 0);
        // Leaving out the button also turns off closeByKey, so Escape cannot close a half-screen
        // dialog that is not dismissible.
        look.withClose = options.dismissible;
        look.closeColour = titleColour();
        look.titleColour = titleColour();
        addTitleBar(column, title, look);
    }
    addPaddedContent(column, this, content, options.contentPadding);
}

QRect HalfScreenDialog::placement(const QSize& window) const
{
    // At 1200 x 800 the side insets are 200, so the height is asked at a width of 800 and capped
    // at 680. The width has to agree with the one that inset works out, or wrapped text would be
    // measured for another card.
    const DialogGeometry::CardBounds bounds = DialogGeometry::halfScreen(window);
    const int width = int(window.width() - 2 * bounds.horizontalInset);
    return DialogGeometry::inset(window, bounds, wantedHeight(width));
}

// Uses the same inset of 28 as placement, so a card that grows downwards keeps the distance it was
// first given.
int HalfScreenDialog::bottomInset(const QSize& window) const
{
    return int(DialogGeometry::halfScreen(window).verticalInset);
}

// --- CustomDialog --------------------------------------------------------------------------

CustomDialog::CustomDialog(const QString& title, QWidget* content, const DialogOptions& options, QWidget* parent)
    : TitledDialogFrame("CustomDialog", "customDialog", content, options, ActionLook{50, 6, false}, parent)
{
    setProperty("qirRole", QStringLiteral("dialog"));
    QVBoxLayout* column = this->column();
    if (options.withTitle) {
        BarLook look;
        look.padding = QMargins(20, 15, 20, 15);
        look.closeIcon = KitIcon::clear;
        look.closeSize = 20;
        look.closeStyle = QStringLiteral("QToolButton { background: #ffeeeeee; border: none; border-radius: 5px;"
                                         " padding: 5px; }");
        const QRgb dialogTitle = currentTheme().settings.dialogTitleColor;
        // A theme colour with an alpha of 0 counts as not set and gives black.
        look.titleColour = qAlpha(dialogTitle) ? dialogTitle : MaterialColors::black;
        look.lineColour = MaterialColors::grey;
        look.lineWidth = 0.5;
        // Kept because placement adds the bar's height itself; null without a title.
        m_titleBar = addTitleBar(column, title, look);
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dialogScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the card's width. With the horizontal bar switched off, what does
    // not fit is reached by scrolling up and down.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selectors stop at the viewport and the padded box, so the card shows through these while
    // the content keeps its own background.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget"
                                           " { background: transparent; }"));
    // A content of a fixed width takes that width where the card has room for it and the
    // card's width where it has not: the card holds its content, never cuts it.
    if (content && content->minimumWidth() > 0 && content->minimumWidth() == content->maximumWidth())
        content->setMinimumWidth(0);
    QWidget* inner = padded(m_scroll, content, QMargins(20, 20, 20, 20));
    inner->setAutoFillBackground(false);
    m_scroll->setWidget(inner);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The scroll view does not tell the frame when what it holds changes height.
    new ContentHeightWatch(inner, m_scroll);
    column->addWidget(m_scroll, 1);
}

QRect CustomDialog::placement(const QSize& window) const
{
    const DialogGeometry::CardBounds bounds = DialogGeometry::custom(window);
    const int width = int(window.width() - 2 * bounds.horizontalInset);
    // The frame's own layout is not asked, because a scroll area limits its size hint and would
    // understate long content. The bar's height and the padded content's height at the card's
    // width are added up instead.
    int wanted = m_titleBar ? m_titleBar->sizeHint().height() : 0;
    if (QWidget* inner = m_scroll->widget()) {
        // No null check is needed, since padded gives the box its layout.
        const QLayout* l = inner->layout();
        wanted += l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    }
    // At 1200 x 800 the card is 600 wide and at most 640 high: a bar of 60 above 900 of content
    // asks for 960, gets 640, and the content scrolls.
    return DialogGeometry::inset(window, bounds, wanted);
}

int CustomDialog::bottomInset(const QSize& window) const
{
    return int(DialogGeometry::custom(window).verticalInset);
}

// --- FullScreenDialog ----------------------------------------------------------------------

FullScreenDialog::FullScreenDialog(const QString& title, QWidget* content, const DialogOptions& options, QWidget* parent)
    : TitledDialogFrame("FullScreenDialog", "fullScreenDialog", content, options, ActionLook{67, -1, false}, parent)
{
    // The name is the one handed to the base constructor. Selecting by it keeps the background
    // from spreading to other frames inside the content.
    setStyleSheet(QStringLiteral("QFrame#fullScreenDialog { background: %1; }")
                      .arg(cssColour(currentTheme().scaffoldBackgroundColor)));
    QVBoxLayout* column = this->column();
    if (options.withTitle) {
        BarLook look;
        look.height = 84;
        look.closePadding = QMargins(3, 0, 3, 0);
        look.closeColour = titleColour();
        look.closeSize = 40;
        // The close button keeps its size of 40 on every screen; just the title shrinks on mobile.
        look.titleSize = options.screenState == ScreenState::mobile ? 16 : 21;
        look.titleColour = titleColour();
        look.lineColour = titleColour();
        look.lineWidth = 0.5;
        look.actionsRightMargin = 10;
        addTitleBar(column, title, look);
    }
    addPaddedContent(column, this, content, options.contentPadding);
}

// Takes the whole window whatever height the content wants, so longer content has to scroll by
// itself. The base class's bottom inset of 0 fits this.
QRect FullScreenDialog::placement(const QSize& window) const
{
    return QRect(QPoint(0, 0), window);
}

} // namespace zarv
