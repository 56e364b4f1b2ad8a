#pragma once

// Records declared the way the application's records are, covering every member kind and
// every departure that the kernel supports.

#include "foundation/records/key_value_pair.h"

namespace zarv::test {

/// Every kind of the JSON reading table, with two defaults (flag false, rate 10).
struct Sample {
    std::optional<QString> text{};
    std::optional<qint64> integer{};
    std::optional<double> real{};
    std::optional<Number> number{};
    std::optional<bool> flag = false;
    std::optional<DateTime> when{};
    std::optional<ValueMap> map{};
    std::optional<QList<QString>> texts{};
    std::optional<QList<ValueMap>> maps{};
    std::optional<QList<double>> reals{};
    std::optional<ValueList> anything{};
    Value open{};
    std::optional<KeyValuePair> pair{};
    std::optional<QList<KeyValuePair>> pairs{};
    std::optional<double> rate = 10.0;
    std::optional<int> small{};

    ZARV_STORED_RECORD(Sample, 200)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(text, 0, "text"),
            ZARV_FIELD(integer, 1, "integer"),
            ZARV_FIELD(real, 2, "real"),
            ZARV_FIELD(number, 3, "number"),
            ZARV_FIELD(flag, 4, "flag"),
            ZARV_FIELD(when, 5, "when"),
            ZARV_FIELD(map, 6, "map"),
            ZARV_FIELD(texts, 7, "texts"),
            ZARV_FIELD(maps, 8, "maps"),
            ZARV_FIELD(reals, 9, "reals"),
            ZARV_FIELD(anything, 10, "anything"),
            ZARV_FIELD(open, 11, "open"),
            ZARV_FIELD(pair, 12, "pair"),
            ZARV_FIELD(pairs, 13, "pairs"),
            ZARV_FIELD(rate, 14, "rate"),
            ZARV_FIELD(small, 15, "small"),
        };
    }
};

/// A gap at index 0, a required field, its own write order, a field kept out of the stored
/// form and one kept out of JSON, keys that differ from the member names.
struct Ordered {
    QString name{};
    std::optional<QString> note{};
    std::optional<qint64> count{};
    std::optional<QString> localOnly{};
    std::optional<QString> storedOnly{};

    ZARV_STORED_RECORD(Ordered, 201)
    static constexpr std::array storeWriteOrder{3, 1, 2, 4};
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(name, 1, "display_name"),
            ZARV_FIELD(note, 2, "note").omitWhenEmpty(),
            ZARV_FIELD(count, 3, "item_count"),
            ZARV_FIELD(localOnly, notStored, "local_only"),
            ZARV_FIELD(storedOnly, 4, notInJson),
        };
    }
};

/// An identity record: it equals only itself.
struct Identity {
    std::optional<QString> name{};

    ZARV_STORED_RECORD(Identity, 202)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields() { return FieldList{ZARV_FIELD(name, 0, "name")}; }
};

/// Holds identity records the two ways a record can: shared (the same object in several
/// holders) and by value.
struct Holder {
    std::shared_ptr<Identity> item{};
    std::optional<qint64> index{};

    ZARV_STORED_RECORD(Holder, 203)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(item, 0, "item"),
            ZARV_FIELD(index, 1, "index"),
        };
    }
};

/// Two forms of one stored record type: the short one is an older form with fewer fields.
struct ShortForm {
    std::optional<QString> a{};
    std::optional<qint64> b{};

    ZARV_STORED_RECORD(ShortForm, 204)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(a, 0, "a"),
            ZARV_FIELD(b, 1, "b"),
        };
    }
};

struct LongForm {
    std::optional<QString> a{};
    std::optional<qint64> b{};
    std::optional<QString> c{};
    std::optional<QList<QString>> d{};

    ZARV_STORED_RECORD(LongForm, 204)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(a, 0, "a"),
            ZARV_FIELD(b, 1, "b"),
            ZARV_FIELD(c, 2, "c"),
            ZARV_FIELD(d, 3, "d"),
        };
    }
};

/// Texts read leniently: a JSON list of any values or a text holding such a list.
std::optional<QList<QString>> lenientTexts(const nlohmann::ordered_json& json);
/// A code stored either as a text or as an integer.
std::optional<QString> textOrInteger(const Value& value);

/// Masked fields, custom readers, a map of nested records and a list with absent elements.
struct Custom {
    std::optional<QString> user{};
    std::optional<QString> password{};
    std::optional<QString> token{};
    std::optional<QList<QString>> ids{};
    std::optional<QString> code{};
    std::optional<TextMap<KeyValuePair>> byKey{};
    std::optional<QList<std::optional<QString>>> gaps{};

    ZARV_STORED_RECORD(Custom, 205)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(user, 0, "user"),
            ZARV_FIELD(password, 1, "password").masked(),
            ZARV_FIELD(token, 2, "token").masked().omitWhenEmpty(),
            ZARV_FIELD(ids, 3, "ids").readJsonWith(&lenientTexts),
            ZARV_FIELD(code, 4, "code").readStoredWith(&textOrInteger),
            ZARV_FIELD(byKey, 5, "by_key"),
            ZARV_FIELD(gaps, 6, "gaps"),
        };
    }
};

/// A record that writes some operations by hand: no text form of its own, equality by its
/// table, a stored body of its own (the code travels as a number).
struct HandWritten {
    std::optional<QString> code{};
    std::optional<qint64> tableOnly{};

    ZARV_RECORD_BASE(HandWritten)
    static constexpr int storeTypeId = 206;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(code, 0, "code"),
            ZARV_FIELD(tableOnly, 1, "table_only"),
        };
    }
    static Result<HandWritten, JsonReadError> fromJson(const nlohmann::ordered_json& json)
    {
        return records::readJson<HandWritten>(json);
    }
    QString toString() const { return QStringLiteral("Instance of 'HandWritten'"); }
    bool operator==(const HandWritten& other) const { return records::equal(*this, other); }
    friend size_t qHash(const HandWritten& record, size_t seed = 0) { return records::hash(record, seed); }

    static void writeStoredBody(ValueWriter& writer, const HandWritten& record);
    static HandWritten readStoredBody(ValueReader& reader);
};

/// Registers the adapters of the records above and KeyValuePair; LongForm goes in its own
/// registry, since it shares ShortForm's type id.
void registerSamples(AdapterRegistry& registry);
void registerLongForm(AdapterRegistry& registry);

} // namespace zarv::test
