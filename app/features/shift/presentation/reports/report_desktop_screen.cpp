/*
 * Lets the user pick a report and shows it, either beside a sidebar or in a full-screen dialog.
 * The constructor settles on one layout. In the desktop layout, select and showEvent both lead to
 * rebuild, which asks buildMenus for the current entries, remakes the sidebar buttons and swaps
 * the right pane only if another title is due. Reports are made lazily through each entry's
 * builder, so one that is never chosen is never constructed. The mobile layout has no sidebar, and
 * rebuild does nothing there.
 */
#include "features/shift/presentation/reports/report_desktop_screen.h"

#include "features/shift/presentation/reports/report_desktop_detail_screen.h"
#include "features/shift/presentation/reports/report_payment_type_detail_screen.h"
#include "features/shift/presentation/reports/report_support.h"
#include "features/shift/presentation/reports/report_widgets.h"
#include "features/shift/presentation/shift_report_detail.h"

#include "foundation/runtime/service_locator.h"
#include "kit/controls/default_settings_button.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/layout/split_screen_wrapper.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Note the order: kind comes first here, while generateAutomationId takes the name first.
QString reportAutomationId(const QString& kind, const QString& name, const QString& number = QString())
{
    return AutomationHelper::generateAutomationId(name, kind, QStringLiteral("report"), number);
}

// Titles double as identity: rebuild compares them to decide whether the shown report may stay, so
// they must differ from one another.
const QString kShiftClosingReportTitle = QStringLiteral("Ээлж хаалтын тайлан");
const QString kPaymentTypeReportTitle = QStringLiteral("Төлбөрийн төрөл");

} // namespace

ReportDesktopScreen::ReportDesktopScreen(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("ReportDesktopScreen"));
    // Decided once from the parent; a later change of window size does not switch the layout.
    m_mobile = screenStateOf(parent) == ScreenState::mobile;
    if (m_mobile)
        buildMobile();
    else
        buildDesktop();
}

QList<ReportDesktopScreen::Entry> ReportDesktopScreen::buildMenus() const
{
    const bool appointment = ReportSupport::isAppointment();
    const QString sales = AppLocalizations().reportSales();
    // The builders capture this pointer and not the screen itself, so an Entry stays usable as
    // long as the ProviderScope lives.
    ProviderScope* scope = &m_scope;
    QList<Entry> entries;
    if (!appointment)
        entries.append({sales, [sales] { return new ReportDesktopDetailScreen(sales); }});
    entries.append({kShiftClosingReportTitle, [scope] { return new ShiftReportDetail(*scope); }});
    if (!appointment)
        entries.append({kPaymentTypeReportTitle, [] { return new ReportPaymentTypeDetailScreen(kPaymentTypeReportTitle); }});
    return entries;
}

int ReportDesktopScreen::shownIndex() const
{
    // The stored index is not corrected. With 2 selected and only one entry left, 0 is shown, and
    // 2 returns once three entries exist again.
    return m_selectedIndex < buildMenus().size() ? m_selectedIndex : 0;
}

// `position` must not be negative; one past the end falls back to the first entry.
void ReportDesktopScreen::select(int position)
{
    m_selectedIndex = position;
    rebuild();
}

void ReportDesktopScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The POS mode may have changed while the screen was hidden, so the entries are worked out
    // again on each show.
    rebuild();
}

void ReportDesktopScreen::buildDesktop()
{
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    QLabel* title = reportLabel(AppLocalizations().menuReports(), 22, FontWeight::w700, 0xFF111827, left);
    title->setAlignment(Qt::AlignCenter);
    padLabel(title, 24, 0, 16, 0);
    AutomationHelper::withAutomationId(title, reportAutomationId(QStringLiteral("text"), QStringLiteral("title")));
    leftColumn->addWidget(title);
    auto* scroll = new QScrollArea(left);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* buttons = new QWidget;
    m_sidebar = new QVBoxLayout(buttons);
    m_sidebar->setContentsMargins(0, 0, 0, 0);
    m_sidebar->setSpacing(18);
    scroll->setWidget(buttons);
    leftColumn->addWidget(scroll, 1);

    // The right side starts as an empty placeholder. Both m_sidebar and m_split must be set before
    // the rebuild below, which fills them.
    m_split = new SplitScreenWrapper(left, new QWidget, 1, 3, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_split);
    rebuild();
}

void ReportDesktopScreen::rebuild()
{
    if (m_mobile || !m_sidebar)
        return;
    const QList<Entry> entries = buildMenus();
    // The same rule as shownIndex, applied to the list already at hand so that button and report
    // agree.
    const int shown = m_selectedIndex < entries.size() ? m_selectedIndex : 0;

    while (QLayoutItem* item = m_sidebar->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The tapped button may be among them: it goes once its signal is over.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting it does not delete its widget.
        // The trailing stretch comes through here too, as an item without a widget.
        delete item;
    }
    const ColorScheme& colours = currentTheme().colorScheme;
    for (int position = 0; position < entries.size(); ++position) {
        auto* button = new QPushButton(entries.at(position).title, m_sidebar->parentWidget());
        // Automation numbers count from 1, so position 0 gets "1".
        AutomationHelper::withAutomationId(
            button, reportAutomationId(QStringLiteral("button"), QStringLiteral("sidebar_button"), QString::number(position + 1)));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        // A click toggles a checkable button by itself; the rebuild that follows through select
        // sets the state from the index again.
        button->setChecked(position == shown);
        const bool chosen = position == shown;
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 0; font-size: 15px; font-weight: 500; "
                                             "min-height: 75px; max-height: 75px; padding: 0; background: %1; color: %2; }")
                                  .arg(chosen ? cssColour(colours.primary) : QStringLiteral("transparent"),
                                       chosen ? cssColour(colours.onPrimary) : cssColour(0xFF111827)));
        connect(button, &QPushButton::clicked, this, [this, position] { select(position); });
        m_sidebar->addWidget(button);
    }
    m_sidebar->addStretch(1);

    // The chosen report keeps its state while it stays chosen.
    if (m_shown && m_shownTitle == entries.at(shown).title)
        return;
    m_shownTitle = entries.at(shown).title;
    QWidget* report = entries.at(shown).builder();
    m_split->setRight(report);
    m_shown = report;
}

void ReportDesktopScreen::buildMobile()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    QLabel* title = reportLabel(AppLocalizations().menuReports(), 24, FontWeight::w700, 0xFF111827, this);
    AutomationHelper::withAutomationId(title, reportAutomationId(QStringLiteral("text"), QStringLiteral("title")));
    column->addWidget(title);
    SettingsButtonPictures pictures;
    pictures.icon = kitIcon(KitIcon::weekView, 0xFF111827);
    auto* sales = new DefaultSettingsButton([this] { openSalesReport(); }, AppLocalizations().reportSales(), pictures, this);
    AutomationHelper::withAutomationId(sales, reportAutomationId(QStringLiteral("button"), QStringLiteral("sales_report")));
    column->addWidget(sales);
    column->addStretch(1);
}

void ReportDesktopScreen::openSalesReport()
{
    const auto dialogs = getIt.find<DialogService>();
    // Checked before the report is created: its constructor starts a fetch at once, which would be
    // wasted without a dialog to show it.
    if (!dialogs)
        return;
    const QString title = AppLocalizations().reportSales();
    dialogs->showFullscreenDialogBox(new ReportDesktopDetailScreen(title, this), title);
}

} // namespace zarv
