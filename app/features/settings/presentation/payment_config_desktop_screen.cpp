/*
 * Sets up the payment settings as a small stack of pages with a navigator of its own.
 * PaymentConfigDesktopScreen owns the shared bank state and the navigator, and its route table
 * creates each page on demand, passing the state to those that need it. PaymentConfigMainScreen is
 * the page at "/": it listens to that state and replaces its whole content on every change, and
 * its last entry pushes another route by finding the navigator among its ancestors. Scope and
 * state are held by reference or plain pointer, so both have to outlive the pages.
 */
#include "features/settings/presentation/payment_config_desktop_screen.h"

#include "features/settings/domain/payment_config_desktop_state.h"
#include "features/settings/presentation/card_payment_config_screen.h"
#include "features/settings/presentation/payment_types_screen.h"
#include "features/settings/presentation/printer_desktop_screen.h"
#include "features/settings/presentation/printer_list_screen.h"
#include "features/settings/presentation/qir_link_config.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/layout/kit_layout.h"
#include "kit/layout/qir_responsive.h"
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/qir_page_route.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Climbs the parent chain, starting above the given widget, and returns the nearest navigator. The
// result is null for a null widget or for one that is not placed inside a navigator.
NestedNavigator* paymentNavigatorOf(QWidget* inside)
{
    for (QWidget* w = inside ? inside->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* nested = qobject_cast<NestedNavigator*>(w))
            return nested;
    return nullptr;
}

} // namespace

PaymentConfigMainScreen::PaymentConfigMainScreen(ProviderScope& scope, PaymentConfigDesktopState& state, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_state(state)
{
    setObjectName(QStringLiteral("paymentConfigMainScreen"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    // Passing this as the context object makes Qt drop the connection when the page is destroyed,
    // so a later change of the state cannot reach a dead page.
    connect(&m_state, &PaymentConfigDesktopState::changed, this, [this] { rebuild(); });
    rebuild();
}

QWidget* PaymentConfigMainScreen::header() const
{
    return m_header;
}

CardPaymentConfigScreen* PaymentConfigMainScreen::cardSettings() const
{
    return m_card;
}

QWidget* PaymentConfigMainScreen::otherMethodsEntry() const
{
    return m_otherEntry;
}

void PaymentConfigMainScreen::showEvent(QShowEvent* event)
{
    // The constructor has already built the content once, possibly for the wrong screen class.
    // Comparing with m_builtMobile keeps that content when the guess was right and avoids a
    // rebuild on every later show.
    QWidget::showEvent(event);
    // The screen class is known only once the page sits in its window.
    if ((screenStateOf(this) == ScreenState::mobile) != m_builtMobile)
        rebuild();
}

void PaymentConfigMainScreen::rebuild()
{
    // Everything below is created anew, so pointers got earlier from header(), cardSettings() or
    // otherMethodsEntry() must not be kept across a rebuild.
    clearLayout(m_outer);
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    m_builtMobile = mobile;
    // Reset by hand because the mobile branch never assigns it; header() has to be null there even
    // after a switch from a wider class.
    m_header = nullptr;
    if (!mobile) {
        auto* header = new QFrame(this);
        header->setObjectName(QStringLiteral("paymentConfigHeader"));
        header->setStyleSheet(QStringLiteral("#paymentConfigHeader { border: none; border-bottom: 1px solid #E0E0E0; }"));
        auto* line = new QVBoxLayout(header);
        auto* title = new QLabel(QStringLiteral("Төлбөрийн хэлбэрийн тохиргоо"), header);
        title->setAlignment(Qt::AlignCenter);
        QFont font = title->font();
        font.setPixelSize(24);
        title->setFont(font);
        line->addWidget(title);
        // The header takes a tenth of the parent's height but at least 56 pixels: a parent 900
        // high gives 90, one 400 high gives 56 instead of 40. The height is fixed until the next
        // rebuild.
        const int available = parentWidget() ? parentWidget()->height() : height();
        header->setFixedHeight(std::max(56, available / 10));
        m_header = header;
        m_outer->addWidget(header);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    const int side = mobile ? 10 : 50;
    column->setContentsMargins(side, side, side, side);
    column->setSpacing(16);
    // The same screen class also serves the route "/card-payment-config", where the third argument
    // is true instead of false; a change to that class affects both places.
    m_card = new CardPaymentConfigScreen(m_scope, m_state, false, body);
    column->addWidget(m_card);
    DefaultSelectOptionTileSettings entry;
    entry.label = QStringLiteral("Бусад төлбөрийн хэрэгсэл");
    entry.chevron = true;
    // The navigator is searched for at the tap, not while building, because the page need not be
    // in its final place in the widget tree during construction. Outside a navigator the tap does
    // nothing.
    entry.onTap = [this] {
        if (NestedNavigator* navigator = paymentNavigatorOf(this))
            navigator->pushNamed(QStringLiteral("/payment_types"));
    };
    auto* tile = new DefaultSelectOptionTile(entry, body);
    tile->setObjectName(QStringLiteral("otherPaymentMethodsEntry"));
    m_otherEntry = tile;
    column->addWidget(tile);
    column->addStretch(1);
    scroll->setWidget(body);
    m_outer->addWidget(scroll, 1);
}

QStringList PaymentConfigDesktopScreen::routeNames()
{
    // These names repeat the keys of the route table in the constructor, and "/payment_types" is
    // also written out in rebuild(); a renamed route has to change in every one of these places.
    return {QStringLiteral("/"), QStringLiteral("/qirlink-config"), QStringLiteral("/printer-list-screen"),
            QStringLiteral("/printer"), QStringLiteral("/card-payment-config"), QStringLiteral("/payment_types")};
}

PaymentConfigDesktopScreen::PaymentConfigDesktopScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_state(new PaymentConfigDesktopState(nullptr, this))
{
    setObjectName(QStringLiteral("paymentConfigDesktopScreen"));
    ProviderScope* session = &m_scope;
    PaymentConfigDesktopState* state = m_state;
    // The builders capture copies of the two pointers, and the navigator's callback below captures
    // the table by value, so nothing refers to the constructor's locals once it has returned.
    const QirUtils::PageRoutes routes{
        {QStringLiteral("/"), [session, state](QWidget* parent) { return new PaymentConfigMainScreen(*session, *state, parent); }},
        {QStringLiteral("/qirlink-config"), [session](QWidget* parent) { return new QirLinkConfig(*session, parent); }},
        {QStringLiteral("/printer-list-screen"), [](QWidget* parent) { return new PrinterListScreen(QirPrinterType::main, parent); }},
        {QStringLiteral("/printer"), [session](QWidget* parent) { return new PrinterDesktopScreen(*session, nullptr, nullptr, parent); }},
        {QStringLiteral("/card-payment-config"),
         [session, state](QWidget* parent) { return new CardPaymentConfigScreen(*session, *state, true, parent); }},
        {QStringLiteral("/payment_types"), [](QWidget* parent) { return new PaymentTypesScreen(parent); }},
    };
    m_navigator = new NestedNavigator([routes](const RouteSettings& settings) { return QirUtils::createPageRoute(settings, routes); },
                                      {}, QStringLiteral("/"), this);
    m_navigator->setObjectName(QStringLiteral("paymentConfigNavigator"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_navigator);
}

PaymentConfigMainScreen* PaymentConfigDesktopScreen::mainScreen() const
{
    // The main page is the bottom of the stack, so it is found even while other pages lie on top
    // of it. The route object wraps the screen, hence the search among its children.
    const QList<QirPageRoute*> pages = m_navigator->pages();
    if (pages.isEmpty())
        return nullptr;
    return pages.first()->findChild<PaymentConfigMainScreen*>();
}

} // namespace zarv
