/*
 * Shows short coloured messages at the top of the window's overlay layer, or in a dialog near the
 * window's bottom edge when no layer encloses the window. Each public show call settles the kind
 * and the time, then showStacked builds a box, adds it to the list of active toasts and starts its
 * timer. That list, oldest first, is the shared state: a toast's index in it decides how far down
 * it stands. When a toast comes or goes, or the window is resized, the others are placed again
 * from the list. The window has to be given before the first message.
 */
#include "kit/overlay/toast_service.h"

#include "kit/overlay/overlay_layer.h"
#include "utilities/clock.h"

#include <QDialog>
#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

// The top edge of the first toast, measured from the window's top.
constexpr int kTop = 20;
/// The least distance from one toast's top to the next one's.
constexpr int kStep = 70;
/// The space between a taller toast and the next one.
constexpr int kGap = 10;
constexpr int kMaxWidth = 600;
constexpr int kMinHeight = 50;
constexpr int kSlideFrom = 100;
constexpr std::chrono::milliseconds kSlideTime{300};
/// Four lines: the longest notices of the till (a sale kept for a later upload) read whole.
constexpr int kMaxLines = 4;

const char* kindName(ToastService::Kind kind)
{
    switch (kind) {
    case ToastService::Kind::success: return "success";
    case ToastService::Kind::information: return "information";
    case ToastService::Kind::warning: return "warning";
    case ToastService::Kind::error: return "error";
    }
    // Reached only by a value outside the enum, which then counts as information, as in colourOf.
    return "information";
}

/// The coloured box shared by both forms.
QFrame* makeBox(QWidget* parent, const QString& message, ToastService::Kind kind, bool withClose, int width)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("toast"));
    box->setProperty("toastKind", QString::fromLatin1(kindName(kind)));
    box->setAttribute(Qt::WA_StyledBackground);
    // A QLabel is a QFrame too, so the selector names the box by its object name; without it the
    // message label would match as well.
    box->setStyleSheet(QStringLiteral("QFrame#toast { background: %1; border-radius: 12px; }")
                           .arg(ToastService::colourOf(kind).name()));
    auto* shadow = new QGraphicsDropShadowEffect(box);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    box->setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    auto* label = new QLabel(box);
    label->setObjectName(QStringLiteral("toastMessage"));
    QFont font = label->font();
    font.setPointSize(14);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setWordWrap(true);
    // The label may show a shortened text; the whole message stays available here.
    label->setProperty("fullText", message);
    row->addWidget(label, 1);

    // The row's side margins (16 and 12) leave 572 for text in a box 600 wide. With a close
    // button, its width and the spacing before it come off as well.
    int textWidth = width - 16 - 12;
    if (withClose) {
        auto* close = new QToolButton(box);
        close->setObjectName(QStringLiteral("toastClose"));
        close->setText(QStringLiteral("✕"));
        QFont closeFont = close->font();
        closeFont.setPointSize(18);
        close->setFont(closeFont);
        close->setAutoRaise(true);
        close->setCursor(Qt::PointingHandCursor);
        close->setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent; border: none; }"));
        row->addWidget(close, 0, Qt::AlignTop);
        textWidth -= close->sizeHint().width() + row->spacing();
        // Measured with the label's own font, so that the lines cut here are the lines drawn. The
        // floor of 40 keeps the width positive in a very narrow window.
        label->setText(elideLines(message, font, std::max(40, textWidth), kMaxLines));
    } else {
        label->setText(message);
    }
    box->setFixedWidth(width);
    box->setMinimumHeight(kMinHeight);
    // The box needs its real height now: place adds up the heights of the toasts above to find the
    // next top.
    box->adjustSize();
    return box;
}

/// The dialog form: a transparent barrier over the window that a click outside the box closes.
class ToastDialog : public QDialog {
public:
    // The window's position and size are read once, here. The stretch pushes the box down to 20
    // above the bottom edge; a window 1200 wide gets a box 1160 wide.
    ToastDialog(QWidget* window, const QString& message, ToastService::Kind kind) : QDialog(window)
    {
        setObjectName(QStringLiteral("toastDialog"));
        setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
        setAttribute(Qt::WA_TranslucentBackground);
        // close() also deletes the dialog, so a pointer kept beyond that has to be a guarded one,
        // as in showDialog.
        setAttribute(Qt::WA_DeleteOnClose);
        setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 0, 20, 20);
        column->addStretch(1);
        m_box = makeBox(this, message, kind, false, std::max(100, window->width() - 40));
        column->addWidget(m_box, 0, Qt::AlignHCenter);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // A press on the box that its label leaves unhandled arrives here too, so the box's
        // geometry decides whether it was outside.
        if (!m_box->geometry().contains(event->position().toPoint()))
            close();
    }

private:
    QFrame* m_box = nullptr;
};

} // namespace

// Lays the text out until it ends or one line more than maxLines turns up. Text that fits and
// breaks only at spaces comes back unchanged, for the label to wrap itself; if a word was split,
// the laid-out lines come back joined by "\n"; if text was left over, the first maxLines lines
// come back with an ellipsis.
QString elideLines(const QString& text, const QFont& font, int width, int maxLines)
{
    // The layout breaks lines only at line separators, not at "\n".
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    bool cut = false;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines) {
            cut = true;
            break;
        }
        lines << laidOut.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // A word wider than the line is broken inside it, as the layout did: the label itself
    // breaks only between words and would let the word run past its edge.
    const auto brokenInWord = [&lines] {
        // No space on either side of a break means a split word: "abc" above "def" counts, "abc "
        // above "def" does not. A line separator is a space here, so a break the message asked for
        // does not count.
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (!lines[i].isEmpty() && !lines[i].back().isSpace() && !lines[i + 1].isEmpty() && !lines[i + 1].front().isSpace())
                return true;
        return false;
    };
    if (!cut && !brokenInWord())
        return text;
    // The separators put in for the layout come off, since the "\n" of the join would otherwise
    // break the line a second time.
    for (QString& l : lines)
        while (l.endsWith(QChar::LineSeparator))
            l.chop(1);
    if (!cut) {
        for (QString& l : lines)
            l = l.trimmed();
        return lines.join(QLatin1Char('\n'));
    }
    // The last kept line makes room for the ellipsis that says more was cut.
    const QString ellipsis = QStringLiteral("…");
    const QFontMetrics metrics(font);
    QString& last = lines.last();
    // One ellipsis width is held back so that the sign added below still fits: 500 with an
    // ellipsis of 14 leaves 486. If elidedText shortened the line, it already ends in one and no
    // second is added.
    last = metrics.elidedText(last.trimmed(), Qt::ElideRight, width - metrics.horizontalAdvance(ellipsis));
    if (!last.endsWith(ellipsis))
        last += ellipsis;
    return lines.join(QLatin1Char('\n'));
}

ToastService::ToastService() = default;
ToastService::~ToastService() = default;

// Toasts already showing stay where they are, since place works from each box's parent; later
// messages use the new window.
void ToastService::initialize(QWidget* window)
{
    m_window = window;
}

QColor ToastService::colourOf(Kind kind)
{
    switch (kind) {
    case Kind::success: return QColor(0x4C, 0xAF, 0x50);
    case Kind::information: return QColor(0x21, 0x96, 0xF3);
    case Kind::warning: return QColor(0xFF, 0x98, 0x00);
    case Kind::error: return QColor(0xF4, 0x43, 0x36);
    }
    return QColor(0x21, 0x96, 0xF3);
}

void ToastService::showSuccessToastMessage(const QString& message)
{
    showStacked(message, Kind::success, kDefaultDuration);
}

void ToastService::showToastMessage(const QString& message)
{
    showStacked(message, Kind::information, kDefaultDuration);
}

void ToastService::showWarningToastMessage(const QString& message)
{
    showStacked(message, Kind::warning, kDefaultDuration);
}

void ToastService::showErrorToastMessage(const QString& message, std::optional<std::chrono::milliseconds> duration)
{
    showStacked(message, Kind::error, duration.value_or(kDefaultDuration));
}

// A box destroyed from elsewhere, for example along with its window, leaves a null pointer in the
// list, which is passed over.
std::vector<QWidget*> ToastService::activeToasts() const
{
    std::vector<QWidget*> out;
    for (const auto& t : m_active)
        if (t.entry)
            out.push_back(t.entry);
    return out;
}

void ToastService::showStacked(const QString& message, Kind kind, std::chrono::milliseconds duration)
{
    if (message.isEmpty() || !m_window)
        return;
    try {
        OverlayLayer* layer = OverlayLayer::enclosing(m_window);
        if (!layer) {
            showDialog(message, kind);
            return;
        }
        // Room is made first, so with four toasts showing the new one gets index 3. The oldest
        // leaves the list at once but is deleted later; should its timer fire in between, remove
        // no longer finds it.
        if (m_active.size() >= kMaxToasts) {
            QPointer<QWidget> oldest = m_active.front().entry;
            m_active.erase(m_active.begin());
            if (oldest)
                oldest->deleteLater();
        }
        QWidget* window = layer->window();
        const int width = std::min(kMaxWidth, window->width());
        QFrame* box = makeBox(window, message, kind, true, width);
        const int position = static_cast<int>(m_active.size());
        m_active.push_back(ActiveToast{box, position});
        layer->add(box);
        // With the box as context, the connection ends when the box is destroyed.
        connect(layer, &OverlayLayer::resized, box, [this] { layoutAll(); });
        if (auto* close = box->findChild<QToolButton*>(QStringLiteral("toastClose")))
            connect(close, &QToolButton::clicked, this, [this, box] { remove(box); });
        ClockTimer* expiry = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, box);
        connect(expiry, &ClockTimer::timeout, this, [this, box] { remove(box); });
        expiry->start(duration);
        // The others move up before the new toast starts its slide. The other way round, layoutAll
        // would stop that slide.
        layoutAll();
        place(box, position, true);
    } catch (...) {
        // A toast never fails towards its caller.
    }
}

// The close button and the timer both end here; whichever comes second finds no entry. The call
// can come from a signal of the entry's own button, so the entry must live until that signal has
// returned, hence deleteLater.
void ToastService::remove(QWidget* entry)
{
    auto it = std::find_if(m_active.begin(), m_active.end(), [entry](const ActiveToast& t) { return t.entry == entry; });
    if (it == m_active.end())
        return; // already dropped as the oldest or closed by hand
    m_active.erase(it);
    entry->hide();
    entry->deleteLater();
    layoutAll();
}

void ToastService::layoutAll()
{
    for (size_t i = 0; i < m_active.size(); ++i)
        if (m_active[i].entry)
            place(m_active[i].entry, static_cast<int>(i), false);
}

// With toasts 50 and 90 high, the tops are 20, then 90 (20 + 70, the least step), then 190 (90 +
// 90 + 10).
void ToastService::place(QWidget* entry, int position, bool slideIn)
{
    QWidget* window = entry->parentWidget();
    if (!window)
        return;
    const int width = std::min(kMaxWidth, window->width());
    const int x = (window->width() - width) / 2;
    // Each toast stands below the ones before it, however many lines they take.
    int top = kTop;
    for (int i = 0; i < position && i < static_cast<int>(m_active.size()); ++i)
        if (const QWidget* above = m_active[static_cast<size_t>(i)].entry)
            top += std::max(kStep, above->height() + kGap);
    entry->setProperty("toastPosition", position);
    if (!slideIn) {
        // A slide still running would overwrite the new position at its next step. Stopping it
        // also deletes it, as it was started with DeleteWhenStopped.
        if (auto* running = entry->findChild<QPropertyAnimation*>())
            running->stop();
        entry->move(x, top);
        return;
    }
    auto* slide = new QPropertyAnimation(entry, "pos", entry);
    slide->setDuration(static_cast<int>(kSlideTime.count()));
    slide->setStartValue(QPoint(x, top - kSlideFrom));
    slide->setEndValue(QPoint(x, top));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    entry->move(x, top - kSlideFrom);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastService::showDialog(const QString& message, Kind kind)
{
    // A click can close and delete the dialog before its time is up; the guarded pointer and the
    // dialog as context keep the timeout from touching it then.
    QPointer<ToastDialog> dialog = new ToastDialog(m_window, message, kind);
    dialog->show();
    ClockTimer* timer = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, dialog);
    connect(timer, &ClockTimer::timeout, dialog, [dialog] {
        if (dialog)
            dialog->close();
    });
    timer->start(kDialogDuration);
}

} // namespace zarv
