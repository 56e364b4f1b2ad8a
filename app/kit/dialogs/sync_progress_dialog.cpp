/*
 * Shows a card that follows a SyncState notifier while a sync task runs. showAndAwaitSync opens
 * the card, awaits the task and closes the card whether the task succeeds or throws. The
 * constructor builds the widgets and subscribes to the notifier last; from then on render turns a
 * state into texts, colours and the mode of the bar. The bar keeps its own mode and runs an
 * animation only while no amount is known.
 */
#include "kit/dialogs/sync_progress_dialog.h"

#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/rotating_icon.h"
#include "kit/dialogs/dialog_service.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <exception>

namespace zarv {

namespace {

constexpr QRgb kDisc = 0xFFE3F2FD;
constexpr QRgb kGrey = 0xFF757575;      // the stage label
constexpr QRgb kLightGrey = 0xFF9E9E9E; // the counts and the wait line

/// The light-blue disc with the sync glyph that the dialog turns.
class SyncSymbol : public QWidget {
public:
    explicit SyncSymbol(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kDisc));
        p.drawEllipse(rect());
        const QPixmap glyph = kitPixmap(KitIcon::sync, SyncProgressDialog::kBlue, 32, devicePixelRatioF());
        // The 32 wide glyph sits in a 64 wide disc, so an offset of (64 - 32) / 2 = 16 centres it;
        // the three numbers must change together.
        p.drawPixmap(16, 16, glyph);
    }
};

QLabel* centredLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    // The card has a fixed width, so a long text has to wrap and grow downwards.
    label->setWordWrap(true);
    return label;
}

} // namespace

// --- SyncProgressBar -----------------------------------------------------------------------

SyncProgressBar::SyncProgressBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("syncProgressBar"));
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SyncProgressBar::setValue(double value)
{
    m_indeterminate = false;
    m_value = std::clamp(value, 0.0, 1.0);
    // Ends the repaints that the animation triggers. The pointer is null when the bar was already
    // determinate, and deleting null does nothing, so repeated calls are fine.
    delete m_motion;
    m_motion = nullptr;
    update();
}

void SyncProgressBar::setIndeterminate()
{
    m_indeterminate = true;
    // render calls this for each state it gets while checking. Keeping an animation that already
    // runs lets the segment move on instead of jumping back to the left edge.
    if (!m_motion) {
        m_motion = new QVariantAnimation(this);
        m_motion->setStartValue(0.0);
        m_motion->setEndValue(1.0);
        m_motion->setDuration(1800);
        // -1 loops without end: the animation stops when setValue deletes it, or when the bar, its
        // parent, is destroyed.
        m_motion->setLoopCount(-1);
        connect(m_motion, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_motion->start();
    }
    update();
}

void SyncProgressBar::setColour(QRgb colour)
{
    m_colour = colour;
    update();
}

void SyncProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height());
    const double radius = height() / 2.0;
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    // Both the track and the fill are cut to the rounded outline. Without the clip, the square
    // corners of the track and a segment entering or leaving at an end would show outside the
    // round ends.
    p.setClipPath(clip);
    p.fillRect(track, QColor::fromRgba(kTrackColour));
    QRectF fill;
    if (m_indeterminate) {
        // A segment of 40 % of the track running from beyond the left to beyond the right.
        const double t = m_motion ? m_motion->currentValue().toDouble() : 0.0;
        const double segment = track.width() * 0.4;
        // On a track 100 wide the segment is 40: t = 0 puts its left edge at -40, t = 0.5 at 30
        // and t = 1 at 100. It is out of sight at both ends, so the restart of the loop is not
        // visible.
        const double left = -segment + t * (track.width() + segment);
        fill = QRectF(left, 0, segment, track.height());
    } else {
        fill = QRectF(0, 0, track.width() * m_value, track.height());
    }
    QPainterPath bar;
    bar.addRoundedRect(fill, radius, radius);
    p.fillPath(bar, QColor::fromRgba(m_colour));
}

// --- SyncProgressDialog --------------------------------------------------------------------

SyncProgressDialog::SyncProgressDialog(Notifier<SyncState>& sync, QWidget* parent) : DialogFrame(parent)
{
    setObjectName(QStringLiteral("syncProgressDialog"));
    setProperty("qirRole", QStringLiteral("dialog"));
    // A QWidget subclass without its own painting draws a style sheet background only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(0);

    auto* symbol = new RotatingIcon(new SyncSymbol, this);
    symbol->setObjectName(QStringLiteral("syncSymbol"));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    m_title = centredLabel(this, "syncTitle");
    setTextLook(m_title, 18, FontWeight::w700, MaterialColors::black);
    column->addWidget(m_title);
    column->addSpacing(20);

    m_bar = new SyncProgressBar(this);
    column->addWidget(m_bar);
    column->addSpacing(10);
    m_figure = centredLabel(this, "syncFigure");
    column->addWidget(m_figure);
    column->addSpacing(12);

    m_stage = centredLabel(this, "syncStage");
    setTextLook(m_stage, 14, FontWeight::w400, kGrey);
    column->addWidget(m_stage);
    m_counts = centredLabel(this, "syncCounts");
    setTextLook(m_counts, 13, FontWeight::w400, kLightGrey);
    column->addSpacing(4);
    column->addWidget(m_counts);
    column->addSpacing(12);
    m_wait = centredLabel(this, "syncWait");
    m_wait->setText(QStringLiteral("Түр хүлээнэ үү..."));
    setTextLook(m_wait, 12, FontWeight::w400, kLightGrey, TextSlant::italic);
    column->addWidget(m_wait);

    // Stays the last step: the listener is asked to fire at once as well as on changes, and render
    // writes to the title, bar, figure, stage and counts. That first call also supplies their
    // texts, which the constructor leaves unset.
    m_subscription = sync.listen([this](const SyncState& s) { render(s); }, Fire::nowAndOnChange);
}

QRgb SyncProgressDialog::progressColor(double progress)
{
    if (progress < 0.3)
        return kLightBlue;
    if (progress < 0.7)
        return kBlue;
    return kGreen;
}

// Sets every changing widget from the given state alone, apart from the bar's running animation,
// so states may arrive in any order and switch between the two looks.
void SyncProgressDialog::render(const SyncState& s)
{
    const bool checking = s.totalItemsToSync < 2;
    QRgb figureColour = kLightBlue;
    if (checking) {
        m_title->setText(QStringLiteral("Мэдээлэл шалгаж байна"));
        m_bar->setColour(kLightBlue);
        m_bar->setIndeterminate();
        m_figure->setText(QStringLiteral("..."));
    } else {
        // The clamped value drives both the bar and the colour. With 10 items to sync and a
        // progress of 0.45, the bar is filled to 45 % and drawn in kBlue.
        const double progress = std::clamp(s.syncProgress, 0.0, 1.0);
        figureColour = progressColor(progress);
        m_title->setText(QStringLiteral("Мэдээлэл татаж байна"));
        m_bar->setColour(figureColour);
        m_bar->setValue(progress);
        // This number comes from the state's own progressPercent, not from the clamped value
        // above.
        m_figure->setText(QString::number(s.progressPercent()) + QStringLiteral("%"));
    }
    // Keeps the colour readable from outside as text, such as "#ff1e88e5" for kBlue.
    m_figure->setProperty("figureColour", QColor::fromRgba(figureColour).name(QColor::HexArgb));
    setTextLook(m_figure, 24, FontWeight::w700, figureColour);
    m_stage->setText(s.currentStageLabel.value_or(QStringLiteral("Бэлтгэж байна...")));
    // A stage without announced items has no count worth showing. Hiding the label, rather than
    // only emptying it, also frees its row in the layout.
    const bool showCounts = !checking && s.currentStageTotalItems >= 1;
    m_counts->setText(showCounts ? s.progressText() : QString());
    m_counts->setVisible(showCounts);
}

QRect SyncProgressDialog::placement(const QSize& window) const
{
    // The height is asked for at the fixed width because wrapped labels need more lines the
    // narrower they are.
    return DialogGeometry::centred(window, kWidth, wantedHeight(kWidth), window.height());
}

// `task` is taken by value, so the callable and its captures live in this coroutine's frame until
// the awaited work has ended. A reference could dangle once the caller moves on.
QCoro::Task<> SyncProgressDialog::showAndAwaitSync(DialogService& dialogs, Notifier<SyncState>& sync,
                                                   std::function<QCoro::Task<>()> task)
{
    // A QPointer turns null if the route is destroyed while the task runs, and it covers a null
    // result of showModal too.
    QPointer<DialogRoute> route =
        dialogs.showModal(new SyncProgressDialog(sync), Barrier::blocking, DialogTransition::quick());
    std::exception_ptr failure;
    try {
        // The call stands inside the try as well, so a task that throws before it returns a
        // QCoro::Task still leads to the closing of the dialog.
        QCoro::Task<> running = task();
        co_await running;
    } catch (...) {
        // Stored instead of rethrown here, so that success and failure share the closing step
        // below and the caller sees the error only after it.
        failure = std::current_exception();
    }
    if (route)
        route->close();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zarv
