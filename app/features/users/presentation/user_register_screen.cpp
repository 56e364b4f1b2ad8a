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
#include "kit/basics/kit_icons.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/swipe_row.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "kit/layout/qir_responsive.h"
#include "kit/layout/split_screen_wrapper.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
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

QToolButton* plusButton(const QString& id, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(kitIcon(KitIcon::add, MaterialColors::black));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    AutomationHelper::withAutomationId(button, id);
    return button;
}

} // namespace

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
    line->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12pt; }").arg(QColor(kWarningOrange).name()));
    return line;
}

UserRegisterScreen::UserRegisterScreen(ProviderScope& scope, UserKind kind, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_kind(kind), m_onBack(std::move(onBack)),
      m_users(scope.read(userNotifierProvider)), m_filter(new TextController(QString(), this))
{
    setObjectName(UserKindTexts::of(kind).screenWord + QStringLiteral("_register_screen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_filter, &TextController::changed, this, [this](const QString& text) { search(text); });
    m_watch = m_users.listen(
        [this](const UserState&) {
            renderList();
            renderDetail();
        },
        Fire::onChange);
    m_accessWatch = scope.read(userAccessNotifierProvider).listen([this](const UserAccessState&) { renderList(); }, Fire::onChange);
    afterFirstShow(this, [self = QPointer<UserRegisterScreen>(this)] {
        if (!self)
            return;
        self->m_users.downloadUsers();
        self->m_users.setSelected(std::nullopt);
    });
}

UserRegisterScreen::~UserRegisterScreen() = default;

void UserRegisterScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    if (!m_built || mobile != m_mobile) {
        m_mobile = mobile;
        buildLayout();
    }
}

void UserRegisterScreen::buildLayout()
{
    m_built = true;
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_detailShows.reset();
    if (m_mobile) {
        m_body = buildList(true);
    } else {
        QWidget* list = buildList(false);
        m_body = new SplitScreenWrapper(list, buildDetail(), 1, 3, this);
    }
    m_layout->addWidget(m_body);
    renderList();
    renderDetail();
}

QWidget* UserRegisterScreen::buildList(bool mobile)
{
    const UserKindTexts& texts = UserKindTexts::of(m_kind);
    const QString& word = texts.screenWord;
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(mobile ? 16 : 0, mobile ? 16 : 0, mobile ? 16 : 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(texts.title, panel);
    title->setProperty("qirTextRole", "titleLarge");
    title->setAlignment(Qt::AlignCenter);
    // The desktop list is a quarter of the window: a long title takes a second line.
    title->setWordWrap(true);
    AutomationHelper::withAutomationId(title, AutomationHelper::generateAutomationId(QStringLiteral("title"), QStringLiteral("text"), word));
    QPointer<UserRegisterScreen> self(this);
    if (mobile) {
        header->addSpacing(48);
        header->addWidget(title, 1);
        QToolButton* add = plusButton(
            AutomationHelper::generateAutomationId(QStringLiteral("add_") + word, QStringLiteral("button"), word), panel);
        connect(add, &QToolButton::clicked, this, [self] {
            if (self)
                self->openAdd();
        });
        m_addButton = add;
        header->addWidget(new PermissionWidget(m_scope, add, nullptr, panel));
        column->addLayout(header);
        column->addSpacing(16);
    } else {
        auto* back = new QToolButton(panel);
        back->setIcon(kitIcon(KitIcon::arrowBack, MaterialColors::black));
        back->setIconSize(QSize(24, 24));
        back->setFixedSize(48, 48);
        back->setAutoRaise(true);
        back->setToolTip(QStringLiteral("Буцах"));
        AutomationHelper::withAutomationId(back, AutomationHelper::generateAutomationId(QStringLiteral("back_button"),
                                                                                        QStringLiteral("button"), word));
        back->setToolTip(QStringLiteral("Буцах"));
        connect(back, &QToolButton::clicked, this, [self] {
            if (self && self->m_onBack)
                self->m_onBack();
        });
        header->setContentsMargins(spacing(), spacing(), spacing(), spacing());
        header->addWidget(back);
        header->addWidget(title, 1);
        header->addSpacing(48);
        column->addLayout(header);
    }

    QirInputFieldSettings search{
        .controller = m_filter,
        .prefixIcon = iconView(KitIcon::search, MaterialColors::grey),
        .hint = AppLocalizations().search(),
        .borderType = mobile ? BorderType::full : BorderType::vertical,
        .required = false,
    };
    if (!mobile) {
        search.suffixIcon = [this, self, word](QWidget* parent) -> QWidget* {
            QToolButton* add = plusButton(AutomationHelper::generateAutomationId(QStringLiteral("add_") + word + QStringLiteral("_desktop"),
                                                                                QStringLiteral("button"), word),
                                          parent);
            connect(add, &QToolButton::clicked, this, [self] {
                if (self)
                    self->openAdd();
            });
            m_addButton = add;
            return new PermissionWidget(m_scope, add, nullptr, parent);
        };
    }
    m_search = new QirInputField(std::move(search), panel);
    AutomationHelper::withAutomationId(m_search, AutomationHelper::generateAutomationId(
                                                     mobile ? QStringLiteral("search") : QStringLiteral("search_desktop"),
                                                     QStringLiteral("input"), word));
    column->addWidget(m_search);

    m_scroll = new QScrollArea(panel);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 8, 0, 8);
    m_rows->setSpacing(4);
    m_rows->addStretch(1);
    m_scroll->setWidget(rows);
    column->addWidget(m_scroll, 1);
    return panel;
}

QWidget* UserRegisterScreen::buildDetail()
{
    m_detail = new QWidget(this);
    m_detail->setObjectName(QStringLiteral("user_detail_pane"));
    auto* column = new QVBoxLayout(m_detail);
    column->setContentsMargins(0, 0, 0, 0);
    return m_detail;
}

void UserRegisterScreen::search(const QString& text)
{
    m_found = searchUsers(m_users.userLists(), text);
    renderList();
}

void UserRegisterScreen::renderList()
{
    if (!m_rows)
        return;
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater(); // a row may be running its own tap
        }
        delete item;
    }
    m_rowWidgets.clear();
    m_warnings.clear();
    m_listed.clear();

    const UserState& state = m_users.state();
    const QList<UserModel>& source = m_filter->text().isEmpty() ? state.filteredItems : m_found;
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
        auto* row = new QirLibraryUser(
            user,
            [self, user] {
                if (self)
                    self->tapUser(user);
            },
            selected);
        auto* swipe = new SwipeRow(row, [self, user] {
            if (self)
                startDetached(self->deleteUser(user), QStringLiteral("[Users] deleting a user"));
        });
        swipe->setSwipeEnabled(manager);
        column->addWidget(swipe);
        m_rowWidgets.append({user.pk.value_or(QString()), swipe});
        if (m_kind == UserKind::seller && !mayWorkAtThisPos(user)) {
            QLabel* warning = posWarningLine(entry);
            column->addWidget(warning);
            m_warnings.append({user.pk.value_or(QString()), warning});
        }
        m_rows->insertWidget(m_rows->count() - 1, entry);
    }
}

void UserRegisterScreen::renderDetail()
{
    if (!m_detail)
        return;
    const std::optional<UserModel>& selected = m_users.state().selected;
    if (m_detailShows && *m_detailShows == selected)
        return;
    m_detailShows = selected;
    auto* column = static_cast<QVBoxLayout*>(m_detail->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_detailForm = nullptr;
    m_editButton = nullptr;
    const UserKindTexts& texts = UserKindTexts::of(m_kind);
    if (!selected) {
        auto* empty = new QWidget(m_detail);
        auto* rows = new QVBoxLayout(empty);
        rows->addStretch(1);
        rows->addWidget(kitIconLabel(KitIcon::person, MaterialColors::grey, 56, empty), 0, Qt::AlignHCenter);
        rows->addSpacing(20);
        m_detailTitle = new QLabel(texts.noSelection, empty);
        m_detailTitle->setObjectName(QStringLiteral("user_detail_title"));
        m_detailTitle->setAlignment(Qt::AlignCenter);
        rows->addWidget(m_detailTitle);
        rows->addStretch(1);
        column->addWidget(empty);
        return;
    }
    auto* header = new QWidget(m_detail);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(2 * spacing(), spacing(), 2 * spacing(), spacing());
    m_detailTitle = new QLabel(nameOf(*selected), header);
    m_detailTitle->setObjectName(QStringLiteral("user_detail_title"));
    m_detailTitle->setProperty("qirTextRole", "titleLarge");
    m_detailTitle->setAlignment(Qt::AlignCenter);
    row->addSpacing(112);
    row->addWidget(m_detailTitle, 1);
    QPointer<UserRegisterScreen> self(this);
    auto* edit = new QirDynamicButton({.height = 67.2,
                                       .width = 112,
                                       .label = AppLocalizations().edit(),
                                       .onTap =
                                           [self] {
                                               if (self)
                                                   self->openEdit();
                                           },
                                       .buttonStyle = QirButtonStyle::main},
                                      header);
    edit->setObjectName(QStringLiteral("user_detail_edit"));
    m_editButton = edit;
    auto* gate = new PermissionWidget(m_scope, edit, nullptr, header);
    gate->setFixedWidth(112);
    row->addWidget(gate);
    column->addWidget(header);
    m_detailForm = new UserEditScreen(m_scope, m_kind, selected, nullptr, false, m_detail);
    column->addWidget(m_detailForm, 1);
}

SwipeRow* UserRegisterScreen::rowOf(const QString& pk) const
{
    for (const auto& [key, row] : m_rowWidgets) {
        if (key == pk)
            return row;
    }
    return nullptr;
}

QLabel* UserRegisterScreen::warningOf(const QString& pk) const
{
    for (const auto& [key, line] : m_warnings) {
        if (key == pk)
            return line;
    }
    return nullptr;
}

QString UserRegisterScreen::detailTitle() const
{
    return m_detailTitle ? m_detailTitle->text() : QString();
}

QWidget* UserRegisterScreen::addButton() const
{
    return m_addButton && m_addButton->isVisibleTo(this) ? m_addButton.data() : nullptr;
}

QWidget* UserRegisterScreen::editButton() const
{
    return m_editButton && m_editButton->isVisibleTo(this) ? m_editButton.data() : nullptr;
}

void UserRegisterScreen::tapUser(const UserModel& user)
{
    const std::optional<UserModel>& selected = m_users.selected();
    if (selected && selected->pk == user.pk)
        m_users.setSelected(std::nullopt);
    else
        m_users.setSelected(user);
    if (!m_mobile)
        return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    const bool manager = PermissionWidget::signedInIsManager(m_scope);
    auto handler = std::make_shared<DialogHandler>();
    dialogs->showFullscreenDialogBox(new UserEditScreen(m_scope, m_kind, user, handler, manager), nameOf(user),
                                     {.contentPadding = QMargins(), .handler = handler, .screenState = ScreenState::mobile});
}

void UserRegisterScreen::openAdd()
{
    if (!managerOrRefuse(m_scope))
        return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto handler = std::make_shared<DialogHandler>();
    auto* form = new UserEditScreen(m_scope, m_kind, std::nullopt, handler, true);
    const QString& title = UserKindTexts::of(m_kind).addTitle;
    if (m_mobile)
        dialogs->showFullscreenDialogBox(form, title,
                                         {.contentPadding = QMargins(), .handler = handler, .screenState = ScreenState::mobile});
    else
        startDetached(dialogs->showDialogBox(form, title, {.contentPadding = QMargins(), .handler = handler}),
                      QStringLiteral("[Users] the add dialog"));
}

void UserRegisterScreen::openEdit()
{
    const std::optional<UserModel> selected = m_users.selected();
    if (!selected || !managerOrRefuse(m_scope))
        return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto handler = std::make_shared<DialogHandler>();
    startDetached(dialogs->showDialogBox(new UserEditScreen(m_scope, m_kind, selected, handler, true),
                                         UserKindTexts::of(m_kind).editTitle,
                                         {.contentPadding = QMargins(), .handler = handler}),
                  QStringLiteral("[Users] the edit dialog"));
}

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
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    auto asking = dialogs->showConfirmationDialogBox({
        .title = AppLocalizations().delete_(),
        .message = QStringLiteral("\"%1\" ").arg(nameOf(user)) + AppLocalizations().deleteSeller(),
        .confirmText = AppLocalizations().delete_(),
        .cancelText = AppLocalizations().close(),
        .onConfirm = [] {},
    });
    const std::optional<bool> confirmed = co_await asking;
    if (!self || !confirmed.value_or(false))
        co_return;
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
