#pragma once

#include "backend/settings/deployment_settings.h"
#include "foundation/records/catalogue/pos_sector_model.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class QLabel;
class QTabBar;
class QGridLayout;
class QScrollArea;

namespace zarv {

class ProviderScope;

/// The mobile home of a signed-in cashier, chosen by the exact activity text:
/// "APPOINTMENT" → the appointment home (HomePage::appointments); "SERVICE" or "HOTEL" →
/// ServiceMobileScreen; anything else (also "CAFE", "SALE", none) → HomeMobileScreen.
class MobileScreenHandler : public QWidget {
    Q_OBJECT
public:
    MobileScreenHandler(ProviderScope& scope, std::optional<QString> posActivity, QWidget* parent = nullptr);
    QWidget* screen() const { return m_screen; }

private:
    QWidget* m_screen;
};

/// Opens the mobile profile page (HomePage::mobileProfile) as a full page on the root
/// navigator.
void openMobileProfile(ProviderScope& scope);

/// The general mobile home: a bar with the white logo and "POS", the bill pill ("БИЛЛ# " and
/// the selected cart's bill number, read when the bar is built; empty without a cart) and
/// the menu button; an empty body. Back asks "Системээс гарах уу ?" and leaves the home on
/// "Тийм".
class HomeMobileScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeMobileScreen(ProviderScope& scope, QWidget* parent = nullptr);

    /// The bill number of the selected cart ("" when none is selected).
    static QString getBillNo();
    /// "FOOD_TALON" of the session's settings (SettingsNotifier), looked at on each build.
    std::optional<QString> hebSetting() const;

    /// The back guard: asks the question and completes with true when the cashier answered
    /// "Тийм" (the home is then left), false otherwise.
    QCoro::Task<bool> onBack();
    /// Rebuilds the bar (re-reads the bill number and "FOOD_TALON").
    void rebuild();

Q_SIGNALS:
    /// The back navigation was confirmed.
    void leaveConfirmed();

private:
    ProviderScope& m_scope;
    QLabel* m_billPill;
};

/// The mobile home of the service and hotel activities: the title "POS " with the first
/// letter of the environment (none in PRODUCTION), fixed when the screen is first built; one
/// tab per hall of the "sector" box (HallNotifier, read again when the screen is built), in
/// box order, each showing a two-column grid of its tables.
class ServiceMobileScreen : public QWidget {
    Q_OBJECT
public:
    explicit ServiceMobileScreen(ProviderScope& scope, QWidget* parent = nullptr);

    /// "POS " followed by T, D or S, or by nothing in PRODUCTION.
    static QString titleFor(DevelopmentMode env);
    QString title() const;
    QTabBar* hallTabs() const { return m_tabs; }
    /// The table tiles shown now.
    QList<QWidget*> tableTiles() const;
    void selectHall(int index);

private:
    void showHall(int index);

    ProviderScope& m_scope;
    DevelopmentMode m_env;
    QLabel* m_title;
    QTabBar* m_tabs;
    QWidget* m_grid;
    QList<PosSectorModel> m_halls;
};

} // namespace zarv
