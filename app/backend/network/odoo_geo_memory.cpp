/*
 * Loads the ERP's countries and the states of a country through ApiService and keeps the lists in
 * memory. Both paths hand the reply to readRows, which tells apart a malformed row (an error), an
 * unusable reply (nothing) and sorted rows. For countries the first caller starts runCountryLoad
 * and suspends on a shared CountryLoad; later callers suspend on the same object, and the run
 * resumes them after m_countries and the outcome are in place. States share no load: a call that
 * misses m_statesByCountry sends its own request.
 */
#include "backend/network/odoo_geo_memory.h"

#include "foundation/log/log_service.h"

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <exception>
#include <vector>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

/// A text field that may be absent (or null); anything else is a malformed row.
Result<std::optional<QString>, QString> optionalText(const Json& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return std::optional<QString>{};
    if (!it->is_string())
        return failure(QStringLiteral("\"%1\" is not a text").arg(QString::fromLatin1(key)));
    return std::optional<QString>(QString::fromStdString(it->get<std::string>()));
}

// Takes an integer or a floating-point "id"; a fraction is cut towards zero, so 12.7 becomes 12. A
// missing name turns into an empty text, while a missing code stays absent, so a caller can tell
// it from a code that is empty.
Result<OdooGeoRow, QString> readRow(const Json& element)
{
    if (!element.is_object())
        return failure(QStringLiteral("a row is not an object"));
    const auto id = element.find("id");
    if (id == element.end() || !id->is_number())
        return failure(QStringLiteral("a row has no numeric \"id\""));
    OdooGeoRow row;
    if (id->is_number_float()) {
        const double value = id->get<double>();
        // Converting NaN or an infinity to an integer is undefined in C++, so both are turned away
        // before the cast.
        if (!std::isfinite(value))
            return failure(QStringLiteral("a row's \"id\" is not finite"));
        row.id = static_cast<qint64>(value);
    } else if (id->is_number_unsigned()) {
        // The JSON parser stores a non-negative integer as unsigned: an id such as 143 comes this
        // way, and the last branch takes negative ones.
        row.id = static_cast<qint64>(id->get<quint64>());
    } else {
        row.id = id->get<qint64>();
    }
    auto name = optionalText(element, "name");
    if (!name)
        return failure(name.error());
    row.name = name.value().value_or(QString());
    auto code = optionalText(element, "code");
    if (!code)
        return failure(code.error());
    row.code = code.value();
    return row;
}

} // namespace

/// The country load in flight: its outcome once finished, and the callers waiting for it.
struct OdooGeoMemory::CountryLoad {
    bool finished = false;
    Result<void, QString> outcome{};
    // Suspended callers in order of arrival. The handles own nothing; each one is resumed once, by
    // runCountryLoad.
    std::vector<std::coroutine_handle<>> waiters;

    /// Resumes with the outcome of the load, at once when it has finished.
    struct Awaiter {
        // Held by the suspended caller, so the load outlives the moment when m_countryLoad lets go
        // of it.
        std::shared_ptr<CountryLoad> load;
        bool await_ready() const noexcept { return load->finished; }
        void await_suspend(std::coroutine_handle<> waiter) { load->waiters.push_back(waiter); }
        Result<void, QString> await_resume() const { return load->outcome; }
    };
};

OdooGeoMemory& OdooGeoMemory::instance()
{
    static OdooGeoMemory memory;
    return memory;
}

OdooGeoMemory::OdooGeoMemory() = default;
OdooGeoMemory::~OdooGeoMemory() = default;

Result<std::optional<QList<OdooGeoRow>>, QString> OdooGeoMemory::readRows(const GenericResponse& reply, const char* listKey)
{
    using Rows = std::optional<QList<OdooGeoRow>>;
    // The object test has to come before value(), which throws on other JSON types. A missing
    // "success" reads as null and differs from true, as do 1 and the text "true".
    if (!reply.success || !reply.ret.is_object() || reply.ret.value("success", Json()) != Json(true))
        return Rows{};
    const auto list = reply.ret.find(listKey);
    if (list == reply.ret.end() || !list->is_array())
        return Rows{};
    QList<OdooGeoRow> rows;
    rows.reserve(qsizetype(list->size()));
    for (const Json& element : *list) {
        auto row = readRow(element);
        // One bad row gives up the rows read so far; the list key goes in front of the message, as
        // in: countries: a row is not an object.
        if (!row)
            return failure(QStringLiteral("%1: %2").arg(QString::fromLatin1(listKey), row.error()));
        rows.append(std::move(row).value());
    }
    std::stable_sort(rows.begin(), rows.end(), [](const OdooGeoRow& a, const OdooGeoRow& b) { return a.name < b.name; });
    return Rows(std::move(rows));
}

QCoro::Task<Result<void, QString>> OdooGeoMemory::ensureCountriesLoaded(ApiService api, qint64 companyId)
{
    if (!m_countries.isEmpty())
        co_return Result<void, QString>{};
    std::shared_ptr<CountryLoad> load = m_countryLoad;
    if (!load) {
        load = std::make_shared<CountryLoad>();
        // Stored before the run starts, because a task runs at once up to its first real
        // suspension. A run that finishes within the call can then clear the member again, and the
        // local pointer still carries the outcome to the wait below.
        m_countryLoad = load;
        // Runs on its own: the callers only wait for its outcome.
        runCountryLoad(load, std::move(api), companyId);
    }
    const Result<void, QString> outcome = co_await CountryLoad::Awaiter{load};
    co_return outcome;
}

// Holds the load and the ApiService by value, since it may go on after the caller that started it
// has suspended; loadCountries only borrows that ApiService.
QCoro::Task<> OdooGeoMemory::runCountryLoad(std::shared_ptr<CountryLoad> load, ApiService api, qint64 companyId)
{
    Result<void, QString> outcome;
    // An exception becomes an ordinary outcome here; if it left the coroutine, the waiters below
    // would stay suspended.
    try {
        auto loading = loadCountries(api, companyId);
        outcome = co_await loading;
    } catch (const std::exception& error) {
        outcome = Result<void, QString>(QString::fromUtf8(error.what()));
    }
    if (!outcome.ok())
        logError(QStringLiteral("❌ [OdooGeoMemory] The ERP country list could not be read: ") + outcome.error());
    // Without countries the finished load is dropped, so the next call starts a new one. The
    // comparison leaves alone a load that is not this one. With countries it may stay, as
    // ensureCountriesLoaded returns before looking at it.
    if (m_countries.isEmpty() && m_countryLoad == load)
        m_countryLoad.reset();
    load->outcome = outcome;
    load->finished = true;
    // Moved out first because resume() runs the waiter's code right here. As finished is already
    // set, a caller that comes back to this load does not suspend, and the loop walks a list that
    // cannot change.
    std::vector<std::coroutine_handle<>> waiters = std::move(load->waiters);
    load->waiters.clear();
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

QCoro::Task<Result<void, QString>> OdooGeoMemory::loadCountries(ApiService& api, qint64 companyId)
{
    auto asking = api.odooGeoCountryList(companyId);
    const GenericResponse reply = co_await asking;
    auto rows = readRows(reply, "countries");
    if (!rows)
        co_return Result<void, QString>(rows.error());
    // An unusable reply leaves m_countries as it was and still counts as success, so waiters see
    // no error, just an empty countries().
    if (rows.value())
        m_countries = std::move(*rows.value());
    co_return Result<void, QString>{};
}

QCoro::Task<Result<QList<OdooStateRow>, QString>> OdooGeoMemory::ensureStatesForCountry(ApiService api, qint64 companyId,
                                                                                        qint64 countryId)
{
    using States = Result<QList<OdooStateRow>, QString>;
    if (const auto stored = m_statesByCountry.constFind(countryId); stored != m_statesByCountry.constEnd())
        co_return States(*stored);
    auto asking = api.odooGeoStateList(companyId, countryId);
    const GenericResponse reply = co_await asking;
    auto rows = readRows(reply, "states");
    if (!rows) {
        logError(QStringLiteral("❌ [OdooGeoMemory] The ERP states of country %1 could not be read: %2").arg(countryId).arg(rows.error()));
        co_return States(failure(rows.error()));
    }
    if (!rows.value())
        co_return States(QList<OdooStateRow>{});
    // The stored copy is made before the rows are moved into the result; the other way round would
    // store a moved-from list.
    m_statesByCountry.insert(countryId, *rows.value());
    co_return States(std::move(*rows.value()));
}

} // namespace zarv
