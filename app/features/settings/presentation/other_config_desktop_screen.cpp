/*
 * Builds a page of six label-and-button rows and carries out what the buttons start. The
 * constructor pairs rowLabels() with a local table of button texts, icons and actions, and hands
 * each action to its button. The two sync rows start detached coroutines that meet in
 * syncWithProgressDialog(), while the other four run straight through. PosService is taken at
 * construction; the dialog and log services are looked up when an action runs, and a missing one
 * ends that action early. How a web page is opened is shared by all pages of the process.
 */
#include "features/settings/presentation/other_config_desktop_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/settings/deployment_settings.h"
#include "backend/state/keybind_notifier.h"
#include "features/authentication/authentication_feature.h"
#include "features/settings/domain/settings_download.h"
#include "features/settings/presentation/keybind_config_dialog.h"
#include "features/settings/presentation/settings_toast.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/org_info_view.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/upload_file_dialog.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/overlay/toast_service.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Keeps the one opener in a function-local static, created on first use and returned by reference,
// so that setUrlOpener() can assign to it and openSupportPage() sees the change on any page.
OtherConfigDesktopScreen::UrlOpener& urlOpener()
{
    static OtherConfigDesktopScreen::UrlOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

QFrame* otherDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("QFrame { color: #E0E0E0; }"));
    return line;
}

} // namespace

QStringList OtherConfigDesktopScreen::rowLabels()
{
    // The order is tied to the rows table in the constructor, which picks labels by index: the
    // third entry stands beside the button that opens the hot-key dialog. A row added, removed or
    // moved has to change in both lists, or labels end up beside the wrong button.
    return {QStringLiteral("Өгөгдөл татах"), QStringLiteral("Бүтэн sync хийх"), QStringLiteral("Keybind тохиргоо"),
            QStringLiteral("Anydesk"),       QStringLiteral("Саналт хүсэлт"),   QStringLiteral("Лог илгээх")};
}

QUrl OtherConfigDesktopScreen::supportDownloadUrl()
{
    const QString host = DeploymentSettings::current().supportSite;
    // With no host configured the result is an empty URL, which openSupportPage() takes as nothing
    // to open. Otherwise the path is appended to the setting as it stands, so the setting has to
    // bring its own scheme and no closing slash.
    if (host.isEmpty())
        return {};
    return QUrl(host + QStringLiteral("/downloads/"));
}

void OtherConfigDesktopScreen::setUrlOpener(UrlOpener opener)
{
    // An empty function brings back the system browser instead of being stored, since calling an
    // empty std::function in openSupportPage() would throw.
    urlOpener() = opener ? std::move(opener) : [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

OtherConfigDesktopScreen::OtherConfigDesktopScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_pos(getIt.find<PosService>())
{
    setObjectName(QStringLiteral("otherConfigDesktopScreen"));
    const AppLocalizations texts;
    // The screen class is read once, from the parent, and settles the margins and whether there is
    // a header. On mobile m_header stays null, so callers of header() have to allow for that.
    const bool mobile = screenStateOf(parent) == ScreenState::mobile;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!mobile) {
        auto* header = new QFrame(this);
        header->setObjectName(QStringLiteral("otherConfigHeader"));
        header->setStyleSheet(QStringLiteral("#otherConfigHeader { border: none; border-bottom: 1px solid #E0E0E0; }"));
        auto* line = new QVBoxLayout(header);
        auto* title = new QLabel(QStringLiteral("Бусад"), header);
        title->setAlignment(Qt::AlignCenter);
        QFont font = title->font();
        font.setPixelSize(24);
        title->setFont(font);
        line->addWidget(title);
        header->setMinimumHeight(64);
        m_header = header;
        outer->addWidget(header);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Made without a parent because QScrollArea::setWidget() below takes ownership of it.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    const int side = mobile ? 10 : 100;
    column->setContentsMargins(side, mobile ? 10 : 40, side, side);
    column->setSpacing(20);

    // The actions are copied into the buttons and hold this guarded pointer instead of a bare
    // this, so each one checks that the page still exists before calling into it.
    QPointer<OtherConfigDesktopScreen> self(this);
    struct Row {
        QString button;
        KitIcon icon;
        std::function<void()> action;
    };
    const QList<Row> rows{
        {texts.download(), KitIcon::arrowDown, [self] { if (self) startDetached(self->runSync(), QStringLiteral("[OtherConfig] sync")); }},
        {QStringLiteral("Бүтэн sync"), KitIcon::sync, [self] { if (self) startDetached(self->runFullSync(), QStringLiteral("[OtherConfig] full sync")); }},
        {QStringLiteral("Тохируулах"), KitIcon::settings, [self] { if (self) self->showKeybindDialog(); }},
        {texts.download(), KitIcon::arrowDown, [self] { if (self) self->openSupportPage(); }},
        {texts.feedback(), KitIcon::note, [self] { if (self) self->openFeedback(); }},
        {texts.logSend(), KitIcon::chevronRight, [self] { if (self) self->sendLog(); }},
    };
    const QStringList labels = rowLabels();
    for (int i = 0; i < rows.size(); ++i) {
        // Dividers go between rows only: six rows get five of them.
        if (i > 0)
            column->addWidget(otherDivider(body));
        auto* line = new QHBoxLayout;
        auto* label = new QLabel(labels[i], body);
        label->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; }"));
        line->addWidget(label, 1);
        QirDynamicButtonSettings button;
        button.label = rows[i].button;
        button.leadingIcon = rows[i].icon;
        button.height = 50;
        button.fullWidth = true;
        button.borderRadius = 8;
        button.onTap = rows[i].action;
        auto* widget = new QirDynamicButton(button, body);
        // The names count from 1 while m_buttons counts from 0, so otherConfigButton1 is
        // rowButtons()[0], the incremental sync.
        widget->setObjectName(QStringLiteral("otherConfigButton%1").arg(i + 1));
        m_buttons.append(widget);
        line->addWidget(widget, 1);
        column->addLayout(line);
    }
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

QCoro::Task<> OtherConfigDesktopScreen::runSync()
{
    return syncWithProgressDialog(false);
}

QCoro::Task<> OtherConfigDesktopScreen::runFullSync()
{
    return syncWithProgressDialog(true);
}

QCoro::Task<> OtherConfigDesktopScreen::syncWithProgressDialog(bool full)
{
    QPointer<OtherConfigDesktopScreen> self(this);
    // The download owns what it works with: it runs on when the page goes.
    auto download = std::make_shared<SettingsDownload>(m_scope, SettingsDownload::Services::fromServiceLocator());
    auto running = download->run(full);
    const SettingsDownload::Outcome outcome = co_await running;
    // The page may have been destroyed during the wait. From here on only the guard and the locals
    // in the coroutine frame may be used until this check has passed.
    if (!self)
        co_return;
    // The wording follows what the download reports, not what was asked for: runSync() passes
    // false, yet an outcome with full set shows the full-sync message.
    if (!outcome.succeeded)
        showSettingsToast(ToastKind::error, SettingsDownload::failureMessage());
    else
        showSettingsToast(ToastKind::success,
                          outcome.full ? SettingsDownload::fullSuccessMessage() : SettingsDownload::incrementalSuccessMessage());
}

void OtherConfigDesktopScreen::showKeybindDialog()
{
    // Looked up before the dialog is created: the dialog has no parent, so without a service to
    // hand it to nothing would delete it.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto* dialog = new KeybindConfigDialog(m_scope.read(keybindNotifierProvider));
    dialogs->showCustomDialogBox(dialog, QStringLiteral("Keybind тохиргоо"));
    // Focus moves only after the dialog has been handed over for showing, so that key presses go
    // to it and not to the button that opened it.
    dialog->setFocus(Qt::OtherFocusReason);
}

void OtherConfigDesktopScreen::openSupportPage()
{
    const QUrl url = supportDownloadUrl();
    if (!url.isValid() || url.isEmpty()) {
        logWarning(QStringLiteral("[OtherConfig] no support host in the deployment settings"));
        return;
    }
    urlOpener()(url);
}

void OtherConfigDesktopScreen::openFeedback()
{
    const auto dialogs = getIt.find<DialogService>();
    const auto& build = signInOrgInfoActions().feedbackScreen;
    // The form's builder is a function that can be unset, so it is tested along with the service
    // before anything is built.
    if (!dialogs || !build) {
        logWarning(QStringLiteral("[OtherConfig] the feedback form is not available"));
        return;
    }
    DialogOptions options;
    options.handler = std::make_shared<DialogHandler>();
    // The form closes its dialog once the feedback is sent.
    dialogs->showCustomDialogBox(build(true), AppLocalizations().feedback(), options);
}

QString OtherConfigDesktopScreen::logBranchCode() const
{
    // A missing service and absent POS information both end in an empty code, so sendLog() still
    // shares the log in that case.
    const std::optional<InfoModel> info = m_pos ? m_pos->posInfo() : std::nullopt;
    return info ? info->companyBrc : QString();
}

void OtherConfigDesktopScreen::sendLog()
{
    const auto log = getIt.find<LogService>();
    if (!log) {
        logWarning(QStringLiteral("[OtherConfig] no log service: the log cannot be sent"));
        return;
    }
    shareLogFile(*log, logBranchCode());
}

} // namespace zarv
