/*
 * Builds the category page: a bar with the close action and title, a search field, and two columns
 * whose buttons post menu events that differ only in their "ret" value. The tile column starts
 * empty and is filled from the supplied function by a zero-delay timer, after the constructor has
 * returned. Each tile's colour follows from its position in the list.
 */
#include "features/restaurant/presentation/menu/restaurant_edit_category.h"

#include "features/restaurant/domain/restaurant_catalogue.h"
#include "features/sale/sale_feature.h"
#include "kit/basics/kit_icons.h"
#include "utilities/automation_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv::restaurant {

namespace {

// Takes the kind first, whereas the helper expects the name first; the page's own identifier is
// filled in here so that callers need not repeat it.
QString categoryId(const QString& kind, const QString& name, const QString& specific = QString())
{
    return AutomationHelper::generateAutomationId(name, kind, QStringLiteral("restaurant_edit_category"), specific);
}

void postMenuEvent(const QString& ret)
{
    ValueMap event;
    event.insert(QStringLiteral("template"), Value(QStringLiteral("restaurant")));
    event.insert(QStringLiteral("command"), Value(QStringLiteral("menu")));
    event.insert(QStringLiteral("event"), Value(QStringLiteral("onClick")));
    event.insert(QStringLiteral("ret"), Value(ret));
    QirTemplatePlatform::instance().addEvent(event);
}

} // namespace

RestaurantEditCategory::RestaurantEditCategory(std::function<QList<ItemCategoryModel>()> categories, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_categories(std::move(categories))
{
    setObjectName(QStringLiteral("restaurantEditCategory"));
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* closeButton = new QToolButton(this);
    closeButton->setIcon(kitIcon(KitIcon::close, 0xFF000000));
    closeButton->setAutoRaise(true);
    AutomationHelper::withAutomationId(closeButton, categoryId(QStringLiteral("button"), QStringLiteral("close")));
    closeButton->setToolTip(QStringLiteral("Хаах"));
    // The function is captured by value, so it outlives the constructor's argument; an empty one
    // makes the click do nothing.
    connect(closeButton, &QToolButton::clicked, this, [close] {
        if (close)
            close();
    });
    bar->addWidget(closeButton);
    auto* title = new QLabel(QStringLiteral("Бараа материалын ангилал"), this);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    bar->addWidget(title, 1);
    // Balances the close button at the other end of the bar, so the title is centred on the page
    // rather than in the space beside the button.
    bar->addSpacing(closeButton->sizeHint().width());
    column->addLayout(bar);
    auto* search = new QLineEdit(this);
    search->setPlaceholderText(QStringLiteral("Шүүх"));
    search->setClearButtonEnabled(true);
    column->addWidget(search);

    auto* columns = new QHBoxLayout;
    const auto addButton = [this](const QString& label, const QString& name, const QString& ret) {
        auto* button = new QPushButton(label, this);
        button->setFixedHeight(80);
        AutomationHelper::withAutomationId(button, categoryId(QStringLiteral("button"), name));
        connect(button, &QPushButton::clicked, this, [ret] { postMenuEvent(ret); });
        return button;
    };
    auto* left = new QVBoxLayout;
    left->addWidget(addButton(QStringLiteral("+ Үндсэн ангилал"), QStringLiteral("add_main_category"), QStringLiteral("add_category")));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_tiles = new QWidget;
    auto* tiles = new QVBoxLayout(m_tiles);
    tiles->setContentsMargins(0, 0, 0, 0);
    // This stretch has to stay the last item: tiles are inserted ahead of it, and it takes up the
    // spare height so they stay packed at the top.
    tiles->addStretch(1);
    scroll->setWidget(m_tiles);
    left->addWidget(scroll, 1);
    columns->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(addButton(QStringLiteral("+ Дэд ангилал"), QStringLiteral("add_sub_category"), QStringLiteral("add_sub_category")));
    right->addStretch(1);
    columns->addLayout(right, 1);
    column->addLayout(columns, 1);
    // Runs once control is back in the event loop. With the page as its context, the timer does
    // not fire if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { copyCategories(); });
}

// A negative index also gets a random colour. The upper limit of bounded is exclusive, so the
// drawn number is always a valid position; a random tile may match its neighbour.
QRgb RestaurantEditCategory::tileColour(int index)
{
    if (index >= 0 && index < int(categoryColors.size()))
        return categoryColors[size_t(index)];
    return categoryColors[size_t(QRandomGenerator::global()->bounded(int(categoryColors.size())))];
}

// Relies on the tiles being the only labels placed directly in the tile container; it is 0 until
// the timer has fired.
int RestaurantEditCategory::tileCount() const
{
    return int(m_tiles->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size());
}

// Adds tiles without removing earlier ones, so it must run only once per page. An empty supplier
// function counts as an empty list.
void RestaurantEditCategory::copyCategories()
{
    const QList<ItemCategoryModel> categories = m_categories ? m_categories() : QList<ItemCategoryModel>();
    auto* tiles = static_cast<QVBoxLayout*>(m_tiles->layout());
    for (int i = 0; i < categories.size(); ++i) {
        // A category without a name still gets a tile, with empty text, so the positions and
        // colours of those after it don't shift.
        const QString name = categories[i].name.value_or(QString());
        auto* tile = new QLabel(name, m_tiles);
        AutomationHelper::withAutomationId(tile, categoryId(QStringLiteral("button"), QStringLiteral("main_category"), name));
        tile->setFixedHeight(80);
        tile->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-size: 16px; padding-left: 16px; }")
                                .arg(QColor::fromRgba(tileColour(i)).name()));
        // Position i is just behind the tiles added so far and before the stretch, which keeps the
        // order of the list.
        tiles->insertWidget(i, tile);
    }
}

} // namespace zarv::restaurant
