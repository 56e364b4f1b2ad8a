/*
 * Keeps the state of the customer screen in members and draws it as one page that is thrown away
 * and built anew when the state changes. Timers lead from the splash to the promotional page and
 * then rotate its images, while updateState() takes states from outside, checks them and stores
 * their values. Both routes meet in rebuild(), which picks the builder from the content type. A
 * state received through handleMethodCall() is drawn later from the event loop, so a burst of
 * states costs one rebuild. Image rotation is the exception: it changes the existing page in
 * place.
 */
#include "backend/customer_display/secondary_display_content.h"

#include "backend/customer_display/display_cart_rows.h"
#include "backend/customer_display/display_symbols.h"
#include "backend/customer_display/qr_code_image.h"
#include "utilities/app_paths.h"
#include "utilities/clock.h"
#include "utilities/money.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// Kept as numbers because the cart green is needed both as a QColor for the painted rows and as
// text for a style sheet.
constexpr QRgb kCartGreen = 0xFF4ADE80;
constexpr QRgb kPaymentGreen = 0xFF16A34A;

// Word wrap is on for each label made here, so a long text breaks into lines instead of demanding
// its full width; a caller that needs a single line switches it off again. The object name is
// optional and stays empty for texts that need no lookup.
QLabel* displayLabel(const QString& text, int pixelSize, bool bold, const QString& colour, QWidget* parent,
                     const QString& objectName = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: %3; background: transparent; }")
                             .arg(colour)
                             .arg(pixelSize)
                             .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal")));
    label->setWordWrap(true);
    return label;
}

// Gives the "#rrggbb" form that style sheets take, so kCartGreen becomes "#4ade80"; the alpha byte
// is dropped.
QString displayColourName(QRgb rgb)
{
    return QColor(rgb).name();
}

// Reads a text without throwing on odd input: a map that is no object, a missing key and a value
// of another type all give the fallback. Callers pass the present value as fallback when an absent
// key should leave it unchanged.
QString displayTextOr(const Json& map, const char* key, const QString& fallback = QString())
{
    if (!map.is_object())
        return fallback;
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : fallback;
}

// The number counterpart of displayTextOr(). Integers and reals are both accepted, but a number
// written as a text such as "12" counts as absent and gives the fallback.
double displayNumberOr(const Json& map, const char* key, double fallback = 0.0)
{
    if (!map.is_object())
        return fallback;
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : fallback;
}

/// The file of an asset path such as "assets/images/promo.png", inside the asset folder
/// only; "" for any other path.
QString displayAssetFile(const QString& path)
{
    QString relative = path;
    if (relative.startsWith(QLatin1String("assets/")))
        relative = relative.mid(7);
    // The path is cleaned before the test so that inner ".." steps are folded first:
    // "assets/a/../../x.png" loses its prefix, becomes "../x.png" and is refused, while
    // "assets/a/../x.png" becomes "x.png" and is accepted.
    if (QDir::isAbsolutePath(relative) || QDir::cleanPath(relative).startsWith(QLatin1String("..")))
        return QString();
    return AppPaths::assetDir() + QLatin1Char('/') + QDir::cleanPath(relative);
}

/// The QR of a text, black on white, as large as it fits.
class QrCodeView : public QWidget {
public:
    // The code is computed once, here; painting only scales the stored image. Another text
    // therefore needs a new view, which the rebuild of the page provides.
    QrCodeView(const QString& text, QWidget* parent) : QWidget(parent), m_image(qrCodeImage(text))
    {
        setObjectName(QStringLiteral("display_qr_code"));
        setMinimumSize(120, 120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int side = std::min(width(), height());
        const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
        p.fillRect(square, Qt::white);
        // An empty or too long text has no code, so just the white square is left. The return also
        // keeps the division below from a width of zero.
        if (m_image.isNull())
            return;
        // Whole pixels per module keep the edges sharp for the scanner.
        const int modules = m_image.width();
        // For a square of 300 pixels and an image 29 modules wide, the unit is 10, the drawn side
        // 290 and the margin left on each side 5. The lower limit of 1 keeps the unit from
        // becoming 0 in a small widget.
        const int unit = std::max(1, side / modules);
        const int drawn = unit * modules;
        const QRect target(square.x() + (side - drawn) / 2, square.y() + (side - drawn) / 2, drawn, drawn);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

/// The promotional page's background: six faint star outlines, each turning once when the
/// page is first shown.
class StarField : public QWidget {
public:
    // The field is in no layout, so it watches its parent's resize events to cover the whole page.
    // It needs a non-null parent, and it ignores the mouse because it lies over the same area as
    // the page's other widgets.
    explicit StarField(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        parent->installEventFilter(this);
        m_elapsed.start();
        m_timer = startTimer(50);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The event is only observed; returning true would withhold the resize from the page
        // itself.
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 25), 1.5));
        // The angle follows the time passed, not the number of ticks, so late timer events do not
        // slow the turn. The clock starts with the widget: a rebuilt promotional page turns its
        // stars again.
        const double seconds = m_elapsed.elapsed() / 1000.0;
        // The modulo wraps the fixed steps into the widget: at a width of 700 the x values are 0,
        // 200, 400, 600, 100 and 300. Star i needs 3 + i seconds for its turn, so after 4 s the
        // second star has finished and the sixth, with 8 s, is halfway. A width or height of zero
        // is caught first, as the modulo would divide by it.
        for (int i = 0; i < 6; ++i) {
            const double x = width() > 0 ? (200 * i) % width() : 0;
            const double y = height() > 0 ? (150 * i) % height() : 0;
            const double turn = std::min(1.0, seconds / (3.0 + i));
            p.save();
            p.translate(x + 20, y + 20);
            p.rotate(360.0 * turn);
            QPolygonF star;
            for (int k = 0; k < 10; ++k) {
                const double radius = k % 2 == 0 ? 20 : 8;
                const double angle = -M_PI / 2 + k * M_PI / 5;
                star << QPointF(radius * std::cos(angle), radius * std::sin(angle));
            }
            p.drawPolygon(star);
            p.restore();
        }
    }
    void timerEvent(QTimerEvent*) override
    {
        // A look only: it stops once the last star has turned.
        if (m_elapsed.elapsed() > 8000)
            killTimer(m_timer);
        update();
    }

private:
    QElapsedTimer m_elapsed;
    int m_timer = 0;
};

/// The current promotional image, 400 × 300, cropped to fill; a box with an offer tag when
/// the image does not load. A new image fades and slides in from the right.
class PromotionImage : public QWidget {
public:
    // Picture and fallback box cover the same area, and showImage() decides which one is visible.
    // The box is created last and so lies on top until then, which makes it what a page without
    // images shows. The opacity effect sits on the common parent, so both fade alike.
    explicit PromotionImage(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("display_promotion_image"));
        setFixedSize(400, 300);
        m_picture = new QLabel(this);
        m_picture->setGeometry(0, 0, 400, 300);
        m_fallback = new QWidget(this);
        m_fallback->setGeometry(0, 0, 400, 300);
        m_fallback->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40); border-radius: 16px;"));
        auto* tagLayout = new QVBoxLayout(m_fallback);
        tagLayout->addWidget(new DisplaySymbolView(DisplaySymbol::offerTag, 96, Qt::white, m_fallback), 0, Qt::AlignCenter);
        m_opacity = new QGraphicsOpacityEffect(this);
        m_opacity->setOpacity(1.0);
        setGraphicsEffect(m_opacity);
    }

    void showImage(const QString& path, bool animated)
    {
        m_path = path;
        // A refused path arrives here as an empty file name, which loads as a null pixmap and
        // leads to the fallback box just like a missing or unreadable file.
        const QPixmap loaded(displayAssetFile(path));
        m_picture->setVisible(!loaded.isNull());
        m_fallback->setVisible(loaded.isNull());
        if (!loaded.isNull()) {
            // The image is enlarged or reduced until it covers the box, and the surplus is cut off
            // equally on both sides. 1600 × 900 becomes 533 × 300, and the copy starts at x = 66
            // to take the middle 400 pixels.
            const QPixmap filled = loaded.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            m_picture->setPixmap(filled.copy((filled.width() - width()) / 2, (filled.height() - height()) / 2, width(), height()));
        }
        if (!animated)
            return;
        // One progress value from 0 to 1 drives both effects: halfway through, the opacity is 0.5
        // and the offset 30 of the 60 pixels. The picture and the box move together, so it does
        // not matter which of them is visible. The animation deletes itself when it ends.
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(1000);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const double t = value.toDouble();
            m_opacity->setOpacity(t);
            const int offset = int((1.0 - t) * 60);
            m_picture->move(offset, 0);
            m_fallback->move(offset, 0);
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    QString path() const { return m_path; }

private:
    QLabel* m_picture = nullptr;
    QWidget* m_fallback = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QString m_path;
};

/// The dot row under the promotional image: the current one solid white, the others at 30 %.
class PromotionDots : public QWidget {
public:
    // The number of dots is fixed for the widget's life and only the current one can change, so a
    // list of another length needs a new page.
    PromotionDots(int count, int current, QWidget* parent) : QWidget(parent), m_count(count), m_current(current)
    {
        setObjectName(QStringLiteral("display_promotion_dots"));
        // Each dot has a cell of 20 pixels: three images give a width of 60 with dots at x = 4, 24
        // and 44. An empty list still gets one cell of width but draws no dot.
        setFixedSize(std::max(1, count) * 20, 12);
    }
    void setCurrent(int current)
    {
        m_current = current;
        update();
    }
    int count() const { return m_count; }
    int current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < m_count; ++i) {
            p.setBrush(i == m_current ? QColor(255, 255, 255) : QColor(255, 255, 255, 77));
            p.drawEllipse(QRectF(i * 20 + 4, 0, 12, 12));
        }
    }

private:
    int m_count;
    int m_current;
};

// The style sheet names the card by its object name, so its background and rounded corners apply
// to the card and not to the symbol and labels inside it.
QWidget* offerCard(DisplaySymbol symbol, const QString& headline, const QString& line, QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("display_offer_card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#display_offer_card { background: rgba(255,255,255,30); border-radius: 12px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(new DisplaySymbolView(symbol, 36, Qt::white, card), 0, Qt::AlignHCenter);
    auto* head = displayLabel(headline, 18, true, QStringLiteral("white"), card);
    head->setAlignment(Qt::AlignCenter);
    layout->addWidget(head);
    auto* sub = displayLabel(line, 13, false, QStringLiteral("rgba(255,255,255,200)"), card);
    sub->setAlignment(Qt::AlignCenter);
    layout->addWidget(sub);
    return card;
}

} // namespace

// The splash is built and the start timers are running when the constructor returns, so the screen
// has a page before the first state arrives. The layout has no margins: a page fills the whole
// widget, and the black background shows wherever a page paints none of its own.
SecondaryDisplayContent::SecondaryDisplayContent(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("secondary_display_content"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#secondary_display_content { background: black; }"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    startSequence();
}

SecondaryDisplayContent::~SecondaryDisplayContent() = default;

// Shows the splash at once and arms three single-shot timers that are independent of each other.
// None is cancelled when a state arrives; instead each handler checks the current state when it
// fires, so a new handler added here needs such a check as well.
void SecondaryDisplayContent::startSequence()
{
    m_contentType = QStringLiteral("splash");
    m_title = QStringLiteral("ZarvPOS");
    m_subtitle = QStringLiteral("Customer Display Ready");
    rebuild();

    Clock& clock = Clock::instance();
    ClockTimer* repeat = clock.createTimer(ClockTimer::Mode::SingleShot, this);
    connect(repeat, &ClockTimer::timeout, this, [this] {
        // Only the start splash is set again: a state that arrived meanwhile stays.
        if (m_stateReceived || m_contentType != QLatin1String("splash"))
            return;
        m_title = QStringLiteral("ZarvPOS");
        m_subtitle = QStringLiteral("Customer Display Ready");
        rebuild();
    });
    repeat->start(kSplashRepeat);

    ClockTimer* second = clock.createTimer(ClockTimer::Mode::SingleShot, this);
    // This timer and the one below lead to the same method. Whichever fires second finds the
    // splash already left and changes nothing, unless a splash state has arrived in between.
    connect(second, &ClockTimer::timeout, this, &SecondaryDisplayContent::showPromotionalFromSplash);
    second->start(kSecondPromotion);

    m_contentTimer = clock.createTimer(ClockTimer::Mode::SingleShot, this);
    // Rotation is started from here even when a cart, QR or payment page is showing. nextImage()
    // then advances the index without touching the page.
    connect(m_contentTimer, &ClockTimer::timeout, this, [this] {
        showPromotionalFromSplash();
        ClockTimer* delay = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
        connect(delay, &ClockTimer::timeout, this, &SecondaryDisplayContent::startRotation);
        delay->start(kRotationDelay);
    });
    m_contentTimer->start(kFirstPromotion);
}

void SecondaryDisplayContent::showPromotionalFromSplash()
{
    // The start sequence leaves the splash only: a cart, QR or payment that arrived early
    // stays on the screen.
    if (m_contentType != QLatin1String("splash"))
        return;
    m_contentType = QStringLiteral("promotional");
    rebuild();
}

// The repeating timer is created on the first call and reused afterwards, so a second call
// restarts it with the present interval instead of adding another timer that would skip images.
void SecondaryDisplayContent::startRotation()
{
    if (!m_sliderTimer) {
        m_sliderTimer = Clock::instance().createTimer(ClockTimer::Mode::Repeating, this);
        connect(m_sliderTimer, &ClockTimer::timeout, this, &SecondaryDisplayContent::nextImage);
    }
    m_sliderTimer->start(m_slideInterval);
}

// Before the first startRotation() there is no timer, and the answer is false.
bool SecondaryDisplayContent::isRotating() const
{
    return m_sliderTimer && m_sliderTimer->isActive();
}

// Advances the index on each tick, whatever page is showing, so the promotional page resumes at
// the image reached meanwhile. If that page is on screen, its image and dots are updated in place,
// which lets the new image slide in and spares a rebuild.
void SecondaryDisplayContent::nextImage()
{
    if (m_promotionImages.isEmpty())
        return;
    // With three images the index runs 0, 1, 2, 0. The return above for an empty list also keeps
    // this modulo from dividing by zero.
    m_currentImageIndex = (m_currentImageIndex + 1) % int(m_promotionImages.size());
    if (m_contentType != QLatin1String("promotional") || !m_page)
        return;
    // Plain widgets without meta-objects of their own: found by name, checked by type.
    auto* image = dynamic_cast<PromotionImage*>(m_page->findChild<QWidget*>(QStringLiteral("display_promotion_image")));
    auto* dots = dynamic_cast<PromotionDots*>(m_page->findChild<QWidget*>(QStringLiteral("display_promotion_dots")));
    // rebuild() deletes the old page and everything found in it, so both pointers are invalid
    // afterwards and the method must return.
    if (!image || !dots) {
        rebuild();
        return;
    }
    // A list of one image comes back to the same path on each tick; the comparison keeps it from
    // sliding in again and again.
    if (image->path() != m_promotionImages.at(m_currentImageIndex))
        image->showImage(m_promotionImages.at(m_currentImageIndex), true);
    dots->setCurrent(m_currentImageIndex);
}

// The result says whether the method is known, not whether the state was usable: an "updateState"
// whose content is ignored still gives true.
bool SecondaryDisplayContent::handleMethodCall(const QString& method, const Json& arguments)
{
    if (method != QLatin1String("updateState"))
        return false;
    updateState(arguments, Redraw::fromEventLoop);
    return true;
}

// Takes over one state, with unknown or malformed values replaced or ignored rather than reported
// to the caller. Each mode writes its own members only, so the images and their interval survive a
// cart or payment shown in between. An unknown mode returns before anything is changed or redrawn.
void SecondaryDisplayContent::updateState(const Json& arguments, Redraw redraw)
{
    if (!arguments.is_object()) {
        qDebug().noquote() << QStringLiteral("[SecondaryDisplay] Ignored a state that is not a map");
        return;
    }
    const QString mode = displayTextOr(arguments, "mode");
    if (mode == QLatin1String("payment")) {
        m_contentType = mode;
        // Missing values become an empty number and an amount of 0 rather than keeping those of
        // the previous payment, which would show a customer the figures of another sale.
        m_paymentNumber = displayTextOr(arguments, "paymentNumber");
        m_paymentAmount = displayNumberOr(arguments, "amount");
    } else if (mode == QLatin1String("promotional")) {
        m_contentType = mode;
        const auto images = arguments.find("promotionImages");
        // A missing or empty list keeps the images already known, so a state with the mode alone
        // brings the promotional page back as it was.
        if (images != arguments.end() && images->is_array() && !images->empty()) {
            QStringList list;
            bool allTexts = true;
            for (const Json& image : *images) {
                // One entry that is not a text rejects the whole list; the former images stay
                // instead of a partly filled rotation.
                if (!image.is_string()) {
                    allTexts = false;
                    break;
                }
                list.append(QString::fromStdString(image.get<std::string>()));
            }
            // Receiving the same list again leaves the index alone, so a repeated state does not
            // throw the rotation back to the first image. For a new list the index must return to
            // 0, since the old one may lie beyond its end.
            if (allTexts && list != m_promotionImages) {
                m_promotionImages = list;
                m_currentImageIndex = 0;
            }
        }
        const double seconds = displayNumberOr(arguments, "interval", 0.0);
        // Zero, negative and non-finite values and those of a day or more keep the former
        // interval; the upper limit also bounds the conversion to an integer. 2.5 seconds become
        // 2500 ms.
        if (seconds > 0 && std::isfinite(seconds) && seconds < 86400.0) {
            const std::chrono::milliseconds interval(std::llround(seconds * 1000.0));
            // Restarting the timer begins its wait anew, so an unchanged interval must not do it:
            // frequent states would otherwise keep putting off the next image. When rotation has
            // not begun, the value is just stored and startRotation() picks it up.
            if (interval != m_slideInterval) {
                m_slideInterval = interval;
                if (isRotating())
                    m_sliderTimer->start(m_slideInterval);
            }
        }
    } else if (mode == QLatin1String("cart")) {
        m_contentType = mode;
        const auto cart = arguments.find("cartData");
        // Anything but an object is treated as an empty cart, which makes the lookups below valid
        // and ends in no lines and a total of 0. Of the cart map, only "items" and "total" are
        // read.
        const Json cartData = cart != arguments.end() && cart->is_object() ? *cart : Json::object();
        const auto items = cartData.find("items");
        m_cartItems = items != cartData.end() && items->is_array() ? *items : Json::array();
        m_totalAmount = displayNumberOr(cartData, "total");
    } else if (mode == QLatin1String("splash")) {
        m_contentType = mode;
        // Unlike the other modes, a splash keeps its present texts when the keys are absent.
        m_title = displayTextOr(arguments, "title", m_title);
        m_subtitle = displayTextOr(arguments, "subtitle", m_subtitle);
    } else if (mode == QLatin1String("qr")) {
        m_contentType = mode;
        m_qrData = displayTextOr(arguments, "qrData");
        m_qrTitle = displayTextOr(arguments, "title");
    } else {
        qDebug().noquote() << QStringLiteral("[SecondaryDisplay] Ignored the mode \"%1\"").arg(mode);
        return;
    }
    // Set for accepted states only. From here on the repeated start splash no longer overwrites
    // the title and subtitle.
    m_stateReceived = true;
    if (redraw == Redraw::now) {
        rebuild();
        return;
    }
    // Further states that arrive before the queued call runs change the members but queue nothing
    // more. Ten cart states in a row therefore build one page, with the values of the last.
    if (!m_redrawPending) {
        m_redrawPending = true;
        QMetaObject::invokeMethod(this, &SecondaryDisplayContent::rebuildIfPending, Qt::QueuedConnection);
    }
}

// The queued call may come after a timer or a direct redraw has already rebuilt the page with the
// newest values; the flag is then cleared and nothing is left to do.
void SecondaryDisplayContent::rebuildIfPending()
{
    if (m_redrawPending)
        rebuild();
}

// The payment page puts the currency sign after the number and asks for thousands grouping, while
// cartAmountText() puts it in front and requests none. Both pass 0 for the decimals.
QString SecondaryDisplayContent::paymentAmountText(double amount)
{
    return decimalText(amount, 0, DigitGrouping::thousands) + QStringLiteral("₮");
}

QString SecondaryDisplayContent::cartAmountText(double amount)
{
    return QStringLiteral("₮") + decimalText(amount, 0);
}

// The JSON notation is kept: an integer 2 gives "2", but a real 2.0 gives "2.0" and 1.5 gives
// "1.5". As CartItem writes its quantities as reals, two units appear as "x2.0" in the list.
QString SecondaryDisplayContent::quantityText(const Json& quantity)
{
    if (!quantity.is_number())
        return QStringLiteral("0");
    return QString::fromStdString(quantity.dump());
}

// Replaces the page by one built from the present members. The old page is deleted at once, not
// later, so no pointer into it may be used after this call, and it must not be called from code
// running inside one of the page's widgets.
void SecondaryDisplayContent::rebuild()
{
    // Clearing the flag first makes a call still waiting in the event queue do nothing, whoever
    // started this rebuild.
    m_redrawPending = false;
    if (m_page) {
        m_layout->removeWidget(m_page);
        delete m_page;
    }
    QWidget* page = nullptr;
    if (m_contentType == QLatin1String("splash"))
        page = buildSplash();
    else if (m_contentType == QLatin1String("promotional"))
        page = buildPromotional();
    else if (m_contentType == QLatin1String("cart"))
        page = buildCart();
    else if (m_contentType == QLatin1String("payment"))
        page = buildPayment();
    else if (m_contentType == QLatin1String("qr"))
        page = buildQr();
    else
        page = buildFallback();
    // The name follows the content type, for example "display_page_cart".
    page->setObjectName(QStringLiteral("display_page_") + m_contentType);
    m_page = page;
    m_layout->addWidget(page);
}

QWidget* SecondaryDisplayContent::buildSplash()
{
    auto* page = new DisplayGradientBackground(this);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(14);
    // Two parts of the free height go above the block and three below, which places it a little
    // above the middle.
    layout->addStretch(2);
    auto* tile = new QWidget(page);
    tile->setObjectName(QStringLiteral("display_splash_tile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("QWidget#display_splash_tile { background: white; border-radius: 24px; }"));
    tile->setFixedSize(120, 120);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->addWidget(new DisplaySymbolView(DisplaySymbol::shop, 72, QColor(0xFF764BA2u), tile), 0, Qt::AlignCenter);
    layout->addWidget(tile, 0, Qt::AlignHCenter);
    auto* title = displayLabel(m_title, 56, true, QStringLiteral("white"), page, QStringLiteral("display_title"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* subtitle = displayLabel(m_subtitle, 22, false, QStringLiteral("rgba(255,255,255,220)"), page,
                                  QStringLiteral("display_subtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);
    layout->addWidget(new DisplaySpinner(40, page), 0, Qt::AlignHCenter);
    auto* loading = displayLabel(QStringLiteral("Loading Customer Display..."), 16, false, QStringLiteral("white"), page);
    loading->setAlignment(Qt::AlignCenter);
    layout->addWidget(loading);
    layout->addStretch(3);
    auto* powered = displayLabel(QStringLiteral("Powered by ZarvPOS"), 14, false, QStringLiteral("rgba(255,255,255,200)"), page);
    powered->setAlignment(Qt::AlignCenter);
    layout->addWidget(powered);
    // The year is read when the page is built and is not updated while the splash stays on screen.
    const int year = Clock::instance().now().parts().year;
    auto* version = displayLabel(QStringLiteral("Version 2.1.18 | %1").arg(year), 12, false,
                                 QStringLiteral("rgba(255,255,255,160)"), page);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    return page;
}

// Builds the page at the present rotation index, so a rebuild continues where the rotation stands.
// The object names of the image and the dots are what nextImage() searches for; renaming them
// would make each tick rebuild the page instead of sliding.
QWidget* SecondaryDisplayContent::buildPromotional()
{
    auto* page = new QWidget(this);
    auto* stars = new StarField(page);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto* image = new PromotionImage(page);
    // The first image appears without animation, as the page itself is new. For an empty list
    // showImage() is not called and the box with the offer tag remains.
    if (!m_promotionImages.isEmpty())
        image->showImage(m_promotionImages.at(std::clamp(m_currentImageIndex, 0, int(m_promotionImages.size()) - 1)), false);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    layout->addWidget(new PromotionDots(int(m_promotionImages.size()), m_currentImageIndex, page), 0, Qt::AlignHCenter);
    auto* heading = displayLabel(QStringLiteral("Special Offers & Promotions"), 28, true, QStringLiteral("white"), page);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto* cards = new QHBoxLayout();
    cards->setSpacing(16);
    cards->addStretch(1);
    cards->addWidget(offerCard(DisplaySymbol::phone, QStringLiteral("20% OFF"), QStringLiteral("Electronics"), page));
    cards->addWidget(offerCard(DisplaySymbol::hanger, QStringLiteral("Buy 2 Get 1"), QStringLiteral("Clothing"), page));
    cards->addWidget(offerCard(DisplaySymbol::fastFood, QStringLiteral("Free Delivery"), QStringLiteral("Food & Drink"), page));
    cards->addStretch(1);
    layout->addLayout(cards);
    auto* thanks = displayLabel(QStringLiteral("Thank you for choosing ZarvPOS"), 18, false, QStringLiteral("white"), page);
    thanks->setAlignment(Qt::AlignCenter);
    layout->addWidget(thanks);
    auto* trusted = new QLabel(QStringLiteral("Your trusted point of sale solution"), page);
    trusted->setStyleSheet(QStringLiteral("QLabel { color: rgba(255,255,255,180); font-size: 14px; font-style: italic; }"));
    trusted->setAlignment(Qt::AlignCenter);
    layout->addWidget(trusted);
    layout->addStretch(1);
    // The stars lie behind the page's content and follow its size.
    stars->lower();
    return page;
}

// Lays out a header, a list and a footer. The list takes all spare height, so the total stays at
// the bottom edge and in view however long the cart is.
QWidget* SecondaryDisplayContent::buildCart()
{
    const QString green = displayColourName(kCartGreen);
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->addWidget(new DisplaySymbolView(DisplaySymbol::cart, 36, Qt::white, page));
    header->addWidget(displayLabel(QStringLiteral("Your Order"), 30, true, QStringLiteral("white"), page), 1);
    // Counts the lines of the cart, not the units: one line with quantity 5 reads "1 items".
    header->addWidget(displayLabel(QString::number(m_cartItems.size()) + QStringLiteral(" items"), 20, false,
                                   QStringLiteral("rgba(255,255,255,200)"), page, QStringLiteral("display_cart_count")));
    layout->addLayout(header);

    auto* rule = new QWidget(page);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: rgba(255,255,255,60);"));
    layout->addWidget(rule);

    if (m_cartItems.empty()) {
        auto* empty = displayLabel(QStringLiteral("No items in cart"), 22, false, QStringLiteral("rgba(255,255,255,160)"), page);
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty, 1);
    } else {
        auto* scroll = new QScrollArea(page);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                             "QScrollBar:vertical { background: transparent; width: 8px; }"
                                             "QScrollBar::handle:vertical { background: rgba(255,255,255,80); border-radius: 4px; }"
                                             "QScrollBar::add-line, QScrollBar::sub-line { height: 0px; }"
                                             "QWidget#display_cart_rows { background: transparent; }"));
        // The viewport would otherwise fill itself with the palette's colour and hide the black
        // background.
        scroll->viewport()->setAutoFillBackground(false);
        // The lines are painted by one widget: a widget per line would make a long cart
        // slow to draw.
        QList<DisplayCartRows::Row> lines;
        lines.reserve(qsizetype(m_cartItems.size()));
        for (const Json& item : m_cartItems) {
            // An entry that is no object or lacks a quantity gives a null value here, which
            // quantityText() turns into "0". The line is still listed, with an empty name or zero
            // amount if need be, so the rows agree with the count in the header.
            const Json quantity = item.is_object() && item.contains("quantity") ? item.at("quantity") : Json();
            lines.append({displayTextOr(item, "name"), QStringLiteral("x") + quantityText(quantity),
                          cartAmountText(displayNumberOr(item, "total"))});
        }
        auto* rows = new DisplayCartRows(std::move(lines), QColor(kCartGreen), scroll);
        // The scroll area takes ownership of the rows, and both go with the page at the next
        // rebuild.
        scroll->setWidget(rows);
        layout->addWidget(scroll, 1);
    }

    auto* footer = new QHBoxLayout();
    footer->addWidget(displayLabel(QStringLiteral("Total Amount"), 26, true, QStringLiteral("white"), page), 1);
    auto* total = displayLabel(cartAmountText(m_totalAmount), 32, true, green, page, QStringLiteral("display_cart_total"));
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footer->addWidget(total);
    layout->addLayout(footer);
    return page;
}

QWidget* SecondaryDisplayContent::buildPayment()
{
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->addStretch(1);
    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("display_payment_card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#display_payment_card { background: white; border-radius: 20px; }"));
    // On a wide screen the card stays at 600 pixels and is centred; on a narrower one it may
    // shrink, since only the maximum is set.
    card->setMaximumWidth(600);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(12);
    auto* heading = displayLabel(QStringLiteral("Төлбөр төлөх"), 30, true, QStringLiteral("#111827"), card);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto* amount = displayLabel(paymentAmountText(m_paymentAmount), 56, true, displayColourName(kPaymentGreen), card,
                                QStringLiteral("display_payment_amount"));
    amount->setAlignment(Qt::AlignCenter);
    layout->addWidget(amount);
    auto* caption = displayLabel(QStringLiteral("Төлөх дүн"), 18, false, QStringLiteral("#6B7280"), card);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    // A number that is empty or consists of spaces leaves out the whole grey box, caption
    // included. Trimming serves this test only; the number is shown as it was received.
    if (!m_paymentNumber.trimmed().isEmpty()) {
        auto* memo = new QWidget(card);
        memo->setObjectName(QStringLiteral("display_payment_memo"));
        memo->setAttribute(Qt::WA_StyledBackground);
        memo->setStyleSheet(QStringLiteral("QWidget#display_payment_memo { background: #F3F4F6; border-radius: 12px; }"));
        auto* memoLayout = new QVBoxLayout(memo);
        memoLayout->addWidget(displayLabel(QStringLiteral("Гүйлгээний утга"), 14, false, QStringLiteral("#6B7280"), memo));
        auto* number = displayLabel(m_paymentNumber, 26, true, QStringLiteral("#111827"), memo);
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
        memoLayout->addWidget(number);
        layout->addWidget(memo);
    }
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return page;
}

// The whole page is white, not just the code, so the symbol's light margin continues into its
// surroundings. The title is optional and takes no space when it is empty.
QWidget* SecondaryDisplayContent::buildQr()
{
    auto* page = new QWidget(this);
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("background: white;"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(8);
    if (!m_qrTitle.isEmpty()) {
        auto* title = displayLabel(m_qrTitle, 30, true, QStringLiteral("black"), page, QStringLiteral("display_qr_title"));
        title->setAlignment(Qt::AlignCenter);
        // Undoes the wrapping set by displayLabel(): the title stays on one line and leaves the
        // height to the code.
        title->setWordWrap(false);
        layout->addWidget(title);
    }
    // The stretch gives the code all the height the title does not need; the view then centres the
    // largest square that fits.
    layout->addWidget(new QrCodeView(m_qrData, page), 1);
    return page;
}

// Used by rebuild() for a content type that none of its other branches matches. It guarantees that
// a page exists, as the lines after that choice use the pointer without a check.
QWidget* SecondaryDisplayContent::buildFallback()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(new DisplaySymbolView(DisplaySymbol::shop, 96, Qt::white, page), 0, Qt::AlignHCenter);
    auto* name = displayLabel(QStringLiteral("ZarvPOS Customer Display"), 28, true, QStringLiteral("white"), page);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    auto* loading = displayLabel(QStringLiteral("Loading..."), 16, false, QStringLiteral("rgba(255,255,255,180)"), page);
    loading->setAlignment(Qt::AlignCenter);
    layout->addWidget(loading);
    layout->addStretch(1);
    return page;
}

} // namespace zarv
