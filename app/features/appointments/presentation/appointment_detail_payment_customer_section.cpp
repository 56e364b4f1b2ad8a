/*
 * Shows the partner that receives the order's invoices and holds a change to it until the panel
 * saves. A pick or a clear only fills the staged id and name and raises the shared pending flag;
 * the save callback handed over in the constructor later sends the id through the list notifier.
 * What is drawn comes from one redraw that reads the staged values first and the order's own after
 * them, so each change of state is followed by that redraw. The asynchronous steps can outlive the
 * widget, hence the guarded pointer tested after each wait.
 */
#include "features/appointments/presentation/appointment_detail_payment_customer_section.h"

#include "backend/domain/default_payment_customer.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/domain/sale_order_helpers.h"
#include "features/appointments/presentation/appointment_detail_looks.h"
#include "features/appointments/presentation/partner_select_dialog_content.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Without a registered toast service the message is dropped silently, so callers need no check of
// their own.
void errorToast(const QString& text)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(text);
}

} // namespace

// The scope is kept by reference and read again at save time, so it has to outlive the section.
// The inputs are moved in, which is why the body reads m_inputs and not the parameter.
AppointmentDetailPaymentCustomerSection::AppointmentDetailPaymentCustomerSection(ProviderScope& scope,
                                                                                 AppointmentPaymentCustomerSectionInputs inputs,
                                                                                 QWidget* parent)
    : QFrame(parent), m_scope(scope), m_inputs(std::move(inputs))
{
    QVBoxLayout* column = styleDetailCard(this, QStringLiteral("appointmentDetailPaymentCustomer"));
    column->addWidget(detailLabel(QStringLiteral("Төлбөрийн харилцагч"), DetailColour::ink, 15, QFont::Bold, this));

    m_field = new QPushButton(this);
    m_field->setObjectName(QStringLiteral("paymentCustomerField"));
    m_field->setMinimumHeight(44);
    auto* row = new QHBoxLayout(m_field);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(10);
    m_icon = new QLabel(m_field);
    m_icon->setFixedSize(20, 20);
    row->addWidget(m_icon);
    m_name = detailElidedLabel(QString(), DetailColour::ink, 14, QFont::DemiBold, m_field);
    m_name->setObjectName(QStringLiteral("paymentCustomerName"));
    row->addWidget(m_name, 1);
    m_spinner = new BusySpinner(SpinnerKind::circular, DetailColour::blue, 16, m_field);
    m_spinner->setStrokeWidth(2);
    row->addWidget(m_spinner);
    // The clear button is a child of the field button. It takes its own mouse press, so a click on
    // it stages a clear without opening the picker as well.
    m_clear = new QToolButton(m_field);
    m_clear->setObjectName(QStringLiteral("paymentCustomerClear"));
    m_clear->setIcon(kitIcon(KitIcon::clear, DetailColour::grey));
    m_clear->setIconSize(QSize(16, 16));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_clear);
    m_arrow = kitIconLabel(KitIcon::arrowDown, DetailColour::grey, 20, m_field);
    row->addWidget(m_arrow);
    column->addWidget(m_field);

    m_note = detailLabel(QStringLiteral("Хадгалах товч дарж хадгална"), DetailColour::amber, 12, QFont::Medium, this);
    m_note->setObjectName(QStringLiteral("paymentCustomerNote"));
    column->addWidget(m_note);

    connect(m_field, &QPushButton::clicked, this, [this] { startDetached(openPicker(), QStringLiteral("[Appointments] payment customer picker")); });
    connect(m_clear, &QToolButton::clicked, this, [this] { startDetached(stageClear(), QStringLiteral("[Appointments] payment customer clear")); });

    // The redraw dereferences each of the child widgets without a null test, so it must come after
    // the last of them is made.
    render();
    if (m_inputs.registerSave) {
        // The panel may keep this callback longer than the card lives. The guarded pointer turns a
        // late save into a no-op instead of a call on a destroyed widget.
        QPointer<AppointmentDetailPaymentCustomerSection> self(this);
        m_inputs.registerSave([self]() -> QCoro::Task<> {
            if (self)
                co_await self->savePendingCustomer();
        });
    }
}

// Only the order and the cancelled flag are replaced. A staged change survives the update and goes
// on hiding the payment customer of the new order version until it is saved.
void AppointmentDetailPaymentCustomerSection::setAppointment(const AppointmentRecord& appointment, bool cancelled)
{
    m_inputs.appointment = appointment;
    m_inputs.cancelled = cancelled;
    render();
}

bool AppointmentDetailPaymentCustomerSection::canEdit() const
{
    const AppointmentRecord& order = m_inputs.appointment;
    if (m_inputs.cancelled || m_busy || order.partnerId <= 0)
        return false;
    // Only an id that parses as a whole number counts: "412" passes, while "12a" or an empty id
    // leaves the flag false and the card read-only.
    bool isInteger = false;
    order.id.toLongLong(&isInteger);
    return order.rawState != QLatin1String("cancel") && isInteger;
}

QCoro::Task<> AppointmentDetailPaymentCustomerSection::openPicker()
{
    if (!canEdit())
        co_return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    // The dialog can stay open longer than the panel. The pick is used only if the section still
    // exists, and a dismissed dialog gives no value and leaves any earlier staging as it was.
    QPointer<AppointmentDetailPaymentCustomerSection> self(this);
    QCoro::Task<std::optional<Customer>> picking =
        pickErpPartner(*dialogs, QStringLiteral("Төлбөрийн харилцагч"), QStringLiteral("Төлбөрийн нэхэмжлэх хүлээн авах харилцагч сонгоно уу"),
                       std::nullopt, true);
    const std::optional<Customer> picked = co_await std::move(picking);
    if (self && picked)
        self->stageSelection(*picked);
}

void AppointmentDetailPaymentCustomerSection::stageSelection(const Customer& customer)
{
    // Ids start at 1 here. A customer whose id does not resolve, or resolves to 0 or less, is
    // refused before anything is staged, so the previous staging and the pending flag stay
    // untouched.
    const std::optional<qint64> id = resolveCustomerId(asErpPartner(customer));
    if (!id || *id < 1) {
        errorToast(QStringLiteral("Харилцагчийн мэдээлэл буруу байна"));
        return;
    }
    m_stagedId = id;
    m_stagedName = customer.name.trimmed();
    m_staged = true;
    render();
    if (m_inputs.pendingCustomer)
        m_inputs.pendingCustomer->set(true);
}

void AppointmentDetailPaymentCustomerSection::setBusy(bool busy)
{
    m_busy = busy;
    render();
}

QCoro::Task<> AppointmentDetailPaymentCustomerSection::stageClear()
{
    // Blocks a second lookup while one is running. Being busy also makes canEdit() false, so the
    // picker cannot stage another partner before this lookup has ended.
    if (m_busy)
        co_return;
    QPointer<AppointmentDetailPaymentCustomerSection> self(this);
    setBusy(true);
    std::optional<qint64> id;
    try {
        id = co_await resolveDefaultPaymentCustomerId();
    } catch (...) {
        // The busy state has to be undone before the exception travels on to the caller; otherwise
        // the spinner would stay and the card could not be edited again.
        if (self)
            self->setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    if (id) {
        m_stagedId = id;
        // No name is known for the default customer, only its id. With the name empty, the redraw
        // shows the placeholder text although a change is staged.
        m_stagedName.reset();
        m_staged = true;
        if (m_inputs.pendingCustomer)
            m_inputs.pendingCustomer->set(true);
    } else {
        errorToast(QStringLiteral("Үндсэн төлбөрийн харилцагч (Tezo000) олдсонгүй"));
    }
    // Ends both outcomes, and its redraw is also the one that shows the new staging, so no
    // separate render() is needed above.
    setBusy(false);
}

QCoro::Task<> AppointmentDetailPaymentCustomerSection::savePendingCustomer()
{
    if (!m_staged || !m_stagedId)
        co_return;
    QPointer<AppointmentDetailPaymentCustomerSection> self(this);
    AppointmentListNotifier& notifier = m_scope.read(appointmentListProvider);
    // The order as the list now holds it; the one given when the list no longer has it.
    const AppointmentRecord order = findAppointment(notifier.state(), m_inputs.appointment.id).value_or(m_inputs.appointment);
    // The id is passed before the wait, and members are touched again only once the section is
    // known to exist. A refused update returns early with the staging and the raised flag intact,
    // so the next save tries again.
    const bool saved = co_await notifier.updatePaymentCustomer(order, *m_stagedId);
    if (!saved || !self)
        co_return;
    m_staged = false;
    m_stagedId.reset();
    m_stagedName.reset();
    render();
    if (m_inputs.pendingCustomer)
        m_inputs.pendingCustomer->set(false);
}

void AppointmentDetailPaymentCustomerSection::render()
{
    const AppointmentRecord& order = m_inputs.appointment;
    QString name;
    bool filled = false;
    // A staged change hides the order's own customer. A staged partner with a blank name counts as
    // not filled and shows the placeholder, while the thick border and the note still mark the
    // change.
    if (m_staged) {
        name = m_stagedName.value_or(QString());
        filled = !name.isEmpty();
    } else {
        // A payment customer the order names by id alone is never an empty field.
        name = order.shownPaymentCustomerName();
        filled = order.hasPaymentCustomer();
    }
    const bool editable = canEdit();
    m_icon->setPixmap(kitPixmap(filled ? KitIcon::person : KitIcon::personAdd, filled ? DetailColour::blue : DetailColour::lightGrey, 20,
                                devicePixelRatioF()));
    m_name->setText(filled ? name : QStringLiteral("Төлбөрийн харилцагч сонгох (заавал биш)"));
    m_name->setStyleSheet(filled ? QStringLiteral("color: %1; font-size: 14px; font-weight: 600; background: transparent;").arg(cssColour(DetailColour::ink))
                                 : QStringLiteral("color: %1; font-size: 14px; background: transparent;").arg(cssColour(DetailColour::lightGrey)));
    m_spinner->setVisible(m_busy);
    // The spinner, the clear button and the arrow exclude one another: busy shows the spinner, a
    // filled field the clear button, an empty one the arrow.
    m_clear->setVisible(!m_busy && filled);
    m_clear->setEnabled(editable);
    m_arrow->setVisible(!m_busy && !filled);
    m_field->setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_field->setStyleSheet(QStringLiteral("#paymentCustomerField { background: %1; border: %2px solid %3; border-radius: 10px; text-align: left; min-height: 40px; }")
                               .arg(cssColour(editable ? 0xFFFFFFFF : 0xFFF9FAFB))
                               .arg(m_staged ? 2 : 1)
                               .arg(cssColour(m_staged ? withOpacity(DetailColour::blue, 0.6) : DetailColour::rule)));
    m_note->setVisible(m_staged);
}

} // namespace zarv
