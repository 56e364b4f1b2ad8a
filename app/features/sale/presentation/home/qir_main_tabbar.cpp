/*
 * Draws the tab bar and turns clicks into controller moves and callbacks. The responsive view
 * calls build(), which forgets the widgets of any earlier layout, makes either the strip or the
 * segments, and ends in refreshSelection(). Both layouts fill the same button list in tab order,
 * so a place in that list is the position tapTab() receives. The selection itself is held by the
 * controller: its changed signal runs refreshSelection() again, which restyles the existing
 * buttons instead of making new ones. Tabs and edit mode are fixed at construction, so a change of
 * either takes a new bar.
 */
#include "features/sale/presentation/home/qir_main_tabbar.h"

#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/qir_responsive_view.h"
#include "features/sale/presentation/sale_palette.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/theme/theme_data.h"
#include "utilities/app_paths.h"
#include "utilities/automation_helper.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

// The alpha byte comes first and is full; paintEvent() reads the value with fromRgba(), which
// keeps alpha, so a colour written without it would be invisible.
constexpr QRgb kTabbarLineColour = 0xFFE0E0E0;

// The colour goes into the style sheet as text: name() writes it as #rrggbb and drops the alpha
// byte.
QString tabbarTabStyle(bool selected, QRgb primary)
{
    return QStringLiteral("QPushButton { border: none; background: transparent; padding: 0 8px 0 14px; min-width: 0;"
                          " font-weight: 700; font-size: 15px; color: %1; text-align: left; }")
        .arg(QColor(selected ? primary : mainBlackTextColor).name());
}

// Selection swaps fill and text colour, while the border stays primary in both states and so keeps
// neighbouring segments apart without any spacing.
QString tabbarSegmentStyle(bool selected, QRgb primary)
{
    return QStringLiteral("QPushButton { border: 1px solid %1; background: %2; color: %3; font-weight: 700;"
                          " font-size: 13px; padding: 6px 10px; }")
        .arg(QColor(primary).name(), selected ? QColor(primary).name() : QStringLiteral("white"),
             selected ? QStringLiteral("white") : QColor(primary).name());
}

} // namespace

QirMainTabbar::QirMainTabbar(QList<TabConfig> tabs, QirTabController* controller, bool editMode,
                             std::function<void(int)> onTap, std::function<void()> onAddPage, QWidget* parent)
    : QWidget(parent), m_tabs(std::move(tabs)), m_controller(controller), m_editMode(editMode), m_onTap(std::move(onTap)),
      m_onAddPage(std::move(onAddPage))
{
    setObjectName(QStringLiteral("qirMainTabbar"));
    auto* column = new QVBoxLayout(this);
    // The bottom pixel row stays free for the line of paintEvent(). Children are painted over
    // their parent, so content reaching down there would hide it.
    column->setContentsMargins(0, 0, 0, 1);
    column->setSpacing(0);
    column->addWidget(new QirResponsiveView(
        [this](const ResponsiveInfo& info, QWidget* holder) -> QWidget* {
            auto* content = new QWidget(holder);
            build(info, content);
            return content;
        },
        this));
    // A null controller is allowed: refreshSelection() then treats tab 0 as selected, and a tap
    // only runs the callback.
    if (m_controller)
        connect(m_controller, &QirTabController::changed, this, &QirMainTabbar::refreshSelection);
}

void QirMainTabbar::build(const ResponsiveInfo& info, QWidget* holder)
{
    m_mobile = info.isMobile();
    // Emptied before either layout is made, because each one fills only part of them: the mobile
    // layout leaves the sync button, the layout button and the edit marks unset, and the accessors
    // must not return widgets of an earlier layout.
    m_tabButtons.clear();
    m_editMarks.clear();
    m_addPage = nullptr;
    m_sync = nullptr;
    m_layout = nullptr;

    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(4);
    if (m_mobile) {
        row->addWidget(buildSegments(holder), 1);
        // Edit mode needs room for the add button below the segments: 50 + 44 = 94. The maximum is
        // lifted as well, since an earlier run for a wider screen would have fixed the height at
        // 50.
        setMinimumHeight(m_editMode ? kHeight + 44 : kHeight);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(kHeight);
        row->addWidget(buildStrip(holder), 1);
        const QRgb ink = currentTheme().colorScheme.onSurface;
        m_sync = new QToolButton(holder);
        m_sync->setObjectName(QStringLiteral("tabbarSync"));
        m_sync->setIcon(kitIcon(KitIcon::sync, ink));
        m_sync->setIconSize(QSize(24, 24));
        m_sync->setAutoRaise(true);
        connect(m_sync, &QToolButton::clicked, this, [] { QirSaleState::instance().refreshItems(); });
        row->addWidget(m_sync);
        m_layout = new QToolButton(holder);
        m_layout->setObjectName(QStringLiteral("tabbarLayout"));
        // The icon shows the layout a click leads to, not the present one: while the view type is
        // list, the grid is drawn. The pixmap has 48 pixels for an icon of 24, enough detail for a
        // pixel ratio of 2.
        const bool showGrid = QirSaleState::instance().viewType() == QirLibraryViewType::list;
        m_layout->setIcon(QIcon(layoutPixmap(showGrid, ink, 48)));
        m_layout->setIconSize(QSize(24, 24));
        m_layout->setAutoRaise(true);
        // Switches first and reads the view type back afterwards, so the icon follows the state
        // and not a flag of its own. The ink is captured by value and stays the colour of build
        // time.
        connect(m_layout, &QToolButton::clicked, this, [this, ink] {
            QirSaleState::instance().changeViewType();
            const bool grid = QirSaleState::instance().viewType() == QirLibraryViewType::list;
            if (m_layout)
                m_layout->setIcon(QIcon(layoutPixmap(grid, ink, 48)));
        });
        row->addWidget(m_layout);
    }
    // Comes last because it styles the buttons just made, choosing the style sheet by m_mobile,
    // and settles which edit marks are visible.
    refreshSelection();
}

QWidget* QirMainTabbar::buildStrip(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("tabbarStrip"));
    area->setFrameShape(QFrame::NoFrame);
    // Lets the strip fill the area when the tabs are narrower, so the stretch at its end holds
    // them at the left. Wider tabs can still be scrolled, although both scroll bars are hidden.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* strip = new QWidget(area);
    auto* tabs = new QHBoxLayout(strip);
    tabs->setContentsMargins(4, 0, 4, 0);
    tabs->setSpacing(0);
    const QString editIcon = AppPaths::assetDir() + QStringLiteral("/icons/edit.svg");
    for (int i = 0; i < m_tabs.size(); ++i) {
        auto* cell = new QWidget(strip);
        auto* cellRow = new QHBoxLayout(cell);
        cellRow->setContentsMargins(0, 0, 6, 0);
        cellRow->setSpacing(0);
        auto* tab = new QPushButton(m_tabs[i].label, cell);
        tab->setFlat(true);
        tab->setCursor(Qt::PointingHandCursor);
        // 50 - 2 = 48, which fits into the 49 pixels left above the line.
        tab->setFixedHeight(kHeight - 2);
        AutomationHelper::withAutomationId(
            tab, AutomationHelper::generateAutomationId(m_tabs[i].label, QStringLiteral("tab"), QString::fromLatin1(kScreen)));
        connect(tab, &QPushButton::clicked, this, [this, i] { tapTab(i); });
        cellRow->addWidget(tab);
        // Each tab gets a mark, whatever the mode, so that marks and buttons share their index;
        // refreshSelection() shows or hides them.
        auto* mark = new SvgPicture(editIcon, cell);
        mark->setObjectName(QStringLiteral("tabEditMark"));
        mark->setFixedSize(16, 16);
        cellRow->addWidget(mark);
        m_tabButtons.append(tab);
        m_editMarks.append(mark);
        tabs->addWidget(cell);
    }
    if (m_editMode)
        tabs->addWidget(buildAddPage(strip));
    tabs->addStretch(1);
    area->setWidget(strip);
    return area;
}

// The segments share the width through equal stretch factors. No edit marks are made here, so
// showsEditMark() answers false for each position in this layout.
QWidget* QirMainTabbar::buildSegments(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("tabbarSegments"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget(area);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(6);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (int i = 0; i < m_tabs.size(); ++i) {
        auto* segment = new QPushButton(m_tabs[i].label, body);
        segment->setCursor(Qt::PointingHandCursor);
        AutomationHelper::withAutomationId(
            segment,
            AutomationHelper::generateAutomationId(m_tabs[i].label, QStringLiteral("tab"), QString::fromLatin1(kScreen)));
        connect(segment, &QPushButton::clicked, this, [this, i] { tapTab(i); });
        segments->addWidget(segment, 1);
        m_tabButtons.append(segment);
    }
    column->addLayout(segments);
    if (m_editMode)
        column->addWidget(buildAddPage(body), 0, Qt::AlignLeft);
    area->setWidget(body);
    return area;
}

// Called by both layouts, and only in edit mode; that is why m_addPage stays null otherwise. The
// button belongs to `parent`, and m_addPage merely points at it.
QPushButton* QirMainTabbar::buildAddPage(QWidget* parent)
{
    m_addPage = new QPushButton(QStringLiteral("Хуудас нэмэх"), parent);
    m_addPage->setObjectName(QStringLiteral("tabbarAddPage"));
    m_addPage->setFlat(true);
    m_addPage->setCursor(Qt::PointingHandCursor);
    m_addPage->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1;"
                                            " font-weight: 600; font-size: 14px; padding: 6px 10px; }")
                                 .arg(QColor(currentTheme().colorScheme.primary).name()));
    connect(m_addPage, &QPushButton::clicked, this, [this] {
        if (m_onAddPage)
            m_onAddPage();
    });
    return m_addPage;
}

QList<QAbstractButton*> QirMainTabbar::tabButtons() const
{
    return m_tabButtons;
}

// isHidden() reports the mark's own flag as refreshSelection() set it, so the answer holds even
// while the bar itself is not on screen. Positions out of range give false.
bool QirMainTabbar::showsEditMark(int position) const
{
    return position >= 0 && position < m_editMarks.size() && !m_editMarks[position]->isHidden();
}

// The style goes by position, whereas the mark compares the tab's id with the selected index. The
// size check on the marks is needed for the segments, which have none.
void QirMainTabbar::refreshSelection()
{
    const int selected = m_controller ? m_controller->index() : 0;
    const QRgb primary = currentTheme().colorScheme.primary;
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        QAbstractButton* button = m_tabButtons[i];
        button->setStyleSheet(m_mobile ? tabbarSegmentStyle(i == selected, primary) : tabbarTabStyle(i == selected, primary));
        if (i < m_editMarks.size())
            m_editMarks[i]->setVisible(m_editMode && m_tabs[i].id == selected);
    }
}

// Tapping the selected tab starts no slide but still runs the callback, so the callback can react
// to a second tap. Positions out of range do neither.
void QirMainTabbar::tapTab(int position)
{
    if (position < 0 || position >= m_tabs.size())
        return;
    if (m_controller && m_controller->index() != position)
        m_controller->animateTo(position);
    if (m_onTap)
        m_onTap(position);
}

QPixmap QirMainTabbar::layoutPixmap(bool showGrid, QRgb colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colour));
    // Shapes are laid out on a 24 × 24 grid and scaled: size 48 gives a unit of 2.
    const double unit = size / 24.0;
    if (showGrid) {
        // Squares of 7 units start at 4 and 13, so they end at 11 and 20: a gap of 2 between them
        // and a margin of 4 on both sides.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                painter.drawRoundedRect(QRectF((4 + c * 9) * unit, (4 + r * 9) * unit, 7 * unit, 7 * unit), unit, unit);
    } else {
        // Rows start at 5, 11 and 17 and are 3 units high. In each, a bullet spans 3 to 6 and a
        // bar 8 to 21, leaving 3 units at either side.
        for (int r = 0; r < 3; ++r) {
            painter.drawRoundedRect(QRectF(3 * unit, (5 + r * 6) * unit, 3 * unit, 3 * unit), unit, unit);
            painter.drawRoundedRect(QRectF(8 * unit, (5 + r * 6) * unit, 13 * unit, 3 * unit), unit, unit);
        }
    }
    return pixmap;
}

void QirMainTabbar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(kTabbarLineColour));
}

} // namespace zarv
