/*
 * Shows and reprints the report of an earlier shift. Choosing a day fetches its shifts, the first
 * of them is selected, and onSave hands the load to one of three loaders according to the POS
 * setup. The loaders put their result, state and message into members, and rebuild draws the page
 * from those members alone. Two counters, one for the shift list and one for the report, let a
 * reply that was overtaken by a newer request be dropped. Printing works from a separate bill in a
 * holder of no height, which rebuildPrintLayout keeps in step with m_reportData.
 */
#include "features/shift/presentation/shift_report_detail.h"

#include "features/printing/printing_feature.h"
#include "features/shift/domain/shift_close_rules.h"
#include "features/shift/domain/shift_report_rows.h"
#include "features/shift/presentation/shift_report_view.h"
#include "features/shift/presentation/reports/report_widgets.h"
#include "foundation/notifiers/lifetime.h"

#include "backend/network/api_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/state/app_providers.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/default_loading_widget.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

const QString kNoSession = QStringLiteral("Идэвхтэй Odoo session олдсонгүй. Ээлж нээгээгүй байж магадгүй.");
const QString kNoReport = QStringLiteral("Тайлан олдсонгүй");

using ShiftCloseRules::storedPosInfo;

// This and isOdooAppointment exclude each other through posActivity. With Odoo off, or without
// stored POS information, both are false and onSave takes the ordinary loader.
bool isOdooPos()
{
    const std::optional<InfoModel> info = storedPosInfo();
    return info && info->isOdooEnabled.value_or(false) && info->posActivity != QLatin1String("APPOINTMENT");
}

bool isOdooAppointment()
{
    const std::optional<InfoModel> info = storedPosInfo();
    return info && info->posActivity == QLatin1String("APPOINTMENT") && info->isOdooEnabled.value_or(false);
}

// Falls back to 1 when there is no stored POS information or it has no company id, so the ERP
// queries carry a number in either case.
qint64 companyId()
{
    const std::optional<InfoModel> info = storedPosInfo();
    return info && info->companyId ? *info->companyId : 1;
}

// Reads the whole trimmed text as a number or gives nothing: " 12 " becomes 12, while "2a", an
// empty text and an overflowing number give no value.
std::optional<qint64> wholeNumber(const std::optional<QString>& text)
{
    bool ok = false;
    const qint64 value = text.value_or(QString()).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

/// The config and session ids of the open ERP session; both null when none could be read.
struct SessionIds {
    Json configId = nullptr;
    Json sessionId = nullptr;
};

// Asks for the open session and reads both ids from the reply. A failed request is logged and
// leaves both null, so callers treat it like a missing session. The shared pointer is taken by
// value to keep the service alive during the wait.
QCoro::Task<SessionIds> sessionIds(std::shared_ptr<ApiService> api)
{
    SessionIds ids;
    try {
        auto asking = api->checkShiftSessionStatus();
        const GenericResponse status = co_await asking;
        // Yields null for a reply that is no object, a missing key or a value that is no number,
        // so an id is either a whole number or null.
        const auto idOf = [&](const char* key) -> Json {
            if (!status.ret.is_object())
                return nullptr;
            const auto it = status.ret.find(key);
            return it != status.ret.end() && it->is_number() ? Json(it->get<qint64>()) : Json(nullptr);
        };
        ids.configId = idOf("config_id");
        ids.sessionId = idOf("session_id");
    } catch (const std::exception& e) {
        logWarning(QStringLiteral("[ShiftReport] session status failed: ") + QString::fromUtf8(e.what()));
    }
    co_return ids;
}

// The reply must succeed as a whole, and its body may still deny it. {"success": false} fails,
// while a body without the key, or with something other than a boolean there, passes.
bool erpReplySucceeded(const GenericResponse& reply)
{
    if (!reply.success)
        return false;
    // A body that is no object gives end() here, which the next line reads as no objection.
    const auto it = reply.ret.is_object() ? reply.ret.find("success") : reply.ret.end();
    return it == reply.ret.end() || !it->is_boolean() || it->get<bool>();
}

/// The shown text of the step that threw, inside its catch block.
QString errorText()
{
    return shownFailure(QStringLiteral("[ShiftReportDetail] the report failed"), failedSentence());
}

void toast(const QString& message, bool error)
{
    if (const auto toasts = getIt.find<ToastService>()) {
        if (error)
            toasts->showErrorToastMessage(message);
        else
            toasts->showSuccessToastMessage(message);
    }
}

} // namespace

// The chosen day is held twice: as the list shared with the date field, and as formatted text for
// requests and for comparing with the shifts' dates. Both start at today, and changeDay updates
// them together.
ShiftReportDetail::ShiftReportDetail(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_selectedDates(std::make_shared<DateList>(DateList{Clock::instance().now()}))
    , m_selectedDate(Format::formats(Clock::instance().now()))
{
    setObjectName(QStringLiteral("shiftReportDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);

    const bool mobile = screenStateOf(parent) == ScreenState::mobile;
    auto* title = new QLabel(mobile ? QString() : QStringLiteral("Ээлжийн тайлан"), this);
    title->setObjectName(QStringLiteral("shiftReportTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(mobile ? 126 : 98);
    setTextLook(title, 24, FontWeight::w700, 0xFF000000);
    column->addWidget(title);
    auto* hairline = new QFrame(this);
    hairline->setFrameShape(QFrame::HLine);
    column->addWidget(hairline);

    auto* filters = new QHBoxLayout;
    auto* dayColumn = new QVBoxLayout;
    dayColumn->addWidget(new QLabel(QStringLiteral("Огноо"), this));
    QirDateFieldSettings day;
    day.hintText = AppLocalizations().shiftCloseDate();
    day.value = m_selectedDates;
    day.boxed = true;
    day.height = 48;
    day.onChanged = [this](const DateList& dates) { changeDay(dates); };
    auto* dayField = new QirDateField(day, this);
    dayField->setObjectName(QStringLiteral("shiftReportDay"));
    dayColumn->addWidget(dayField);
    filters->addLayout(dayColumn, 1);

    // The picker has a container of its own, so rebuildShiftPicker can empty and refill it without
    // disturbing the rest of the filter row.
    m_picker = new QWidget(this);
    m_pickerColumn = new QVBoxLayout(m_picker);
    m_pickerColumn->setContentsMargins(0, 0, 0, 0);
    filters->addWidget(m_picker, 1);

    auto* printColumn = new QVBoxLayout;
    // An empty label takes the height of the captions in the other columns, so that the button
    // lines up with the fields.
    printColumn->addWidget(new QLabel(QString(), this));
    QirDynamicButtonSettings print;
    print.label = QStringLiteral("Хэвлэх");
    print.width = 140;
    print.height = 48;
    print.borderRadius = 10;
    print.buttonStyle = QirButtonStyle::main;
    print.onTap = [this] { startDetached(printPressed(), QStringLiteral("[ShiftReport] print")); };
    auto* printButton = new QirDynamicButton(print, this);
    printButton->setObjectName(QStringLiteral("shiftReportPrint"));
    printColumn->addWidget(printButton);
    filters->addLayout(printColumn);
    column->addLayout(filters);

    m_area = reportBody(QStringLiteral("shiftReportArea"), this);
    column->addWidget(m_area, 1);

    // Holds the bill for printing without giving it room on the page; the area above has the
    // stretch and takes the remaining height.
    m_printHolder = new QScrollArea(this);
    m_printHolder->setFixedHeight(0);
    m_printHolder->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_printHolder);

    // Called after the layout is complete, since the two fill m_pickerColumn and m_area.
    rebuildShiftPicker();
    rebuild();
    m_state = ReprintState::initial;
    // The first list is fetched from the event loop, after construction, and not at all if the
    // widget is destroyed before that.
    QTimer::singleShot(0, this, [this] { startDetached(shiftIndexGet(), QStringLiteral("[ShiftReport] shifts")); });
}

// Reduces a date with a time to its date. Blank text gives nothing, and readable dates come out in
// the format of m_selectedDate. Text that cannot be parsed is cut at the first space or T, so "ab
// 10:00" becomes "ab", and without either it is returned whole.
std::optional<QString> ShiftReportDetail::shiftDateOnly(const std::optional<QString>& text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const std::optional<DateTime> parsed = DateTime::parse(trimmed))
        return Format::formats(parsed);
    const qsizetype cut = trimmed.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    return cut < 0 ? trimmed : trimmed.left(cut);
}

// Takes the report out of its envelope when it has one: {"ret": {"a": 1}} gives {"a": 1}, while
// {"a": 1} or a "ret" that is no object gives the data unchanged. Missing data gives an empty
// object, so callers need no null check.
Json ShiftReportDetail::resolvedReprintData() const
{
    if (!m_reportData.is_object() || m_reportData.empty())
        return Json::object();
    const auto ret = m_reportData.find("ret");
    if (ret != m_reportData.end() && ret->is_object())
        return *ret;
    return m_reportData;
}

// Finds the option whose key is selected. A key that matches none falls back to the first option,
// as the combo box does, and there is no result only when the list is empty.
std::optional<Json> ShiftReportDetail::selectedShiftOption() const
{
    if (m_shiftOptions.empty())
        return std::nullopt;
    for (const Json& option : m_shiftOptions)
        if (ShiftReportRows::text(option, "key") == m_selectedShiftKey)
            return option;
    return m_shiftOptions.front();
}

// Writes into the shared list instead of replacing it, so the date field keeps looking at the same
// object.
void ShiftReportDetail::changeDay(const DateList& dates)
{
    *m_selectedDates = dates;
    // The list may be empty or its first date unset, and both give an empty day text. The shift
    // list is requested in that case as well.
    m_selectedDate = !dates.isEmpty() && dates.first() ? Format::formats(dates.first()) : QString();
    startDetached(shiftIndexGet(), QStringLiteral("[ShiftReport] shifts"));
    rebuild();
}

// The key is stored first, because onSave and the loaders read it from the member. Without a key
// the page is redrawn and nothing is loaded.
void ShiftReportDetail::changeShift(const std::optional<QString>& key)
{
    m_selectedShiftKey = key;
    rebuild();
    if (key)
        startDetached(onSave(), QStringLiteral("[ShiftReport] report"));
}

// Fetches the shifts of the chosen day, turns them into options for the picker, selects the first
// and starts loading its report. A failed or malformed reply ends as an empty list, which the
// picker shows as no shift found.
QCoro::Task<> ShiftReportDetail::shiftIndexGet()
{
    const auto api = getIt.find<ApiService>();
    if (!api)
        co_return;
    QPointer<ShiftReportDetail> guard(this);
    // Numbers the requests: if day A gets 1 and day B gets 2 before A's reply arrives, that reply
    // finds 2 in the member and is dropped.
    const quint64 generation = ++m_listGeneration;
    // A copy, because m_selectedDate can change during the wait while the filter below must use
    // the day that was asked for.
    const QString day = m_selectedDate;
    auto asking = api->shiftIndexGet(day);
    const GenericResponse reply = co_await asking;
    // Only the list of the newest day asked for is applied.
    if (!guard || generation != m_listGeneration)
        co_return;
    Json options = Json::array();
    if (reply.success && reply.ret.is_object()) {
        const auto data = reply.ret.find("data");
        if (data != reply.ret.end() && data->is_array()) {
            for (const Json& entry : *data) {
                // Entries of other days are left out; of three shifts with one dated otherwise,
                // two become options.
                if (ShiftReportRows::text(entry, "shift_date") != day)
                    continue;
                const QString index = ShiftReportRows::text(entry, "shift_index").value_or(QString());
                // The key is the plain index, used for selecting and for the request, and the
                // value is the text shown. Index 2 gives key "2" and value "Ээлж 2".
                Json option = Json::object();
                option["key"] = index.toStdString();
                option["value"] = (QStringLiteral("Ээлж ") + index).toStdString();
                option["start_date"] = entry.is_object() && entry.contains("start_date") ? entry["start_date"] : Json(nullptr);
                option["end_date"] = entry.is_object() && entry.contains("end_date") ? entry["end_date"] : Json(nullptr);
                options.push_back(std::move(option));
            }
        }
    }
    m_shiftOptions = options;
    m_shiftsLoaded = true;
    if (!options.empty()) {
        // Set before onSave is started: a QCoro task runs at once up to its first wait and reads
        // this key on the way.
        m_selectedShiftKey = ShiftReportRows::text(options.front(), "key");
        startDetached(onSave(), QStringLiteral("[ShiftReport] report"));
    } else {
        m_selectedShiftKey.reset();
    }
    rebuildShiftPicker();
    rebuild();
}

// Starts a load for the selected shift with the loader that fits the POS setup. The number is
// raised before the choice, so a newer load outdates an older one even when they use different
// loaders.
QCoro::Task<> ShiftReportDetail::onSave()
{
    const Alive alive(this);
    const quint64 generation = ++m_reportGeneration;
    if (isOdooAppointment()) {
        auto loading = loadSessionPayments(generation);
        co_await loading;
        // After the wait the widget may be gone, in which case the coroutine ends without touching
        // members.
        if (!alive)
            co_return;
    } else if (isOdooPos()) {
        auto loading = loadOdooShiftReportV2(generation);
        co_await loading;
        if (!alive)
            co_return;
    } else {
        auto loading = loadOrdinary(generation);
        co_await loading;
    }
}

// Loads the report through the shared shift notifier, for a POS that is not linked to Odoo. The
// outcome is one of report, not-found message or failure text, and then both the bill and the page
// are redrawn.
QCoro::Task<> ShiftReportDetail::loadOrdinary(quint64 generation)
{
    QPointer<ShiftReportDetail> guard(this);
    m_state = ReprintState::loading;
    rebuild();
    try {
        ShiftNotifier& shift = m_scope.read(shiftNotifierProvider);
        const QString key = m_selectedShiftKey.value_or(QString());
        // The notifier is told the shift and the day before the request, which also carries both
        // itself.
        shift.setShiftIndex(key);
        shift.setShiftDate(m_selectedDate);
        auto asking = shift.getShiftReport(m_selectedDate, key);
        const std::optional<Json> report = co_await asking;
        // An overtaken load leaves without writing anything, so the state and the page belong to
        // the newer load.
        if (!guard || generation != m_reportGeneration)
            co_return;
        // An empty object counts as no report, because m_reportData being empty is what the
        // printing code takes for nothing loaded.
        if (report && report->is_object() && !report->empty()) {
            m_reportData = *report;
            m_state = ReprintState::success;
            m_reportLoaded = true;
        } else {
            m_reportData = Json::object();
            m_state = ReprintState::error;
            m_errorMessage = kNoReport;
        }
    } catch (const std::exception&) {
        if (!guard)
            co_return;
        m_state = ReprintState::error;
        m_errorMessage = errorText();
    }
    // The bill follows the data before the page is redrawn; with empty data this removes the old
    // bill.
    rebuildPrintLayout();
    rebuild();
}

// Loads the report of an Odoo-linked POS in two requests, first the ids of the open session, then
// the report itself. The generation is tested after each of them, because a newer load can start
// during either wait.
QCoro::Task<> ShiftReportDetail::loadOdooShiftReportV2(quint64 generation)
{
    QPointer<ShiftReportDetail> guard(this);
    m_state = ReprintState::loading;
    rebuild();
    const auto api = getIt.find<ApiService>();
    if (!api)
        co_return;
    // The key is text while the query wants a number: "2" gives 2, and a key that is no whole
    // number leaves the shift index unset. It is read before the first wait, so it belongs to the
    // shift this load was started for.
    const std::optional<qint64> shiftIndex = wholeNumber(m_selectedShiftKey);
    auto reading = sessionIds(api);
    const SessionIds ids = co_await reading;
    if (!guard || generation != m_reportGeneration)
        co_return;
    // One id is enough to go on. With neither there is nothing to ask for, and the old report is
    // cleared so that it cannot be printed under the error.
    if (ids.configId.is_null() && ids.sessionId.is_null()) {
        m_reportData = Json::object();
        m_state = ReprintState::error;
        m_errorMessage = kNoSession;
        rebuildPrintLayout();
        rebuild();
        co_return;
    }
    try {
        ErpShiftReportQuery query;
        query.companyId = companyId();
        query.configId = ids.configId;
        // The session id is a substitute for a missing config id, and the two are not sent
        // together.
        if (ids.configId.is_null())
            query.sessionId = ids.sessionId;
        query.shiftDate = m_selectedDate;
        query.shiftIndex = shiftIndex;
        auto asking = api->odooShiftReportV2(query);
        const GenericResponse reply = co_await asking;
        if (!guard || generation != m_reportGeneration)
            co_return;
        if (erpReplySucceeded(reply)) {
            // A successful reply whose body is no object is stored as an empty one, which rebuild
            // then shows as an empty report and not as an error.
            m_reportData = reply.ret.is_object() ? reply.ret : Json::object();
            m_state = ReprintState::success;
            m_reportLoaded = true;
        } else {
            m_reportData = Json::object();
            m_state = ReprintState::error;
            m_errorMessage = reply.retErrorMessage().value_or(kNoReport);
        }
    } catch (const std::exception&) {
        if (!guard)
            co_return;
        m_reportData = Json::object();
        m_state = ReprintState::error;
        m_errorMessage = errorText();
    }
    rebuildPrintLayout();
    rebuild();
}

// Loads the payments and the revenue of the sessions for an appointment business. The results go
// to m_sessionPayments and m_sessionRevenue, not to m_reportData, so the bill for printing is not
// touched here.
QCoro::Task<> ShiftReportDetail::loadSessionPayments(quint64 generation)
{
    QPointer<ShiftReportDetail> guard(this);
    m_state = ReprintState::loading;
    rebuild();
    const auto api = getIt.find<ApiService>();
    if (!api)
        co_return;
    const std::optional<Json> option = selectedShiftOption();
    // The range runs from the shift's start date to its end date, so a shift begun on one day and
    // ended on the next covers both. A date the shift lacks is replaced by the selected day.
    const QString from = shiftDateOnly(option ? ShiftReportRows::text(*option, "start_date") : std::nullopt).value_or(m_selectedDate);
    const QString to = shiftDateOnly(option ? ShiftReportRows::text(*option, "end_date") : std::nullopt).value_or(m_selectedDate);
    auto reading = sessionIds(api);
    const SessionIds ids = co_await reading;
    if (!guard || generation != m_reportGeneration)
        co_return;
    if (ids.configId.is_null() && ids.sessionId.is_null()) {
        m_sessionPayments.reset();
        m_state = ReprintState::error;
        m_errorMessage = kNoSession;
        rebuild();
        co_return;
    }
    try {
        ErpSessionReportQuery query;
        query.companyId = companyId();
        // With a config id the query names the POS and the days; with just a session id it names
        // that session and carries no dates.
        if (!ids.configId.is_null()) {
            query.configId = ids.configId;
            query.dateFrom = from;
            query.dateTo = to;
        } else {
            query.sessionId = ids.sessionId;
        }
        // Both requests are made before the first wait, so they run side by side and the revenue
        // does not wait for the payments' reply.
        auto payments = api->odooSessionPaymentsReport(query);
        auto revenue = api->odooSessionRevenueReport(query);
        const GenericResponse paid = co_await payments;
        const GenericResponse sold = co_await revenue;
        if (!guard || generation != m_reportGeneration)
            co_return;
        if (erpReplySucceeded(paid)) {
            m_sessionPayments = paid.ret;
            // The payments decide whether the report succeeds. When the revenue alone fails it is
            // left empty, and the view is built without it.
            m_sessionRevenue = erpReplySucceeded(sold) ? std::optional<Json>(sold.ret) : std::nullopt;
            m_state = ReprintState::success;
            m_reportLoaded = true;
        } else {
            m_sessionPayments.reset();
            m_sessionRevenue.reset();
            m_state = ReprintState::error;
            m_errorMessage = paid.retErrorMessage().value_or(kNoReport);
        }
    } catch (const std::exception&) {
        if (!guard)
            co_return;
        m_sessionPayments.reset();
        m_sessionRevenue.reset();
        m_state = ReprintState::error;
        m_errorMessage = errorText();
    }
    rebuild();
}

// Prints the loaded report, or loads it when there is none yet; in that case a further press is
// needed to print. The spinner set here is replaced by the loader in the one case and after
// handlePrint in the other.
QCoro::Task<> ShiftReportDetail::printPressed()
{
    QPointer<ShiftReportDetail> guard(this);
    m_state = ReprintState::loading;
    rebuild();
    try {
        if (m_reportData.empty()) {
            // Loads the report; a failed load keeps its error box.
            auto loading = onSave();
            co_await loading;
        } else {
            auto printing = handlePrint();
            co_await printing;
            if (guard) {
                // Also reached when handlePrint gave up for lack of a printer: its toast has said
                // so, and the report comes back in place of the spinner.
                m_state = ReprintState::success;
                rebuild();
            }
        }
    } catch (const std::exception&) {
        if (!guard)
            co_return;
        m_state = ReprintState::error;
        m_errorMessage = errorText();
        rebuild();
    }
}

// Checks the printer and the data, renews the bill and schedules the printing. It returns before
// anything is printed, so its end does not tell the result; the toast of the scheduled part does.
QCoro::Task<> ShiftReportDetail::handlePrint()
{
    QPointer<ShiftReportDetail> guard(this);
    const auto printer = getIt.find<PrinterServiceWrapper>();
    bool connected = false;
    if (printer) {
        auto checking = printer->isPrinterConnected();
        connected = co_await checking;
    }
    if (!guard)
        co_return;
    if (!connected) {
        toast(QStringLiteral("Принтер холбогдоогүй байна"), true);
        co_return;
    }
    // Tested again although printPressed did so, because a load that ended while the printer was
    // being checked may have emptied the data.
    if (m_reportData.empty()) {
        toast(QStringLiteral("Тайлангийн дата ачааллаж байна."), true);
        co_return;
    }
    rebuildPrintLayout();
    // After the next frame and a further 300 ms; the print button does not wait for it.
    QTimer::singleShot(0, this, [guard, printer] {
        // The pointers are passed as parameters and not captured: parameters are copied into the
        // coroutine's frame, while captures belong to the lambda object, which is gone once this
        // call returns and the coroutine is still sleeping.
        startDetached(
            [](QPointer<ShiftReportDetail> screen, std::shared_ptr<PrinterServiceWrapper> wrapper) -> QCoro::Task<> {
                auto waiting = sleepFor(std::chrono::milliseconds(300));
                co_await waiting;
                // Both may have vanished during the pause. The bill is looked up now, so one that
                // was rebuilt meanwhile is printed in its newest form.
                if (!screen || !screen->m_printLayout)
                    co_return;
                auto printing = wrapper->printImage(QPointer<QWidget>(screen->m_printLayout.data()));
                const bool printed = co_await printing;
                // The toast needs no screen, so the result is told even if the report was closed
                // during printing.
                toast(printed ? QStringLiteral("Амжилттай хэвлэгдлээ") : QStringLiteral("Хэвлэх үйлдэл амжилтгүй боллоо"), !printed);
            }(guard, printer),
            QStringLiteral("[ShiftReport] print"));
    });
}

// Makes the hidden bill match m_reportData. It has to run after the data changes, since
// handlePrint sends whatever bill is held here to the printer.
void ShiftReportDetail::rebuildPrintLayout()
{
    if (m_reportData.empty()) {
        // takeWidget gives the ownership back, so the bill must be deleted here; deleting null is
        // harmless when there was none.
        delete m_printHolder->takeWidget();
        m_printLayout.clear();
        return;
    }
    // A "data" member is used as it is; otherwise the map per user is derived from the report
    // without its envelope. The test comes first because operator[] on a Json that is not const
    // would insert a missing key.
    const Json data = m_reportData.contains("data") ? m_reportData["data"] : ShiftReportRows::perUserMap(resolvedReprintData());
    // The ready callback is empty, as nothing here waits for it. The last argument is the one the
    // closing screen fills with its detailed flag, so a reprint has the detailed form.
    auto* layout = new PrintShiftBill(m_scope, data, [](QPointer<QWidget>) {}, true);
    layout->adjustSize();
    // setWidget deletes the bill held before, which is why m_printLayout is pointed at the new one
    // right after.
    m_printHolder->setWidget(layout);
    m_printLayout = layout;
}

// Refills the picker with a combo box of the shifts, or with a notice while none are loaded or the
// day has none. It must run after m_shiftOptions and m_selectedShiftKey are set, as it reads both.
void ShiftReportDetail::rebuildShiftPicker()
{
    // Removing an item from the layout does not delete its widget, so the old label and field are
    // deleted explicitly, or they would stay visible under the new ones.
    while (QLayoutItem* item = m_pickerColumn->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_pickerColumn->addWidget(new QLabel(QStringLiteral("Ээлж"), m_picker));
    if (m_shiftsLoaded && !m_shiftOptions.empty()) {
        auto* combo = new QComboBox(m_picker);
        combo->setObjectName(QStringLiteral("shiftReportShift"));
        combo->setFixedHeight(48);
        // Framed all round like the other bordered fields; without a border of its own only
        // the frame of its arrow's button was drawn, a broken line at its right.
        combo->setProperty("qirBorder", QStringLiteral("full"));
        for (const Json& option : m_shiftOptions)
            combo->addItem(ShiftReportRows::text(option, "value").value_or(QString()),
                           ShiftReportRows::text(option, "key").value_or(QString()));
        // findData gives -1 for a key that is not in the list, and the first shift is shown then.
        const int at = combo->findData(m_selectedShiftKey.value_or(QString()));
        combo->setCurrentIndex(at < 0 ? 0 : at);
        // activated is sent for a choice by the user and not for setCurrentIndex, so rebuilding
        // the picker does not start a load.
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            changeShift(combo->itemData(index).toString());
        });
        m_pickerColumn->addWidget(combo);
    } else {
        auto* none = new QWidget(m_picker);
        auto* row = new QHBoxLayout(none);
        row->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(none);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
        row->addWidget(icon);
        auto* text = new QLabel(QStringLiteral("Ээлж олдсонгүй"), none);
        text->setObjectName(QStringLiteral("shiftReportNoShift"));
        row->addWidget(text, 1);
        none->setFixedHeight(48);
        m_pickerColumn->addWidget(none);
    }
}

// Draws the report area anew from the members. The order of the cases matters: the spinner goes
// before an error, an error before the blank page of a screen that has loaded nothing, and the
// report views come last.
void ShiftReportDetail::rebuild()
{
    QWidget* content = nullptr;
    // Centres a widget between two stretches. The box has no parent until the scroll area takes it
    // at the end of rebuild.
    const auto centred = [](QWidget* inner) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->addStretch(1);
        column->addWidget(inner, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return box;
    };
    const auto emptyReport = [&] {
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        auto* icon = new QLabel(inner);
        icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(72, 72));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = new QLabel(QStringLiteral("Тайлан хоосон байна."), inner);
        text->setObjectName(QStringLiteral("shiftReportEmpty"));
        column->addWidget(text, 0, Qt::AlignHCenter);
        return centred(inner);
    };
    if (m_state == ReprintState::loading) {
        content = centred(new DefaultLoadingWidget(40, 40));
    } else if (m_state == ReprintState::error && m_errorMessage) {
        auto* panel = new QFrame;
        panel->setObjectName(QStringLiteral("shiftReportError"));
        // The selector names the panel's object name, so the background and the corners do not
        // spread to the icon and the text inside.
        panel->setStyleSheet(QStringLiteral("#shiftReportError { background: #FFEBEE; border-radius: 8px; }"));
        auto* row = new QHBoxLayout(panel);
        auto* icon = new QLabel(panel);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(24, 24));
        row->addWidget(icon);
        auto* text = new QLabel(*m_errorMessage, panel);
        text->setObjectName(QStringLiteral("shiftReportErrorText"));
        setTextLook(text, 14, FontWeight::w500, 0xFFB71C1C);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        // The stretch below the panel keeps it at the top at its own height instead of letting it
        // fill the area.
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->addWidget(panel);
        column->addStretch(1);
        content = box;
    } else if (!m_reportLoaded) {
        content = new QWidget;
    } else if (isOdooAppointment()) {
        // The session view needs a "sessions" array with at least one entry. contains is asked
        // before operator[], which would add a missing key to the stored reply.
        const bool sessions = m_sessionPayments && m_sessionPayments->is_object() && m_sessionPayments->contains("sessions")
                              && (*m_sessionPayments)["sessions"].is_array() && !(*m_sessionPayments)["sessions"].empty();
        content = sessions ? buildErpSessionReportView(*m_sessionPayments, m_sessionRevenue, m_selectedDate) : emptyReport();
    } else {
        const Json resolved = resolvedReprintData();
        const Json perUser = ShiftReportRows::perUserMap(resolved);
        // The map per user serves as the test for content, while the view receives the unwrapped
        // report itself. A report that has entries but no data in them is shown as empty.
        if (!m_reportData.empty() && !perUser.empty() && ShiftReportRows::hasReportData(perUser)) {
            ShiftReportViewInputs inputs;
            inputs.report = resolved;
            inputs.selectedDate = m_selectedDate;
            inputs.selectedShiftKey = m_selectedShiftKey;
            inputs.erpLinked = isOdooPos() || isOdooAppointment();
            content = buildShiftReportView(inputs);
        } else {
            content = emptyReport();
        }
    }
    m_area->setWidget(content); // deletes the one before
}

} // namespace zarv
