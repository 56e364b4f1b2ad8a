// ShiftNotifier's operations: the current shift's report, the shift close and a past
// shift's report (the class is declared with the other app-wide notifiers).
#include "backend/network/api_service.h"
#include "backend/network/backoffice_writes.h"
#include "backend/network/read_back_write.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/state/app_providers.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/txn_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <stdexcept>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

QString todayText()
{
    return Format::formats(Clock::instance().now());
}

/// The text under `key` of the config box: nothing when absent, null or unreadable; a
/// number stored by an older version reads as its text.
std::optional<QString> configText(const std::shared_ptr<StorageService>& storage, QLatin1StringView key)
{
    if (!storage)
        return std::nullopt;
    auto read = readStoredText(storage->configBox(), key);
    if (read)
        return read.value();
    const std::optional<Value> raw = HiveManager::getKeyValue(storage->configBox(), BoxKey(key));
    if (raw && raw->isNumber())
        return QString::number(raw->toInteger());
    return std::nullopt;
}

/// Stores `text` under `key`, or removes the key when there is none.
QCoro::Task<> storeConfigText(std::shared_ptr<StorageService> storage, QLatin1StringView key, std::optional<QString> text)
{
    if (!storage)
        co_return;
    if (text) {
        auto writing = HiveManager::setKeyValue(storage->configBox(), BoxKey(key), Value(*text));
        co_await writing;
    } else {
        auto removing = HiveManager::deleteKeyValue(storage->configBox(), BoxKey(key));
        co_await removing;
    }
}

/// The shift number of a stored text: missing or not a whole number → 1.
qint64 shiftNumberOf(const std::optional<QString>& text)
{
    if (!text)
        return 1;
    bool ok = false;
    const qint64 number = text->trimmed().toLongLong(&ok);
    return ok ? number : 1;
}

/// The text form of a reply value: a text as it is, a number as its digits; nothing for
/// null, absent or anything else.
std::optional<QString> textOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (value == double(qint64(value)))
            return QString::number(qint64(value));
        return QString::number(value);
    }
    if (it->is_boolean())
        return it->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

/// The day's shifts as the back-office lists them, read after a close without an answer.
struct DayShifts {
    bool read = false;
    /// The last shift of the day after the one closed; none when the closed one is the last.
    std::optional<qint64> next{};
};

QCoro::Task<DayShifts> shiftsAfter(std::shared_ptr<ApiService> service, qint64 closed, QString day)
{
    auto reading = service->shiftIndexGet(day);
    const GenericResponse listed = co_await reading;
    const auto data = listed.ret.is_object() ? listed.ret.find("data") : listed.ret.end();
    if (!listed.success || data == listed.ret.end() || !data->is_array())
        co_return DayShifts{};
    DayShifts shifts{.read = true};
    for (const Json& shift : *data) {
        bool ok = false;
        const qint64 index = textOf(shift, "shift_index").value_or(QString()).toLongLong(&ok);
        if (ok && index > closed && (!shifts.next || index > *shifts.next))
            shifts.next = index;
    }
    co_return shifts;
}

/// The close reply of a close found made: the next shift of `day`.
GenericResponse foundClose(qint64 next, const QString& day)
{
    return GenericResponse{.success = true, .ret = Json{{"shift_index", next}, {"shift_date", day.toStdString()}}};
}

double numberOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return 0.0;
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

/// A reply date-time as "yyyy-MM-dd HH:mm:ss"; nothing when absent. Raises when a present
/// value does not read as a date-time.
std::optional<QString> dateTimeOf(const Json& reply, const char* key)
{
    const std::optional<QString> text = textOf(reply, key);
    if (!text)
        return std::nullopt;
    const std::optional<DateTime> parsed = DateTime::parse(text->trimmed());
    if (!parsed)
        throw std::runtime_error("Invalid date format: " + text->toStdString());
    return Format::format(parsed);
}

std::optional<InfoModel> storedPosInfo(const std::shared_ptr<StorageService>& storage)
{
    if (!storage || !storage->infoBox() || !storage->infoBox()->isOpen())
        return std::nullopt;
    return storage->infoBox()->valueAt(0);
}

/// Every key of "transaction", the records that could not be read included.
QList<BoxKey> transactionKeys(const std::shared_ptr<StorageService>& storage)
{
    const auto box = storage->transactionBox();
    if (!box || !box->isOpen())
        return {};
    return box->keys() + box->undecodableKeys();
}

QString failureText(const GenericResponse& reply, const QString& fallback)
{
    if (reply.msg && reply.msg->body && !reply.msg->body->isEmpty())
        return *reply.msg->body;
    return fallback;
}

} // namespace

QString ShiftNotifier::unsentSalesMessage()
{
    return QStringLiteral("Илгээгдээгүй гүйлгээ байна. Эхлээд гүйлгээгээ илгээнэ үү.");
}

ShiftNotifier::ShiftNotifier(std::shared_ptr<ApiService> api, std::shared_ptr<StorageService> storage)
    : Notifier(ShiftState{})
    , m_api(std::move(api))
    , m_storage(std::move(storage))
{
}

std::shared_ptr<ApiService> ShiftNotifier::api() const
{
    return getIt.require(m_api);
}

std::shared_ptr<StorageService> ShiftNotifier::storage() const
{
    return getIt.require(m_storage);
}

ShiftEbarimtFigures ShiftNotifier::parseEbarimtFields(const Json& reply)
{
    ShiftEbarimtFigures figures;
    figures.ebarimtTotal = numberOf(reply, "ebarimt_total");
    figures.ebarimtCount = int(numberOf(reply, "ebarimt_count"));
    figures.noReceiptTotal = numberOf(reply, "no_receipt_total");
    figures.noReceiptCount = int(numberOf(reply, "no_receipt_count"));
    return figures;
}

ShiftState ShiftNotifier::withReport(ShiftState next, const Json& reply, const QString& index, const QString& date)
{
    const auto data = reply.is_object() ? reply.find("data") : reply.end();
    next.shiftData = data != reply.end() && data->is_object() ? *data : Json::object();
    const ShiftEbarimtFigures figures = parseEbarimtFields(reply);
    next.ebarimtTotal = figures.ebarimtTotal;
    next.ebarimtCount = figures.ebarimtCount;
    next.noReceiptTotal = figures.noReceiptTotal;
    next.noReceiptCount = figures.noReceiptCount;
    next.index = index;
    next.shiftDate = date;
    next.startShiftDate = dateTimeOf(reply, "shift_start").value_or(QString());
    next.endShiftDate = dateTimeOf(reply, "shift_end");
    return next;
}

QCoro::Task<> ShiftNotifier::loadShiftData()
{
    update([](ShiftState& s) {
        s.isLoading = true;
        s.error.reset();
        s.status = ShiftStatus::loading;
    });
    try {
        const std::shared_ptr<StorageService> store = storage();
        std::optional<QString> index = configText(store, SettingsKey::shiftIndex);
        std::optional<QString> date = configText(store, SettingsKey::shiftDate);
        if (!index || !date) {
            index = QStringLiteral("1");
            date = todayText();
        }
        const qint64 number = shiftNumberOf(index);
        const std::shared_ptr<ApiService> service = api();
        if (!service)
            throw std::runtime_error("no ApiService");
        const Alive alive(this);
        auto asking = service->getPosShiftReport(*date, number);
        const GenericResponse reply = co_await asking;
        if (!alive)
            co_return;
        if (reply.success) {
            const QString shown = textOf(reply.ret, "shift_index").value_or(*index);
            setState(withReport(state(), reply.ret, shown, *date));
        } else {
            setError(failureText(reply, QStringLiteral("Ээлжийн мэдээлэл татахад алдаа гарлаа")));
        }
        update([](ShiftState& s) {
            s.status = ShiftStatus::init;
            s.isLoading = false;
        });
    } catch (...) {
        const QString message =
            shownFailure(QStringLiteral("[ShiftNotifier] loading the shift failed"), QStringLiteral("Ээлжийн мэдээлэл ачаалахад алдаа гарлаа"));
        update([&](ShiftState& s) {
            s.error = message;
            s.status = ShiftStatus::init;
            s.isLoading = false;
        });
    }
}

QCoro::Task<bool> ShiftNotifier::closeShift(ProviderScope& scope)
{
    changeState(ShiftStatus::print);
    const Alive alive(this);
    // The notifier and `scope` may be gone once a request has been out.
    const auto fail = [this, alive](const QString& message) {
        if (alive)
            update([&](ShiftState& s) {
                s.error = message;
                s.status = ShiftStatus::init;
            });
        return false;
    };
    try {
        const std::shared_ptr<StorageService> store = storage();
        const std::shared_ptr<ApiService> service = api();
        if (!store || !service)
            throw std::runtime_error("no store or ApiService");
        // A sale the back-office has not accepted is never thrown away by a close.
        if (store->hasUnsentSales()) {
            logWarning(QStringLiteral("[closeShift] refused: failed_card_txn holds unsent sales"));
            co_return fail(unsentSalesMessage());
        }

        const std::optional<QString> index = configText(store, SettingsKey::shiftIndex);
        const std::optional<QString> storedDate = configText(store, SettingsKey::shiftDate);
        const QString today = todayText();
        auto remembering = storeConfigText(store, SettingsKey::shiftIndexForPrint, index);
        co_await remembering;
        if (!alive)
            co_return false; // nothing was sent

        // The accepted sales of the shift being closed: those stored before the close leaves.
        // A sale that arrives while the close and its report are on their way is not among
        // them and stays.
        const QList<BoxKey> closedSales = transactionKeys(store);

        const qint64 number = shiftNumberOf(index);
        // No usable answer: the back-office may have closed the shift and opened the next,
        // which the day's shifts show.
        auto nextShift = std::make_shared<std::optional<qint64>>();
        auto settling = settleWrite(
            QStringLiteral("changePosShift %1").arg(number), [service, number, today] { return service->changePosShift(number, today); },
            [service, number, today, nextShift]() -> QCoro::Task<std::optional<bool>> {
                auto reading = shiftsAfter(service, number, today);
                const DayShifts shifts = co_await reading;
                if (!shifts.read)
                    co_return std::nullopt;
                *nextShift = shifts.next;
                co_return shifts.next.has_value();
            });
        const SettledWrite settled = co_await settling;
        if (settled.outcome == WriteOutcome::unknown)
            co_return fail(writeOutcomeNotKnownText());
        const GenericResponse reply = settled.foundDone ? foundClose(**nextShift, today) : settled.reply;
        if (!reply.success)
            co_return fail(failureText(reply, QStringLiteral("Ээлж хаахад алдаа гарлаа")));

        const std::optional<InfoModel> info = storedPosInfo(store);
        if (info && info->isOdooEnabled.value_or(false)) {
            const auto success = reply.ret.is_object() ? reply.ret.find("odoo_close_success") : reply.ret.end();
            const bool closedAtErp = success == reply.ret.end() || !success->is_boolean() || success->get<bool>();
            if (!closedAtErp) {
                const std::optional<QString> erpError = textOf(reply.ret, "odoo_close_error");
                logError(QStringLiteral("❌ [closeShift] Odoo session close failed: ") + erpError.value_or(QString()));
                co_return fail(QStringLiteral("Odoo session хаахад алдаа гарлаа: ")
                               + erpError.value_or(QStringLiteral("Unknown error")));
            }
        }

        // The next shift. A reply without a value leaves no stale number or "null" behind.
        auto storingIndex = storeConfigText(store, SettingsKey::shiftIndex, textOf(reply.ret, "shift_index"));
        co_await storingIndex;
        auto storingDate = storeConfigText(store, SettingsKey::shiftDate, textOf(reply.ret, "shift_date"));
        co_await storingDate;

        // The closed shift's report, built before its stored sales are emptied; nobody is
        // left to show it once the notifier has gone.
        const QString reportDate = storedDate.value_or(today);
        GenericResponse report;
        if (alive) {
            auto reporting = service->getPosShiftReport(reportDate, number);
            report = co_await reporting;
        }
        if (!alive) {
            // the scope went: the store still follows the close below
        } else if (report.success) {
            try {
                const QString shown = index.value_or(textOf(report.ret, "shift_index").value_or(QString::number(number)));
                setState(withReport(state(), report.ret, shown, reportDate));
            } catch (const std::exception& e) {
                logWarning(QStringLiteral("[closeShift] closed shift report not applied: ") + QString::fromUtf8(e.what()));
            }
        } else {
            logWarning(QStringLiteral("[closeShift] closed shift report failed: ") + failureText(report, QString()));
        }

        // The accepted sales of the closed shift go. "failed_card_txn" is left alone: its
        // sales have not reached the back-office. Should a sale have become unsent while the
        // close ran, "transaction" is kept whole: it holds the accepted twins that a resend
        // is checked against, and is emptied at the next close.
        if (store->hasUnsentSales()) {
            logWarning(QStringLiteral("[closeShift] unsent sales appeared during the close: transaction is kept"));
        } else if (const auto box = store->transactionBox(); box && box->isOpen()) {
            const StoreStatus removed = box->removeMany(closedSales);
            if (!removed)
                logWarning(QStringLiteral("[closeShift] emptying transaction failed: ") + removed.error().message);
        }
        if (alive) {
            try {
                scope.read(txnNotifierProvider).loadInitialData();
            } catch (const std::exception& e) {
                logError(QStringLiteral("❌ [closeShift] Failed to refresh transaction list: ")
                         + QString::fromUtf8(e.what()));
            }
        }

        auto deactivating = storeConfigText(store, SettingsKey::shiftActive, QStringLiteral("false"));
        co_await deactivating;
        if (alive)
            changeState(ShiftStatus::init);
        co_return true;
    } catch (...) {
        co_return fail(shownFailure(QStringLiteral("[closeShift] closing the shift failed"), QStringLiteral("Ээлж хаахад алдаа гарлаа")));
    }
}

QCoro::Task<std::optional<Json>> ShiftNotifier::getShiftReport(QString shiftDate, QString shiftIndex)
{
    update([](ShiftState& s) {
        s.isLoading = true;
        s.error.reset();
    });
    try {
        const std::shared_ptr<ApiService> service = api();
        if (!service)
            throw std::runtime_error("no ApiService");
        const Alive alive(this);
        auto asking = service->reprintShiftReport(shiftDate, shiftIndex);
        const GenericResponse reply = co_await asking;
        if (!alive)
            co_return std::nullopt;
        if (!reply.success) {
            update([](ShiftState& s) {
                s.error = QStringLiteral("Ээлжийн тайлан олдсонгүй");
                s.isLoading = false;
            });
            co_return std::nullopt;
        }
        const Json ret = reply.ret.is_object() ? reply.ret : Json::object();
        const ShiftEbarimtFigures figures = parseEbarimtFields(ret);
        update([&](ShiftState& s) {
            s.reprintData = ret;
            s.ebarimtTotal = figures.ebarimtTotal;
            s.ebarimtCount = figures.ebarimtCount;
            s.noReceiptTotal = figures.noReceiptTotal;
            s.noReceiptCount = figures.noReceiptCount;
            s.isLoading = false;
        });
        co_return ret;
    } catch (...) {
        const QString message =
            shownFailure(QStringLiteral("[ShiftNotifier] the shift report failed"), QStringLiteral("Ээлжийн тайлан авахад алдаа гарлаа"));
        update([&](ShiftState& s) {
            s.error = message;
            s.isLoading = false;
        });
        co_return std::nullopt;
    }
}

void ShiftNotifier::setSelectedShiftData(const QString& key)
{
    update([&](ShiftState& s) {
        const std::string name = key.toStdString();
        s.selectedShift = s.shiftData.is_object() && s.shiftData.contains(name) ? s.shiftData[name] : Json::object();
    });
}

void ShiftNotifier::setShiftDate(const QString& date)
{
    update([&](ShiftState& s) { s.shiftDate = date; });
}

void ShiftNotifier::setShiftIndex(const QString& index)
{
    update([&](ShiftState& s) { s.index = index; });
}

void ShiftNotifier::changeState(ShiftStatus status)
{
    update([&](ShiftState& s) { s.status = status; });
}

void ShiftNotifier::setError(std::optional<QString> error)
{
    update([&](ShiftState& s) { s.error = std::move(error); });
}

void ShiftNotifier::setLoading(bool loading)
{
    update([&](ShiftState& s) { s.isLoading = loading; });
}

} // namespace zarv
