/*
 * Shows the users of one kind as a list of cards beside a read-only form of the selected user, and
 * opens the dialogs to add, edit and delete them. The users and the selection live in the shared
 * UserNotifier: a tap only changes the notifier, and the listener set up in the constructor
 * redraws both panes. Search matches are kept apart in m_found and replace the notifier's list
 * while the search text is not empty. Adding, editing and deleting each pass managerOrRefuse
 * before they go on.
 */
#include "features/users/presentation/user_register_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/state/user_access_notifier.h"
#include "backend/state/user_notifier.h"
#include "features/sale/sale_feature.h"
#include "features/users/presentation/user_edit_screen.h"
#include "features/users/presentation/user_ui.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/swipe_row.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kWarningOrange = 0xFFFF9800;

QString nameOf(const UserModel& user)
{
    return user.name.value_or(QString());
}

/// The theme's spacing: the insets of the list header and of the detail header.
int spacing()
{
    return int(currentTheme().settings.spacing);
}

// Runs while the base class is being initialised, before the screen itself is constructed. The
// pointer may therefore only be stored in the callback here, not used.
SplitListLook registerLook(UserRegisterScreen* screen, UserKind kind)
{
    const UserKindTexts& texts = UserKindTexts::of(kind);
    return {
        .mobileMargins = QMargins(16, 16, 16, 0),
        .detailName = QStringLiteral("user_detail_pane"),
        .header = CenteredListHeader{
            .screen = texts.screenWord,
            // The desktop list is a quarter of the window: a long title takes a second line.
            .title = texts.title,
            .addName = QStringLiteral("add_") + texts.screenWord,
            .onAdd = [screen] { screen->openAdd(); },
            .desktopMargins = QMargins(spacing(), spacing(), spacing(), spacing()),
        },
    };
}

} // namespace

// Without a POS service or its info the user is asked with no POS at all, and isAllowedAtPos
// decides what that means.
bool mayWorkAtThisPos(const UserModel& user)
{
    std::optional<InfoModel> info;
    if (const auto pos = getIt.find<PosService>())
        info = pos->posInfo();
    if (!info)
        return user.isAllowedAtPos(std::nullopt, std::nullopt);
    return user.isAllowedAtPos(info->pk, info->prc);
}

QLabel* posWarningLine(QWidget* parent)
{
    auto* line = new QLabel(QStringLiteral("⚠ Энэ борлуулалтын цэгрүү нэвтрэх эрхгүй"), parent);
    line->setObjectName(QStringLiteral("user_pos_warning"));
    line->setWordWrap(true); // a narrow list breaks it rather than running past the card
    // QColor drops the alpha part of the constant, so name() gives "#ff9800", a form the style
    // sheet can read.
    line->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12pt; }").arg(QColor(kWarningOrange).name()));
    return line;
}

// The screen keeps a reference to the notifier from the scope, so the scope must outlive it.
UserRegisterScreen::UserRegisterScreen(ProviderScope& scope, UserKind kind, std::function<void()> onBack, QWidget* parent)
    : SplitListScreen(scope, registerLook(this, kind), std::move(onBack), parent), m_scope(scope), m_kind(kind),
      m_users(scope.read(userNotifierProvider))
{
    setObjectName(UserKindTexts::of(kind).screenWord + QStringLiteral("_register_screen"));
    connect(searchText(), &TextController::changed, this, [this](const QString& text) { search(text); });
    // Any change of the user state, the selection included, redraws both panes, so the methods
    // below need not redraw after changing the notifier.
    m_watch = m_users.listen(
        [this](const UserState&) {
            renderList();
            renderDetail();
        },
        Fire::onChange);
    // Who is signed in affects the swipe action of the rows, so a change of access redraws the
    // list alone.
    m_accessWatch = scope.read(userAccessNotifierProvider).listen([this](const UserAccessState&) { renderList(); }, Fire::onChange);
    afterFirstShow(this, [self = QPointer<UserRegisterScreen>(this)] {
        if (!self)
            return;
        // The notifier is shared, so a selection may be left from before; it is cleared so that
        // the screen opens with nobody selected.
        self->m_users.downloadUsers();
        self->m_users.setSelected(std::nullopt);
    });
}

UserRegisterScreen::~UserRegisterScreen() = default;

void UserRegisterScreen::fillBody()
{
    renderList();
    renderDetail();
}

// The matches are a snapshot of the users at this change of the text; a redraw reuses them, and
// the next change of the text takes them anew.
void UserRegisterScreen::search(const QString& text)
{
    m_found = searchUsers(m_users.userLists(), text);
    renderList();
}

void UserRegisterScreen::renderList()
{
    // A listener can call this while there is no row container; the redraw is then dropped.
    if (!listRows())
        return;
    clearRows();
    // The labels in this list sit in the rows just cleared, so their pointers must go with them.
    m_warnings.clear();
    m_listed.clear();

    const UserState& state = m_users.state();
    // With an empty search text the matches of the last search are ignored. Both sources still
    // pass the filter by kind below, so m_listed holds just the users that are drawn.
    const QList<UserModel>& source = searchText()->text().isEmpty() ? state.filteredItems : m_found;
    const bool manager = PermissionWidget::signedInIsManager(m_scope);
    QPointer<UserRegisterScreen> self(this);
    for (const UserModel& user : source) {
        if (!listsUser(m_kind, user))
            continue;
        m_listed.append(user);
        auto* entry = new QWidget;
        auto* column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        // The waiter list never draws its selection; its detail pane shows it.
        const bool selected = m_kind == UserKind::seller && state.selected && state.selected->pk == user.pk;
        // The callbacks copy the user, because the list it came from can be replaced between
        // drawing and tapping.
        auto* row = new QirLibraryUser(
            user,
            [self, user] {
                if (self)
                    self->tapUser(user);
            },
            selected);
        column->addWidget(swipeRow(user.pk.value_or(QString()), row,
                                   [self, user] {
                                       if (self)
                                           startDetached(self->deleteUser(user), QStringLiteral("[Users] deleting a user"));
                                   },
                                   manager));
        // Only sellers are checked against this POS; a waiter's row never gets the line.
        if (m_kind == UserKind::seller && !mayWorkAtThisPos(user)) {
            QLabel* warning = posWarningLine(entry);
            column->addWidget(warning);
            m_warnings.append({user.pk.value_or(QString()), warning});
        }
        addRow(entry);
    }
}

void UserRegisterScreen::renderDetail()
{
    const std::optional<UserModel>& selected = m_users.state().selected;
    // When the pane need not be redrawn, m_detailForm must keep pointing at the form still in it,
    // so it is reset only after this test.
    if (!redrawsDetailFor(selected))
        return;
    m_detailForm = nullptr;
    if (!selected) {
        showNoSelection(UserKindTexts::of(m_kind).noSelection)->setObjectName(QStringLiteral("user_detail_title"));
        return;
    }
    PermissionWidget* gate = gatedEditButton(67.2, [this] { openEdit(); });
    gate->managerChild()->setObjectName(QStringLiteral("user_detail_edit"));
    showDetailHeader(nameOf(*selected), gate, QMargins(2 * spacing(), spacing(), 2 * spacing(), spacing()))
        ->setObjectName(QStringLiteral("user_detail_title"));
    // No handler and not editable: the form registers no action and serves for viewing only.
    m_detailForm = new UserEditScreen(m_scope, m_kind, selected, nullptr, false, detailPane());
    addToDetail(m_detailForm, 1);
}

// Returns null both for a user listed without a warning and for one not listed. Users without a pk
// are kept under an empty key.
QLabel* UserRegisterScreen::warningOf(const QString& pk) const
{
    for (const auto& [key, line] : m_warnings) {
        if (key == pk)
            return line;
    }
    return nullptr;
}

void UserRegisterScreen::tapUser(const UserModel& user)
{
    const std::optional<UserModel>& selected = m_users.selected();
    // A tap on the selected user clears the selection. In the mobile layout the form opens after
    // either outcome.
    if (selected && selected->pk == user.pk)
        m_users.setSelected(std::nullopt);
    else
        m_users.setSelected(user);
    if (!isMobileLayout())
        return;
    const bool manager = PermissionWidget::signedInIsManager(m_scope);
    auto handler = std::make_shared<DialogHandler>();
    // The manager flag becomes the form's editable flag, so other users get the same form for
    // viewing.
    openForm(new UserEditScreen(m_scope, m_kind, user, handler, manager), nameOf(user), FormFrame::fullScreen, {.handler = handler});
}

void UserRegisterScreen::openAdd()
{
    if (!managerOrRefuse(m_scope))
        return;
    // The same handler goes to the form and to its dialog; through it the form's save action
    // reaches the dialog.
    auto handler = std::make_shared<DialogHandler>();
    openForm(new UserEditScreen(m_scope, m_kind, std::nullopt, handler, true), UserKindTexts::of(m_kind).addTitle,
             isMobileLayout() ? FormFrame::fullScreen : FormFrame::card, {.contentPadding = QMargins(), .handler = handler});
}

void UserRegisterScreen::openEdit()
{
    // Takes a copy, so the form does not depend on later changes of the selection. With nothing
    // selected the manager check is not even asked.
    const std::optional<UserModel> selected = m_users.selected();
    if (!selected || !managerOrRefuse(m_scope))
        return;
    auto handler = std::make_shared<DialogHandler>();
    openForm(new UserEditScreen(m_scope, m_kind, selected, handler, true), UserKindTexts::of(m_kind).editTitle, FormFrame::card,
             {.contentPadding = QMargins(), .handler = handler});
}

// The user is taken by value because the coroutine goes on after its caller has returned. The
// refusals come first, then the confirmation, and only then the request.
QCoro::Task<> UserRegisterScreen::deleteUser(UserModel user)
{
    QPointer<UserRegisterScreen> self(this);
    const std::optional<UserModel>& current = m_users.user();
    // A user without pk has no path of its own on the back-office: refused here too.
    if (!user.pk || user.pk->isEmpty() || (current && current->pk == user.pk)) {
        userErrorToast(AppLocalizations().cantDelete());
        co_return;
    }
    if (!managerOrRefuse(m_scope))
        co_return;
    const bool confirmed = co_await confirmDelete(nameOf(user), AppLocalizations().deleteSeller());
    // The screen may be gone by the time the question is answered; nothing is deleted then.
    if (!self || !confirmed)
        co_return;
    // The kind is copied so that the code after the next wait needs no member: the result is
    // toasted even if the screen has been closed meanwhile.
    UserNotifier& users = m_users;
    const UserKind kind = m_kind;
    auto deleting = users.deletePosUser(user);
    const GenericResponse reply = co_await deleting;
    if (reply.success)
        userSuccessToast(UserKindTexts::of(kind).deleted);
    else
        userErrorToast(reply.msg ? reply.msg->body.value_or(QString()) : QString());
}

} // namespace zarv
