/*
 * Opens the sign-up wizard as a full-screen dialog, at most one at a time, and leads the user
 * through three forms to the registration request. The forms share one sign-up service; each
 * change it reports makes the screen rebuild the dialog's buttons, so the forward button follows
 * the validity of the current step. The step number and the submitting flag decide together which
 * page is visible. Opening and submitting are coroutines, so both check after their wait whether
 * the widgets they started from still exist.
 */
#include "features/sign_up/presentation/sign_up_desktop_screen.h"

#include "backend/domain/asset_service.h"
#include "features/authentication/authentication_feature.h"
#include "features/sign_up/domain/sign_up_service.h"
#include "features/sign_up/presentation/sign_up_controls.h"
#include "features/sign_up/presentation/sign_up_forms.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "utilities/automation_helper.h"

#include <QFrame>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zarv {

namespace {

/// The wizard of the process while it is open (or being opened).
QPointer<DialogRoute>& openWizard()
{
    // A QPointer turns null when the route is destroyed, so a closed wizard frees the place for
    // the next one without any reset.
    static QPointer<DialogRoute> route;
    return route;
}
bool& wizardOpening()
{
    static bool opening = false;
    return opening;
}

void openFromPairingScreen(QWidget* screen, TextController& key)
{
    startDetached(SignUpDesktopScreen::open(QPointer<QWidget>(screen), &key),
                  QStringLiteral("[SignUpDesktopScreen] opening the wizard"));
}

} // namespace

QStringList SignUpDesktopScreen::stepTitles()
{
    return {QStringLiteral("Бизнесийн мэдээлэл"), QStringLiteral("Хувийн мэдээлэл"), QStringLiteral("Худалдагчийн мэдээлэл")};
}

QString SignUpDesktopScreen::loadingMessage()
{
    return QStringLiteral("Бүртгэл үүсгэж байна түр хүлээнэ үү ...");
}

void SignUpDesktopScreen::registerScreens()
{
    // The service gets the pairing screen's key controller before any wizard opens; open()
    // replaces it when it is given a key.
    if (const auto service = getIt.find<SignUpService>())
        service->setSeqTokenController(&pairingKeyController());
    setSignUpOpener(&openFromPairingScreen);
}

QCoro::Task<DialogRoute*> SignUpDesktopScreen::open(QPointer<QWidget> opener, TextController* key)
{
    if (openWizard() || wizardOpening())
        co_return nullptr;
    const auto service = getIt.find<SignUpService>();
    if (!service) {
        logWarning(QStringLiteral("[SignUpDesktopScreen] no sign-up service is registered"));
        co_return nullptr;
    }
    if (key)
        service->setSeqTokenController(key);
    // Set before the wait below, during which openWizard() is still null: a second call in that
    // time would otherwise open a second wizard. Once it is cleared, nothing suspends before the
    // route is stored, so no gap is left.
    wizardOpening() = true;
    if (const auto assets = getIt.find<AssetService>()) {
        auto refreshing = assets->getCity();
        const bool refreshed = co_await refreshing;
        (void)refreshed; // the stored cities serve when the refresh fails
    }
    wizardOpening() = false;
    const auto dialogs = getIt.find<DialogService>();
    // The opener may have been destroyed during the wait. The key is a plain pointer also used
    // after it, so it must live as long as the opener.
    if (!opener || !dialogs)
        co_return nullptr;
    auto handler = std::make_shared<DialogHandler>();
    // Wizard and dialog share this handler. The wizard's constructor already puts the first step's
    // buttons in it, before the dialog is shown.
    auto* wizard = new SignUpDesktopScreen(handler);
    const QString title = AppLocalizations().register_();
    DialogRoute* route = dialogs->showFullscreenDialogBox(wizard, title, {.handler = handler});
    openWizard() = route;

    if (key)
        if (const std::optional<QString> stored = service->storedSeqToken())
            key->setText(*stored);
    co_return route;
}

SignUpDesktopScreen::SignUpDesktopScreen(std::shared_ptr<DialogHandler> handler, QWidget* parent)
    : QWidget(parent), m_service(getIt.find<SignUpService>()), m_handler(std::move(handler))
{
    Q_ASSERT(m_service);
    setObjectName(QStringLiteral("SignUpDesktopScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll);

    auto* page = new QWidget(m_scroll);
    page->setObjectName(QStringLiteral("signup_page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_indicator = new SignUpStepIndicator(stepTitles(), page);
    AutomationHelper::withAutomationId(m_indicator, signUpId(QStringLiteral("step_indicator"), QStringLiteral("progress")));
    column->addWidget(m_indicator);
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("QFrame { border: none; background: #1F000000; }"));
    column->addSpacing(8);
    column->addWidget(divider);

    m_body = new QStackedWidget(page);
    // All three forms are built at once and stay in the stack, so moving between steps only
    // switches pages and keeps the form widgets.
    m_company = new CompanyInfoForm(*m_service, m_body);
    m_personal = new PersonalInfoForm(*m_service, m_body);
    m_seller = new SellerInfoForm(*m_service, m_body);
    m_loading = new QirLoading({.caption = loadingMessage()}, m_body);
    AutomationHelper::withAutomationId(m_loading, signUpId(QStringLiteral("loading_message"), QStringLiteral("text")));
    m_body->addWidget(m_company);
    m_body->addWidget(m_personal);
    m_body->addWidget(m_seller);
    m_body->addWidget(m_loading);
    column->addWidget(m_body, 1);
    m_scroll->setWidget(page);

    connect(m_service.get(), &SignUpService::changed, this, [this] { initHandler(); });
    showStep();
    initHandler();
}

SignUpDesktopScreen::~SignUpDesktopScreen()
{
    // The passwords leave memory with the wizard; everything else stays for the next visit.
    m_service->clearPasswords();
}

QWidget* SignUpDesktopScreen::currentBody() const
{
    return m_body->currentWidget();
}

void SignUpDesktopScreen::showStep()
{
    m_indicator->setCurrentStep(m_step);
    if (m_submitting) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    // Indexed by m_step, which must stay within 0 to 2; onNextPressed() and onPreviousPressed()
    // guard those ends.
    QWidget* forms[] = {m_company, m_personal, m_seller};
    m_body->setCurrentWidget(forms[m_step]);
}

void SignUpDesktopScreen::initHandler()
{
    QList<DialogAction> actions;
    // An invalid step yields an empty callback, which keeps the button in the list but gives it
    // nothing to run. In step 1, for example, valid personal data with an invalid email still
    // leaves the next button without an action.
    const auto enabledIf = [](bool enabled, std::function<void()> onTap) { return enabled ? onTap : std::function<void()>(); };
    const QString next = QStringLiteral("Дараах");
    const QString previous = QStringLiteral("Өмнөх");
    switch (m_step) {
    case 0:
        actions.append({.onTap = enabledIf(m_service->validateCompany(), [this] { onNextPressed(); }), .label = next});
        break;
    case 1:
        actions.append({.onTap = [this] { onPreviousPressed(); }, .label = previous});
        actions.append({.onTap = enabledIf(m_service->validatePersonalInfo() && m_service->isEmailValid(), [this] { onNextPressed(); }),
                        .label = next});
        break;
    default:
        actions.append({.onTap = [this] { onPreviousPressed(); }, .label = previous});
        actions.append({.onTap = enabledIf(m_service->validateSellerInfo(), [this] { onSubmitPressed(); }),
                        .label = QStringLiteral("Бүртгүүлэх")});
        break;
    }
    m_handler->change(actions);
}

void SignUpDesktopScreen::onNextPressed()
{
    // The buttons stay in place during a request, so m_submitting is tested here too; otherwise
    // the step would move on behind the loading page.
    if (m_step >= 2 || m_submitting)
        return;
    ++m_step;
    showStep();
    initHandler();
}

void SignUpDesktopScreen::onPreviousPressed()
{
    if (m_step <= 0 || m_submitting)
        return;
    --m_step;
    showStep();
    initHandler();
}

void SignUpDesktopScreen::onSubmitPressed()
{
    // The title-bar buttons stay as they are while the request runs: a second press must
    // not register the company twice.
    if (m_submitting)
        return;
    submit();
}

QCoro::Task<> SignUpDesktopScreen::submit()
{
    // The wizard can be destroyed while the request runs, so self tells whether members may still
    // be touched, and the local copy of the pointer keeps the service alive until the coroutine
    // ends.
    QPointer<SignUpDesktopScreen> self(this);
    const std::shared_ptr<SignUpService> service = m_service;
    // A QCoro task starts running at the call, so this is set before submit() first suspends and a
    // second press already finds it.
    m_submitting = true;
    showStep();
    bool registered = false;
    try {
        auto sending = service->submitRegistration(QPointer<QWidget>(this));
        registered = co_await sending;
    } catch (const std::exception& e) {
        logError(QStringLiteral("[SignUpDesktopScreen] registration failed: ") + QString::fromUtf8(e.what()));
    }
    // A refusal and an exception both leave registered false and go on to the last form with its
    // buttons rebuilt, so the user can try again. The test of self comes before any use of a
    // member.
    if (!self || registered)
        co_return; // on success the service closed the wizard
    m_submitting = false;
    m_step = 2;
    showStep();
    initHandler();
}

} // namespace zarv
