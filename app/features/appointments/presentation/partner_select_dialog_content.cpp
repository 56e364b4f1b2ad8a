/*
 * Shows partners in a searchable list that loads page by page, and offers a coroutine that opens
 * this list in a dialog and waits for the choice. Typing, scrolling near the end and the retry
 * buttons start one of two fetch coroutines; these change the state fields and call rebuild(),
 * which discards the body's widgets and builds them again from those fields. A first-page fetch
 * takes a new generation number and a further page borrows the current one, so replies for an
 * older search are dropped after the wait. The list's final height is set later from the event
 * loop, because it depends on the dialog card around the picker.
 */
#include "features/appointments/presentation/partner_select_dialog_content.h"

#include "backend/domain/appointment_company.h"
#include "backend/domain/appointment_customer_repository.h"
#include "features/appointments/domain/sale_order_helpers.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_frame.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/clock.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace zarv {

namespace {

constexpr QRgb kPickerAccent = 0xFF0B86F9;
constexpr QRgb kPickerInk = 0xFF1C1C1E;
constexpr QRgb kPickerGrey = 0xFF8E8E93;
// Shared by the loading, error and nothing-found states, so the body keeps one height while it
// switches between them.
constexpr int kPickerEmptyHeight = 220;
constexpr int kPickerListMaxHeight = 400;
constexpr int kPickerListMinHeight = 160;

/// The text of an additional-data entry whatever its kind, trimmed; empty for none.
QString pickerAnyText(const nlohmann::ordered_json& data, const char* key)
{
    // The key is checked before it is read: operator[] on a const JSON object has no defined
    // result for a missing key.
    if (!data.is_object() || !data.contains(key) || data[key].is_null())
        return {};
    const nlohmann::ordered_json& value = data[key];
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed();
    // A value that is not a string is shown as its JSON text, so the number 57 gives "57".
    return QString::fromStdString(value.dump()).trimmed();
}

/// One entry of the list: a tap runs the callback.
class PartnerTile : public QFrame {
public:
    PartnerTile(std::function<void()> onTap, QWidget* parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing outside the tile cancels the tap. The callback comes last because it may close
        // the dialog that holds this tile.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QPushButton* pickerTextButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(kitIcon(KitIcon::sync, kPickerAccent), text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; font-size: 14px; padding: 6px 10px; }")
                              .arg(cssColour(kPickerAccent)));
    return button;
}

} // namespace

QString customerSelectionDescription(const Customer& customer)
{
    const ErpPartner partner{.id = customer.id, .name = customer.name, .phone = customer.phone,
                             .additionalData = customer.additionalData};
    QStringList parts;
    // The id goes through pickerAnyText() because it may be stored as a number or as a string.
    // With code "C01", no phone and id 57 the result is "C01 | 57".
    for (const QString& part : {orderCustomerStringField(partner, "code"), customer.phone.value_or(QString()).trimmed(),
                                pickerAnyText(customer.additionalData, "odooUserId")})
        if (!part.isEmpty())
            parts.append(part);
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(" | "));
}

PartnerSelectDialogContent::PartnerSelectDialogContent(Settings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("partnerSelectDialog"));
    // Filled in here once, so both fetch methods can use the repository without a null check.
    if (!m_settings.repository)
        m_settings.repository = std::make_shared<AppointmentCustomerRepositoryV2Impl>();
    // Owned by the picker, so a search that is still waiting for its delay ends with it.
    m_searchDebounce = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    connect(m_searchDebounce, &ClockTimer::timeout, this, [this] { startDetached(fetchInitial(), QStringLiteral("[PartnerSelect] search")); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(m_settings.title, this);
    title->setObjectName(QStringLiteral("partnerSelectTitle"));
    setTextLook(title, 18, FontWeight::w700, kPickerInk);
    column->addWidget(title);
    auto* subtitle = new QLabel(m_settings.subtitle, this);
    subtitle->setObjectName(QStringLiteral("partnerSelectSubtitle"));
    subtitle->setWordWrap(true);
    setTextLook(subtitle, 13, FontWeight::w400, kPickerGrey);
    column->addWidget(subtitle);
    m_search = new QirInputField({.hint = QStringLiteral("Нэр, утас, код хайх..."),
                                  .borderType = BorderType::full,
                                  .onChanged = [this](const QString& text) { onSearchChanged(text); },
                                  .suffixIcon = [](QWidget* p) { return kitIconLabel(KitIcon::search, kPickerGrey, 20, p); }},
                                 this);
    m_search->setObjectName(QStringLiteral("partnerSearch"));
    column->addWidget(m_search);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #ffe5e5ea;"));
    column->addWidget(divider);
    m_body = new QWidget(this);
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body);
    m_search->editor()->setFocus();
    rebuild();
    // Started last: before it first waits, fetchInitial() reads the search field and rebuilds the
    // body, so both must exist by now.
    startDetached(fetchInitial(), QStringLiteral("[PartnerSelect] first page"));
}

PartnerSelectDialogContent::~PartnerSelectDialogContent() = default;

// fetchInitial() puts the prefix in front of the repository's refusal itself, so "Timeout" comes
// back as "Timeout", while a blank refusal gives the general message.
QString PartnerSelectDialogContent::describeError(const QString& errorText)
{
    static const QString prefix = QStringLiteral("Exception: ");
    if (errorText.startsWith(prefix)) {
        const QString message = errorText.mid(prefix.size()).trimmed();
        if (!message.isEmpty())
            return message;
    }
    return QStringLiteral("Харилцагчийн мэдээлэл татахад алдаа гарлаа");
}

// A field holding only spaces counts as no search, and the repository then gets no search text
// instead of an empty one.
std::optional<QString> PartnerSelectDialogContent::searchText() const
{
    const QString text = m_search ? m_search->text().trimmed() : QString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QCoro::Task<> PartnerSelectDialogContent::fetchInitial()
{
    // The picker can be destroyed while the request is under way; this pointer then turns null.
    QPointer<PartnerSelectDialogContent> self(this);
    // Raising the number outdates every request still waiting, further pages included. If "a" was
    // request 1 and "ab" is request 2, a late reply to "a" finds 1 against 2 and is dropped.
    const quint64 generation = ++m_generation;
    m_isLoading = true;
    m_error.reset();
    m_loadMoreFailed = false;
    // An outdated fetchMore() returns without clearing this flag, so it is cleared here; otherwise
    // no further page could load for the new search.
    m_isLoadingMore = false;
    m_customers.clear();
    m_offset = 0;
    m_total = 0;
    rebuild();
    // The local copy keeps the repository alive for the whole request, even if the picker and its
    // settings go away meanwhile.
    const std::shared_ptr<AppointmentCustomerRepositoryV2> repository = m_settings.repository;
    QCoro::Task<Result<CustomerPageResult, QString>> asking =
        repository->getCustomers(resolveAppointmentCompanyId(), kPageSize, 0, searchText(), m_settings.isCompany);
    const Result<CustomerPageResult, QString> page = co_await std::move(asking);
    // The pointer is tested first, because reading m_generation needs a living picker. Past this
    // line the reply belongs to the latest search.
    if (!self || generation != m_generation)
        co_return;
    m_isLoading = false;
    if (page.ok()) {
        m_error.reset();
        m_customers = page->customers;
        m_total = page->total;
        // The offset counts the partners received, not the page size, so a short page leaves no
        // gap before the next one.
        m_offset = m_customers.size();
    } else {
        // The repository's refusal is the text of its exception.
        m_error = describeError(QStringLiteral("Exception: ") + page.error());
    }
    rebuild();
}

QCoro::Task<> PartnerSelectDialogContent::fetchMore()
{
    // Stops a second request while one is running, and ends the paging: with 120 matches the pages
    // start at 0, 50 and 100, then 120 >= 120 returns. During a first-page load both counts are 0,
    // so nothing is requested either.
    if (m_isLoadingMore || m_customers.size() >= m_total)
        co_return;
    QPointer<PartnerSelectDialogContent> self(this);
    // Read without raising it, since a further page belongs to the current search. A new search
    // raises it and so outdates this page.
    const quint64 generation = m_generation;
    m_isLoadingMore = true;
    m_loadMoreFailed = false;
    // Redraws the loaded rows with a small spinner below them.
    rebuild();
    const std::shared_ptr<AppointmentCustomerRepositoryV2> repository = m_settings.repository;
    QCoro::Task<Result<CustomerPageResult, QString>> asking =
        repository->getCustomers(resolveAppointmentCompanyId(), kPageSize, m_offset, searchText(), m_settings.isCompany);
    const Result<CustomerPageResult, QString> page = co_await std::move(asking);
    if (!self || generation != m_generation)
        co_return;
    m_isLoadingMore = false;
    if (page.ok()) {
        // The total is taken again from each page, so paging follows a count that changed on the
        // server.
        m_customers.append(page->customers);
        m_total = page->total;
        m_offset = m_customers.size();
    } else {
        // The loaded rows stay. The flag puts a retry button below them and stops onScroll() from
        // asking again by itself.
        m_loadMoreFailed = true;
    }
    rebuild();
}

void PartnerSelectDialogContent::onScroll()
{
    if (!m_list)
        return;
    const QScrollBar* bar = m_list->verticalScrollBar();
    // With a scroll maximum of 900 the next page is requested from 800 on. The failure flag is
    // tested here and not in fetchMore(), so that the retry button can still get through.
    if (bar->value() >= bar->maximum() - 100 && !m_isLoadingMore && !m_loadMoreFailed && m_customers.size() < m_total)
        startDetached(fetchMore(), QStringLiteral("[PartnerSelect] next page"));
}

// The text passed in is not needed: searchText() reads the field when the timer fires, so the
// request carries what stands there then.
void PartnerSelectDialogContent::onSearchChanged(const QString&)
{
    m_searchDebounce->start(std::chrono::milliseconds(400));
}

QWidget* PartnerSelectDialogContent::buildCustomerTile(const Customer& customer, QWidget* parent)
{
    // Compared by id, so the chosen partner is still marked when its name or phone differs from
    // the copy in the settings.
    const bool marked = m_settings.selectedCustomer && m_settings.selectedCustomer->id == customer.id;
    // The partner is captured by value, because fetchInitial() can empty m_customers while this
    // tile still exists.
    auto* tile = new PartnerTile(
        [this, customer] {
            if (m_settings.onSelected)
                m_settings.onSelected(customer);
        },
        parent);
    tile->setObjectName(QStringLiteral("partner_") + customer.id);
    tile->setProperty("marked", marked);
    tile->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name limits the tint to the tile; a plain declaration would also
    // apply to the labels inside it.
    tile->setStyleSheet(marked ? QStringLiteral("#%1 { background: #140b86f9; border-radius: 8px; }").arg(tile->objectName())
                               : QString());
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto* mark = new QLabel(tile);
    mark->setFixedSize(22, 22);
    mark->setAlignment(Qt::AlignCenter);
    if (marked) {
        mark->setPixmap(kitPixmap(KitIcon::check, MaterialColors::white, 16));
        mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 11px;").arg(cssColour(kPickerAccent)));
    } else {
        mark->setStyleSheet(QStringLiteral("border: 1.5px solid #ffc7c7cc; border-radius: 11px;"));
    }
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(customer.name.trimmed(), tile);
    name->setObjectName(QStringLiteral("partnerName"));
    setTextLook(name, 14, marked ? FontWeight::w600 : FontWeight::w500, marked ? kPickerAccent : kPickerInk);
    texts->addWidget(name);
    const QString description = customerSelectionDescription(customer);
    // The "-" stands for a partner with no details; its tile then shows the name alone.
    if (!description.isEmpty() && description != QStringLiteral("-")) {
        auto* second = new QLabel(description, tile);
        second->setObjectName(QStringLiteral("partnerDescription"));
        setTextLook(second, 12, FontWeight::w400, kPickerGrey);
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    return tile;
}

void PartnerSelectDialogContent::rebuild()
{
    // Keep the list's position across a rebuild that appends a page.
    const int scrolled = m_list ? m_list->verticalScrollBar()->value() : 0;
    // The pointers into the old body are cleared before its widgets go. With m_list null,
    // onScroll() and fitListToCard() return at once, which also covers the states that show no
    // list.
    m_tiles.clear();
    m_retry = nullptr;
    m_list = nullptr;
    // takeAt() hands the layout item to the caller but not the widget in it, so each is disposed
    // of separately.
    while (QLayoutItem* item = m_bodyColumn->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Detaching takes the widget off the screen now, while deletion waits for the event
            // loop. A retry button's click can lead here, and deleting the button inside its own
            // signal would crash.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // Centres one widget in an area of fixed height; the layout takes over the parentage of the
    // content passed in.
    const auto emptyArea = [this](QWidget* content) {
        auto* area = new QWidget(m_body);
        area->setObjectName(QStringLiteral("partnerEmptyArea"));
        area->setFixedHeight(kPickerEmptyHeight);
        auto* centre = new QVBoxLayout(area);
        centre->addStretch(1);
        centre->addWidget(content, 0, Qt::AlignCenter);
        centre->addStretch(1);
        m_bodyColumn->addWidget(area);
        return area;
    };
    // The states are tested in order: loading, then error, then nothing found, then the list. Each
    // of the first three returns, so the code after them can rely on having rows.
    if (m_isLoading) {
        emptyArea(new BusySpinner(SpinnerKind::circular, kPickerAccent, 32, m_body));
        return;
    }
    if (m_error && m_customers.isEmpty()) {
        auto* box = new QWidget(m_body);
        auto* column = new QVBoxLayout(box);
        column->setSpacing(8);
        column->addWidget(kitIconLabel(KitIcon::sync, kPickerGrey, 40, box), 0, Qt::AlignCenter);
        auto* message = new QLabel(*m_error, box);
        message->setObjectName(QStringLiteral("partnerError"));
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        setTextLook(message, 14, FontWeight::w400, kPickerInk);
        column->addWidget(message);
        m_retry = pickerTextButton(QStringLiteral("Дахин татах"), "partnerRetry", box);
        connect(m_retry, &QPushButton::clicked, this, [this] { startDetached(fetchInitial(), QStringLiteral("[PartnerSelect] retry")); });
        column->addWidget(m_retry, 0, Qt::AlignCenter);
        emptyArea(box);
        return;
    }
    if (m_customers.isEmpty()) {
        auto* box = new QWidget(m_body);
        auto* column = new QVBoxLayout(box);
        column->addWidget(kitIconLabel(KitIcon::person, kPickerGrey, 40, box), 0, Qt::AlignCenter);
        auto* none = new QLabel(QStringLiteral("Харилцагч олдсонгүй"), box);
        none->setObjectName(QStringLiteral("partnerNone"));
        setTextLook(none, 14, FontWeight::w400, kPickerGrey);
        column->addWidget(none);
        emptyArea(box);
        return;
    }
    m_list = new QScrollArea(m_body);
    m_list->setObjectName(QStringLiteral("partnerList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(m_list);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(2);
    for (const Customer& customer : m_customers) {
        QWidget* tile = buildCustomerTile(customer, rows);
        rowColumn->addWidget(tile);
        m_tiles.append(tile);
    }
    // At most one of the two footers appears, as fetchMore() clears the failure flag when it sets
    // the loading one.
    if (m_loadMoreFailed) {
        m_retry = pickerTextButton(QStringLiteral("Дараагийнхыг дахин татах"), "partnerRetryMore", rows);
        connect(m_retry, &QPushButton::clicked, this, [this] { startDetached(fetchMore(), QStringLiteral("[PartnerSelect] retry next page")); });
        rowColumn->addWidget(m_retry, 0, Qt::AlignCenter);
    } else if (m_isLoadingMore) {
        rowColumn->addWidget(new BusySpinner(SpinnerKind::circular, kPickerAccent, 20, rows), 0, Qt::AlignCenter);
    }
    // Takes up spare height, so that a few rows stay at the top instead of spreading out.
    rowColumn->addStretch(1);
    m_list->setWidget(rows);
    // As tall as its rows up to the cap; shorter where the card has less room.
    m_listWanted = std::min(kPickerListMaxHeight, rows->sizeHint().height() + 2);
    // Rows that ask for 300 px give a list of 302, and rows that ask for 2000 px give the cap of
    // 400.
    m_list->setFixedHeight(m_listWanted);
    // Deferred because the list is not in the layout yet, and during construction the picker may
    // not be inside a dialog either. Passing this as context drops the call if the picker is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { fitListToCard(); });
    m_bodyColumn->addWidget(m_list);
    m_list->verticalScrollBar()->setValue(scrolled);
    // Connected after the position is restored, so that restoring it does not count as the user
    // scrolling.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
}

bool PartnerSelectDialogContent::eventFilter(QObject* watched, QEvent* event)
{
    // The refit waits for the event loop, so that it measures after the layouts have dealt with
    // the new size. The event itself is not consumed.
    if (m_watchedRoute && (watched == m_watchedRoute || watched->parent() == m_watchedRoute) && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { fitListToCard(); });
    return QWidget::eventFilter(watched, event);
}

void PartnerSelectDialogContent::fitListToCard()
{
    if (!m_list)
        return;
    // Climbs the parents to the nearest dialog route, then looks for the scroll area between the
    // picker and the route's frame; that scroll area is the card.
    DialogRoute* route = nullptr;
    for (QWidget* up = parentWidget(); up && !route; up = up->parentWidget())
        route = qobject_cast<DialogRoute*>(up);
    DialogFrame* frame = route ? route->frame() : nullptr;
    QScrollArea* card = nullptr;
    for (QWidget* up = parentWidget(); up && up != frame && !card; up = up->parentWidget())
        card = qobject_cast<QScrollArea*>(up);
    // Outside such a dialog the list simply keeps the height that rebuild() gave it.
    if (!route || !frame || !card || !card->widget() || !card->widget()->layout())
        return;
    // The filters are installed once per route, although this method runs after each rebuild that
    // shows a list. If the watched route is destroyed, the pointer turns null and a new one can
    // take its place.
    if (m_watchedRoute != route) {
        if (m_watchedRoute)
            m_watchedRoute->removeEventFilter(this);
        m_watchedRoute = route;
        route->installEventFilter(this);
        frame->installEventFilter(this);
    }
    // Before the frame has been laid out, the heights below would mean nothing; its later resize
    // event brings the code back here.
    if (frame->height() <= 0)
        return;
    // The card's room in the window less its own chrome (title bar, borders) is what the
    // content may take; the rest of the content keeps its height, the list takes what is left.
    const DialogGeometry::CardBounds bounds = DialogGeometry::custom(route->size());
    // The inset counts twice, for the top and the bottom edge; the smaller of the two limits
    // applies.
    const int room = int(std::min(bounds.maxHeight, route->height() - 2 * bounds.verticalInset));
    const int chrome = frame->height() - card->viewport()->height();
    QWidget* inner = card->widget();
    // The wrapped subtitle makes the height depend on the width, so it is asked for at the
    // viewport's width. The list's present height is taken off to leave everything but the list.
    const int content = inner->layout()->totalHeightForWidth(card->viewport()->width()) - m_list->height();
    // With room 600, chrome 60 and content 190, 350 px are left, so a list wanting 400 gets 350.
    // With room 400 only 150 are left and it gets the minimum of 160. A list wanting just 90 stays
    // at 90: the inner min keeps the lower bound from passing the upper one, which std::clamp
    // requires.
    const int fitted = std::clamp(room - chrome - content, std::min(kPickerListMinHeight, m_listWanted), m_listWanted);
    // A new height can resize the frame and bring another refit through the event filter; leaving
    // an equal height alone lets that settle.
    if (fitted != m_list->height())
        m_list->setFixedHeight(fitted);
}

ErpPartner asErpPartner(const Customer& customer)
{
    return ErpPartner{.id = customer.id, .name = customer.name, .phone = customer.phone, .additionalData = customer.additionalData};
}

// Opens the partner picker in a scrollable card without a title and completes with the
// tapped partner (the picker's dialog closed), none when it was closed otherwise.
QCoro::Task<std::optional<Customer>> pickErpPartner(DialogService& dialogs, QString title, QString subtitle,
                                                 std::optional<Customer> selected, bool isCompany)
{
    // Shared by the tap callback and this coroutine, so the slot lives as long as either still
    // needs it.
    auto picked = std::make_shared<std::optional<Customer>>();
    // The callback must know the picker, but it is created before the picker exists, so it gets
    // this holder, which is filled just after construction. It turns null if the picker is
    // destroyed.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto* picker = new PartnerSelectDialogContent({.title = std::move(title),
                                                   .subtitle = std::move(subtitle),
                                                   .selectedCustomer = std::move(selected),
                                                   .onSelected =
                                                       [picked, holder](const Customer& customer) {
                                                           *picked = customer;
                                                           if (*holder)
                                                               closeDialog(*holder);
                                                       },
                                                   .isCompany = isCompany});
    *holder = picker;
    DialogRoute* route = dialogs.showCustomDialogBox(picker, QString(), {.handler = std::make_shared<DialogHandler>()});
    // Without a route there is no dialog to wait for, so the answer is none.
    if (!route)
        co_return std::nullopt;
    // The route's own result only tells when the dialog has closed. The choice is read from the
    // shared slot, which is still empty if no partner was tapped.
    QCoro::Task<std::optional<QVariant>> closing = route->result();
    co_await std::move(closing);
    co_return *picked;
}


} // namespace zarv
