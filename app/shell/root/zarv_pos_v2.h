#pragma once

#include "kit/l10n/app_locale.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace zarv {

class MainWindow;
class ProviderScope;
class RootNavigator;

/// The root view of the POS window: applies the theme of the light preset, loads the
/// texts of the application locale, and holds the root navigator whose first route is the
/// root shell. It intercepts the closing of its window: the customer display is closed,
/// the signed-in cashier cleared, and after 200 ms the process ends with exit code 0.
class ZarvPosV2 : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCloseDelay{200};

    ZarvPosV2(ProviderScope& scope, ThemeSettings lightTheme, QWidget* parent = nullptr);
    ~ZarvPosV2() override;

    /// The application title, "ZarvPOS".
    static QString title();

    /// Takes over the closing of `window` (the window manager's close event).
    void attachTo(MainWindow* window);

    /// The close: customer display closed, cashier cleared, 200 ms, then `exit(0)`. The
    /// window is never held open; errors of the two clearing steps are swallowed.
    void onWindowClose();
    /// How the process ends after the close delay (QApplication::exit by default; tests
    /// watch it).
    void setExit(std::function<void(int)> exit) { m_exit = std::move(exit); }

    RootNavigator* navigator() const { return m_navigator; }
    const ThemeSettings& lightTheme() const { return m_lightTheme; }

    /// Removes "currentUser" from the user box when a cashier is stored. Errors are
    /// swallowed.
    static void clearSignedInCashier();
    /// Closes the customer display. Errors are swallowed.
    static void closeCustomerDisplay();

private:
    ProviderScope& m_scope;
    ThemeSettings m_lightTheme;
    RootNavigator* m_navigator;
    std::function<void(int)> m_exit;
    bool m_closing = false;
};

/// The application theme of the root view: the preset's theme with the accent #007AFF on
/// white surfaces for selections, pickers and text buttons.
ThemeData buildAppThemeWithTimePicker(ThemeData theme);

/// The locale the toolkit uses for a requested one: the requested locale when its
/// language is one of the supported ones ("mn", "en"); otherwise, and when none is
/// requested, language "mn" with country "en".
AppLocale resolveLocale(const std::optional<AppLocale>& requested);

} // namespace zarv
