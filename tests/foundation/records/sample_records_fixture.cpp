/*
 * Supplies the out-of-line parts of the sample records: two lenient field readers, the
 * hand-written stored body, and the registration of the adapters. Tests call registerSamples or
 * registerLongForm on a registry before encoding or decoding these records.
 */
#include "sample_records.h"

#include <gtest/gtest.h>

namespace zarv::test {

// A text is parsed as JSON with exceptions turned off, so a malformed one yields a discarded value
// that is not an array. Anything that is not a list gives an empty list, not an absent one; the
// text "[1,2]" gives two elements.
std::optional<QList<QString>> lenientTexts(const nlohmann::ordered_json& json)
{
    nlohmann::ordered_json list = json;
    if (json.is_string()) {
        list = nlohmann::ordered_json::parse(json.get<std::string>(), nullptr, false);
        if (!list.is_array())
            return QList<QString>{};
    }
    if (!list.is_array())
        return QList<QString>{};
    QList<QString> texts;
    for (const auto& element : list)
        texts.append(Value::fromJson(element).toString());
    return texts;
}

// Turns the integer 7 into "7" and leaves every other kind to the general reader.
std::optional<QString> textOrInteger(const Value& value)
{
    if (value.kind() == ValueKind::integer)
        return QString::number(value.toInteger());
    return records::readStoredAs<std::optional<QString>>(value);
}

// Writes a field count of 1, then index 0 with its value. tableOnly is never stored.
// readStoredBody must keep to the same layout.
void HandWritten::writeStoredBody(ValueWriter& writer, const HandWritten& record)
{
    writer.writeByte(1);
    writer.writeByte(0);
    if (record.code)
        writer.writeInteger(record.code->toLongLong());
    else
        writer.writeNull();
}

// Reads each value even when its index is unknown, since the reader must move past it to reach the
// next field. Null leaves the code absent.
HandWritten HandWritten::readStoredBody(ValueReader& reader)
{
    HandWritten record;
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const int index = reader.readByte();
        const Value value = reader.readValue();
        if (index == 0 && value.kind() == ValueKind::integer)
            record.code = QString::number(value.toInteger());
        else if (index == 0 && !value.isNull())
            ValueReader::fail(QStringLiteral("HandWritten.code: expected an integer, found %1").arg(value.kindName()));
    }
    return record;
}

namespace {

// Returns void because ASSERT_TRUE requires it; a failure leaves only this helper, so the caller
// carries on with the next record.
template<typename R>
void add(AdapterRegistry& registry)
{
    const auto registered = registerRecordAdapter<R>(registry);
    ASSERT_TRUE(registered.ok()) << registered.error().message.toStdString();
}

} // namespace

void registerSamples(AdapterRegistry& registry)
{
    add<KeyValuePair>(registry);
    add<Sample>(registry);
    add<Ordered>(registry);
    add<Identity>(registry);
    add<Holder>(registry);
    add<ShortForm>(registry);
    add<Custom>(registry);
    add<HandWritten>(registry);
}

void registerLongForm(AdapterRegistry& registry)
{
    add<KeyValuePair>(registry);
    add<LongForm>(registry);
}

// HandWritten has no line here because it defines its operations itself.
ZARV_RECORD_DEFINITIONS(Sample)
ZARV_RECORD_DEFINITIONS(Ordered)
ZARV_RECORD_DEFINITIONS(Identity)
ZARV_RECORD_DEFINITIONS(Holder)
ZARV_RECORD_DEFINITIONS(ShortForm)
ZARV_RECORD_DEFINITIONS(LongForm)
ZARV_RECORD_DEFINITIONS(Custom)

} // namespace zarv::test
