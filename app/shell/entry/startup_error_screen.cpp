/*
 * Shows a plain screen for a failed start-up, with a painted icon, a message and a button that
 * ends the process. runStartupErrorApp logs the message, sets the window's close handler, swaps
 * the screen in as content and shows the window if it is still hidden. The button and the window's
 * own close are separate paths that both exit with code 1 here. The colours and sizes are set in
 * place, so the screen needs no loaded theme.
 */
#include "shell/entry/startup_error_screen.h"

#include "foundation/log/log_service.h"
#include "shell/entry/app_initialization.h"
#include "shell/entry/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kBrightRed = 0xFFFF1744;

/// A wireless sign (three arcs over a dot) struck through from corner to corner.
class NoNetworkIcon : public QWidget {
public:
    explicit NoNetworkIcon(int size, QWidget* parent = nullptr) : QWidget(parent)
    {
        setFixedSize(size, size);
        setObjectName(QStringLiteral("startup_error_icon"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // All measures are fractions of the width, so the sign scales with the widget. At 48 the
        // pen is 4 wide, the centre lies at (24, 38.4) and the arcs have radii 7.68, 15.36 and
        // 23.04.
        const qreal s = width();
        QPen pen(QColor::fromRgba(kBrightRed), s / 12.0, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QPointF centre(s / 2.0, s * 0.80);
        for (int ring = 1; ring <= 3; ++ring) {
            const qreal r = s * 0.16 * ring;
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // Starting at 45 degrees and spanning 90 gives the quarter circle that opens upwards
            // above the dot.
            p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        }
        // The brush is set after the arcs and fills the dot, which would otherwise be only an
        // outline.
        p.setBrush(QColor::fromRgba(kBrightRed));
        p.drawEllipse(centre, s / 20.0, s / 20.0);
        p.drawLine(QPointF(s * 0.12, s * 0.12), QPointF(s * 0.88, s * 0.88));
    }
};

} // namespace

QString StartupErrorScreen::message()
{
    return QStringLiteral("Сервертэй холбогдоход алдаа гарлаа. Интернэт холболт болон серверийн тохиргоог шалгана уу.");
}

QString StartupErrorScreen::closeLabel()
{
    return QStringLiteral("Хаах");
}

StartupErrorScreen::StartupErrorScreen(QWidget* parent, std::function<void()> close)
    : QWidget(parent), m_message(new QLabel(message(), this)), m_close(new QPushButton(closeLabel(), this))
{
    setObjectName(QStringLiteral("startup_error_screen"));
    setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    // Independent of the application's style sheet: this screen uses no theme preset.
    setStyleSheet(QStringLiteral("QWidget#startup_error_screen { background: white; }"
                                 "QLabel { color: black; background: transparent; }"));

    QFont font = m_message->font();
    font.setPixelSize(16);
    m_message->setFont(font);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("startup_error_message"));
    m_close->setObjectName(QStringLiteral("startup_error_close"));

    auto* column = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height equally, which keeps the group
    // vertically centred at any window size.
    column->addStretch();
    column->addWidget(new NoNetworkIcon(48, this), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_message);
    column->addSpacing(16);
    column->addWidget(m_close, 0, Qt::AlignHCenter);
    column->addStretch();

    // An empty function would throw when called, so the default is filled in before the button is
    // connected.
    if (!close)
        close = [] { QApplication::exit(1); };
    connect(m_close, &QPushButton::clicked, this, std::move(close));
}

void runStartupErrorApp(MainWindow* window)
{
    if (!window)
        return;
    logWarning(QStringLiteral("[Main] showing the start-up error screen: ") + StartupErrorScreen::message());
    // Replaces a handler set earlier, so closing the window on this screen cannot run a normal
    // shutdown that reports another exit code.
    window->setCloseHandler([] { QApplication::exit(1); });
    auto* screen = new StartupErrorScreen(window);
    // setContent takes ownership of the screen and schedules the former view for deletion, so
    // pointers to that view must not be kept.
    window->setContent(screen);
    // A window already on screen keeps its place; only a hidden one goes through showMainWindow.
    if (!window->isVisible())
        showMainWindow(window);
    // Done once the screen is in a shown window, so that the button can be pressed from the
    // keyboard straight away.
    screen->closeButton()->setFocus();
}

} // namespace zarv
