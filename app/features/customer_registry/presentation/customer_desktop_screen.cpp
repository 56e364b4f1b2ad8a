#include "features/customer_registry/presentation/customer_desktop_screen.h"

#include "backend/domain/domain_toasts.h"
#include "features/customer_registry/domain/customer_form.h"
#include "features/customer_registry/domain/customer_notifier.h"
#include "features/customer_registry/presentation/add_customer_screen.h"
#include "features/sale/sale_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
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
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

namespace {

const QString kScreen = QStringLiteral("customer");

QString automationId(const char* name, const char* kind)
{
    return AutomationHelper::generateAutomationId(QString::fromLatin1(name), QString::fromLatin1(kind), kScreen);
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

CustomerDesktopScreen::CustomerDesktopScreen(ProviderScope& scope, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_onBack(std::move(onBack)), m_customers(scope.read(customerNotifierProvider)),
      m_filter(new TextController(QString(), this))
{
    setObjectName(QStringLiteral("customer_desktop_screen"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    auto* loading = new QirLoading({.height = 56, .width = 56, .colour = MaterialColors::grey}, this);
    loading->captionLabel()->hide(); // the block alone, without a text
    loading->setObjectName(QStringLiteral("customer_loading"));
    m_loading = loading;
    m_stack->addWidget(m_loading);
    m_page = new QWidget(this);
    m_pageLayout = new QVBoxLayout(m_page);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_page);
    m_stack->setCurrentWidget(m_customers.state().isLoading ? m_loading : m_page);

    connect(m_filter, &TextController::changed, this, [this](const QString& text) { filterCustomers(text); });
    m_watch = m_customers.listen(
        [this](const CustomerState& state) {
            m_stack->setCurrentWidget(state.isLoading ? m_loading : m_page);
            renderList();
            renderDetail();
        },
        Fire::onChange);
    afterFirstShow(this, [self = QPointer<CustomerDesktopScreen>(this)] {
        if (self)
            startDetached(self->m_customers.downloadCustomers(), QStringLiteral("[CustomerDesktopScreen] the customer list"));
    });
}

CustomerDesktopScreen::~CustomerDesktopScreen() = default;

bool CustomerDesktopScreen::showsLoading() const
{
    return m_stack->currentWidget() == m_loading;
}

void CustomerDesktopScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    if (!m_built || mobile != m_mobile) {
        m_mobile = mobile;
        buildLayout();
    }
}

void CustomerDesktopScreen::buildLayout()
{
    m_built = true;
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_detailShows.reset();
    if (m_mobile)
        m_body = buildLeft(true);
    else
        m_body = new SplitScreenWrapper(buildLeft(false), buildRight(), 1, 3, m_page);
    m_pageLayout->addWidget(m_body);
    renderList();
    renderDetail();
}

QWidget* CustomerDesktopScreen::buildLeft(bool mobile)
{
    AppLocalizations texts;
    const bool erp = isErpLinked();
    auto* panel = new QWidget(m_page);
    auto* column = new QVBoxLayout(panel);
    // On the desktop the title may break into two lines: it keeps clear of the window's top edge.
    column->setContentsMargins(mobile ? 16 : 0, mobile ? 16 : 8, mobile ? 16 : 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(texts.customers(), panel);
    title->setProperty("qirTextRole", "titleLarge");
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true); // a narrow list pane breaks it rather than cutting it
    AutomationHelper::withAutomationId(title, automationId("title", "text"));
    QPointer<CustomerDesktopScreen> self(this);
    m_addButton = nullptr;
    if (mobile) {
        header->addSpacing(48);
        header->addWidget(title, 1);
        if (!erp) {
            QToolButton* add = plusButton(automationId("add_customer", "button"), panel);
            connect(add, &QToolButton::clicked, this, [self] {
                if (self)
                    self->showAddCustomerDialog();
            });
            m_addButton = add;
            header->addWidget(new PermissionWidget(m_scope, add, nullptr, panel));
        } else {
            header->addSpacing(48);
        }
        column->addLayout(header);
        column->addSpacing(16);
    } else {
        auto* back = new QToolButton(panel);
        back->setIcon(kitIcon(KitIcon::arrowBack, MaterialColors::black));
        back->setIconSize(QSize(24, 24));
        back->setFixedSize(48, 48);
        back->setAutoRaise(true);
        AutomationHelper::withAutomationId(back, automationId("back_button", "button"));
        back->setToolTip(QStringLiteral("Буцах"));
        connect(back, &QToolButton::clicked, this, [self] {
            if (self && self->m_onBack)
                self->m_onBack();
        });
        header->addWidget(back);
        header->addWidget(title, 1);
        header->addSpacing(48);
        column->addLayout(header);
    }

    QirInputFieldSettings search{
        .controller = m_filter,
        .prefixIcon = iconView(KitIcon::search, MaterialColors::grey),
        .hint = texts.search(),
        .borderType = mobile ? BorderType::full : BorderType::vertical,
        .required = false,
    };
    if (!mobile && !erp) {
        search.suffixIcon = [this, self](QWidget* parent) -> QWidget* {
            QToolButton* add = plusButton(automationId("add_customer_desktop", "button"), parent);
            add->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 5px; }")
                                   .arg(QColor(currentTheme().colorScheme.secondary).name()));
            connect(add, &QToolButton::clicked, this, [self] {
                if (self)
                    self->showAddCustomerDialog();
            });
            m_addButton = add;
            return new PermissionWidget(m_scope, add, nullptr, parent);
        };
    }
    m_search = new QirInputField(std::move(search), panel);
    AutomationHelper::withAutomationId(m_search, mobile ? automationId("search", "input") : automationId("search_desktop", "input"));
    column->addWidget(m_search);

    m_scroll = new QScrollArea(panel);
    m_scroll->setObjectName(QStringLiteral("customer_list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 8, 0, 8);
    m_rows->setSpacing(4);
    m_rows->addStretch(1);
    m_scroll->setWidget(rows);
    // Rows are built as the end of the list comes into view, and while the rows built do not
    // yet fill the list (a tall window).
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillToTheEnd(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fillToTheEnd(); });
    column->addWidget(m_scroll, 1);
    return panel;
}

QWidget* CustomerDesktopScreen::buildRight()
{
    m_detail = new QWidget(m_page);
    m_detail->setObjectName(QStringLiteral("customer_detail_pane"));
    auto* column = new QVBoxLayout(m_detail);
    column->setContentsMargins(0, 0, 0, 0);
    return m_detail;
}

void CustomerDesktopScreen::filterCustomers(const QString& text)
{
    const QList<PosCustomerModel>& customers = m_customers.state().customers;
    if (text.isEmpty()) {
        m_searched.clear();
        m_found.clear();
    } else {
        m_searched = customers;
        // The same list as before (shared, not compared field by field) keeps its index.
        if (m_indexed.constData() != customers.constData() || m_indexed.size() != customers.size() || m_index.size() != customers.size()) {
            m_index = CustomerSearchIndex(customers);
            m_indexed = customers;
        }
        m_found = m_index.find(text);
    }
    renderList();
}

void CustomerDesktopScreen::renderList()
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
    m_builtHeight = 0;
    if (m_filter->text().isEmpty()) {
        m_listedFrom = m_customers.state().customers;
        m_listedAt.reset();
    } else {
        m_listedFrom = m_searched;
        m_listedAt = m_found;
    }
    buildMoreRows();
}

void CustomerDesktopScreen::buildMoreRows()
{
    if (!m_rows)
        return;
    const qsizetype from = m_rowWidgets.size();
    const qsizetype to = std::min<qsizetype>(listedCount(), from + kRowBatch);
    if (from >= to)
        return;
    const std::optional<PosCustomerModel>& selected = m_customers.state().selected;
    // The swipe follows the signed-in user at each build of the list.
    const bool swipes = PermissionWidget::signedInIsManager(m_scope) && !isErpLinked();
    QPointer<CustomerDesktopScreen> self(this);
    for (qsizetype i = from; i < to; ++i) {
        const PosCustomerModel& customer = listedAt(i);
        auto* row = new QirLibraryCustomer(
            customer,
            [self, customer] {
                if (self)
                    self->onCustomerTap(customer);
            },
            selected && selected->pk == customer.pk);
        auto* swipe = new SwipeRow(row, [self, customer] {
            if (self)
                startDetached(self->onDelete(customer), QStringLiteral("[CustomerDesktopScreen] deleting a customer"));
        });
        swipe->setSwipeEnabled(swipes);
        m_rows->insertWidget(m_rows->count() - 1, swipe);
        m_rowWidgets.append({customer.pk.value_or(QString()), swipe});
    }
    m_builtHeight += int(to - from) * (m_rowWidgets.last().second->sizeHint().height() + m_rows->spacing());
    // Rows enough to fill the list's view (a tall window) and a little more.
    if (m_builtHeight < m_scroll->viewport()->height() + 200)
        buildMoreRows();
}

void CustomerDesktopScreen::fillToTheEnd()
{
    if (m_scroll && m_scroll->verticalScrollBar()->value() >= m_scroll->verticalScrollBar()->maximum() - 200)
        buildMoreRows();
}

void CustomerDesktopScreen::renderDetail()
{
    if (!m_detail)
        return;
    const std::optional<PosCustomerModel>& selected = m_customers.state().selected;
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
    AppLocalizations texts;
    if (!selected) {
        auto* empty = new QWidget(m_detail);
        auto* rows = new QVBoxLayout(empty);
        rows->addStretch(1);
        rows->addWidget(kitIconLabel(KitIcon::person, MaterialColors::grey, 56, empty), 0, Qt::AlignHCenter);
        rows->addSpacing(20);
        m_detailTitle = new QLabel(texts.selectCustomer(), empty);
        AutomationHelper::withAutomationId(m_detailTitle, automationId("select_customer_message", "text"));
        m_detailTitle->setAlignment(Qt::AlignCenter);
        rows->addWidget(m_detailTitle);
        rows->addStretch(1);
        column->addWidget(empty);
        return;
    }
    auto* header = new QWidget(m_detail);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    m_detailTitle = new QLabel(formatCustomerName(selected), header);
    AutomationHelper::withAutomationId(m_detailTitle, automationId("customer_name", "text"));
    m_detailTitle->setProperty("qirTextRole", "titleLarge");
    m_detailTitle->setAlignment(Qt::AlignCenter);
    row->addSpacing(112);
    row->addWidget(m_detailTitle, 1);
    if (!isErpLinked()) {
        QPointer<CustomerDesktopScreen> self(this);
        auto* edit = new QirDynamicButton({.height = 50,
                                           .width = 112,
                                           .label = texts.edit(),
                                           .onTap =
                                               [self] {
                                                   if (self)
                                                       self->openEdit();
                                               },
                                           .buttonStyle = QirButtonStyle::main},
                                          header);
        AutomationHelper::withAutomationId(edit, automationId("edit_customer", "button"));
        m_editButton = edit;
        auto* gate = new PermissionWidget(m_scope, edit, nullptr, header);
        gate->setFixedWidth(112);
        row->addWidget(gate);
    } else {
        row->addSpacing(112);
    }
    column->addWidget(header);
    m_detailForm = new AddCustomerScreen(m_scope, false, nullptr, selected, m_detail);
    column->addWidget(m_detailForm, 1);
}

QList<PosCustomerModel> CustomerDesktopScreen::listedCustomers() const
{
    QList<PosCustomerModel> listed;
    listed.reserve(listedCount());
    for (qsizetype i = 0; i < listedCount(); ++i)
        listed.append(listedAt(i));
    return listed;
}

SwipeRow* CustomerDesktopScreen::rowOf(const QString& pk) const
{
    for (const auto& [key, row] : m_rowWidgets)
        if (key == pk)
            return row;
    return nullptr;
}

QString CustomerDesktopScreen::detailTitle() const
{
    return m_detailTitle ? m_detailTitle->text() : QString();
}

QWidget* CustomerDesktopScreen::addButton() const
{
    return m_addButton && m_addButton->isVisibleTo(this) ? m_addButton.data() : nullptr;
}

QWidget* CustomerDesktopScreen::editButton() const
{
    return m_editButton && m_editButton->isVisibleTo(this) ? m_editButton.data() : nullptr;
}

void CustomerDesktopScreen::onCustomerTap(const PosCustomerModel& customer)
{
    startDetached(m_customers.downloadCustomerNote(customer), QStringLiteral("[CustomerDesktopScreen] the notes"));
    const std::optional<PosCustomerModel>& selected = m_customers.state().selected;
    if (!selected || selected->pk != customer.pk)
        m_customers.setSelected(customer);
    if (!m_mobile)
        return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto handler = std::make_shared<DialogHandler>();
    dialogs->showFullscreenDialogBox(new AddCustomerScreen(m_scope, true, handler, m_customers.state().selected),
                                     customer.name.value_or(QString()),
                                     {.contentPadding = QMargins(), .handler = handler, .screenState = ScreenState::mobile});
}

void CustomerDesktopScreen::showAddCustomerDialog()
{
    if (!mayChangeRegistry(m_scope))
        return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto handler = std::make_shared<DialogHandler>();
    auto* form = new AddCustomerScreen(m_scope, true, handler, std::nullopt);
    const QString title = AppLocalizations().addCustomer();
    if (m_mobile)
        dialogs->showFullscreenDialogBox(form, title, {.contentPadding = QMargins(), .handler = handler, .screenState = ScreenState::mobile});
    else
        dialogs->showCustomDialogBox(form, title, {.handler = handler});
}

void CustomerDesktopScreen::openEdit()
{
    const std::optional<PosCustomerModel> selected = m_customers.state().selected;
    if (!selected || !mayChangeRegistry(m_scope))
        return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto handler = std::make_shared<DialogHandler>();
    startDetached(dialogs->showDialogBox(new AddCustomerScreen(m_scope, true, handler, selected),
                                         AppLocalizations().editCustomer(), {.handler = handler}),
                  QStringLiteral("[CustomerDesktopScreen] the edit dialog"));
}

QCoro::Task<> CustomerDesktopScreen::onDelete(PosCustomerModel customer)
{
    // A customer without pk has no path of its own on the back-office.
    if (!customer.pk || customer.pk->isEmpty()) {
        DomainToasts::error(AppLocalizations().cantDelete());
        co_return;
    }
    if (!mayChangeRegistry(m_scope))
        co_return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    QPointer<CustomerDesktopScreen> self(this);
    AppLocalizations texts;
    auto asking = dialogs->showConfirmationDialogBox({
        .title = texts.delete_(),
        .message = QStringLiteral("\"%1\" ").arg(customer.name.value_or(QString())) + QStringLiteral("харилцагчийг устгах уу?"),
        .confirmText = texts.delete_(),
        .cancelText = texts.close(),
        .onConfirm = [] {},
    });
    const std::optional<bool> confirmed = co_await asking;
    if (!self || !confirmed.value_or(false))
        co_return;
    CustomerNotifier& customers = m_customers;
    auto deleting = customers.deleteCustomer(customer);
    const GenericResponse reply = co_await deleting;
    if (!reply.success) {
        DomainToasts::error(reply.msg ? reply.msg->body.value_or(QString()) : QString());
        co_return;
    }
    DomainToasts::success(deletedMessage());
    startDetached(customers.downloadCustomers(), QStringLiteral("[CustomerDesktopScreen] the customer list"));
}

} // namespace zarv
