#pragma once

#include "backend/settings/pos_type.h"
#include "backend/settings/storage_settings.h"
#include "foundation/store/value.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// "MOBILE" of the config box; false when absent. Nothing in the system writes it.
SettingResult<bool> isMobile();

/// The POS activity of an activity text, exactly and case-sensitively: "SERVICE", "SALE",
/// "PHARMACY", "PETROL" (patrolStation), "CAFE" (restaurant), "HOTEL", "APPOINTMENT"; any
/// other text, also the empty one, is a sale.
QirPosType qirPosTypeFromString(const QString& text);

/// The fixed choice lists of the unit and product forms: maps with the keys "key" and
/// "value", built once.
const QList<ValueMap>& uomCategoryList();
const QList<ValueMap>& uomTypeList();
const QList<ValueMap>& itemTypeList();

/// The side padding in logical pixels of medium-width content panels of the desktop
/// screens, for a view `width` pixels wide and the POS activity text of the stored POS
/// information (nothing when none is stored): 40 up to 1500 pixels, above that a fifth of
/// the width, an eighth for the "HOTEL" and "SERVICE" activities.
double desktopMedContainerAxisPadding(double width, const std::optional<QString>& posActivity);

} // namespace zarv
