/*
 * Builds the two mobile settings screens from shared helpers: one wraps a content widget in a page
 * with an app bar and a scroll area, the other makes a tappable row. The menu screen turns a fixed
 * list of items into rows, and a tap creates the item's page and pushes it through the router. The
 * profile screen empties and refills its column in rebuild(), since the developer-mode row and the
 * version line depend on what is read at that moment. Its settings row leads to the menu screen.
 */
#include "features/settings/presentation/settings_mobile_screens.h"

#include "backend/settings/storage_settings.h"
#include "backend/state/settings_notifier.h"
#include "features/authentication/authentication_feature.h"
#include "features/settings/presentation/other_config_desktop_screen.h"
#include "features/settings/presentation/payment_config_desktop_screen.h"
#include "features/settings/presentation/printer_desktop_screen.h"
#include "features/settings/presentation/secondary_display_test_screen.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/tezo_header_bar.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/kit_layout.h"
#include "kit/navigation/root_navigator.h"
#include "kit/navigation/zarv_router.h"
#include "utilities/app_paths.h"
#include "utilities/app_version.h"
#include "utilities/automation_helper.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarv {

namespace {

/// A full page for the mobile navigator: the app bar (back when the navigator can go back)
/// above `content`.
QWidget* mobilePage(QWidget* content, bool dark, QWidget* parent = nullptr)
{
    auto* page = new QWidget(parent);
    page->setAttribute(Qt::WA_StyledBackground);
    page->setObjectName(QStringLiteral("settingsMobilePage"));
    // The id selector keeps the page colour from spreading to the child widgets, as an unscoped
    // rule would.
    page->setStyleSheet(QStringLiteral("#settingsMobilePage { background: %1; }").arg(dark ? QStringLiteral("#1E1E1E") : QStringLiteral("#F5F5F5")));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    RootNavigator* navigator = navigatorKey();
    // Read once, while the page is built. openSettings() constructs the menu screen before calling
    // push, so the new screen is not counted yet and a depth of 1 already means there is a page to
    // go back to.
    const bool canGoBack = navigator && navigator->depth() >= 1;
    QPointer<QWidget> self(page);
    column->addWidget(new MobileAppBar(QString(), canGoBack, [self] {
        RootNavigator* root = navigatorKey();
        // Pops only when this page is the top of the root navigator or lies inside it; otherwise a
        // tap could close a page that does not belong to this bar.
        if (root && self && root->top() && (root->top() == self || root->top()->isAncestorOf(self)))
            root->pop();
    }, page));
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Appended, so that a style sheet the content already has is kept. Rows and labels with a
    // background of their own still show it, because a child's style sheet wins over its parent's.
    content->setStyleSheet(content->styleSheet() + QStringLiteral(" background: transparent;"));
    // The scroll area takes ownership of the content. The content must have its layout before this
    // call, or it would not become visible; both screens install theirs first and may go on
    // filling it later.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    return page;
}

// Makes a button without text of its own and lays the icon and a label out inside it. The row
// takes over `icon`. The layout is a QHBoxLayout on purpose: the menu screen casts it back to
// append more widgets.
QPushButton* mobileRow(QWidget* icon, const QString& text, const QString& textColour, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setFixedHeight(60);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.08); border: none; border-radius: 12px; min-height: 60px; max-height: 60px; }"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(12);
    icon->setParent(row);
    line->addWidget(icon);
    auto* label = new QLabel(text, row);
    label->setObjectName(QStringLiteral("mobileRowText"));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16px; background: transparent; }").arg(textColour));
    // The stretch gives the text the free width, so widgets appended later end up at the right
    // edge.
    line->addWidget(label, 1);
    return row;
}

} // namespace

// Each call builds a new list, with the titles as they are at that moment. The page functions run
// only when an entry is opened, so listing the items constructs no screens. An item without a
// badge holds std::nullopt.
QList<MobileMenuItem> SettingsMobileMenuScreen::items()
{
    const AppLocalizations texts;
    return {
        {QStringLiteral("payment_config"), SettingsGlyph::card, texts.paymentConfig(), std::nullopt,
         [](ProviderScope& scope) -> QWidget* { return new PaymentConfigDesktopScreen(scope); }},
        {QStringLiteral("printer_config"), SettingsGlyph::printer, QStringLiteral("Хэвлэгчийн тохиргоо"), QStringLiteral("ШИНЭ"),
         [](ProviderScope& scope) -> QWidget* { return new PrinterDesktopScreen(scope); }},
        {QStringLiteral("other_config"), SettingsGlyph::info, texts.otherConfig(), std::nullopt,
         [](ProviderScope& scope) -> QWidget* { return new OtherConfigDesktopScreen(scope); }},
        {QStringLiteral("display_test"), SettingsGlyph::tv, QStringLiteral("Дэлгэцийн тохиргоо (Тест)"), QStringLiteral("TEST"),
         [](ProviderScope&) -> QWidget* { return new SecondaryDisplayTestScreen; }},
    };
}

SettingsMobileMenuScreen::SettingsMobileMenuScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_items(items())
{
    setObjectName(QStringLiteral("settingsMobileMenuScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(AppLocalizations().account(), content);
    heading->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; font-size: 20px; }"));
    column->addWidget(heading);
    for (int i = 0; i < m_items.size(); ++i) {
        const MobileMenuItem& item = m_items[i];
        auto* iconBox = new QLabel;
        iconBox->setPixmap(settingsPixmap(item.icon, 0xFFFFFFFF, 20));
        iconBox->setAlignment(Qt::AlignCenter);
        iconBox->setFixedSize(36, 36);
        iconBox->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,255,0.15); border-radius: 8px; }"));
        QPushButton* entry = mobileRow(iconBox, item.title, QStringLiteral("white"), content);
        // Badge and chevron are appended in this order after the stretched text, which puts the
        // chevron outermost on the right.
        if (auto* line = qobject_cast<QHBoxLayout*>(entry->layout())) {
            if (item.badge) {
                auto* badge = new QLabel(*item.badge, entry);
                badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: #43A047; border-radius: 8px; padding: 2px 8px; font-size: 11px; font-weight: bold; }"));
                line->addWidget(badge);
            }
            // White at 179 / 255, about 70 % opacity.
            line->addWidget(settingsIconLabel(SettingsGlyph::chevronRight, 0xB3FFFFFF, 20, entry));
        }
        AutomationHelper::withAutomationId(entry, AutomationHelper::generateAutomationId(item.key, QStringLiteral("button"), QStringLiteral("settings")));
        // Captures the index rather than `item`, a reference local to this pass; the index stays
        // right because m_items is not changed after construction.
        connect(entry, &QPushButton::clicked, this, [this, i] { open(i); });
        m_entries.append(entry);
        column->addWidget(entry);
    }
    column->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(mobilePage(content, true, this));
}

// An index out of range or an entry without a page function is ignored. Each call creates a new
// page, so nothing entered in an earlier one is carried over by this screen.
void SettingsMobileMenuScreen::open(int index)
{
    if (index < 0 || index >= m_items.size() || !m_items[index].page)
        return;
    startDetached(ZarvRouter::push(m_items[index].page(m_scope)), QStringLiteral("[SettingsMobileMenu] open"));
}

MobileProfileScreen::MobileProfileScreen(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("mobileProfileScreen"));
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(12);
    // The `mobile` flag of the settings state chooses the look: the dark page with white text when
    // set, the light page with dark text otherwise. rebuild() reads it again for the text colours.
    const bool dark = m_scope.read(settingsNotifierProvider).state().mobile;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(mobilePage(content, dark, this));
    // Comes last because rebuild() fills m_column and takes its parent widget as the parent of the
    // rows.
    rebuild();
}

// Replaces all the rows, so pointers taken from the row accessors before the call must not be used
// after it.
void MobileProfileScreen::rebuild()
{
    clearLayout(m_column);
    // The row is created only in developer mode; without this reset devModeRow() would return the
    // row of the previous build.
    m_devModeRow = nullptr;
    m_version = nullptr;
    QWidget* parent = m_column->parentWidget();
    const bool dark = m_scope.read(settingsNotifierProvider).state().mobile;
    const QString text = dark ? QStringLiteral("white") : QStringLiteral("#212121");

    m_settingsRow = mobileRow(kitIconLabel(KitIcon::settings, dark ? 0xFFFFFFFF : 0xFF212121, 24), QStringLiteral("Тохиргоо"), text, parent);
    m_settingsRow->setObjectName(QStringLiteral("mobileProfileSettings"));
    connect(m_settingsRow, &QPushButton::clicked, this, [this] { openSettings(); });
    m_column->addWidget(m_settingsRow);

    // A read that yields no value counts as developer mode off.
    if (inDevMode().valueOr(false)) {
        m_devModeRow = mobileRow(settingsIconLabel(SettingsGlyph::developerMode, 0xFFFB8C00, 24),
                                 QStringLiteral("Хөгжүүлэлтийн горим идэвхтэй"), text, parent);
        m_devModeRow->setObjectName(QStringLiteral("mobileProfileDevMode"));
        connect(m_devModeRow, &QPushButton::clicked, this, [this] { turnDevModeOff(); });
        m_column->addWidget(m_devModeRow);
    }

    QWidget* signOutPicture = nullptr;
    const QString svg = AppPaths::assetDir() + QStringLiteral("/images/sign_out.svg");
    // The picture is an asset on disk that may be absent; the drawn glyph then takes its place at
    // the same size of 25.
    if (QFile::exists(svg)) {
        auto* picture = new SvgPicture(svg);
        picture->setFixedSize(25, 25);
        signOutPicture = picture;
    } else {
        signOutPicture = settingsIconLabel(SettingsGlyph::signOut, 0xFFE53935, 25);
    }
    m_signOutRow = mobileRow(signOutPicture, QStringLiteral("Системээс гарах"), text, parent);
    m_signOutRow->setObjectName(QStringLiteral("mobileProfileSignOut"));
    connect(m_signOutRow, &QPushButton::clicked, this, [this] { signOut(); });
    m_column->addWidget(m_signOutRow);

    const AppVersion version = AppVersion::running();
    // Without a release there is no version line and no switcher, so no taps can be counted
    // either. Release "2.1" with build "37" reads "2.1.37"; with an empty build number it reads
    // "2.1".
    if (!version.release.isEmpty()) {
        m_version = new QLabel(QStringLiteral("Хувилбар ") + version.release
                                   + (version.buildNumber.isEmpty() ? QString() : QStringLiteral(".") + version.buildNumber),
                               nullptr);
        m_version->setObjectName(QStringLiteral("mobileProfileVersion"));
        m_version->setAlignment(Qt::AlignCenter);
        // White on the dark page; on the light one white would not be seen.
        m_version->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                                     .arg(dark ? QStringLiteral("white") : QStringLiteral("#616161")));
        // The label was created without a parent and is handed to the switcher, which enters the
        // column in its stead.
        m_switcher = new DevModeSwitcher(m_version, parent);
        m_column->addWidget(m_switcher);
    }
    m_column->addStretch(1);
}

void MobileProfileScreen::openSettings()
{
    startDetached(ZarvRouter::push(new SettingsMobileMenuScreen(m_scope)), QStringLiteral("[MobileProfile] settings"));
}

void MobileProfileScreen::turnDevModeOff()
{
    // The screen may be destroyed while the task is suspended, so the task holds only a guarded
    // pointer. It is passed as a parameter because parameters are copied into the coroutine,
    // whereas captures would die with the temporary lambda.
    QPointer<MobileProfileScreen> self(this);
    startDetached([](QPointer<MobileProfileScreen> screen) -> QCoro::Task<> {
        auto turningOff = disableDevMode();
        co_await turningOff;
        // Rebuilds only after the await, so that developer mode is read once the change is done.
        // The outcome is not examined: if the mode still reads as on, the row simply appears
        // again.
        if (screen)
            screen->rebuild();
    }(self), QStringLiteral("[MobileProfile] developer mode"));
}

// The guarded pointer becomes null if this screen is destroyed while the sign-out still holds it.
void MobileProfileScreen::signOut()
{
    logout(QPointer<QWidget>(this), m_scope);
}

} // namespace zarv
