/*
 * Draws a push button entirely from one settings value and turns mouse and key input into the
 * onTap and onLongPress callbacks. The constructor and setSettings both end in apply(), which
 * validates the settings, sizes the button, adds or removes the spinner and schedules a repaint.
 * Input handlers ask acceptsTap() and acceptsLongPress() before acting, so blocking, a failed
 * build and the disabled state are judged in one place. A tap travels through QPushButton's
 * clicked signal to onTap, while a long press comes from a timer started on press. sizeHint(),
 * captionRoom() and paintEvent() repeat the same layout sums and have to be changed together.
 */
#include "kit/controls/qir_dynamic_button.h"

#include "kit/basics/kit_debug.h"
#include "kit/basics/kit_paint.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/busy_spinner.h"
#include "kit/layout/qir_responsive.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"
#include "utilities/clock.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

constexpr int kIconSize = 24;     // the toolkit's default icon size
constexpr int kTrailingSize = 20;
// The gap between neighbours in the content row. sizeHint(), captionRoom() and paintEvent() each
// add it up for themselves.
constexpr int kGap = 8;
// White margin around the leading icon of a select button: 24 + 2 * 5 gives a disc 34 across.
constexpr int kSelectCirclePadding = 5;

// The result is published as the qirButtonStyle property in apply(), so changing a string changes
// what readers of that property see.
QString styleName(QirButtonStyle style)
{
    switch (style) {
    case QirButtonStyle::main: return QStringLiteral("main");
    case QirButtonStyle::second: return QStringLiteral("second");
    case QirButtonStyle::transparent: return QStringLiteral("transparent");
    }
    return QStringLiteral("main");
}

// Returns a message when the settings cannot be drawn, and nothing when they can. The select
// branch of paintEvent() dereferences both icons without testing them and relies on this check.
std::optional<QString> validate(const QirDynamicButtonSettings& s)
{
    if (s.buttonType == ButtonType::select && !(s.leadingIcon && s.trailingIcon))
        return QStringLiteral("Select button type requires both leading and trailing icons.");
    return std::nullopt;
}

} // namespace

// m_state is initialised from m_settings, not from the parameter, which has been moved from by
// then. This depends on m_settings being declared before m_state in the class.
QirDynamicButton::QirDynamicButton(QirDynamicButtonSettings settings, QWidget* parent)
    : QPushButton(parent), m_settings(std::move(settings)), m_state(m_settings.buttonState)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The id is derived from the first label. A later setSettings() with another label leaves it
    // unchanged.
    const QString name = m_settings.label && !m_settings.label->isEmpty() ? *m_settings.label : QStringLiteral("dynamic_button");
    AutomationHelper::withAutomationId(
        this, AutomationHelper::generateAutomationId(name, QStringLiteral("button"), QStringLiteral("qir_dynamic_button")));
    // The timer has to exist before apply() runs, because apply() stops it when the button starts
    // out loading or busy.
    m_longPress = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    connect(m_longPress, &ClockTimer::timeout, this, [this] { runLongPress(); });
    // A tap is taken only through the event handlers below, which refuse it while blocked;
    // the check here also covers a programmatic click().
    connect(this, &QPushButton::clicked, this, [this] {
        if (acceptsTap() && m_settings.onTap)
            m_settings.onTap();
    });
    apply();
}

// The spinner and the timer are created with this button as parent, so Qt deletes them with it.
QirDynamicButton::~QirDynamicButton() = default;

void QirDynamicButton::setSettings(QirDynamicButtonSettings settings)
{
    // Compared before the move below, which overwrites the old settings. Only a different
    // buttonState touches m_state; any other change keeps the state shown.
    const bool stateChanged = settings.buttonState != m_settings.buttonState;
    m_settings = std::move(settings);
    if (stateChanged)
        m_state = m_settings.buttonState;
    apply();
}

bool QirDynamicButton::isBlocked() const
{
    // Loading also swaps the content for the spinner, whereas busy refuses input and leaves the
    // drawing of the content alone.
    return m_state == QirButtonState::load || m_settings.busy;
}

bool QirDynamicButton::acceptsTap() const
{
    // Tested again at press, release and click, because a rebuild between those events can change
    // the answer.
    return !m_buildError && bool(m_settings.onTap) && !isBlocked() && isEnabled();
}

bool QirDynamicButton::acceptsLongPress() const
{
    // onTap is not required here: a confirm button with only onLongPress still takes the long
    // press, although disabledLook() paints it in the disabled colour.
    return !m_buildError && m_state == QirButtonState::confirm && !isBlocked() && bool(m_settings.onLongPress)
        && isEnabled();
}

bool QirDynamicButton::disabledLook() const
{
    // Follows the missing action or the disabled widget, not isBlocked(), so a busy or loading
    // button keeps its normal colours.
    return !m_settings.onTap || !isEnabled();
}

QColor QirDynamicButton::backgroundColour() const
{
    // The disabled colour comes first, so it overrides both a custom colour and the transparent
    // style.
    if (disabledLook())
        return QColor::fromRgba(withOpacity(currentTheme().colorScheme.onSurface, 0.38));
    if (m_settings.color)
        return QColor::fromRgba(*m_settings.color);
    switch (m_settings.buttonStyle) {
    case QirButtonStyle::main: return QColor::fromRgba(currentTheme().colorScheme.primary);
    case QirButtonStyle::second: return QColor::fromRgba(kSecondColour);
    case QirButtonStyle::transparent: return QColor(Qt::transparent);
    }
    return QColor(Qt::transparent);
}

QColor QirDynamicButton::captionColour() const
{
    // White applies to the main style even when a custom background colour is set. The select type
    // uses this colour for none of its parts.
    if (m_settings.lightText || m_settings.buttonStyle == QirButtonStyle::main)
        return QColor::fromRgba(MaterialColors::white);
    return QColor::fromRgba(currentTheme().colorScheme.onSecondary);
}

int QirDynamicButton::captionPixelSize() const
{
    // The preferred size. fittedCaptionFont() may go below 16 when the caption is too wide.
    return screenStateOf(this) == ScreenState::mobile ? 12 : 16;
}

QFont QirDynamicButton::captionFont() const
{
    QFont f = currentTheme().font();
    f.setPixelSize(captionPixelSize());
    f.setWeight(QFont::Bold);
    return f;
}

QMargins QirDynamicButton::padding() const
{
    return m_settings.padding.value_or(QMargins(16, 10, 16, 10));
}

void QirDynamicButton::apply()
{
    // Validation comes first because the spinner decision and the cursor choice further down both
    // read m_buildError.
    m_buildError = validate(m_settings);
    if (m_buildError)
        kitDebug(QStringLiteral("QirDynamicButton: ") + *m_buildError);
    // paintEvent() draws the caption from the settings; this copy keeps QPushButton's own text in
    // step for whoever reads text().
    setText(m_settings.label.value_or(QString()));
    setProperty("qirButtonStyle", styleName(m_settings.buttonStyle));

    // The settings alone size the button: no padding, and a button without a width of its own
    // is as wide as its caption (or its row), not the application's least button width.
    const int h = int(std::lround(m_settings.height));
    QString css = QStringLiteral("QPushButton { padding: 0px; border: none; background: transparent;");
    if (m_settings.fullWidth || !m_settings.width)
        css += QStringLiteral(" min-width: 0px;");
    css += QStringLiteral(" }");
    // Setting a style sheet makes Qt restyle the widget, so an unchanged sheet is not set again on
    // every rebuild.
    if (styleSheet() != css)
        setStyleSheet(css);
    setFixedHeight(h);
    if (m_settings.fullWidth) {
        // Resetting both limits undoes a setFixedWidth() from an earlier rebuild, which would
        // otherwise keep the button pinned to the old width.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else if (m_settings.width) {
        // Equal minimum and maximum widths pin the button whatever its horizontal size policy
        // says.
        setFixedWidth(int(std::lround(*m_settings.width)));
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // A failed build gets no spinner even in the load state, in line with paintEvent(), which then
    // draws nothing.
    const bool loading = m_state == QirButtonState::load && !m_buildError;
    if (loading && !m_spinner) {
        m_spinner = new BusySpinner(SpinnerKind::circular, MaterialColors::white, 16, this);
        m_spinner->setStrokeWidth(2);
        // Presses over the spinner reach the button itself, which swallows them while it is
        // loading.
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner->show();
    } else if (!loading && m_spinner) {
        delete m_spinner;
        // spinner() and placeSpinner() test this pointer, so it has to be cleared together with
        // the deletion.
        m_spinner = nullptr;
    }
    // A press may be in progress when the rebuild blocks the button. Stopping the timer keeps its
    // long press from firing, and setDown(false) removes the pressed look.
    if (isBlocked()) {
        m_longPress->stop();
        setDown(false);
    }
    placeSpinner();
    // Evaluated after the state, settings and build error are final, since both checks depend on
    // them.
    setCursor(acceptsTap() || acceptsLongPress() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
}

void QirDynamicButton::placeSpinner()
{
    if (!m_spinner)
        return;
    const QRect inner = rect().marginsRemoved(padding());
    // Half the inner height, limited by the inner width and never below 1. With height 50 and the
    // default padding the inner height is 30, which gives a side of 15.
    const int side = std::max(1, std::min(inner.height() / 2, inner.width()));
    m_spinner->setFixedSize(side, side);
    // QRect::center() rounds down for even sizes, and the + 1 makes up for it.
    m_spinner->move(inner.center().x() - side / 2 + 1, inner.center().y() - side / 2 + 1);
}

QSize QirDynamicButton::sizeHint() const
{
    const int h = int(std::lround(m_settings.height));
    // A fixed width wins over the content. With fullWidth the width setting is skipped and the
    // content width is returned as the preferred size.
    if (!m_settings.fullWidth && m_settings.width)
        return QSize(int(std::lround(*m_settings.width)), h);
    const QMargins pad = padding();
    const QString caption = m_settings.label.value_or(QString());
    // The 2 spare pixels are taken off again in fittedCaptionFont(), so a normal button at its own
    // hint has exactly the caption's advance to fill.
    const int textWidth = caption.isEmpty() ? 0 : QFontMetrics(captionFont()).horizontalAdvance(caption) + 2;
    int content = 0;
    switch (m_settings.buttonType) {
    case ButtonType::normal: {
        // An icon set through QPushButton::setIcon() counts as a leading icon as well, but just
        // for the normal type.
        const bool leading = m_settings.leadingIcon.has_value() || !icon().isNull();
        if (leading)
            content += kIconSize;
        if (leading && !caption.isEmpty())
            content += kGap;
        // With a leading icon and a caption 60 wide the content is 24 + 8 + 62 = 94, and the
        // default padding makes the hint 126. A trailing icon adds 8 + 20, giving 154.
        content += textWidth;
        if (m_settings.trailingIcon)
            content += kGap + kTrailingSize;
        break;
    }
    case ButtonType::textOnly: content = textWidth; break;
    case ButtonType::select:
        content = kIconSize + 2 * kSelectCirclePadding + kGap + textWidth + kGap + kTrailingSize;
        break;
    }
    return QSize(pad.left() + content + pad.right(), h);
}

QSize QirDynamicButton::minimumSizeHint() const
{
    // Width 0 lets a layout squeeze a full-width button below its content; the caption then
    // shrinks or is elided. Other buttons refuse to go below their hint.
    if (m_settings.fullWidth)
        return QSize(0, int(std::lround(m_settings.height)));
    return sizeHint();
}

int QirDynamicButton::captionRoom() const
{
    const QString caption = m_settings.label.value_or(QString());
    const bool hasLeading = m_settings.leadingIcon.has_value() || !icon().isNull();
    const bool hasTrailing = m_settings.trailingIcon.has_value();
    int room = rect().marginsRemoved(padding()).width();
    // These sums mirror paintEvent(). The extra 1 for select is there because the caption area is
    // measured from inner.right(), which lies at left + width - 1.
    if (m_settings.buttonType == ButtonType::normal)
        room -= (hasLeading ? kIconSize + (caption.isEmpty() ? 0 : kGap) : 0) + (hasTrailing ? kGap + kTrailingSize : 0);
    else if (m_settings.buttonType == ButtonType::select)
        room -= kIconSize + 2 * kSelectCirclePadding + kGap + kTrailingSize + kGap + 1;
    // Padding and icons can exceed the button's width, which would make the room negative.
    return std::max(0, room);
}

QFont QirDynamicButton::fittedCaptionFont() const
{
    // A caption wider than its room is drawn smaller, down to a size still read at a glance,
    // before what is left is elided.
    QFont font = captionFont();
    // On the mobile class the preferred size is already 12, equal to the lower limit, so a long
    // caption goes straight to elision.
    font.setPixelSize(
        fittedPixelSize(font, m_settings.label.value_or(QString()), captionRoom() - 2, captionPixelSize(), 12));
    return font;
}

QString QirDynamicButton::shownCaption() const
{
    // Uses the same font and room as paintEvent(), so both elide at the same place. It answers in
    // the load state too, when no caption is painted.
    return QFontMetrics(fittedCaptionFont()).elidedText(m_settings.label.value_or(QString()), Qt::ElideRight, captionRoom());
}

void QirDynamicButton::paintEvent(QPaintEvent*)
{
    if (m_buildError)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 0.5 border pen, so that the stroke is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const double radius = m_settings.borderRadius.value_or(0);
    const QPainterPath shape = roundedRectPath(box, radius);
    p.fillPath(shape, backgroundColour());
    // The pressed tint replaces the hover tint. Hover shows only where a tap would be taken, so a
    // blocked button does not react to the pointer.
    if (isDown())
        p.fillPath(shape, QColor::fromRgba(withOpacity(MaterialColors::grey, 0.3)));
    else if (underMouse() && acceptsTap())
        p.fillPath(shape, QColor::fromRgba(withOpacity(MaterialColors::grey, 0.1)));
    if (m_settings.buttonStyle != QirButtonStyle::transparent) {
        p.setPen(QPen(QColor::fromRgba(withOpacity(MaterialColors::grey, 0.5)), 0.5));
        p.drawPath(shape);
    }
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(QColor::fromRgba(withOpacity(currentTheme().colorScheme.primary, 0.8)), 2));
        // The ring's radius shrinks by the same 1.5 as its inset to stay parallel to the border,
        // and is held at 0 for square corners.
        p.drawPath(roundedRectPath(box.adjusted(1.5, 1.5, -1.5, -1.5), std::max(0.0, radius - 1.5)));
    }
    if (m_state == QirButtonState::load)
        return; // the spinner alone

    const QRect inner = rect().marginsRemoved(padding());
    const QString caption = m_settings.label.value_or(QString());
    const bool hasLeading = m_settings.leadingIcon.has_value() || !icon().isNull();
    const bool hasTrailing = m_settings.trailingIcon.has_value();
    const int circle = kIconSize + 2 * kSelectCirclePadding;
    const QFont font = fittedCaptionFont();
    const QFontMetrics metrics(font);
    const QColor colour = captionColour();
    p.setFont(font);
    const auto drawGlyph = [&](KitIcon glyph, QRgb tint, int size, int x) {
        // Even sizes need the + 1 because center() rounds down. For inner rows 10 to 39 the centre
        // is 24, so a 24 pixel glyph covers rows 13 to 36, with 3 free on each side.
        const QRect target(x, inner.center().y() - size / 2 + (size % 2 ? 0 : 1), size, size);
        p.drawPixmap(target, kitPixmap(glyph, tint, size, devicePixelRatioF()));
    };
    const auto drawCaption = [&](const QRect& area, Qt::Alignment align, const QColor& c) {
        p.setPen(c);
        p.drawText(area, int(align | Qt::AlignVCenter), metrics.elidedText(caption, Qt::ElideRight, area.width()));
    };

    switch (m_settings.buttonType) {
    case ButtonType::normal: {
        int fixed = 0;
        if (hasLeading)
            fixed += kIconSize + (caption.isEmpty() ? 0 : kGap);
        if (hasTrailing)
            fixed += kGap + kTrailingSize;
        const int textRoom = captionRoom();
        const int textWidth = caption.isEmpty() ? 0 : std::min(textRoom, metrics.horizontalAdvance(caption) + 2);
        // Icons and caption are centred as one group. With an inner width of 200, a leading icon
        // and a caption 60 wide, 200 - 32 - 62 leaves 106, so the row starts 53 in. Content that
        // is too wide starts at the left edge.
        int x = inner.left() + std::max(0, (inner.width() - fixed - textWidth) / 2);
        if (hasLeading) {
            if (m_settings.leadingIcon) {
                drawGlyph(*m_settings.leadingIcon, colour.rgba(), kIconSize, x);
            } else {
                const QRect target(x, inner.center().y() - kIconSize / 2, kIconSize, kIconSize);
                icon().paint(&p, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
            }
            x += kIconSize + (caption.isEmpty() ? 0 : kGap);
        }
        if (!caption.isEmpty()) {
            drawCaption(QRect(x, inner.top(), textWidth, inner.height()), Qt::AlignHCenter, colour);
            x += textWidth;
        }
        if (hasTrailing)
            drawGlyph(*m_settings.trailingIcon, colour.rgba(), kTrailingSize, x + kGap);
        break;
    }
    case ButtonType::textOnly:
        drawCaption(inner, Qt::AlignHCenter, colour);
        break;
    case ButtonType::select: {
        const QRectF disc(inner.left(), inner.center().y() - circle / 2.0 + 0.5, circle, circle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(MaterialColors::white));
        p.drawEllipse(disc);
        // Both icons are present here: validate() demands them for select, and a failed build has
        // returned at the top.
        drawGlyph(*m_settings.leadingIcon, currentTheme().colorScheme.primary, kIconSize,
                  inner.left() + kSelectCirclePadding);
        const int textLeft = inner.left() + circle + kGap;
        const int textRight = inner.right() - kTrailingSize - kGap;
        drawCaption(QRect(textLeft, inner.top(), std::max(0, textRight - textLeft), inner.height()), Qt::AlignLeft,
                    QColor::fromRgba(MaterialColors::black));
        drawGlyph(*m_settings.trailingIcon, MaterialColors::grey, kTrailingSize, inner.right() - kTrailingSize + 1);
        break;
    }
    }
}

void QirDynamicButton::mousePressEvent(QMouseEvent* event)
{
    // Accepted rather than ignored, so that a refused press does not travel on to the parent
    // widget.
    if (event->button() != Qt::LeftButton || m_buildError || isBlocked()) {
        event->accept();
        return;
    }
    // Clears what a long press may have left behind if its release never arrived here; otherwise
    // the next tap would be swallowed.
    m_longPressFired = false;
    if (acceptsLongPress())
        m_longPress->start(std::chrono::milliseconds(kLongPressMs));
    // The base class is what sets the button down, so without a tap action the button shows no
    // pressed look, even while a long press is being timed.
    if (acceptsTap())
        QPushButton::mousePressEvent(event);
    else
        event->accept();
}

void QirDynamicButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing before kLongPressMs has passed cancels the long press and leaves an ordinary tap.
    m_longPress->stop();
    if (m_longPressFired) {
        // The press became a long press: it is not a tap as well.
        m_longPressFired = false;
        setDown(false);
        event->accept();
        return;
    }
    // The button may have become busy, loading or disabled since the press. The release then ends
    // the pressed look without emitting clicked.
    if (!acceptsTap()) {
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

void QirDynamicButton::runLongPress()
{
    // Checked again because a rebuild out of the confirm state does not stop the timer unless it
    // also blocks the button.
    if (!acceptsLongPress())
        return;
    // Set before the callback, which may run an event loop of its own, such as a dialog's, in
    // which the release could arrive.
    m_longPressFired = true;
    setDown(false);
    m_settings.onLongPress();
}

void QirDynamicButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Auto-repeat is left out so that holding the key gives one tap. The event is accepted
        // even when refused, which keeps it from a surrounding dialog's default button.
        if (!event->isAutoRepeat() && acceptsTap())
            click();
        event->accept();
        return;
    case Qt::Key_Space:
        // The base class presses on key down and clicks on key up, so keyReleaseEvent() has to
        // repeat the check.
        if (acceptsTap())
            QPushButton::keyPressEvent(event);
        else
            event->accept();
        return;
    case Qt::Key_Menu:
        // Runs at once without the timer, and leaves m_longPressFired alone because there is no
        // mouse release to swallow.
        if (!event->isAutoRepeat() && acceptsLongPress())
            m_settings.onLongPress();
        event->accept();
        return;
    default:
        QPushButton::keyPressEvent(event);
    }
}

void QirDynamicButton::keyReleaseEvent(QKeyEvent* event)
{
    // Covers a button that stopped accepting taps while Space was held: it comes up without a
    // click.
    if (event->key() == Qt::Key_Space && !acceptsTap()) {
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

void QirDynamicButton::focusInEvent(QFocusEvent* event)
{
    // The focus ring is meant for keyboard users: focus gained by a mouse click leaves this false.
    // It is not reset on focus loss, since paintEvent() also tests hasFocus().
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QPushButton::focusInEvent(event);
}

void QirDynamicButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    placeSpinner();
}

void QirDynamicButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A button disabled in the middle of a press must not fire its long press later.
        if (!isEnabled())
            m_longPress->stop();
        update();
    }
}

} // namespace zarv
