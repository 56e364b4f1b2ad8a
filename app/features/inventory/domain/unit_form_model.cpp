/*
 * Fills the unit form from a stored unit or from defaults, limits what can be typed and turns the
 * result into the arguments of a save. Category and type change only through setters that accept
 * known keys, while the text fields stay plain strings until upsert() reads them as numbers.
 * Callers run validate() first, since upsert() checks nothing and replaces unreadable numbers with
 * defaults.
 */
#include "features/inventory/domain/unit_form_model.h"

#include "backend/settings/constants.h"

#include <QLocale>

namespace zarv {

namespace {

// Keeps the order of the entries, which matters because the first one serves as the default.
QList<KeyLabel> keyLabels(const QList<ValueMap>& entries)
{
    QList<KeyLabel> list;
    for (const ValueMap& entry : entries)
        list.append({entry.value(QStringLiteral("key")).toText(), entry.value(QStringLiteral("value")).toText()});
    return list;
}

/// The key of `reference` when `list` knows it, else the list's first key.
QString knownOrFirst(const QList<KeyLabel>& list, const std::optional<ValueMap>& reference)
{
    const std::optional<QString> key = referenceKey(reference);
    // The list must not be empty, as first() has no fallback.
    return isKnownKey(list, key) ? *key : list.first().key;
}

/// The text as a real; `fallback` when it is not one.
double realOr(const QString& text, double fallback)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : fallback;
}

} // namespace

const QList<KeyLabel>& uomCategoryLabels()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<KeyLabel> list = keyLabels(uomCategoryList());
    return list;
}

const QList<KeyLabel>& uomTypeLabels()
{
    static const QList<KeyLabel> list = keyLabels(uomTypeList());
    return list;
}

UnitFormModel::UnitFormModel(std::optional<UomModel> uom, bool canEdit)
    : m_uom(std::move(uom)), m_canEdit(canEdit), m_category(uomCategoryLabels().first().key), m_type(uomTypeLabels().first().key)
{
    if (!m_uom)
        return;
    // A stored unit without an active flag opens as inactive, though a new one starts active. A
    // missing factor leaves the field empty, which upsert() reads as 1.
    name = m_uom->name.value_or(QString());
    description = m_uom->description.value_or(QString());
    m_category = knownOrFirst(uomCategoryLabels(), m_uom->uomCategory);
    m_type = knownOrFirst(uomTypeLabels(), m_uom->uomType);
    rounding = m_uom->rounding ? decimalText(*m_uom->rounding) : QStringLiteral("0.01");
    isActive = m_uom->isActive.value_or(false);
    if (m_uom->factor)
        factor = decimalText(*m_uom->factor);
}

void UnitFormModel::chooseCategory(const QString& key)
{
    // An unknown key is ignored and the earlier choice stays.
    if (isKnownKey(uomCategoryLabels(), key))
        m_category = key;
}

void UnitFormModel::chooseType(const QString& key)
{
    if (isKnownKey(uomTypeLabels(), key))
        m_type = key;
}

QString UnitFormModel::filterDecimal(const QString& typed)
{
    QString kept;
    bool point = false;
    int decimals = 0;
    // Stops at the first character that does not fit instead of skipping it: "12,345" gives
    // "12.34", "1.2.3" gives "1.2" and "-5" gives an empty text. The test against 128 shuts out
    // non-Latin digits, which isDigit() also accepts.
    for (QChar c : typed) {
        if (c == QLatin1Char(','))
            c = QLatin1Char('.');
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (c.isDigit() && c.unicode() < 128 && (!point || decimals < 2)) {
            decimals += point ? 1 : 0;
        } else {
            break;
        }
        kept.append(c);
    }
    return kept;
}

QString UnitFormModel::decimalText(double value)
{
    // The 'f' format avoids exponents, so the text passes filterDecimal's character rule.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<QString> UnitFormModel::validate() const
{
    // An empty text is still a failure, unlike no value, so the save stays blocked.
    if (!m_canEdit)
        return QString();
    if (name.isEmpty())
        return QStringLiteral("Нэр оруулна уу");
    if (rounding.isEmpty())
        return QStringLiteral("Бөөрөнхийлөлт оруулна уу");
    if (description.isEmpty())
        return QStringLiteral("Тайлбар оруулна уу");
    return std::nullopt;
}

UomUpsert UnitFormModel::upsert() const
{
    // A lone "." passes filterDecimal but is no number, so the fallbacks apply to it as well.
    return UomUpsert{.description = description,
                     .isActive = isActive,
                     .isEdit = isEdit(),
                     .name = name,
                     .pk = m_uom ? m_uom->pk : std::nullopt,
                     .factor = realOr(factor, 1),
                     .rounding = realOr(rounding, 0.01),
                     .category = m_category,
                     .type = m_type};
}

} // namespace zarv
