#pragma once

#include <QMetaEnum>
#include <QObject>

namespace zarv {

namespace pos_settings {
Q_NAMESPACE

/// The POS activity of the terminal (from its POS information): chooses the home screen and
/// its tabs. Values are in declaration order; a few views dispatch on the position.
enum class QirPosType { service, sale, pharmacy, patrolStation, restaurant, hotel, appointment };
Q_ENUM_NS(QirPosType)

} // namespace pos_settings

using pos_settings::QirPosType;

} // namespace zarv
