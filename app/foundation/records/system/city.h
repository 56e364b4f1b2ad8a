#pragma once

#include "foundation/records/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// A city (province) of the country's address list, kept in box "CITY" for the sign-up
/// form, which offers them by `name` and sends the chosen one's `pk`.
struct City {
    std::optional<QString> pk{};
    std::optional<QString> className{};
    std::optional<QString> uuid{};
    std::optional<QString> name{};
    std::optional<QString> code{};
    std::optional<QString> taxCode{};

    ZARV_STORED_RECORD(City, 62)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(className, 1, "class_name"),
            ZARV_FIELD(uuid, 2, "uuid"),
            ZARV_FIELD(name, 3, "name"),
            ZARV_FIELD(code, 4, "code"),
            ZARV_FIELD(taxCode, 5, "tax_code"),
        };
    }
};

/// A district of a chosen city; never stored.
struct District {
    std::optional<QString> key{};
    std::optional<QString> value{};

    ZARV_RECORD(District)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(key, notStored, "key"),
            ZARV_FIELD(value, notStored, "value"),
        };
    }
};

/// A backend reply that carries a list of records under "list" (absent or null gives an
/// empty list; every element must be an object of the element's form) and is written back
/// as {"data": [...]}.
template<TableRecord Element>
struct ListReply {
    QList<Element> list{};

    static Result<ListReply, JsonReadError> fromJson(const nlohmann::ordered_json& json)
    {
        try {
            if (!json.is_object())
                failJsonRead(QStringLiteral("expected an object, found %1").arg(records::jsonKindName(json)));
            ListReply reply;
            const auto entries = json.find("list");
            if (entries != json.end() && !entries->is_null())
                reply.list = records::readJsonAs<QList<Element>>(*entries);
            return reply;
        } catch (const JsonReadFailure& failed) {
            return failure(JsonReadError{QStringLiteral("%1 list (\"list\"): %2")
                                             .arg(QLatin1String(Element::recordName), failed.message())});
        }
    }

    nlohmann::ordered_json toJson() const
    {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        json["data"] = records::writeJsonAs(list);
        return json;
    }

    bool operator==(const ListReply&) const = default;
};

/// The reply of the public city list.
using CityResponse = ListReply<City>;
/// The reply of a city's district list.
using DistrictResponse = ListReply<District>;

} // namespace zarv
