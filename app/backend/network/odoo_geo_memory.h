#pragma once

#include "backend/network/api_service.h"
#include "utilities/result.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

/// A country or a state of the ERP's own lists.
struct OdooGeoRow {
    /// The ERP identifier.
    qint64 id = 0;
    /// The display name; empty when the reply has none.
    QString name{};
    /// The ERP code.
    std::optional<QString> code{};

    bool operator==(const OdooGeoRow&) const = default;
};
using OdooCountryRow = OdooGeoRow;
using OdooStateRow = OdooGeoRow;

/// The ERP countries and the states of each country, fetched once for the life of the
/// process: the countries when a form first needs them, a country's states on its first
/// selection. Lists are sorted by name in the order of the texts' UTF-16 code units (no
/// locale collation); equal names keep the reply's order. A list is replaced only by a
/// reply read whole. Nothing is ever removed, and nothing is keyed by company: the company
/// id only goes into the requests.
///
/// A reply is usable when the envelope succeeded, its "success" is true and the list key
/// ("countries", "states") holds a list. A row whose "id" is absent or not a number, or
/// whose "name" or "code" is present but not a text, fails the whole load with an error.
/// UI thread only.
class OdooGeoMemory {
public:
    /// The process-wide instance, created on first use.
    static OdooGeoMemory& instance();

    OdooGeoMemory();
    ~OdooGeoMemory();
    OdooGeoMemory(const OdooGeoMemory&) = delete;
    OdooGeoMemory& operator=(const OdooGeoMemory&) = delete;

    /// Makes sure that countries() is filled. Every caller that arrives while a load is in
    /// flight waits for that same load (one request). When the load leaves the list empty
    /// (a refused reply, an empty list, an error) the next call asks again; an error of the
    /// load reaches every caller that waited for it.
    QCoro::Task<Result<void, QString>> ensureCountriesLoaded(ApiService api, qint64 companyId);
    /// The countries, sorted; empty until a load succeeds.
    const QList<OdooCountryRow>& countries() const { return m_countries; }

    /// The states of `countryId`: the stored list (an empty one included), else one request
    /// whose usable rows are stored and returned. An unusable reply gives an empty list that
    /// is not stored, so the next call asks again. Overlapping calls each ask; the last
    /// answer stays.
    QCoro::Task<Result<QList<OdooStateRow>, QString>> ensureStatesForCountry(ApiService api, qint64 companyId, qint64 countryId);

    /// Reads the rows under `listKey` of a reply: nothing when the reply is not usable, an
    /// error for a malformed row, else the rows sorted by name.
    static Result<std::optional<QList<OdooGeoRow>>, QString> readRows(const GenericResponse& reply, const char* listKey);

private:
    struct CountryLoad;
    QCoro::Task<> runCountryLoad(std::shared_ptr<CountryLoad> load, ApiService api, qint64 companyId);
    QCoro::Task<Result<void, QString>> loadCountries(ApiService& api, qint64 companyId);

    QList<OdooCountryRow> m_countries;
    QHash<qint64, QList<OdooStateRow>> m_statesByCountry;
    std::shared_ptr<CountryLoad> m_countryLoad;
};

} // namespace zarv
