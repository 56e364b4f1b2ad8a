/*
 * Stateless helpers that read loosely shaped JSON: the citizen's card in a registry reply, the
 * texts of a refused one-time code, and the ids, gender, address and dates of a partner. Lookups
 * go through entry, which passes null along, so they can be chained without checks in between.
 * Helpers with an optional result answer nullopt when they find nothing usable, which lets a
 * caller try the next source or fall back to a fixed text.
 */
#include "features/customers/domain/citizen_lookup.h"

#include "foundation/responses/generic_response.h"

namespace zarv::CustomerForm {

namespace {

// Null for a missing parent, a parent that is no object, or a missing key. A key holding JSON null
// still gives a pointer, so callers test for that themselves. The pointer leads into the object
// and lasts only as long as it does.
const Json* entry(const Json* object, const char* key)
{
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

std::optional<Json> responseOf(const Json* service)
{
    return asStringKeyedMap(entry(service, "response"));
}

// Accepts both spellings of the service's key. A service without an object under "response" is
// passed over, so the second spelling still gets its turn.
std::optional<Json> underServiceKeys(const Json* map)
{
    for (const char* key : {"WS100101_getCitizenIDCardInfo", "ws100101_getCitizenIDCardInfo"})
        if (const Json* service = entry(map, key); service && service->is_object())
            if (std::optional<Json> card = responseOf(service))
                return card;
    return std::nullopt;
}

// Takes whole numbers only, also when written as a fraction or as text: 12.0 gives 12, " 42 "
// gives 42, while 12.5 and "12a" give nullopt.
std::optional<qint64> integerFrom(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        return d == double(qint64(d)) ? std::optional<qint64>(qint64(d)) : std::nullopt;
    }
    bool ok = false;
    const qint64 parsed = Msg::asString(&value).value_or(QString()).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

} // namespace

const QRegularExpression& personRegisterRegex()
{
    // Two letters and eight digits, such as "АБ12345678". Ө and Ү are listed separately because
    // they lie outside the range А-Я.
    static const QRegularExpression pattern(QStringLiteral("^[А-ЯӨҮа-яөү]{2}[0-9]{8}$"));
    return pattern;
}

const QRegularExpression& companyRegisterRegex()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{7}$"));
    return pattern;
}

const QStringList& registerLetters()
{
    static const QStringList letters = QStringLiteral("А Б В Г Д Е Ё Ж З И Й К Л М Н О Ө П Р С Т У Ү Ф Х Ц Ч Ш Щ Ъ Ы Ь Э Ю Я")
                                           .split(QLatin1Char(' '));
    return letters;
}

// Blank text counts as absent, so callers need to test the optional only, and what they get is
// trimmed.
std::optional<QString> stringFromDynamic(const Json* value)
{
    const std::optional<QString> text = Msg::asString(value);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Gives a copy, so the result stays valid after the reply it came from is gone.
std::optional<Json> asStringKeyedMap(const Json* value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    return *value;
}

// Looks for the card from the most exact place to the loosest and stops at the first hit: the
// service key at the root, the same under "response", then one level deeper inside "response", and
// last by a part of a root key's name.
std::optional<Json> extractCitizenIdCardResponse(const Json* root)
{
    if (!root || !root->is_object())
        return std::nullopt;
    if (std::optional<Json> card = underServiceKeys(root))
        return card;
    if (const Json* response = entry(root, "response"); response && response->is_object()) {
        if (std::optional<Json> card = underServiceKeys(response))
            return card;
        for (const auto& [key, value] : response->items())
            if (value.is_object())
                if (std::optional<Json> card = underServiceKeys(&value))
                    return card;
    }
    // The last resort matches by part of the name, so a key with another prefix or suffix is found
    // too, provided its value holds an object under "response".
    for (const auto& [key, value] : root->items()) {
        const QString name = QString::fromStdString(key);
        if ((name.contains(QLatin1String("WS100101")) || name.contains(QLatin1String("CitizenIDCard"))) && value.is_object())
            if (std::optional<Json> card = responseOf(&value))
                return card;
    }
    return std::nullopt;
}

// Gives the bare base64 text: "data:image/png;base64,AAAA" becomes "AAAA", and text without the
// "data:" start is returned as it is. The marker "[omitted]" stands in the field when there is no
// picture and counts as none.
std::optional<QString> extractCitizenImageBase64(const Json* card)
{
    const std::optional<QString> image = stringFromDynamic(entry(card, "image"));
    if (!image || *image == QLatin1String("[omitted]"))
        return std::nullopt;
    if (!image->startsWith(QLatin1String("data:")))
        return image;
    const qsizetype comma = image->indexOf(QLatin1Char(','));
    if (comma < 0)
        return image;
    const QString data = image->mid(comma + 1).trimmed();
    return data.isEmpty() ? std::nullopt : std::optional<QString>(data);
}

// Chooses the most specific text there is: the failed operation's own message, then the reply's
// Mongolian message, then the caller's fallback, and last a fixed text. The result is therefore
// not empty.
QString resolveXypErrorText(const Json& reply, const std::optional<QString>& fallback)
{
    if (stringFromDynamic(entry(&reply, "error")) == QStringLiteral("xyp_upstream_error")) {
        const Json* message = entry(&reply, "message");
        const Json* operations = entry(message, "operations");
        // Only the first operation is asked. With operations ["X"] the text is read from message,
        // "X", "errorMessage"; a gap anywhere on that path leads on to the next source.
        if (operations && operations->is_array() && !operations->empty() && !operations->front().is_null()) {
            const QString name = Msg::asString(&operations->front()).value_or(QString());
            if (const std::optional<QString> text = stringFromDynamic(entry(entry(message, name.toStdString().c_str()), "errorMessage")))
                return *text;
        }
    }
    if (const std::optional<QString> text = stringFromDynamic(entry(&reply, "error_message_mn")))
        return *text;
    if (fallback && !fallback->isEmpty())
        return *fallback;
    return QStringLiteral("OTP буруу байна. Дахин оролдоно уу");
}

QString unreadableReplyText()
{
    return QStringLiteral("Серверийн хариуг уншиж чадсангүй. Дахин оролдоно уу");
}

// Unreadable means a failed reply with the code "505", or a successful one whose "success" entry
// is present but not a boolean. A missing entry does not count as unreadable.
bool isUnreadableReply(const GenericResponse& reply)
{
    if (!reply.success)
        return reply.msg && reply.msg->code == QLatin1String("505");
    const Json* success = entry(&reply.ret, "success");
    return success && !success->is_boolean();
}

// Nullopt means the code was sent; otherwise the result is the text to show.
std::optional<QString> otpRequestRefusalText(const GenericResponse& sent)
{
    const QString notSent = QStringLiteral("OTP илгээхэд алдаа гарлаа");
    if (isUnreadableReply(sent))
        return unreadableReplyText();
    if (!sent.success) {
        // Parsing without exceptions gives a discarded value for a body that is not JSON; entry
        // finds nothing in it, and the reply's own message is used.
        const Json body = Json::parse(sent.body.toStdString(), nullptr, false);
        std::optional<QString> message = stringFromDynamic(entry(&body, "error_message_mn"));
        if (!message)
            message = sent.retErrorMessage();
        return message.value_or(notSent);
    }
    const Json* success = entry(&sent.ret, "success");
    // The type is already settled here: isUnreadableReply has turned away a "success" that is not
    // a boolean, on which get<bool>() would throw. A reply without the entry counts as sent.
    if (!success || success->get<bool>())
        return std::nullopt;
    const Json* message = entry(&sent.ret, "message");
    // "message" may also be an object with the failed operations; that form is left to
    // resolveXypErrorText and is no fallback text.
    std::optional<QString> fallback = message && message->is_string() ? stringFromDynamic(message) : std::nullopt;
    if (!fallback)
        fallback = sent.retErrorMessage();
    return resolveXypErrorText(sent.ret, fallback.value_or(notSent));
}

// Odoo gives a relation as a pair of id and name, so [7, "Name"] yields 7; {"id": 7} and a plain 7
// yield the same. An empty array or an object without "id" yields nullopt.
std::optional<qint64> coerceOdooRelationId(const Json* value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_array())
        return value->empty() ? std::nullopt : integerFrom(value->front());
    if (value->is_object())
        return value->contains("id") ? integerFrom((*value)["id"]) : std::nullopt;
    return integerFrom(*value);
}

// Words are compared without regard to case, apart from the Mongolian ones, which must match
// exactly. Whatever is not recognised, empty text included, becomes "other".
QString mapCitizenGenderToSelection(const QString& text)
{
    const QString t = text.trimmed();
    if (t == QStringLiteral("Эрэгтэй") || t.compare(QLatin1String("male"), Qt::CaseInsensitive) == 0 || t == QLatin1String("M")
        || t == QLatin1String("m"))
        return QStringLiteral("male");
    if (t == QStringLiteral("Эмэгтэй") || t.compare(QLatin1String("female"), Qt::CaseInsensitive) == 0 || t == QLatin1String("F")
        || t == QLatin1String("f"))
        return QStringLiteral("female");
    return QStringLiteral("other");
}

// Blank text stays absent here instead of becoming "other", so an unknown gender is not turned
// into a stated one. " Female " gives "female" and "Эрэгтэй" gives "male".
std::optional<QString> normalizePartnerGender(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QString lower = text->trimmed().toLower();
    if (lower == QLatin1String("male") || lower == QLatin1String("female") || lower == QLatin1String("other"))
        return lower;
    return mapCitizenGenderToSelection(*text);
}

// The order of the keys is the order in the line, from the province or city down to the door.
// Missing parts are left out before joining, so they leave no double blanks.
std::optional<QString> formatStructuredAddressLine(const Json* parts)
{
    if (!parts || !parts->is_object())
        return std::nullopt;
    QStringList kept;
    for (const char* key : {"aimagCityName", "soumDistrictName", "bagKhorooName", "addressStreetName", "addressApartmentName",
                            "addressDoor"})
        if (const std::optional<QString> part = stringFromDynamic(entry(parts, key)))
            kept.append(*part);
    return kept.isEmpty() ? std::nullopt : std::optional<QString>(kept.join(QLatin1Char(' ')));
}

// Resolved values win over the suggestion, but a null or blank one must not erase what was
// suggested: {"a": "1", "b": "2"} with resolved {"a": "3", "b": " "} gives {"a": "3", "b": "2"}.
Json mergeAddressLayer(const Json* addressLayer, const Json* suggestion)
{
    Json merged = suggestion && suggestion->is_object() ? *suggestion : Json::object();
    if (const Json* resolved = entry(addressLayer, "resolved"); resolved && resolved->is_object())
        for (const auto& [key, value] : resolved->items()) {
            if (value.is_null())
                continue;
            if (value.is_string() && QString::fromStdString(value.get<std::string>()).trimmed().isEmpty())
                continue;
            merged[key] = value;
        }
    return merged;
}

std::optional<QDate> parseFlexibleDate(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QString t = text->trimmed();
    const auto iso = [](const QString& candidate) -> std::optional<QDate> {
        const QDate day = QDate::fromString(candidate, Qt::ISODate);
        if (day.isValid())
            return day;
        const QDateTime moment = QDateTime::fromString(candidate, Qt::ISODateWithMs);
        return moment.isValid() ? std::optional<QDate>(moment.date()) : std::nullopt;
    };
    // Text such as "2024-03-05 10:20:00" is tried by its part before the blank first, which drops
    // the time.
    if (const qsizetype blank = t.indexOf(QLatin1Char(' ')); blank > 0)
        if (std::optional<QDate> day = iso(t.left(blank)))
            return day;
    if (std::optional<QDate> day = iso(t))
        return day;
    // Reached only when the ISO readings fail. In the last format the day comes first:
    // "05/03/2024" is the 5th of March.
    for (const char* format : {"yyyy/MM/dd", "yyyy-MM-dd", "dd/MM/yyyy"}) {
        const QDate day = QDate::fromString(t, QLatin1String(format));
        if (day.isValid())
            return day;
    }
    return std::nullopt;
}

// The first key with a value other than null decides, even if that value is no whole number; the
// later keys are then not looked at.
std::optional<qint64> extractPartnerId(const Json& map)
{
    for (const char* key : {"id", "partner_id", "value"})
        if (const Json* value = entry(&map, key))
            if (!value->is_null())
                return integerFrom(*value);
    return std::nullopt;
}

// Finds the partner at the top, under "result" or "ret", or one level deeper under either name. A
// bare number there is wrapped so that callers can read it as a record: {"result": {"ret": 15}}
// gives {"id": 15}. When nothing is found the input comes back unchanged, so a caller has to check
// the id again.
Json deepExtractPartnerData(const Json& map)
{
    if (extractPartnerId(map))
        return map;
    for (const char* key : {"result", "ret"}) {
        const Json* v = entry(&map, key);
        if (!v)
            continue;
        if (v->is_number_integer())
            return Json{{"id", v->get<qint64>()}};
        if (!v->is_object())
            continue;
        if (extractPartnerId(*v))
            return *v;
        for (const char* inner : {"ret", "result"}) {
            const Json* w = entry(v, inner);
            if (!w)
                continue;
            if (w->is_number_integer())
                return Json{{"id", w->get<qint64>()}};
            if (w->is_object() && extractPartnerId(*w))
                return *w;
        }
    }
    return map;
}

} // namespace zarv::CustomerForm
