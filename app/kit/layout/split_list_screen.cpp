/*
 * Provides the frame of a searchable list page: a list alone on mobile, a list beside a detail
 * pane otherwise. The body is built at the first resize and again whenever the page crosses the
 * mobile boundary; buildBody forgets the old widgets, builds the list with its header and search
 * field, and then calls fillBody for the contents. Rows go in through addRow, which keeps an
 * estimate of the height built so far, so that long lists can be filled in portions. The detail
 * functions work on the pane that exists only in the two-pane form.
 */
#include "kit/layout/split_list_screen.h"

#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/swipe_row.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/kit_layout.h"
#include "kit/layout/qir_responsive.h"
#include "kit/layout/split_screen_wrapper.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

/// The width of the back button and of the gaps that balance a centred title.
constexpr int kHeaderButton = 48;
/// The width of the detail header's action and of the gap across from it.
constexpr int kDetailAction = 112;

QString automationId(const CenteredListHeader& header, const QString& name, const char* kind)
{
    return AutomationHelper::generateAutomationId(name, QString::fromLatin1(kind), header.screen);
}

/// A "+" tool button, tipped "Нэмэх".
QToolButton* plusButton(const QString& id, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(kitIcon(KitIcon::add, MaterialColors::black));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    AutomationHelper::withAutomationId(button, id);
    button->setToolTip(QStringLiteral("Нэмэх"));
    return button;
}

} // namespace

// Makes only the stack and an empty page. The body waits for the first resizeEvent, because its
// form depends on the size of the window.
SplitListScreen::SplitListScreen(ProviderScope& scope, SplitListLook look, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_look(std::move(look)), m_searchController(new TextController(QString(), this)),
      m_onBack(std::move(onBack))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_page = new QWidget(this);
    m_pageLayout = new QVBoxLayout(m_page);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_page);
}

SplitListScreen::~SplitListScreen() = default;

// The block shares the stack with the page, so that showing one hides the other; the layout makes
// it a child of this screen.
void SplitListScreen::setLoadingBlock(QWidget* block)
{
    m_loading = block;
    m_stack->insertWidget(0, block);
    // Keeps the page in front after the insertion; the block appears only through showLoading.
    m_stack->setCurrentWidget(m_page);
}

void SplitListScreen::showLoading(bool loading)
{
    // Without a loading block the page stays in front, even when loading is asked for.
    m_stack->setCurrentWidget(loading && m_loading ? m_loading : m_page);
}

bool SplitListScreen::showsLoading() const
{
    return m_loading && m_stack->currentWidget() == m_loading;
}

void SplitListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    // Only crossing the mobile boundary rebuilds. A change between tablet and desktop keeps the
    // body, with its rows and scroll position.
    if (!m_built || mobile != m_mobile) {
        m_built = true;
        m_mobile = mobile;
        buildBody();
    }
}

void SplitListScreen::buildBody()
{
    // The old body is hidden at once, so it is not seen beside the new one, but deleted from the
    // event loop, since one of its widgets may still be handling an event.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    // These refer to widgets of the old body, which live on until the event loop deletes them.
    // They have to be cleared before buildList, which may set m_addButton again through the
    // header.
    m_detailPane = nullptr;
    m_addButton = nullptr;
    m_editButton = nullptr;
    m_detailTitle = nullptr;
    m_detailShows.reset();
    m_swipeRows.clear();
    m_builtHeight = 0;
    if (m_mobile) {
        m_body = buildList();
    } else {
        QWidget* list = buildList();
        m_detailPane = new QWidget(m_page);
        m_detailPane->setObjectName(m_look.detailName);
        (new QVBoxLayout(m_detailPane))->setContentsMargins(0, 0, 0, 0);
        // The pane is a separate widget with its own layout, so clearDetail can empty it without
        // touching the list.
        m_body = new SplitScreenWrapper(list, m_detailPane, 1, 3, m_page);
    }
    m_pageLayout->addWidget(m_body);
    // Comes last because the rows and, in the two-pane form, the detail pane have to exist before
    // they can be filled.
    fillBody();
}

// Stacks the header, the search field, an optional divider and the scrolling rows, and points
// m_search, m_scroll and m_rows at the new widgets. It reads m_mobile for the margins and the
// field's border, so that has to be set first.
QWidget* SplitListScreen::buildList()
{
    auto* panel = new QWidget(m_page);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(m_mobile ? m_look.mobileMargins : m_look.desktopMargins);
    column->setSpacing(m_look.spacing);
    buildHeader(column, panel);

    // The controller belongs to the screen rather than the field, so the field of a rebuilt body
    // is bound to the same one.
    QirInputFieldSettings search{
        .controller = m_searchController,
        .prefixIcon = iconView(KitIcon::search, MaterialColors::grey),
        .hint = AppLocalizations().search(),
        .borderType = m_mobile ? BorderType::full : BorderType::vertical,
        .required = false,
    };
    // Has to run before the settings are moved into the field, since it may add the suffix button
    // to them.
    const QString searchId = completeSearch(search);
    m_search = new QirInputField(std::move(search), panel);
    AutomationHelper::withAutomationId(m_search, searchId);
    column->addWidget(m_search);
    if (m_look.divider) {
        auto* divider = new QFrame(panel);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
    }

    m_scroll = new QScrollArea(panel);
    if (!m_look.listName.isEmpty())
        m_scroll->setObjectName(m_look.listName);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(m_look.rowMargins);
    m_rows->setSpacing(m_look.rowSpacing);
    // Pushes the rows to the top. addRow and clearRows both rely on this stretch being the last
    // item of the layout.
    m_rows->addStretch(1);
    m_scroll->setWidget(rows);
    if (m_look.growsAsScrolled) {
        // A scroll brings the end nearer, and a changed range means that rows were added or the
        // viewport was resized; either may call for more rows. Without the second signal, a list
        // too short to scroll would not ask again.
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillToTheEnd(); });
        connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fillToTheEnd(); });
    }
    column->addWidget(m_scroll, 1);
    return panel;
}

void SplitListScreen::fillToTheEnd()
{
    // Asks for more rows within 200 pixels of the end: with a maximum of 1000, from a value of 800
    // on. A list that does not scroll has a maximum of 0 and so always qualifies.
    if (m_scroll && m_scroll->verticalScrollBar()->value() >= m_scroll->verticalScrollBar()->maximum() - 200)
        buildMoreRows();
}

// Appends a row in front of the closing stretch. The height is estimated from size hints, as the
// row has not been laid out yet: two rows with a hint of 60 and a spacing of 8 add 136.
void SplitListScreen::addRow(QWidget* row, int stretch)
{
    m_rows->insertWidget(m_rows->count() - 1, row, stretch);
    m_builtHeight += row->sizeHint().height() + m_rows->spacing();
}

void SplitListScreen::clearRows()
{
    // There is no row layout before the first body is built.
    if (!m_rows)
        return;
    // The stretch at the end stays.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater(); // a row may be running its own tap
        }
        delete item;
    }
    // The entries point to the rows just given up for deletion, so rowOf must no longer find them;
    // the height estimate starts again from 0 with the empty list.
    m_swipeRows.clear();
    m_builtHeight = 0;
}

bool SplitListScreen::listWantsRows() const
{
    // Rows are wanted until they reach 200 pixels past the visible part: a viewport of 600 wants
    // more while the estimate is below 800. Before the list exists the answer is false.
    return m_scroll && m_builtHeight < m_scroll->viewport()->height() + 200;
}

// Wraps the content and records the row under its key for rowOf. The row is not put in the list
// here: it has no parent until the caller places it, as with addRow.
SwipeRow* SplitListScreen::swipeRow(const QString& key, QWidget* content, std::function<void()> onAction, bool swipes)
{
    auto* row = new SwipeRow(content, std::move(onAction));
    row->setSwipeEnabled(swipes);
    m_swipeRows.append({key, row});
    return row;
}

SwipeRow* SplitListScreen::rowOf(const QString& key) const
{
    // Keys are not checked for duplicates; the row recorded first is the one found.
    for (const auto& [rowKey, row] : m_swipeRows)
        if (rowKey == key)
            return row;
    return nullptr;
}

QWidget* SplitListScreen::addButton() const
{
    // The button counts as absent when it, or a parent between it and this screen, is hidden.
    // Since visibility is taken relative to the screen, the answer does not depend on whether the
    // screen itself is showing.
    return m_addButton && m_addButton->isVisibleTo(this) ? m_addButton.data() : nullptr;
}

QWidget* SplitListScreen::editButton() const
{
    return m_editButton && m_editButton->isVisibleTo(this) ? m_editButton.data() : nullptr;
}

QString SplitListScreen::detailTitle() const
{
    // Gives the text of the label last made by showDetailHeader or showNoSelection, or an empty
    // string when there is none.
    return m_detailTitle ? m_detailTitle->text() : QString();
}

void SplitListScreen::clearDetail()
{
    // clearLayout leaves the deletion to the event loop, so the pointer is dropped here and not
    // left on a button that is about to go.
    m_editButton = nullptr;
    // On mobile there is no pane and nothing to empty.
    if (m_detailPane)
        clearLayout(m_detailPane->layout());
}

void SplitListScreen::addToDetail(QWidget* view, int stretch)
{
    // Needs the two-pane form, as the pane is not checked for null. The cast holds because
    // buildBody gives the pane a QVBoxLayout.
    static_cast<QVBoxLayout*>(m_detailPane->layout())->addWidget(view, stretch);
}

// Centres an icon and a text between two equal stretches. The view is added after whatever the
// pane already holds, so clearDetail has to come first when it is to stand alone.
QLabel* SplitListScreen::showNoSelection(const QString& text)
{
    auto* empty = new QWidget(m_detailPane);
    auto* rows = new QVBoxLayout(empty);
    rows->addStretch(1);
    rows->addWidget(kitIconLabel(KitIcon::person, MaterialColors::grey, 56, empty), 0, Qt::AlignHCenter);
    rows->addSpacing(20);
    auto* label = new QLabel(text, empty);
    label->setAlignment(Qt::AlignCenter);
    rows->addWidget(label);
    rows->addStretch(1);
    addToDetail(empty);
    // Makes detailTitle return this text while nothing is selected.
    m_detailTitle = label;
    return label;
}

QLabel* SplitListScreen::showDetailHeader(const QString& title, QWidget* action, QMargins margins)
{
    auto* header = new QWidget(m_detailPane);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(margins);
    auto* label = new QLabel(title, header);
    label->setProperty("qirTextRole", "titleLarge");
    label->setAlignment(Qt::AlignCenter);
    // The gap equals the width of the action across from it, which keeps the title centred in the
    // pane. Apart from margins and spacing, a pane 800 wide leaves the title 800 - 2 * 112 = 576.
    row->addSpacing(kDetailAction);
    row->addWidget(label, 1);
    if (action) {
        // Forced to the width of the gap whatever the action would like, or the title would move
        // off centre.
        action->setFixedWidth(kDetailAction);
        row->addWidget(action);
    } else {
        row->addSpacing(kDetailAction);
    }
    addToDetail(header);
    m_detailTitle = label;
    return label;
}

PermissionWidget* SplitListScreen::gatedEditButton(double height, std::function<void()> onTap)
{
    // The tap handler holds a guarded pointer, so `onTap`, which may refer to the screen, does not
    // run once the screen is gone.
    QPointer<SplitListScreen> self(this);
    auto* edit = new QirDynamicButton({.height = height,
                                       .width = kDetailAction,
                                       .label = AppLocalizations().edit(),
                                       .onTap =
                                           [self, onTap = std::move(onTap)] {
                                               if (self)
                                                   onTap();
                                           },
                                       .buttonStyle = QirButtonStyle::main},
                                      m_detailPane);
    // Remembers the button itself, not the permission widget around it. The caller gets the
    // wrapper and still has to place it, for example as the action of showDetailHeader.
    m_editButton = edit;
    return new PermissionWidget(m_scope, edit, nullptr, m_detailPane);
}

QToolButton* SplitListScreen::backButton(QWidget* panel, const QString& id)
{
    auto* back = new QToolButton(panel);
    back->setIcon(kitIcon(KitIcon::arrowBack, MaterialColors::black));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    AutomationHelper::withAutomationId(back, id);
    back->setToolTip(QStringLiteral("Буцах"));
    QPointer<SplitListScreen> self(this);
    // m_onBack is looked at when the button is clicked; a screen made without a handler has a
    // button that does nothing.
    connect(back, &QToolButton::clicked, this, [self] {
        if (self && self->m_onBack)
            self->m_onBack();
    });
    return back;
}

// Reads m_look.header without a check, so callers must have made sure there is one, as buildHeader
// and completeSearch do. The result is the permission widget to place; m_addButton keeps the
// button inside it.
PermissionWidget* SplitListScreen::gatedAddButton(const QString& id, QWidget* parent)
{
    QToolButton* add = plusButton(id, parent);
    if (m_look.header->onAdd)
        connect(add, &QToolButton::clicked, this, m_look.header->onAdd);
    m_addButton = add;
    return new PermissionWidget(m_scope, add, nullptr, parent);
}

// On mobile the row holds a gap, the title and the add button; in the two-pane form it holds the
// back button, the title and a gap, and the add button moves into the search field (see
// completeSearch). A look without a header leaves the column untouched.
void SplitListScreen::buildHeader(QVBoxLayout* column, QWidget* panel)
{
    if (!m_look.header)
        return;
    const CenteredListHeader& header = *m_look.header;
    // No `offersAdd` function means that adding is offered. The answer is taken while the body is
    // built, so a later change shows only after the next build.
    const bool offersAdd = !header.offersAdd || header.offersAdd();
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(header.title, panel);
    title->setProperty("qirTextRole", "titleLarge");
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true); // a narrow list pane breaks it rather than cutting it
    AutomationHelper::withAutomationId(title, automationId(header, QStringLiteral("title"), "text"));
    if (m_mobile) {
        // Balances the add button at the other end, so the title stays centred; when no button is
        // offered, an equal gap takes its place.
        row->addSpacing(kHeaderButton);
        row->addWidget(title, 1);
        if (offersAdd)
            row->addWidget(gatedAddButton(automationId(header, header.addName, "button"), panel));
        else
            row->addSpacing(kHeaderButton);
        column->addLayout(row);
        column->addSpacing(16);
        return;
    }
    QToolButton* back = backButton(panel, automationId(header, QStringLiteral("back_button"), "button"));
    back->setFixedSize(kHeaderButton, kHeaderButton);
    row->setContentsMargins(header.desktopMargins);
    row->addWidget(back);
    row->addWidget(title, 1);
    // The counterpart of the back button, whose size is fixed to the same 48 pixels.
    row->addSpacing(kHeaderButton);
    column->addLayout(row);
}

// Returns the automation id of the search field and, in the two-pane form, gives the field an add
// button as its suffix. Without a header the id is empty and the settings stay as they are.
QString SplitListScreen::completeSearch(QirInputFieldSettings& settings)
{
    if (!m_look.header)
        return QString();
    const CenteredListHeader& header = *m_look.header;
    if (m_mobile)
        return automationId(header, QStringLiteral("search"), "input");
    if (!header.offersAdd || header.offersAdd()) {
        // Runs when the field builds its suffix, after this function has returned, so it captures
        // only the screen and reads the header from m_look again. Each run makes a new button and
        // points m_addButton at it.
        settings.suffixIcon = [this](QWidget* parent) -> QWidget* {
            const CenteredListHeader& header = *m_look.header;
            PermissionWidget* gate = gatedAddButton(automationId(header, header.addName + QStringLiteral("_desktop"), "button"), parent);
            if (!header.searchAddStyle.isEmpty())
                gate->managerChild()->setStyleSheet(header.searchAddStyle);
            // Replaces the black icon that plusButton sets with one in the header's colour.
            if (auto* add = qobject_cast<QToolButton*>(gate->managerChild()))
                add->setIcon(kitIcon(KitIcon::add, header.searchAddIconColour));
            return gate;
        };
    }
    return automationId(header, QStringLiteral("search_desktop"), "input");
}

// Takes over the form in every case: it goes to the dialog service or, without one, is deleted.
// The caller must not use it after the call unless the dialog is known to be open.
void SplitListScreen::openForm(QWidget* form, const QString& title, FormFrame frame, DialogOptions options)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        delete form;
        return;
    }
    switch (frame) {
    case FormFrame::fullScreen:
        // Only the handler is taken from `options`; the padding is set to none and the screen
        // state to mobile, whatever the caller passed for them.
        dialogs->showFullscreenDialogBox(form, title,
                                         {.contentPadding = QMargins(), .handler = options.handler, .screenState = ScreenState::mobile});
        return;
    case FormFrame::card:
        // The screen follows the notifiers' state; nothing waits for the dialog.
        startDetached(dialogs->showDialogBox(form, title, options), QStringLiteral("[%1] %2").arg(objectName(), title));
        return;
    case FormFrame::scrollableCard:
        dialogs->showCustomDialogBox(form, title, options);
        return;
    }
}

// Resolves to true only when the user confirms. The strings are taken by value because a coroutine
// may outlive the caller's variables while it waits.
QCoro::Task<bool> SplitListScreen::confirmDelete(QString name, QString question)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return false;
    AppLocalizations texts;
    // The quoted name comes before the question: the name Room 2 and the question "Delete it?"
    // read "Room 2" Delete it?
    auto asking = dialogs->showConfirmationDialogBox({
        .title = texts.delete_(),
        .message = QStringLiteral("\"%1\" ").arg(name) + question,
        .confirmText = texts.delete_(),
        .cancelText = texts.close(),
        .onConfirm = [] {},
    });
    // The decision comes from the awaited result, which is why onConfirm is left empty; a dialog
    // that ends without an answer gives no value and counts as a refusal.
    const std::optional<bool> confirmed = co_await asking;
    co_return confirmed.value_or(false);
}

} // namespace zarv
