/*
 * Chooses the home page for a POS type and fills itself with it. homeKindFor() turns the type's
 * number into a kind, and the constructor builds one child for that kind. The sale home comes from
 * a factory installed from outside, so this code needn't know its class. The choice is made once:
 * a different type needs a new QirTemplateHome.
 */
#include "features/sale/presentation/qir_template_home.h"

#include "features/sale/presentation/sale_palette.h"
#include "kit/basics/kit_text.h"
#include "kit/navigation/unbuilt_screen.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Shared by all homes and constructed on first use, so the factory can be installed at any point
// of start-up.
QirTemplateHome::SaleHomeFactory& saleHomeFactory()
{
    static QirTemplateHome::SaleHomeFactory factory;
    return factory;
}

constexpr QRgb kUnderConstructionBack = 0xFF424242;

} // namespace

UnderConstructionHome::UnderConstructionHome(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UnderConstructionHome"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("underConstructionMenu"));
    // Where the platform has a system-wide menu bar the menus appear there; elsewhere they stay in
    // the window.
    menuBar->setNativeMenuBar(true);
    QMenu* activity = menuBar->addMenu(QStringLiteral("Үйл ажиллагаа"));
    activity->addAction(QStringLiteral("Хөгжүүлэлтийн горим солих"));
    activity->addAction(QStringLiteral("Ээлж солих"));
    activity->addSeparator();
    activity->addAction(QStringLiteral("Гарах"));
    QMenu* settings = menuBar->addMenu(QStringLiteral("Тохиргоо"));
    settings->addAction(QStringLiteral("Посын  тохиргоо"));
    settings->addAction(QStringLiteral("Посын төрөл солих"));
    column->setMenuBar(menuBar);

    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("underConstructionPage"));
    // Without this a plain child widget doesn't paint its palette's window colour and the dark
    // background would be missing.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(kUnderConstructionBack));
    page->setPalette(palette);
    auto* centre = new QVBoxLayout(page);
    auto* text = new QLabel(QString::fromLatin1(kText), page);
    text->setObjectName(QStringLiteral("underConstructionText"));
    text->setAlignment(Qt::AlignCenter);
    setTextLook(text, 16, FontWeight::w500, mainWhiteColor);
    centre->addWidget(text, 0, Qt::AlignCenter);
    column->addWidget(page, 1);
}

// Takes a plain number so that values outside the enum are accepted as well: whatever matches none
// of the three cases gets the under-construction page.
QirTemplateHome::HomeKind QirTemplateHome::homeKindFor(int position)
{
    switch (position) {
    case int(QirPosType::sale): return HomeKind::saleHome;
    case int(QirPosType::service):
    case int(QirPosType::restaurant): return HomeKind::empty;
    default: return HomeKind::underConstruction;
    }
}

QirTemplateHome::QirTemplateHome(QirPosType posType, ProviderScope& scope, QWidget* parent)
    : QirTemplateHome(int(posType), scope, parent)
{}

QirTemplateHome::QirTemplateHome(int position, ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_kind(homeKindFor(position))
{
    setObjectName(QStringLiteral("QirTemplateHome"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    switch (m_kind) {
    case HomeKind::saleHome:
        if (const SaleHomeFactory& factory = saleHomeFactory())
            m_view = factory(scope, this);
        // Covers both a factory that was never installed and one that returned null, so m_view is
        // set in either case.
        if (!m_view)
            m_view = new UnbuiltScreen(QStringLiteral("QirSaleHome"), this);
        break;
    case HomeKind::empty:
        m_view = new QWidget(this);
        m_view->setObjectName(QStringLiteral("emptyHome"));
        break;
    case HomeKind::underConstruction:
        m_view = new UnderConstructionHome(this);
        break;
    }
    // Each kind above has set m_view by now; a new kind must do so too, as the layout can't take a
    // null widget.
    column->addWidget(m_view);
}

// Has to be called before a sale home is built. Homes that already exist keep the view they have.
void QirTemplateHome::setSaleHomeFactory(SaleHomeFactory factory)
{
    saleHomeFactory() = std::move(factory);
}

} // namespace zarv
