/*
 * Builds the header row with the user's name and a three-entry menu, and runs what the entries ask
 * for. Log sending finds its services through getIt at the moment of the click, while syncing
 * reads its notifier from the scope and runs as a detached coroutine. The favourites entry calls
 * an action that is shared by all headers and can be installed before or after they are built.
 */
#include "features/sale/presentation/qir_sale_cashier.h"

#include "backend/domain/pos_service.h"
#include "backend/state/sync_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/dialogs/upload_file_dialog.h"
#include "kit/l10n/app_localizations.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace zarv {

namespace {

// A function-local static is constructed on first use, so installing the action doesn't depend on
// the initialisation order of other globals.
std::function<void()>& openFavouritesAction()
{
    static std::function<void()> action;
    return action;
}

// Holds the notifier by reference across the suspension, so the notifier must outlive the sync. It
// takes nothing from the header widget, which may be destroyed meanwhile. Without a toast service
// the sync still runs and ends, but its result isn't shown.
QCoro::Task<> runCashierSync(SyncNotifier& sync)
{
    co_await sync.startSync();
    sync.end();
    const std::optional<QString> error = sync.state().error;
    auto toasts = getIt.find<ToastService>();
    if (!toasts)
        co_return;
    // The state's error is the sync's own text, logged by the notifier.
    if (error)
        toasts->showErrorToastMessage(QStringLiteral("Өгөгдөл татахад алдаа гарлаа. Дахин оролдоно уу."));
    else
        toasts->showSuccessToastMessage(QStringLiteral("Өгөгдөл амжилттай татлаа"));
}

} // namespace

void QirSaleCashier::setOpenFavourites(std::function<void()> open)
{
    openFavouritesAction() = std::move(open);
}

QirSaleCashier::QirSaleCashier(QString userName, QString userLevel, ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("qirSaleCashier"));
    setFixedHeight(50);
    const AppLocalizations texts;
    const QRgb ink = currentTheme().colorScheme.onSurface;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(40, 0, 4, 0);
    m_text = new QLabel(headerText(userName, userLevel), this);
    m_text->setObjectName(QStringLiteral("cashierName"));
    m_text->setAlignment(Qt::AlignCenter);
    setTextLook(m_text, 15, FontWeight::w600, ink);
    row->addWidget(m_text, 1);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("cashierMenu"));
    m_menuButton->setIcon(kitIcon(KitIcon::moreHorizontal, ink));
    m_menuButton->setIconSize(QSize(24, 24));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // Owned by the button, since setMenu() doesn't take ownership.
    m_menu = new QMenu(m_menuButton);
    m_menu->addAction(texts.logSend(), this, [this] { sendLog(); });
    m_menu->addAction(texts.syncData(), this, [this] { syncData(); });
    m_menu->addAction(texts.favourites(), this, [this] { openFavourites(); });
    m_menuButton->setMenu(m_menu);
    row->addWidget(m_menuButton);
}

QString QirSaleCashier::headerText(const QString& userName, const QString& userLevel)
{
    // The comparison is exact and case-sensitive: "manager" gives the manager's prefix, while
    // "Manager" or an empty level gives the other one.
    return (userLevel == QLatin1String("manager") ? QStringLiteral("Менежер: ") : QStringLiteral("Худалдагч: ")) + userName;
}

QString QirSaleCashier::text() const
{
    return m_text->text();
}

void QirSaleCashier::setUser(const QString& userName, const QString& userLevel)
{
    m_text->setText(headerText(userName, userLevel));
}

void QirSaleCashier::sendLog()
{
    // Stays empty when there is no POS service or it has no info; the log is shared all the same.
    QString brc;
    if (auto pos = getIt.find<PosService>())
        if (const std::optional<InfoModel> info = pos->posInfo())
            brc = info->companyBrc;
    if (auto log = getIt.find<LogService>())
        shareLogFile(*log, brc);
}

void QirSaleCashier::syncData()
{
    startDetached(runCashierSync(m_scope.read(syncNotifierProvider)), QStringLiteral("cashier sync"));
}

void QirSaleCashier::openFavourites()
{
    // Calling an empty std::function would throw, so the entry does nothing until an action is
    // installed.
    if (openFavouritesAction())
        openFavouritesAction()();
}

} // namespace zarv
