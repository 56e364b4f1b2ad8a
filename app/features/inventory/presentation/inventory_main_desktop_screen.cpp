/*
 * Shows the catalogue lists as entries beside or above the chosen list, with that list's actions
 * in its header. All visible state comes from rebuild(), which reads the POS record, settles which
 * lists are offered and which is chosen, then replaces the whole body. Choosing another entry or
 * crossing the mobile boundary leads there, so widget pointers kept from an earlier build must not
 * be used afterwards. The indexes of the List enum tie together the titles, the entries, the
 * actions and the pages. Actions do not open forms themselves but go through QirSaleState.
 */
#include "features/inventory/presentation/inventory_main_desktop_screen.h"

#include "backend/domain/pos_service.h"
#include "features/sale/sale_feature.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/layout/split_screen_wrapper.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

// The order must follow the List enum, whose values are used as indexes here: `discounts` is 3 and
// finds the fourth title.
const QStringList& titles()
{
    static const QStringList all{QStringLiteral("Барааны жагсаалт"), QStringLiteral("Үйлчилгээний жагсаалт"),
                                 QStringLiteral("Ангиллын жагсаалт"), QStringLiteral("Хямдралын жагсаалт"),
                                 QStringLiteral("Хэмжих нэгжийн жагсаалт")};
    return all;
}

/// The entries of the narrow layout's strip: the lists' short names, so that five fit
/// side by side.
const QStringList& stripTitles()
{
    // Indexed by the List enum like titles(), so a new list needs an entry at the same position in
    // both.
    static const QStringList all{QStringLiteral("Бараа"), QStringLiteral("Үйлчилгээ"), QStringLiteral("Ангилал"),
                                 QStringLiteral("Хямдрал"), QStringLiteral("Хэмжих нэгж")};
    return all;
}

// The defaults also stand when there is no POS service or no record: all five lists are offered
// and the create actions stay available.
struct PosFlags {
    bool appointment = false;
    bool erpLinked = false;
};

/// Read at every build: the POS record may change while the screen lives.
PosFlags posFlags()
{
    PosFlags flags;
    if (const auto pos = getIt.find<PosService>()) {
        if (const std::optional<InfoModel> info = pos->posInfo()) {
            // An exact, case-sensitive match; any other activity leaves the full set of lists.
            flags.appointment = info->posActivity == QLatin1String("APPOINTMENT");
            flags.erpLinked = info->isOdooEnabled.value_or(false);
        }
    }
    return flags;
}

QString colour(QRgb rgb)
{
    // The alpha byte is dropped for the style sheet: 0xFFE3F2FD becomes "#e3f2fd".
    return QColor::fromRgba(rgb).name(QColor::HexRgb);
}

QString automationId(const QString& name, const char* kind)
{
    return AutomationHelper::generateAutomationId(name, QString::fromLatin1(kind), QStringLiteral("inventory_main"));
}

} // namespace

InventoryMainDesktopScreen::InventoryMainDesktopScreen(ProviderScope& scope, std::function<void()> back, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_back(std::move(back))
{
    setObjectName(QStringLiteral("inventoryMainDesktopScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Settled before the first rebuild(), which picks the layout from it; later changes are
    // noticed in resizeEvent.
    m_mobile = screenStateOf(this) == ScreenState::mobile;
    rebuild();
}

InventoryMainDesktopScreen::~InventoryMainDesktopScreen() = default;

QStringList InventoryMainDesktopScreen::entryTitles(const QList<int>& lists)
{
    QStringList out;
    // value() answers an empty string for an index outside the titles, so the result has as many
    // elements as `lists`.
    for (const int list : lists)
        out.append(titles().value(list));
    return out;
}

void InventoryMainDesktopScreen::choose(int list)
{
    // Tapping the entry that is already chosen keeps the current page instead of building it
    // again.
    if (!m_offered.contains(list) || list == m_chosen)
        return;
    m_chosen = list;
    rebuild();
}

void InventoryMainDesktopScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    // Rebuilding creates a new page, so it is done only when the layout kind changes and not at
    // every resize step. The chosen list survives the switch because it is kept in m_chosen.
    if (mobile != m_mobile) {
        m_mobile = mobile;
        rebuild();
    }
}

// The order matters: the offered lists come first, then a valid choice among them, then the
// widgets, since the entries, the header and the page all read m_offered or m_chosen.
void InventoryMainDesktopScreen::rebuild()
{
    const PosFlags flags = posFlags();
    m_offered = flags.appointment ? QList<int>{products, services, discounts}
                                  : QList<int>{products, services, categories, discounts, units};
    // The record may have changed since the last build. If categories were chosen and the POS is
    // now an appointment one, the choice falls back to products, which both sets contain.
    if (!m_offered.contains(m_chosen))
        m_chosen = products;
    // These point into the old body. The menu and the button must be reset here because
    // buildActions sets at most one of them, and the other would keep pointing to a deleted
    // widget.
    m_entries.clear();
    m_menu = nullptr;
    m_create = nullptr;
    // The entry that was tapped is inside the old body and still in its click: the body goes
    // from the event loop.
    if (QWidget* old = m_body.data()) {
        old->hide();
        // Taking the old body out of the screen also takes it out of the layout, so the new one
        // does not share the space with it until the deletion happens.
        old->setParent(nullptr);
        old->deleteLater();
    }

    QWidget* body = nullptr;
    if (m_mobile) {
        body = new QWidget(this);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(buildHeader(body));
        column->addWidget(buildEntries(body, true));
        column->addWidget(buildRightPane(body), 1);
    } else {
        // The left pane is created without a parent, as is the right one below; both are handed to
        // the split wrapper, which is itself a child of this screen.
        auto* left = new QWidget;
        auto* leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(12, 8, 12, 8);
        leftColumn->addWidget(buildHeader(left));
        leftColumn->addWidget(buildEntries(left, false));
        leftColumn->addStretch(1);
        body = new SplitScreenWrapper(left, buildRightPane(nullptr), 1, 3, this);
    }
    body->setObjectName(QStringLiteral("inventoryMainBody"));
    layout()->addWidget(body);
    // A guarded pointer, so the next rebuild() finds null rather than a dangling address if the
    // body has been destroyed in the meantime.
    m_body = body;
}

QWidget* InventoryMainDesktopScreen::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* back = new QToolButton(header);
    back->setIcon(kitIcon(KitIcon::arrowBack, MaterialColors::black));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(48, 48);
    back->setAutoRaise(true);
    AutomationHelper::withAutomationId(back, automationId(QStringLiteral("back"), "button"));
    back->setToolTip(QStringLiteral("Буцах"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_back)
            m_back();
    });
    auto* title = new QLabel(AppLocalizations().account(), header);
    title->setObjectName(QStringLiteral("inventoryMainTitle"));
    title->setProperty("qirTextRole", "titleLarge");
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(back);
    row->addWidget(title, 1);
    // Balances the back button so that the title stands in the middle.
    row->addSpacing(48);
    return header;
}

// Makes the same entries for both layouts: a row inside a sideways scroller for the strip, or a
// plain column for the sidebar. The returned widget is the scroller in the first case and the box
// itself in the second.
QWidget* InventoryMainDesktopScreen::buildEntries(QWidget* parent, bool strip)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("inventoryMainEntries"));
    QBoxLayout* layout = strip ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    layout->setContentsMargins(strip ? 8 : 0, 4, strip ? 8 : 0, 4);
    layout->setSpacing(4);
    const ColorScheme& scheme = currentTheme().colorScheme;
    // The strip's entries are short and centred, each at least as wide as its text.
    const int height = strip ? 48 : 75;
    // The placeholders are filled in number order: the first arg() call takes the four texts for
    // %1 to %4, the next the padding for %5, and the last the height for both uses of %6. Changing
    // the order of the calls would swap the numbers.
    const QString look = QStringLiteral("QPushButton { background: %1; color: %2; font-weight: %3; border: none; border-radius: 10px;"
                                        " text-align: %4; padding: 0 %5px; min-height: %6px; max-height: %6px; }");
    for (const int list : std::as_const(m_offered)) {
        auto* entry = new QPushButton(strip ? stripTitles().value(list) : titles().value(list), box);
        entry->setObjectName(QStringLiteral("inventoryMainEntry"));
        entry->setProperty("list", list);
        entry->setFlat(true);
        entry->setFixedHeight(height);
        entry->setCursor(Qt::PointingHandCursor);
        const bool chosen = list == m_chosen;
        entry->setProperty("chosen", chosen);
        entry->setStyleSheet(look.arg(chosen ? colour(kChosenBackground) : QStringLiteral("transparent"),
                                      colour(chosen ? scheme.primary : scheme.onSurface), chosen ? QStringLiteral("bold") : QStringLiteral("normal"),
                                      strip ? QStringLiteral("center") : QStringLiteral("left"))
                                 .arg(strip ? 6 : 16)
                                 .arg(height));
        // Measured after the style sheet is set, so that the padding and the bold face of the
        // chosen entry count towards the width.
        if (strip)
            entry->setMinimumWidth(entry->sizeHint().width());
        // The list index is captured by value. The click ends in rebuild(), which discards this
        // very button, hence the deferred deletion there.
        connect(entry, &QPushButton::clicked, this, [this, list] { choose(list); });
        // Strip entries share spare width equally; sidebar entries take none, as the column ends
        // in a stretch.
        layout->addWidget(entry, strip ? 1 : 0);
        m_entries.append(entry);
    }
    if (!strip)
        return box;
    // A window narrower than the entries scrolls them sideways rather than cutting them.
    auto* scroller = new QScrollArea(parent);
    scroller->setObjectName(QStringLiteral("inventoryMainStrip"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The box moves from `parent` into the scroller, which owns it from here on.
    scroller->setWidget(box);
    // Room for the scroll bar is reserved even while it is hidden, so its appearance does not
    // cover the entries. The box accounts for 56: an entry of 48 plus margins of 4 above and
    // below.
    scroller->setFixedHeight(box->sizeHint().height() + scroller->horizontalScrollBar()->sizeHint().height());
    return scroller;
}

QWidget* InventoryMainDesktopScreen::buildRightPane(QWidget* parent)
{
    auto* pane = new QWidget(parent);
    // Stored for rightPaneIsNarrow(), which the actions call when they are tapped.
    m_rightPane = pane;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(pane);
    header->setObjectName(QStringLiteral("inventoryMainListHeader"));
    header->setFixedHeight(64);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    // Built before the rest of the row because its size hint sets the width of the balancing
    // widget.
    QWidget* actions = buildActions(header, posFlags().erpLinked);
    m_title = new QLabel(titles().value(m_chosen), header);
    m_title->setObjectName(QStringLiteral("inventoryMainListTitle"));
    m_title->setProperty("qirTextRole", "titleLarge");
    m_title->setAlignment(Qt::AlignCenter);
    // As wide as the action area on the left, so that the title is centred.
    auto* balance = new QWidget(header);
    balance->setFixedWidth(actions->sizeHint().width());
    row->addWidget(balance);
    row->addWidget(m_title, 1);
    row->addWidget(actions);
    column->addWidget(header);
    auto* line = new QFrame(pane);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0; color: #E0E0E0;"));
    column->addWidget(line);
    m_content = buildPage(pane);
    column->addWidget(m_content, 1);
    return pane;
}

// Products get a menu, the other lists at most a single create button. The area is returned even
// when it stays empty, since the header measures it in any case.
QWidget* InventoryMainDesktopScreen::buildActions(QWidget* parent, bool erpLinked)
{
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("inventoryMainActions"));
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    QPointer<InventoryMainDesktopScreen> self(this);
    // Evaluated at the tap, not now: the pane can be resized without a rebuild. If the screen is
    // gone by then, the answer is false.
    const auto narrow = [self] { return self && self->rightPaneIsNarrow(); };
    if (m_chosen == products) {
        QList<QirTabbarMenuItem> items;
        // With the ERP link on, the create entry is left out and label printing remains the menu's
        // only item.
        if (!erpLinked)
            items.append({AppLocalizations().createItem(), [narrow] { QirSaleState::instance().addProduct(narrow()); }});
        items.append({QStringLiteral("Шошго хэвлэх"), [] { QirSaleState::instance().printProductBarcode(); }});
        m_menu = new QirMainTabbarMenuOptions(items, area);
        AutomationHelper::withAutomationId(m_menu, automationId(QStringLiteral("products_menu"), "button"));
        row->addWidget(m_menu);
        return area;
    }
    // Here m_create stays null, as rebuild() left it, which tells callers that the list has no
    // action.
    if (erpLinked || m_chosen == discounts)
        return area;
    std::function<void()> create;
    // Only the command differs between the three lists; each passes on the width of the pane at
    // the time of the tap.
    switch (m_chosen) {
    case services: create = [narrow] { QirSaleState::instance().addService(narrow()); }; break;
    case categories: create = [narrow] { QirSaleState::instance().addCategory(narrow()); }; break;
    case units: create = [narrow] { QirSaleState::instance().addUom(narrow()); }; break;
    default: return area;
    }
    m_create = new QirDynamicButton(QirDynamicButtonSettings{.height = 40,
                                                             .label = QStringLiteral("Бүртгэх"),
                                                             .onTap = std::move(create),
                                                             .buttonStyle = QirButtonStyle::main,
                                                             .borderRadius = 8},
                                    area);
    AutomationHelper::withAutomationId(m_create, automationId(QStringLiteral("create"), "button"));
    row->addWidget(m_create);
    return area;
}

// Creates a new page at each call, so nothing a page holds in its own widgets carries over to the
// next build. Products are the default case.
QWidget* InventoryMainDesktopScreen::buildPage(QWidget* parent)
{
    // The pages without their own header bar: this screen's header carries the title.
    switch (m_chosen) {
    case services: return new QirServicePage(false, parent);
    case categories: return new QirCategoryPage(m_scope, false, parent);
    case discounts: return new QirDiscountPage(false, parent);
    case units: return new QirUnitPage(parent);
    default: return new QirProductPage(false, parent);
    }
}

bool InventoryMainDesktopScreen::rightPaneIsNarrow() const
{
    // The pane is measured rather than the window, because in the split layout it gets only part
    // of the width and can be narrow in a wide window. Before a pane exists, the screen itself is
    // measured.
    return QirResponsiveView::infoOf(m_rightPane ? m_rightPane : this).isMobile();
}

} // namespace zarv
