#pragma once

#include "features/inventory/domain/product_form_model.h"
#include "features/inventory/domain/products_notifier.h"
#include "foundation/records/catalogue/uom_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// "unit" "Ширхэг", "weight" "Жин", "time" "Хугацаа", "length" "Урт", "volume" "Эзлэхүүн".
const QList<KeyLabel>& uomCategoryLabels();
/// "main_uom" "Үндсэн хэмжих нэгж", "bigger" "Үндсэн хэмжих нэгжээс их", "smaller"
/// "Үндсэн хэмжих нэгжээс бага".
const QList<KeyLabel>& uomTypeLabels();

/// The state and the rules of the unit form without its widgets: the defaults, the fill
/// from an edited unit, the input rule of the rounding and the factor, the checks with
/// their toasts and the arguments of the save.
class UnitFormModel {
public:
    /// A new unit (no `uom`): category "unit", type "main_uom", active, rounding "0.01".
    UnitFormModel(std::optional<UomModel> uom, bool canEdit);

    QString name{};
    QString rounding = QStringLiteral("0.01");
    QString description{};
    QString factor{};
    bool isActive = true;

    bool canEdit() const { return m_canEdit; }
    bool isEdit() const { return m_uom.has_value(); }
    const std::optional<UomModel>& uom() const { return m_uom; }

    const QString& category() const { return m_category; }
    void chooseCategory(const QString& key);
    const QString& type() const { return m_type; }
    void chooseType(const QString& key);
    /// The factor field is shown for every type but "main_uom".
    bool showsFactor() const { return m_type != QLatin1String("main_uom"); }

    /// The input rule of the rounding and the factor: every "," becomes ".", then only the
    /// leading run of digits with at most one point and two digits after it is kept.
    static QString filterDecimal(const QString& typed);
    /// The shortest decimal text of a stored real ("0.01", "12").
    static QString decimalText(double value);

    /// The checks of the save in their order; the first failure's toast ("" when the form is
    /// not editable), or nothing when all pass. Texts are not trimmed here.
    std::optional<QString> validate() const;
    /// The arguments of ProductsNotifier::upsertUom: the rounding read as a real (0.01 when
    /// it is not one), the factor likewise (1 when empty or not one, also while it is hidden).
    UomUpsert upsert() const;

private:
    std::optional<UomModel> m_uom;
    bool m_canEdit = true;
    QString m_category;
    QString m_type;
};

} // namespace zarv
