#pragma once

#include "features/authentication/domain/environment_switch.h"

class QWidget;

namespace zarv {

class DialogRoute;

/// Opens the environment chooser ("Орчин сонгох", the three endpointChoices() with the
/// current environment preselected) over the main window and returns at once. Saving a
/// choice runs switchEnvironment with `steps`; `caller` is the screen that asked (the
/// switch skips its screen steps once it is gone). Null when no dialog could open.
DialogRoute* switchEnv(QWidget* caller, EnvironmentSwitchSteps steps);

/// Opens `url` with the platform's URL handler; shows the information toast "Амжилтгүй"
/// when no handler takes it.
void launchUrlIfInstalled(const QUrl& url);

} // namespace zarv
