/*
 * Builds the appointment list page and keeps it in step with the list notifier. Clicks, searches
 * and page changes go to the notifier; its new state comes back through one listener to render(),
 * which sets the controls, picks the page of the table card and lets renderItems() rebuild the
 * rows. The rows come from the grouped-items provider, while the state supplies the offset, the
 * messages and the counts. A date range is held in m_pendingRange while it is being picked and
 * reaches the notifier only when confirmed. The constructor subscribes last, because the listener
 * runs at once.
 */
#include "features/appointments/presentation/appointment_list_screen.h"

#include "backend/domain/customer_helpers.h"
#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/presentation/appointment_status_helpers.h"
#include "features/appointments/presentation/appointment_table_header.h"
#include "features/appointments/presentation/appointment_table_row.h"
#include "features/appointments/presentation/create_order_dialog.h"
#include "features/appointments/presentation/look_animation.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/pagination_footer.h"
#include "kit/controls/qir_date_field.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_search_bar.h"
#include "kit/controls/tezo_header_bar.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_extensions.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

namespace zarv {

namespace {

// A missing value gives an invalid QDate; otherwise the time of day is dropped.
QDate dayOf(const std::optional<DateTime>& value)
{
    if (!value)
        return {};
    const DateTime::Parts p = value->parts();
    return QDate(p.year, p.month, p.day);
}

// The button has no parent yet and no icon: the caller places it, and render() sets the icon
// because it gives way to a spinner.
QToolButton* headerIconButton(const QString& objectName, const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    return button;
}

QLabel* centredText(const QString& text, QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 15px;"));
    return label;
}

// The banner and the error page share this look; the caller connects the click.
QPushButton* retryButton(QWidget* parent, const QString& objectName)
{
    auto* button = new QPushButton(kitIcon(KitIcon::sync, 0xFF1E88E5), QStringLiteral("Дахин татах"), parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #1E88E5; font-weight: 600; border: none; padding: 4px 8px; }"));
    return button;
}

} // namespace

void openCreateOrderDialog(ProviderScope& scope)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    AppointmentListNotifier& notifier = scope.read(appointmentListProvider);
    // The dialog's callback holds the notifier by reference and may run long after this function
    // has returned, so the scope must keep the notifier alive while the dialog is open.
    startDetached(showCreateOrderDialog(*dialogs,
                                        [&notifier](AppointmentOrderRequest request) {
                                            return notifier.createAppointmentOrder(std::move(request));
                                        }),
                  QStringLiteral("[Appointments] create order"));
}

// ---- List screen ---------------------------------------------------------------------------

AppointmentListScreen::AppointmentListScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(scope.read(appointmentListProvider))
    , m_pendingRange(m_notifier.state().dateRange)
    , m_bank(headerIconButton(QStringLiteral("appointmentBankStatement"), QStringLiteral("Банкны хуулга татах")))
    , m_bankSpinner(new BusySpinner(SpinnerKind::circular, 0xFF448AFF, 20, m_bank))
    , m_refresh(headerIconButton(QStringLiteral("appointmentRefresh"), QStringLiteral("Шинэчлэх")))
    , m_refreshSpinner(new BusySpinner(SpinnerKind::circular, 0xFF448AFF, 20, m_refresh))
    , m_headerBar(new TezoHeaderBar(scope, {m_bank, m_refresh}, this))
    , m_filterButton(new QToolButton)
    , m_search(new QirSearchBar({.hintText = QStringLiteral("Sale order / Invoice хайх"),
                                 .onChanged = [this](const QString& text) { m_notifier.setSearchText(text); },
                                 .onClear = [this] { m_notifier.setSearchText(QString()); },
                                 .borderRadius = 10,
                                 .fillColor = 0xFFF4F7FB}))
    , m_create(new QirDynamicButton({.height = 42, .label = QStringLiteral("Захиалга үүсгэх"), .leadingIcon = KitIcon::add,
                                     .borderRadius = 10}))
    , m_banner(new QFrame(this))
    , m_bannerText(new QLabel(m_banner))
    , m_bannerRetry(retryButton(m_banner, QStringLiteral("appointmentBannerRetry")))
    , m_tableScroll(new QScrollArea(this))
    , m_table(new QWidget)
    , m_body(new QStackedWidget(m_table))
    , m_loadingPage(new QWidget)
    , m_errorPage(new QWidget)
    , m_errorText(centredText(QString(), m_errorPage, QStringLiteral("appointmentErrorText")))
    , m_errorRetry(retryButton(m_errorPage, QStringLiteral("appointmentErrorRetry")))
    , m_emptyPage(new QWidget)
    , m_rowsScroll(new QScrollArea)
    , m_footer(new PaginationFooter({}, this))
{
    setObjectName(QStringLiteral("AppointmentListScreen"));
    // A plain QWidget subclass does not paint a style-sheet background by itself; without this
    // attribute the page colour would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#AppointmentListScreen { background: #F4F7FB; }"));

    // Centres a spinner of 20 in a button of 40: (40 - 20) / 2 = 10. The header spinners are
    // placed by hand, as the buttons have no layout.
    m_bankSpinner->move(10, 10);
    m_refreshSpinner->move(10, 10);
    connect(m_bank, &QToolButton::clicked, this, [this] { startDetached(m_notifier.fetchBankStatement(), QStringLiteral("[Appointments] bank statement")); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { startDetached(m_notifier.loadAppointments(), QStringLiteral("[Appointments] refresh")); });

    // ---- Filter bar
    auto* filterBar = new QFrame(this);
    filterBar->setObjectName(QStringLiteral("appointmentFilterBar"));
    filterBar->setStyleSheet(QStringLiteral("#appointmentFilterBar { background: white; border-radius: 14px; }"));
    auto* filters = new QHBoxLayout(filterBar);
    filters->setContentsMargins(14, 10, 14, 10);
    filters->setSpacing(8);

    auto* tabs = new QFrame(filterBar);
    tabs->setObjectName(QStringLiteral("appointmentStatusTabs"));
    tabs->setStyleSheet(QStringLiteral("#appointmentStatusTabs { background: #F1F4F8; border-radius: 10px; }"));
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    // render() matches the tabs to its own list of filters by position, so a tab added or moved
    // here must be added or moved there too.
    const QList<std::pair<AppointmentStatusFilter, QString>> tabValues{{AppointmentStatusFilter::all, QStringLiteral("Бүгд")},
                                                                        {AppointmentStatusFilter::paid, QStringLiteral("Төлсөн")},
                                                                        {AppointmentStatusFilter::unpaid, QStringLiteral("Төлөөгүй")}};
    for (const auto& [value, label] : tabValues) {
        auto* tab = new QPushButton(label, tabs);
        tab->setObjectName(QStringLiteral("appointmentStatusTab"));
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFixedSize(76, 34);
        // The effect belongs to the tab once it is set, so the look callback may use both pointers
        // as long as the tab lives.
        auto* shadow = new QGraphicsDropShadowEffect(tab);
        shadow->setBlurRadius(6);
        shadow->setOffset(0, 1);
        tab->setGraphicsEffect(shadow);
        // Selected: white with a light shadow and bold blue text; unselected: no fill, grey text.
        m_tabLooks.append(new LookAnimation(tab, std::chrono::milliseconds(200), [tab, shadow](double t) {
            // The fill fades from a fully transparent white, not a transparent black, so the steps
            // between show no grey. A font weight given as a word cannot be blended, so it
            // switches at the half: 0.4 is normal, 0.5 is bold.
            tab->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 8px; padding: 0;"
                                              " font-size: 13px; color: %1; background: %2; font-weight: %3; }")
                                   .arg(cssColour(lerpColour(0xFF6B7280, 0xFF1565C0, t)), cssColour(lerpColour(0x00FFFFFF, 0xFFFFFFFF, t)),
                                        t >= 0.5 ? QStringLiteral("bold") : QStringLiteral("normal")));
            shadow->setColor(QColor::fromRgba(lerpColour(0x00000000, 0x1F000000, t)));
        }));
        // The filter is copied into the handler, since the loop's binding is gone by the time the
        // tab is clicked.
        connect(tab, &QPushButton::clicked, this, [this, v = value] { m_notifier.setStatusFilter(v); });
        tabRow->addWidget(tab);
        m_tabs.append(tab);
    }
    filters->addWidget(tabs);
    auto* divider = new QFrame(filterBar);
    divider->setFixedSize(1, 30);
    divider->setStyleSheet(QStringLiteral("background: #E5E7EB;"));
    filters->addWidget(divider);

    // The field opens with the range the notifier already holds, each end as the start of its
    // local day; with no range it gets an empty list.
    auto dates = std::make_shared<DateList>();
    if (m_pendingRange) {
        dates->append(DateTime::local(m_pendingRange->start.year(), m_pendingRange->start.month(), m_pendingRange->start.day()));
        dates->append(DateTime::local(m_pendingRange->end.year(), m_pendingRange->end.month(), m_pendingRange->end.day()));
    }
    m_dateField = new QirDateField({.hintText = QStringLiteral("Огноо шүүх"),
                                    .height = 42,
                                    .width = 270,
                                    .fieldType = QirDateFieldType::range,
                                    .value = dates,
                                    .onChanged =
                                        [this](const DateList& picked) {
                                            // A day that is not chosen yet is passed on as an
                                            // empty entry, so the position of each end is kept.
                                            QList<std::optional<QDate>> days;
                                            for (const std::optional<DateTime>& d : picked)
                                                days.append(d ? std::optional<QDate>(dayOf(d)) : std::nullopt);
                                            // Picking changes only the pending range and the look
                                            // of the filter button. The list is asked for the
                                            // range when the field reports that the user is done.
                                            pickDates(days);
                                        },
                                    .showPresets = true,
                                    .boxed = true,
                                    .onDone = [this] { confirmDates(); }},
                                   filterBar);
    m_dateField->setObjectName(QStringLiteral("appointmentDateField"));
    filters->addWidget(m_dateField);

    m_filterButton->setObjectName(QStringLiteral("appointmentDateFilterButton"));
    m_filterButton->setFixedSize(42, 42);
    m_filterButton->setIconSize(QSize(20, 20));
    m_filterButton->setCursor(Qt::PointingHandCursor);
    // On: a date filter is set (red, a close icon); off: none (grey, a filter icon).
    m_filterLook = new LookAnimation(
        m_filterButton, std::chrono::milliseconds(200),
        [button = m_filterButton](double t) {
            // The colour blends over the whole run, but an icon cannot, so filter turns to close
            // at the half.
            const QRgb iconColour = lerpColour(0xFF6B7280, 0xFFE53935, t);
            button->setIcon(t >= 0.5 ? kitIcon(KitIcon::close, iconColour) : kitIcon(KitIcon::filter, iconColour));
            button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; background: %2; border-radius: 10px; }")
                                      .arg(cssColour(lerpColour(0xFFDDE4EE, 0xFFE53935, t)), cssColour(lerpColour(0xFFF0F4F9, 0xFFFFEBEE, t))));
        },
        m_pendingRange.has_value());
    connect(m_filterButton, &QToolButton::clicked, this, [this] {
        const AppointmentListState& state = m_notifier.state();
        // Presses are ignored while the list loads, so the filter does not change under a request
        // that is running.
        if (state.isLoading)
            return;
        // Either range is enough to clear. With days picked but not confirmed the state has no
        // range, yet the button already shows the close icon, and a press must then drop the
        // picked days.
        if (m_pendingRange || state.dateRange) {
            m_pendingRange.reset();
            m_dateField->setDates({});
            m_notifier.setDateRange(std::nullopt);
        } else {
            m_notifier.setDateRange(m_pendingRange);
        }
        // Drawn here as well, because dropping a range that was only pending leaves the notifier's
        // range as it was, and the button should not depend on a state change to lose its red
        // look.
        renderDateFilter(m_notifier.state());
    });
    filters->addWidget(m_filterButton);
    filters->addStretch(1);
    // 300 wide where the bar has the room; in a narrower window (1024) the search box gives
    // way, down to 160, so that no control of the bar lies under another.
    m_search->setObjectName(QStringLiteral("appointmentSearch"));
    m_search->setFixedHeight(42);
    m_search->setMinimumWidth(160);
    m_search->setMaximumWidth(300);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    filters->addWidget(m_search, 100); // takes the room first, up to its 300
    m_create->setObjectName(QStringLiteral("appointmentCreateOrder"));
    filters->addWidget(m_create);

    // ---- Stale-data banner
    m_banner->setObjectName(QStringLiteral("appointmentStaleBanner"));
    m_banner->setStyleSheet(QStringLiteral("#appointmentStaleBanner { background: #FFFAEB; border: 1px solid #FEDF89; border-radius: 10px; }"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 6, 8, 6);
    bannerRow->addWidget(kitIconLabel(KitIcon::sync, 0xFFB54708, 18, m_banner));
    m_bannerText->setObjectName(QStringLiteral("appointmentStaleText"));
    m_bannerText->setStyleSheet(QStringLiteral("color: #B54708; font-size: 13px; background: transparent; border: none;"));
    bannerRow->addWidget(m_bannerText, 1);
    bannerRow->addWidget(m_bannerRetry);
    // The banner's retry and the one on the error page start the same reload; which of the two is
    // seen depends on whether there are rows to show.
    connect(m_bannerRetry, &QPushButton::clicked, this, [this] { startDetached(m_notifier.retryLoadAppointments(), QStringLiteral("[Appointments] retry")); });

    // ---- Table card: header and body scroll sideways together, the rows also up and down.
    auto* loading = new QVBoxLayout(m_loadingPage);
    loading->addWidget(new BusySpinner(SpinnerKind::circular, 0xFF448AFF, 36, m_loadingPage), 0, Qt::AlignCenter);

    auto* error = new QVBoxLayout(m_errorPage);
    error->addStretch(1);
    error->addWidget(kitIconLabel(KitIcon::sync, 0xFFBDBDBD, 56, m_errorPage), 0, Qt::AlignHCenter);
    error->addWidget(m_errorText);
    error->addWidget(m_errorRetry, 0, Qt::AlignHCenter);
    error->addStretch(1);
    connect(m_errorRetry, &QPushButton::clicked, this, [this] { startDetached(m_notifier.retryLoadAppointments(), QStringLiteral("[Appointments] retry")); });

    auto* empty = new QVBoxLayout(m_emptyPage);
    empty->addStretch(1);
    empty->addWidget(kitIconLabel(KitIcon::note, 0xFFBDBDBD, 56, m_emptyPage), 0, Qt::AlignHCenter);
    empty->addWidget(centredText(QStringLiteral("Захиалга олдсонгүй"), m_emptyPage, QStringLiteral("appointmentEmptyText")));
    empty->addStretch(1);

    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("appointmentRows"));
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The stretch stays last, as renderItems() inserts its widgets in front of it; it pushes a
    // short list to the top instead of spreading the rows over the height.
    m_rowsLayout->addStretch(1);
    m_rowsScroll->setWidget(rows);
    // The rows take the width of the viewport, which is that of the table, and so line up with the
    // header above.
    m_rowsScroll->setWidgetResizable(true);
    m_rowsScroll->setFrameShape(QFrame::NoFrame);
    // Sideways scrolling is left to the outer area. A bar of its own here would let the rows slide
    // away from their header.
    m_rowsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsScroll->setObjectName(QStringLiteral("appointmentRowsScroll"));

    // render() picks a page by its pointer and not by its index, so the order in which they are
    // added does not matter.
    m_body->addWidget(m_loadingPage);
    m_body->addWidget(m_errorPage);
    m_body->addWidget(m_emptyPage);
    m_body->addWidget(m_rowsScroll);

    m_table->setObjectName(QStringLiteral("appointmentTable"));
    // In a window narrower than this the table keeps its width and the outer area scrolls
    // sideways, rather than squeezing the columns.
    m_table->setMinimumWidth(AppointmentTableColumns::kMinWidth);
    m_table->setStyleSheet(QStringLiteral("#appointmentTable { background: white; }"));
    auto* tableColumn = new QVBoxLayout(m_table);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(0);
    tableColumn->addWidget(new AppointmentTableHeader(m_table));
    tableColumn->addWidget(m_body, 1);
    m_tableScroll->setObjectName(QStringLiteral("appointmentTableCard"));
    m_tableScroll->setWidget(m_table);
    m_tableScroll->setWidgetResizable(true);
    m_tableScroll->setFrameShape(QFrame::NoFrame);
    // The outer area does not scroll up and down, so the header stays in view while the rows move
    // inside their own area.
    m_tableScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableScroll->setStyleSheet(QStringLiteral("#appointmentTableCard { background: white; border-radius: 14px; }"));

    m_footer->setObjectName(QStringLiteral("appointmentFooter"));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 16, 20, 16);
    body->setSpacing(12);
    body->addWidget(filterBar);
    body->addWidget(m_banner);
    body->addWidget(m_tableScroll, 1);
    body->addWidget(m_footer);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_headerBar);
    column->addLayout(body, 1);

    // Coming back to the application reloads the page with the filters in force.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Only the change to active loads; going to the background starts nothing.
            if (state == Qt::ApplicationActive)
                startDetached(m_notifier.loadAppointments(), QStringLiteral("[Appointments] resume"));
        });

    // The table's items follow the list before this screen hears of a change.
    m_groupedItems = &m_scope.read(appointmentGroupedItemsProvider);
    // Fire::nowAndOnChange calls render() from within this line, so the widgets, the layouts and
    // m_groupedItems must be in place before it. Anything render() comes to need has to be set up
    // above.
    m_subscription = m_notifier.listen([this](const AppointmentListState& state) { render(state); }, Fire::nowAndOnChange);
}

AppointmentListScreen::~AppointmentListScreen() = default;

// Runs on each change in the date field and loads nothing: it notes the range and updates the
// filter button, which can turn red before the list is filtered.
void AppointmentListScreen::pickDates(const QList<std::optional<QDate>>& picked)
{
    // The days picked, earlier first; one day gives a one-day range.
    const std::optional<CustomerDateRange> range = dateRangeFromSelection(picked);
    // The helper returns the customer screens' range type, which is copied field by field into the
    // list's own; no range there means no pending range here.
    m_pendingRange = range ? std::optional<AppointmentDateRange>(AppointmentDateRange{range->start, range->end}) : std::nullopt;
    renderDateFilter(m_notifier.state());
}

// With nothing picked this passes on no range, the same value the filter button sends to clear the
// filter.
void AppointmentListScreen::confirmDates()
{
    applyDateRange(m_pendingRange);
}

void AppointmentListScreen::applyDateRange(std::optional<AppointmentDateRange> range)
{
    m_notifier.setDateRange(range);
}

void AppointmentListScreen::renderDateFilter(const AppointmentListState& state)
{
    // Either range counts, the same test the button's click makes, so the icon shown and the
    // effect of a press agree.
    const bool filtered = m_pendingRange.has_value() || state.dateRange.has_value();
    m_filterButton->setToolTip(filtered ? QStringLiteral("Шүүлт арилгах") : QStringLiteral("Огноогоор шүүх"));
    m_filterLook->setOn(filtered);
}

// Runs once from the constructor and then on each change of the list's state. It sets the controls
// from the state alone, apart from the pending dates and the grouped items, so it may be run again
// with the same state.
void AppointmentListScreen::render(const AppointmentListState& state)
{
    // Either job blocks both header buttons, so a refresh and a bank statement cannot be started
    // on top of each other from here; the spinner shows only on the one that is running.
    const bool busy = state.isLoading || state.isBankStatementFetching;
    m_bank->setEnabled(!busy);
    // The icon is emptied because the spinner is drawn over the same spot.
    m_bank->setIcon(state.isBankStatementFetching ? QIcon() : kitIcon(KitIcon::briefcase, 0xFF448AFF));
    m_bankSpinner->setVisible(state.isBankStatementFetching);
    m_refresh->setEnabled(!busy);
    m_refresh->setIcon(state.isLoading ? QIcon() : kitIcon(KitIcon::sync, 0xFF448AFF));
    m_refreshSpinner->setVisible(state.isLoading);

    // Must list the filters in the order of the tabs made in the constructor: tab 1 is compared
    // with values[1], the paid filter.
    const QList<AppointmentStatusFilter> values{AppointmentStatusFilter::all, AppointmentStatusFilter::paid, AppointmentStatusFilter::unpaid};
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setChecked(values[i] == state.statusFilter);
        m_tabLooks[i]->setOn(values[i] == state.statusFilter);
    }
    renderDateFilter(state);
    QirDynamicButtonSettings create = m_create->settings();
    // While the list loads no handler is set, so a tap has nothing that would open the dialog.
    // Both states are written each time, as the settings are replaced as a whole.
    create.onTap = state.isLoading ? std::function<void()>() : std::function<void()>([this] { openCreateOrderDialog(m_scope); });
    m_create->setSettings(create);

    const QStringList ids = appointmentIds(state.filteredAppointments);
    // An error with rows still on hand shows the banner above them; the same error with no rows
    // leaves the banner hidden and takes the error page instead.
    m_banner->setVisible(state.errorMessage.has_value() && !ids.isEmpty());
    m_bannerText->setText(state.errorMessage.value_or(QString()));

    // The order decides: loading hides an older error, an error with no rows comes before the
    // plain empty page, and the rows are shown only when there are some.
    if (state.isLoading) {
        m_body->setCurrentWidget(m_loadingPage);
    } else if (state.errorMessage && ids.isEmpty()) {
        m_errorText->setText(*state.errorMessage);
        m_body->setCurrentWidget(m_errorPage);
    } else if (ids.isEmpty()) {
        m_body->setCurrentWidget(m_emptyPage);
    } else {
        m_body->setCurrentWidget(m_rowsScroll);
    }
    // Called whichever page is showing, so the row widgets follow the items even while the spinner
    // covers them.
    renderItems(state);

    // The footer goes by the total and not by the rows shown: a page whose filter leaves no rows
    // still has its footer, so the user can move on to another page.
    m_footer->setVisible(state.total > 0);
    m_footer->setSettings({.offset = static_cast<int>(state.offset),
                           .pageSize = static_cast<int>(state.limit),
                           .total = static_cast<int>(state.total),
                           .rowsOnPage = static_cast<int>(ids.size()),
                           .loading = state.isLoading,
                           .onFirst = [this] { m_notifier.goToFirstPage(); },
                           .onPrevious = [this] { m_notifier.previousPage(); },
                           .onNext = [this] { m_notifier.nextPage(); },
                           .onLast = [this] { m_notifier.goToLastPage(); },
                           .onPage = [this](int page) { m_notifier.goToPage(page); }});
}

// Brings the row widgets into line with the grouped items. It works in three steps: collect the
// wanted widgets in order, delete the shown ones that are not wanted, then put the wanted ones in
// place.
void AppointmentListScreen::renderItems(const AppointmentListState& state)
{
    const QList<AppointmentListItem>& items = m_groupedItems->state();
    // With the same items at the same offset nothing is rebuilt. The offset is compared too,
    // because it is part of the number handed to each row.
    if (items == m_shownItems && state.offset == m_shownOffset)
        return;
    // Has to be worked out before m_shownOffset is overwritten just below.
    const bool newPage = state.offset != m_shownOffset;
    m_shownItems = items;
    m_shownOffset = state.offset;

    // Rows are kept by order id, so a row keeps its own state (open invoices, a status
    // change running) across refreshes; group headers are made afresh.
    QHash<QString, AppointmentTableRow*> kept;
    QList<QWidget*> next;
    for (const AppointmentListItem& item : items) {
        if (const auto* row = std::get_if<AppointmentRowItem>(&item)) {
            // Taking the widget out of m_rows means it can be used once: an order id listed twice
            // gets a second widget instead of one widget put in two places.
            AppointmentTableRow* widget = m_rows.take(row->orderId);
            // The position counts on over the pages: index 2 at offset 40 gives 42. A row that is
            // reused gets its new position through setPlacement, since the order may have moved.
            if (!widget)
                widget = new AppointmentTableRow(m_scope, row->index + state.offset, row->orderId, row->isGrouped, m_rowsScroll->widget());
            else
                widget->setPlacement(row->index + state.offset, row->isGrouped);
            kept.insert(row->orderId, widget);
            next.append(widget);
        } else {
            // A new header is not among the shown widgets, so the headers of the last run are
            // removed by the loop below.
            next.append(new InvoiceGroupHeaderRow(std::get<AppointmentGroupHeaderItem>(item), m_rowsScroll->widget()));
        }
    }
    // m_items owns the say over what is shown: rows and headers alike are deleted if they are
    // missing from next. m_rows may still point to deleted rows after this loop, but it is not
    // read again before it is replaced at the end.
    for (QWidget* old : std::as_const(m_items))
        if (!next.contains(old)) {
            m_rowsLayout->removeWidget(old);
            delete old;
        }
    for (int i = 0; i < next.size(); ++i) {
        // Taking each widget out and inserting it at its index sorts old and new ones in a single
        // pass: A, B, C wanted as C, A ends as C, A once B is deleted. For a widget just made the
        // removal does nothing.
        m_rowsLayout->removeWidget(next[i]);
        m_rowsLayout->insertWidget(i, next[i]);
        // A row of an order that left the list stays hidden (it draws nothing).
        auto* row = qobject_cast<AppointmentTableRow*>(next[i]);
        // The cast gives null for a group header, which is therefore shown; a row is shown only
        // while it finds its order.
        next[i]->setVisible(!row || row->order().has_value());
    }
    m_rows = kept;
    m_items = next;
    // Another page starts at the top, while a refresh of the same page leaves the user where they
    // had scrolled to.
    if (newPage)
        m_rowsScroll->verticalScrollBar()->setValue(0);
}

// ---- Home ----------------------------------------------------------------------------------

AppointmentHomeScreen::AppointmentHomeScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_list(new AppointmentListScreen(scope, this))
{
    setObjectName(QStringLiteral("AppointmentHomeScreen"));
    auto* column = new QVBoxLayout(this);
    // No margins, so the list fills the whole screen; it keeps its own spacing inside.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
}

} // namespace zarv
