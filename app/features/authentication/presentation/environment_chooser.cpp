/*
 * Offers the endpoint choices in a single-choice dialog and starts the environment switch for the
 * one saved. The option key links the two halves: each choice's mode becomes a key when the list
 * is built, and saving compares keys to find the choice again. The switch runs as a coroutine that
 * nobody waits for, so its failures end in an error toast.
 */
#include "features/authentication/presentation/environment_chooser.h"

#include "backend/settings/storage_settings.h"
#include "features/authentication/domain/initial_sequence_state.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/default_check_selection.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "utilities/automation_helper.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace zarv {

namespace {

// The arguments are taken by value because the coroutine goes on after the save callback has
// returned.
QCoro::Task<> runSwitch(EndpointClass choice, EnvironmentSwitchSteps steps, QPointer<QWidget> caller)
{
    try {
        auto switching = switchEnvironment(choice, std::move(steps), [caller] { return !caller.isNull(); });
        co_await switching;
    } catch (...) {
        // The task is dropped by its starter, so an exception is turned into a toast here.
        showPairingError(shownFailure(QStringLiteral("[EnvironmentChooser] the switch failed"), failedSentence()));
    }
}

} // namespace

DialogRoute* switchEnv(QWidget* caller, EnvironmentSwitchSteps steps)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return nullptr;
    // When no API type can be read, production is the preselected option.
    const QString currentKey = optionKeyOf(getApiType().valueOr(DevelopmentMode::PRODUCTION));
    QList<CheckSelectionOption> options;
    CheckSelectionOption preselected;
    for (const EndpointClass& choice : endpointChoices()) {
        auto option = std::make_shared<DefaultCheckSelectionOption>();
        option->key = optionKeyOf(choice.mode);
        option->label = choice.label;
        if (option->key == currentKey)
            preselected = option;
        options.append(option);
    }
    // The picker and the dialog box are given the same handler, so both work on one dialog.
    auto handler = std::make_shared<DialogHandler>();
    DefaultCheckSelectionSettings settings;
    settings.title = QStringLiteral("Орчин сонгох");
    settings.subtitle = QStringLiteral("Орчин сонгоно уу");
    settings.searchable = false;
    settings.handler = handler;
    settings.preselected = preselected;
    settings.options = options;
    QPointer<QWidget> screen(caller);
    // This callback runs after switchEnv has returned, so it holds its own copy of the steps and a
    // pointer that turns null with the screen.
    settings.onSave = [steps, screen](const CheckSelectionOption& option) {
        if (!option)
            return;
        for (const EndpointClass& choice : endpointChoices())
            if (optionKeyOf(choice.mode) == option->key)
                runSwitch(choice, steps, screen);
    };
    auto* picker = new DefaultCheckSelection(settings);
    AutomationHelper::withAutomationId(picker, AutomationHelper::generateAutomationId(QStringLiteral("environment_selection"),
                                                                                     QStringLiteral("dialog"),
                                                                                     QStringLiteral("initial_sequence")));
    DialogOptions dialogOptions;
    dialogOptions.handler = handler;
    return dialogs->showCustomDialogBox(picker, QString(), dialogOptions);
}

void launchUrlIfInstalled(const QUrl& url)
{
    // An invalid address is never passed to the platform; it ends in the same toast as a refused
    // one.
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        showPairingInfo(QStringLiteral("Амжилтгүй"));
}

} // namespace zarv
