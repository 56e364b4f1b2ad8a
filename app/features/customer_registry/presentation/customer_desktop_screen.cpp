/*
 * Drives the customer registry as a list beside a detail, both drawn from the state of the
 * session's CustomerNotifier. A change of that state or of the search text makes renderList choose
 * a source list and, for a search, the places of its matches; buildMoreRows then turns them into
 * rows a batch at a time. A tap sets the notifier's selection, and that change comes back through
 * the listener and redraws the detail. Adding, editing and deleting check the right to change the
 * registry where they run, and an accepted delete downloads the list again.
 */
#include "features/customer_registry/presentation/customer_desktop_screen.h"

#include "backend/domain/domain_toasts.h"
#include "features/customer_registry/domain/customer_form.h"
#include "features/customer_registry/domain/customer_notifier.h"
#include "features/customer_registry/presentation/add_customer_screen.h"
#include "features/sale/sale_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_loading.h"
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

#include <algorithm>

namespace zarv {

namespace {

const QString kScreen = QStringLiteral("customer");

QString automationId(const char* name, const char* kind)
{
    return AutomationHelper::generateAutomationId(QString::fromLatin1(name), QString::fromLatin1(kind), kScreen);
}

// Called for an argument of the base class's constructor, before the screen exists as an object,
// so the pointer may only be stored here; the lambda follows it later, when the add button is
// used. The theme's colours are read once, at this call, and written into the style text.
SplitListLook registryLook(CustomerDesktopScreen* screen)
{
    return {
        .mobileMargins = QMargins(16, 16, 16, 0),
        // On the desktop the title may break into two lines: it keeps clear of the window's top edge.
        .desktopMargins = QMargins(0, 8, 0, 0),
        .listName = QStringLiteral("customer_list"),
        .detailName = QStringLiteral("customer_detail_pane"),
        .growsAsScrolled = true,
        .header = CenteredListHeader{
            .screen = kScreen,
            .title = AppLocalizations().customers(),
            .addName = QStringLiteral("add_customer"),
            .onAdd = [screen] { screen->showAddCustomerDialog(); },
            // The registry is the ERP's while the link is on.
            .offersAdd = [] { return !isErpLinked(); },
            // A white plus on the brand colour, as the other add buttons of the till: it reads as
            // a button beside the search text.
            .searchAddStyle = QStringLiteral("QToolButton { background: %1; border: none; border-radius: 5px; padding: 2px; }"
                                             "QToolButton:hover { background: %2; }")
                                  .arg(QColor(currentTheme().colorScheme.primary).name(),
                                       QColor(currentTheme().colorScheme.primary).darker(115).name()),
            .searchAddIconColour = currentTheme().colorScheme.onPrimary,
        },
    };
}

} // namespace

CustomerDesktopScreen::CustomerDesktopScreen(ProviderScope& scope, std::function<void()> onBack, QWidget* parent)
    : SplitListScreen(scope, registryLook(this), std::move(onBack), parent), m_scope(scope),
      m_customers(scope.read(customerNotifierProvider))
{
    setObjectName(QStringLiteral("customer_desktop_screen"));
    auto* loading = new QirLoading({.height = 56, .width = 56, .colour = MaterialColors::grey}, this);
    loading->captionLabel()->hide(); // the block alone, without a text
    loading->setObjectName(QStringLiteral("customer_loading"));
    setLoadingBlock(loading);
    // The listener below is asked for changes only, so the state of this moment is applied by
    // hand.
    showLoading(m_customers.state().isLoading);

    connect(searchText(), &TextController::changed, this, [this](const QString& text) { filterCustomers(text); });
    // A new state does not run the search again: with a search text standing, renderList shows the
    // matches of the list that was searched. The subscription is a member, so it lasts as long as
    // the screen.
    m_watch = m_customers.listen(
        [this](const CustomerState& state) {
            showLoading(state.isLoading);
            renderList();
            renderDetail();
        },
        Fire::onChange);
    // The download starts later than the constructor, when the screen may already be gone, hence
    // the guarded pointer.
    afterFirstShow(this, [self = QPointer<CustomerDesktopScreen>(this)] {
        if (self)
            startDetached(self->m_customers.downloadCustomers(), QStringLiteral("[CustomerDesktopScreen] the customer list"));
    });
}

CustomerDesktopScreen::~CustomerDesktopScreen() = default;

void CustomerDesktopScreen::fillBody()
{
    renderList();
    renderDetail();
}

// Keeps the searched list together with the places found in it. The places mean something in that
// list only, so both are replaced together and a reload of the registry can't shift them.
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
            // Holding this copy keeps the shared buffer alive, so a newly loaded list can't turn
            // up at the same address and pass for the indexed one in the check above.
            m_indexed = customers;
        }
        m_found = m_index.find(text);
    }
    renderList();
}

// Starts the list over. The rows are cleared before buildMoreRows runs, because it takes the
// number of built rows as the place to go on from.
void CustomerDesktopScreen::renderList()
{
    if (!listRows())
        return;
    clearRows();
    if (searchText()->text().isEmpty()) {
        m_listedFrom = m_customers.state().customers;
        // No places at all means the whole list; an empty list of places, after a search without
        // matches, means no rows.
        m_listedAt.reset();
    } else {
        m_listedFrom = m_searched;
        // With the places {3, 7}, listedCount() is 2 and listedAt(1) is the customer at place 7 of
        // the searched list.
        m_listedAt = m_found;
    }
    buildMoreRows();
}

// Goes on where the last batch ended: of 45 customers the calls build 0 to 19, 20 to 39 and 40 to
// 44, and a further call returns at once. That return also ends the recursion at the bottom when
// the list is too short to fill the view.
void CustomerDesktopScreen::buildMoreRows()
{
    if (!listRows())
        return;
    const qsizetype from = swipeRowCount();
    const qsizetype to = std::min<qsizetype>(listedCount(), from + kRowBatch);
    if (from >= to)
        return;
    const std::optional<PosCustomerModel>& selected = m_customers.state().selected;
    // The swipe follows the signed-in user at each build of the list.
    const bool swipes = PermissionWidget::signedInIsManager(m_scope) && !isErpLinked();
    QPointer<CustomerDesktopScreen> self(this);
    for (qsizetype i = from; i < to; ++i) {
        // The reference points into m_listedFrom, which the next renderList replaces, so the row's
        // callbacks capture a copy of the customer.
        const PosCustomerModel& customer = listedAt(i);
        auto* row = new QirLibraryCustomer(
            customer,
            [self, customer] {
                if (self)
                    self->onCustomerTap(customer);
            },
            selected && selected->pk == customer.pk);
        addRow(swipeRow(customer.pk.value_or(QString()), row,
                        [self, customer] {
                            if (self)
                                startDetached(self->onDelete(customer), QStringLiteral("[CustomerDesktopScreen] deleting a customer"));
                        },
                        swipes));
    }
    // Rows enough to fill the list's view (a tall window) and a little more.
    if (listWantsRows())
        buildMoreRows();
}

// Runs at each change of the state, also when only the list or the loading flag changed;
// redrawsDetailFor decides whether the detail has to be built anew for this selection.
void CustomerDesktopScreen::renderDetail()
{
    const std::optional<PosCustomerModel>& selected = m_customers.state().selected;
    if (!redrawsDetailFor(selected))
        return;
    m_detailForm = nullptr;
    AppLocalizations texts;
    if (!selected) {
        AutomationHelper::withAutomationId(showNoSelection(texts.selectCustomer()), automationId("select_customer_message", "text"));
        return;
    }
    // Stays null while the ERP link is on, and the header is then shown without an edit button.
    PermissionWidget* gate = nullptr;
    if (!isErpLinked()) {
        gate = gatedEditButton(50, [this] { openEdit(); });
        AutomationHelper::withAutomationId(gate->managerChild(), automationId("edit_customer", "button"));
    }
    AutomationHelper::withAutomationId(showDetailHeader(formatCustomerName(selected), gate, QMargins(16, 8, 16, 8)),
                                       automationId("customer_name", "text"));
    // Read-only and without a dialog handler, so this form offers no save action.
    m_detailForm = new AddCustomerScreen(m_scope, false, nullptr, selected, detailPane());
    addToDetail(m_detailForm, 1);
}

QList<PosCustomerModel> CustomerDesktopScreen::listedCustomers() const
{
    QList<PosCustomerModel> listed;
    listed.reserve(listedCount());
    for (qsizetype i = 0; i < listedCount(); ++i)
        listed.append(listedAt(i));
    return listed;
}

void CustomerDesktopScreen::onCustomerTap(const PosCustomerModel& customer)
{
    // Asked for at each tap, also on the customer already selected, so a second tap loads the
    // notes again without setting the selection anew.
    startDetached(m_customers.downloadCustomerNote(customer), QStringLiteral("[CustomerDesktopScreen] the notes"));
    const std::optional<PosCustomerModel>& selected = m_customers.state().selected;
    if (!selected || selected->pk != customer.pk)
        m_customers.setSelected(customer);
    if (!isMobileLayout())
        return;
    // The form and its dialog share this handler: through it the form supplies the dialog's
    // actions.
    auto handler = std::make_shared<DialogHandler>();
    openForm(new AddCustomerScreen(m_scope, true, handler, m_customers.state().selected), customer.name.value_or(QString()),
             FormFrame::fullScreen, {.handler = handler});
}

void CustomerDesktopScreen::showAddCustomerDialog()
{
    if (!mayChangeRegistry(m_scope))
        return;
    auto handler = std::make_shared<DialogHandler>();
    openForm(new AddCustomerScreen(m_scope, true, handler, std::nullopt), AppLocalizations().addCustomer(),
             isMobileLayout() ? FormFrame::fullScreen : FormFrame::scrollableCard, {.handler = handler});
}

void CustomerDesktopScreen::openEdit()
{
    const std::optional<PosCustomerModel> selected = m_customers.state().selected;
    if (!selected || !mayChangeRegistry(m_scope))
        return;
    auto handler = std::make_shared<DialogHandler>();
    openForm(new AddCustomerScreen(m_scope, true, handler, selected), AppLocalizations().editCustomer(), FormFrame::card,
             {.handler = handler});
}

// The customer is taken by value, so the coroutine holds its own copy across the waits, whatever
// happens to the row that started it.
QCoro::Task<> CustomerDesktopScreen::onDelete(PosCustomerModel customer)
{
    // A customer without pk has no path of its own on the back-office.
    if (!customer.pk || customer.pk->isEmpty()) {
        DomainToasts::error(AppLocalizations().cantDelete());
        co_return;
    }
    if (!mayChangeRegistry(m_scope))
        co_return;
    QPointer<CustomerDesktopScreen> self(this);
    const bool confirmed = co_await confirmDelete(customer.name.value_or(QString()), QStringLiteral("харилцагчийг устгах уу?"));
    // The screen may have been closed while the question was open; nothing is deleted then.
    if (!self || !confirmed)
        co_return;
    // Taken before the second wait, so that the code after it needs no member of the screen: the
    // toast and the reload still happen if the screen is closed while the back-office answers.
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
