/*
 * Offers the terminal reset and the cashier logout, and starts the one chosen. options() supplies
 * the choices, the radio control writes the current one to m_selected, and confirm() closes the
 * dialog before it dispatches on the key. The operations are given m_context, the screen behind
 * the dialog, because the dialog itself is already on its way out.
 */
#include "features/others/presentation/default_system_logout.h"

#include "features/authentication/authentication_feature.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/theme/theme_settings.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zarv {

// The order matters: the constructor preselects the last entry, so an option appended after the
// logout would become the default.
QList<DefaultRadioSelectionOption> DefaultSystemLogout::options()
{
    const AppLocalizations texts;
    return {
        {QString(kResetKey), texts.disconnectPos(),
         QStringLiteral("Тухайн төхөөрөмж дээрх бүх мэдээлэл устах ба дахин холболт хийх шаардлагатай.")},
        {QString(kLogoutKey), texts.cashierChange(), std::nullopt},
    };
}

DefaultSystemLogout::DefaultSystemLogout(ProviderScope& scope, QPointer<QWidget> context, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_context(std::move(context)), m_selected(options().last())
{
    setObjectName(QStringLiteral("defaultSystemLogout"));
    const AppLocalizations texts;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 56, 0, 56);
    column->setSpacing(0);

    auto* title = new QLabel(texts.logOut(), this);
    title->setObjectName(QStringLiteral("systemLogoutTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(21);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addSpacing(28);

    DefaultRadioSelectionSettings selection;
    selection.options = options();
    selection.preselected = m_selected;
    selection.onSelect = [this](const DefaultRadioSelectionOption& option) { m_selected = option; };
    m_selection = new DefaultRadioSelection(selection, this);
    column->addWidget(m_selection);
    column->addSpacing(28);

    QirDynamicButtonSettings main;
    main.label = texts.logOut();
    main.buttonStyle = QirButtonStyle::main;
    main.color = MaterialColors::red;
    main.borderRadius = 10;
    main.height = 50;
    main.fullWidth = true;
    main.onTap = [this] { confirm(); };
    m_logOut = new QirDynamicButton(main, this);
    m_logOut->setObjectName(QStringLiteral("systemLogoutConfirm"));
    column->addWidget(m_logOut);
    column->addSpacing(15);

    QirDynamicButtonSettings second;
    second.label = texts.close();
    second.buttonStyle = QirButtonStyle::second;
    second.borderRadius = 10;
    second.height = 50;
    second.fullWidth = true;
    second.onTap = [this] { closeDialog(this); };
    m_close = new QirDynamicButton(second, this);
    m_close->setObjectName(QStringLiteral("systemLogoutClose"));
    column->addWidget(m_close);
}

void DefaultSystemLogout::show(DialogService& dialogs, ProviderScope& scope, QWidget* context)
{
    DialogOptions options;
    options.handler = std::make_shared<DialogHandler>();
    options.contentPadding = QMargins();
    auto* content = new DefaultSystemLogout(scope, context);
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its Task
    // object, and the result is not needed because confirm() starts the work itself.
    QCoro::Task<std::optional<QVariant>> shown = dialogs.showDialogBox(content, QString(), options);
}

void DefaultSystemLogout::resizeEvent(QResizeEvent* event)
{
    // An eighth of the width on either side, replacing the constructor's zero side margins: 800
    // wide gives 100 left and right and leaves 600 for the controls.
    const int side = event->size().width() / 8;
    layout()->setContentsMargins(side, 56, side, 56);
    QWidget::resizeEvent(event);
}

void DefaultSystemLogout::confirm()
{
    // A second tap while the dialog is closing must not start the operation twice.
    if (m_done)
        return;
    m_done = true;
    closeDialog(this);
    // If the opening screen went away meanwhile, the dialog still closes but neither operation
    // starts.
    if (!m_context)
        return;
    // Any key other than the reset key takes the logout branch, so a new option needs its own test
    // here.
    if (m_selected.key == kResetKey) {
        logInfo(QStringLiteral("🔄 [Logout] Resetting POS device..."));
        QCoro::Task<> resetting = runReset(m_context, m_scope);
    } else {
        logInfo(QStringLiteral("👤 [Logout] Changing cashier (logout)..."));
        logout(m_context, m_scope);
    }
}

} // namespace zarv
