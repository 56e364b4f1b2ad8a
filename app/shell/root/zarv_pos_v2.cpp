/*
 * Sets up the root view of the application and takes it down again when the window closes. The
 * constructor applies theme and texts first and then opens the base route, so that the first
 * screen is built with both in place. Closing runs from the window's close handler through
 * onWindowClose, which does two clean-up steps that swallow their errors and then leaves the
 * process after a short delay. The navigator is also published through a global key, which the
 * destructor takes back.
 */
#include "shell/root/zarv_pos_v2.h"

#include "backend/customer_display/customer_display_hooks.h"
#include "backend/domain/user_service.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/locale_notifier.h"
#include "kit/navigation/root_navigator.h"
#include "kit/theme/theme_plugin.h"
#include "shell/entry/main_window.h"
#include "shell/root/base_root.h"
#include "utilities/clock.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kAccent = 0xFF007AFF;
constexpr QRgb kWhite = 0xFFFFFFFF;

// Takes its own copy of the exit function, so the process still ends when the view is destroyed
// during the delay.
QCoro::Task<> closeAfterDelay(QPointer<ZarvPosV2> view, std::function<void(int)> exit)
{
    co_await sleepFor(ZarvPosV2::kCloseDelay);
    Q_UNUSED(view);
    exit(0);
}

} // namespace

// The theme is taken by value, so the caller's copy keeps its colours.
ThemeData buildAppThemeWithTimePicker(ThemeData theme)
{
    theme.colorScheme.primary = kAccent;
    theme.colorScheme.surface = kWhite;
    return theme;
}

AppLocale resolveLocale(const std::optional<AppLocale>& requested)
{
    if (requested) {
        // Only the language is compared, and the requested locale is returned with its own
        // country. With "en" supported, English of any country passes unchanged, while an
        // unsupported language falls through to the default below.
        for (const AppLocale& supported : AppLocalizationDelegate::supportedLocales()) {
            if (supported.languageCode == requested->languageCode)
                return *requested;
        }
    }
    return AppLocale{QStringLiteral("mn"), std::nullopt, QStringLiteral("en")};
}

ZarvPosV2::ZarvPosV2(ProviderScope& scope, ThemeSettings lightTheme, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_lightTheme(std::move(lightTheme)), m_navigator(new RootNavigator(scope, this)),
      m_exit([](int code) { QApplication::exit(code); })
{
    setObjectName(QStringLiteral("zarv_pos_v2"));
    // The theme mode follows the system, but only the light theme is given: it is always used.
    applyTheme(buildAppThemeWithTimePicker(ThemePlugin::getThemeData(m_lightTheme)));
    AppLocalizationDelegate::load(resolveLocale(currentLocale(scope)));
    QApplication::setApplicationDisplayName(title());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    setNavigatorKey(m_navigator);
    // The route has to be registered before openNamed asks for it by name.
    BaseRoot::registerShellRoute();
    m_navigator->openNamed(ZarvRouter::nameOf(ZarvRoutes::base));
}

ZarvPosV2::~ZarvPosV2()
{
    // The key is cleared only while it still points to this view's navigator, so a navigator set
    // by another view since then stays in place.
    if (navigatorKey() == m_navigator)
        setNavigatorKey(nullptr);
}

QString ZarvPosV2::title()
{
    return QStringLiteral("ZarvPOS");
}

void ZarvPosV2::attachTo(MainWindow* window)
{
    if (!window)
        return;
    // The window may outlive this view, so the handler holds a guarded pointer. Once the view is
    // gone, closing ends the process directly, without clean-up or delay.
    QPointer<ZarvPosV2> self(this);
    window->setCloseHandler([self] {
        if (self)
            self->onWindowClose();
        else
            QApplication::exit(0);
    });
}

void ZarvPosV2::onWindowClose()
{
    // Further close requests during the delay are ignored; the flag is never reset, as the process
    // is about to end.
    if (m_closing)
        return;
    m_closing = true;
    closeCustomerDisplay();
    clearSignedInCashier();
    // The coroutine is not awaited: it runs up to its delay, then control returns here and the
    // event loop resumes it later.
    closeAfterDelay(QPointer<ZarvPosV2>(this), m_exit);
}

void ZarvPosV2::clearSignedInCashier()
{
    try {
        const auto storage = getIt.find<StorageService>();
        const auto users = storage ? storage->userBox() : nullptr;
        const BoxKey key(QStringLiteral("currentUser"));
        if (users && users->isOpen() && users->contains(key)) {
            // When the user service is registered, the sign-out goes through it and the box is not
            // touched here. Removing the key directly is the fallback without the service.
            if (const auto userService = getIt.find<UserService>()) {
                userService->setUser(std::nullopt);
                return;
            }
            if (StoreStatus removed = users->remove(key); !removed)
                logWarning(QStringLiteral("[ZarvPosV2] could not clear the signed-in cashier: ") + removed.error().message);
        }
    } catch (...) {
        // Closing goes on whatever happens here.
    }
}

void ZarvPosV2::closeCustomerDisplay()
{
    try {
        if (const auto& close = customerDisplayHooks().closeCustomerDisplay)
            close();
    } catch (...) {
        // Closing goes on whatever happens here.
    }
}

} // namespace zarv
