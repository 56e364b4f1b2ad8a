/*
 * Shows one order as a scrolling panel and keeps it in step with the shared appointment list.
 * Changes to the listed record or to the processing, cancelling and pending flags lead to
 * render(), which rebuilds the plain views from m_live and updates in place the sections that can
 * hold a user's input. The lines and customer sections hand over save functions; save() asks for
 * confirmation and doSave() then runs booking time, lines and customer in that order. Coroutines
 * hold a QPointer to the panel, because it can be destroyed while they wait.
 */
#include "features/appointments/presentation/appointment_detail_content.h"

#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/domain/sale_order_helpers.h"
#include "features/appointments/presentation/appointment_detail_header.h"
#include "features/appointments/presentation/appointment_detail_invoices_section.h"
#include "features/appointments/presentation/appointment_detail_looks.h"
#include "features/appointments/presentation/appointment_detail_order_lines_section.h"
#include "features/appointments/presentation/appointment_detail_payment_customer_section.h"
#include "features/appointments/presentation/appointment_detail_sale_order_discount_section.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/wheel_date_picker.h"
#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/layout/kit_layout.h"
#include "kit/theme/theme_data.h"
#include "utilities/clock.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace zarv {

namespace {

// The whole id has to parse: an empty id or one with letters in it gives false and keeps the
// discount section away.
bool idReadsAsInteger(const AppointmentRecord& order)
{
    bool ok = false;
    order.id.toLongLong(&ok);
    return ok;
}

bool showsDiscountSection(const AppointmentRecord& order)
{
    return order.lineCount > 0 && order.rawState != QLatin1String("cancel") && idReadsAsInteger(order);
}

bool showsDeliverySection(const AppointmentRecord& order)
{
    // A missing carrier id and an id of 0 are treated alike: no delivery section unless the
    // delivery state calls for one.
    return order.deliveryState != QLatin1String("none") || order.carrierId.value_or(0) >= 1;
}

// Gives a section a fixed place in the column. The section can then be swapped or left out without
// disturbing the order of its neighbours.
QVBoxLayout* addSlot(QVBoxLayout* column, QWidget* parent, int stretch = 0)
{
    auto* holder = new QWidget(parent);
    auto* slot = new QVBoxLayout(holder);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    column->addWidget(holder, stretch);
    return slot;
}

QVBoxLayout* addSlot(QHBoxLayout* row, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* slot = new QVBoxLayout(holder);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    // Equal stretch lets the cards in the row share its width evenly.
    row->addWidget(holder, 1);
    return slot;
}

/// Puts `section` (or nothing) in `slot`, hiding the slot while it is empty.
void place(QVBoxLayout* slot, QWidget* section)
{
    if (section)
        slot->addWidget(section);
    // The parent widget is the holder made by addSlot. Hiding it also spares the column's spacing
    // around an empty slot, which would otherwise show as a gap.
    slot->parentWidget()->setVisible(slot->count() > 0);
}

} // namespace

AppointmentDetailContent::AppointmentDetailContent(ProviderScope& scope, AppointmentDetailPanelInputs inputs, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_inputs(std::move(inputs)), m_live(m_inputs.order)
{
    setObjectName(QStringLiteral("appointmentDetailContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_headerSlot = addSlot(column, this);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("appointmentDetailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("appointmentDetailBody"));
    body->setStyleSheet(QStringLiteral("#appointmentDetailBody { background: #FFF9FAFB; }"));
    auto* sections = new QVBoxLayout(body);
    sections->setContentsMargins(20, 16, 20, 20);
    sections->setSpacing(14);
    m_stripSlot = addSlot(sections, body);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(14);
    m_infoSlot = addSlot(cards, body);
    m_amountSlot = addSlot(cards, body);
    sections->addLayout(cards);

    // Made once and kept for the panel's life, since rebuilding it on each render would lose a
    // choice not yet saved. renderOnce passes it the newer record through setAppointment.
    m_paymentCustomer = new AppointmentDetailPaymentCustomerSection(
        scope,
        AppointmentPaymentCustomerSectionInputs{
            .appointment = m_live,
            .cancelled = m_live.rawState == QLatin1String("cancel"),
            .pendingCustomer = m_pendingCustomer,
            .registerSave = [self = QPointer<AppointmentDetailContent>(this)](AppointmentPendingSave save) {
                // The section may call this late, so the panel is checked before the save function
                // is stored for doSave.
                if (self)
                    self->m_saveCustomer = std::move(save);
            },
        },
        body);
    sections->addWidget(m_paymentCustomer);
    m_linesSlot = addSlot(sections, body);
    m_discountSlot = addSlot(sections, body);
    m_invoicesSlot = addSlot(sections, body);
    m_deliverySlot = addSlot(sections, body);
    sections->addStretch(1);
    scroll->setWidget(body);
    // The sections keep their controls' heights and the body scrolls.
    keepPreferredHeight(body);
    column->addWidget(scroll, 1);

    m_byId = appointmentByIdProvider(scope, m_inputs.order.id);
    // Takes the list's present record before listening, so the first render already shows it and
    // not the possibly older one the panel was opened with.
    setLive(m_byId->state());
    m_liveSubscription = m_byId->listen([this](const std::optional<AppointmentRecord>& listed) {
        setLive(listed);
        render();
    });
    // The flag's value is ignored because render reads the current states itself.
    const auto onFlag = [this](bool) { render(); };
    m_processing = appointmentProcessingProvider(scope, m_inputs.order.id);
    m_processingSubscription = m_processing->listen(onFlag);
    m_linesSubscription = m_pendingLines->listen(onFlag);
    m_customerSubscription = m_pendingCustomer->listen(onFlag);
    if (m_inputs.cancelling)
        m_cancellingSubscription = m_inputs.cancelling->listen(onFlag);
    render();
}

AppointmentDetailContent::~AppointmentDetailContent() = default;

void AppointmentDetailContent::setLive(const std::optional<AppointmentRecord>& listed)
{
    // When the list no longer holds the order, the panel falls back to the record it was opened
    // with instead of going blank.
    m_live = listed.value_or(m_inputs.order);
}

bool AppointmentDetailContent::hasUnsavedChanges() const
{
    // The booking time is kept in the panel itself, while the other two are flags shared with
    // their sections. Any one of them is enough for save() to go ahead.
    return m_pendingBooking.has_value() || m_pendingLines->state() || m_pendingCustomer->state();
}

QString AppointmentDetailContent::displayDate() const
{
    // A picked but unsaved booking wins over the stored text, so the user sees the choice before
    // it is saved.
    if (!m_pendingBooking)
        return m_live.date;
    const DateTime::Parts p = m_pendingBooking->parts();
    // Month and day are padded to two digits, so month 3 reads 03.
    return QStringLiteral("%1-%2-%3").arg(p.year).arg(p.month, 2, 10, QLatin1Char('0')).arg(p.day, 2, 10, QLatin1Char('0'));
}

QString AppointmentDetailContent::displayTime() const
{
    if (!m_pendingBooking)
        return m_live.time;
    const DateTime::Parts p = m_pendingBooking->parts();
    return QStringLiteral("%1:%2").arg(p.hour, 2, 10, QLatin1Char('0')).arg(p.minute, 2, 10, QLatin1Char('0'));
}

QList<TimeSlot> AppointmentDetailContent::buildTimeSlots(const DateTime& base)
{
    const DateTime::Parts p = base.parts();
    // Just the day of the base time counts; its hour and minute have no effect on the slots.
    return buildDefaultTimeSlots(QDate(p.year, p.month, p.day));
}

QString AppointmentDetailContent::bookingTimeText(const DateTime& at)
{
    const DateTime::Parts p = at.parts();
    // Seconds are left out; both pickers set them to 0 anyway.
    return toOdooDatetime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute));
}

bool AppointmentDetailContent::canValidateDeliveryFor(const AppointmentRecord& order)
{
    return order.deliveryState != QLatin1String("done") && order.validatablePicking().has_value();
}

// The starting point for both pickers. Because a pending booking comes first, picking a date and
// then a time builds one combined value, where the second pick would otherwise undo the first. The
// clock is used just for an order with no appointment time.
DateTime AppointmentDetailContent::baseTime() const
{
    if (m_pendingBooking)
        return *m_pendingBooking;
    if (m_live.serviceAppointmentAt)
        return m_live.serviceAppointmentAt->toLocal();
    return Clock::instance().now().toLocal();
}

QCoro::Task<> AppointmentDetailContent::pickDate()
{
    const auto dialogs = getIt.find<DialogService>();
    // The lock is tested here too, although renderOnce leaves out the pick callbacks while it is
    // on: the service may have started after the clicked view was built.
    if (!dialogs || serviceStartedLock())
        co_return;
    // Read before the dialog opens, so the hour and minute kept below are those from the moment of
    // the click.
    const DateTime::Parts base = baseTime().parts();
    QPointer<AppointmentDetailContent> self(this);
    QCoro::Task<std::optional<DateTimePickerResult>> picking = showWheelDatePickerDialog(*dialogs, base.year, base.month, base.day, 2020, 2099);
    const std::optional<DateTimePickerResult> day = co_await std::move(picking);
    // The panel may have gone while the dialog was open, so self is tested before any member is
    // touched. A dismissed dialog changes nothing.
    if (!self || !day)
        co_return;
    // The wheels do not check the day against the month: the 31st of a shorter month is its
    // last day.
    const int lastDay = QDate(day->year, day->month, 1).daysInMonth();
    // Replaces the day and keeps the time. The 31st picked for a month of 30 days becomes the
    // 30th. Picking the same day again still counts as an unsaved change.
    m_pendingBooking = DateTime::local(day->year, day->month, std::min(day->day, lastDay), base.hour, base.minute, 0);
    render();
}

QCoro::Task<> AppointmentDetailContent::pickTime()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs || serviceStartedLock())
        co_return;
    const DateTime baseAt = baseTime();
    const DateTime::Parts base = baseAt.parts();
    QPointer<AppointmentDetailContent> self(this);
    QCoro::Task<std::optional<QTime>> picking = showTimeSlotPickerDialog(*dialogs, QTime(base.hour, base.minute), buildTimeSlots(baseAt));
    const std::optional<QTime> time = co_await std::move(picking);
    if (!self || !time)
        co_return;
    // The mirror of pickDate: the day comes from the base time and just the hour and minute are
    // replaced.
    m_pendingBooking = DateTime::local(base.year, base.month, base.day, time->hour(), time->minute(), 0);
    render();
}

QCoro::Task<> AppointmentDetailContent::save()
{
    if (!hasUnsavedChanges() || m_saving)
        co_return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    QPointer<AppointmentDetailContent> self(this);
    // The answer is taken from the returned value, so the confirm callback has nothing to do.
    const std::optional<bool> confirmed = co_await dialogs->showConfirmationDialogBox({.title = QStringLiteral("Өөрчлөлт хадгалах"),
                                                                                       .message = QStringLiteral("Хийсэн өөрчлөлтүүдийг хадгалах уу?"),
                                                                                       .confirmText = QStringLiteral("Тийм"),
                                                                                       .cancelText = QStringLiteral("Үгүй"),
                                                                                       .onConfirm = [] {}});
    // Closing the dialog without an answer gives an empty optional, which is treated like a no.
    if (self && confirmed == true)
        co_await self->doSave();
}

QCoro::Task<> AppointmentDetailContent::doSave()
{
    // Tested again because the confirmation took time: the changes may have been dropped or
    // another save started meanwhile.
    if (!hasUnsavedChanges() || m_saving)
        co_return;
    QPointer<AppointmentDetailContent> self(this);
    // Kept here: the panel goes away when the dialog closes.
    const std::function<QCoro::Task<>()> refreshAndClose = m_inputs.onRefreshAndClose;
    // Fetched before the first wait, as the panel and its access to the scope may be gone
    // afterwards.
    AppointmentListNotifier& list = m_scope.read(appointmentListProvider);
    // Raised before the first wait so that a second click finds it set; render then shows the
    // header as saving.
    m_saving = true;
    render();
    bool bookingSaved = false;
    std::exception_ptr failure;
    try {
        if (m_pendingBooking && m_inputs.onSaveBookingTime) {
            // Turned into text of its own before the wait, so a later change to the pending
            // booking can't alter what is being sent.
            const QString text = bookingTimeText(*m_pendingBooking);
            const bool saved = co_await m_inputs.onSaveBookingTime(text);
            // A result of false leaves the booking pending, and the lines and customer are still
            // tried. An exception skips the steps after it.
            if (saved) {
                bookingSaved = true;
                if (self)
                    self->m_pendingBooking.reset();
            }
        }
        if (self && self->m_pendingLines->state() && self->m_saveLines) {
            // Works on a copy, because a render during the wait can clear or replace the member,
            // and with it the function that is still running.
            const AppointmentPendingSave saveLines = self->m_saveLines;
            co_await saveLines();
        }
        if (self && self->m_pendingCustomer->state() && self->m_saveCustomer) {
            const AppointmentPendingSave saveCustomer = self->m_saveCustomer;
            co_await saveCustomer();
        }
    } catch (...) {
        // A coroutine can't wait inside a catch block, and the saving flag has to be lowered
        // first, so the error is kept and thrown again at the end.
        failure = std::current_exception();
    }
    if (self) {
        self->m_saving = false;
        self->render();
    }
    // Kept in a local, so it holds even if the panel went away. A save without a booking time
    // neither reloads the list nor closes the panel from here.
    if (bookingSaved) {
        // A booking time that went through while lines or the payment customer failed: the
        // list shows the new time and the panel stays with what is still pending.
        if (!failure && self && (self->m_pendingLines->state() || self->m_pendingCustomer->state())) {
            logInfo(QStringLiteral("[Appointments] booking time of %1 saved; unsaved changes stay in the panel").arg(m_live.id));
            co_await list.loadAppointments();
        } else if (refreshAndClose) {
            co_await refreshAndClose();
        }
    }
    // Comes last, so the flag, the reload and the closing are dealt with before the caller sees
    // the error.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppointmentDetailContent::validateDelivery()
{
    // The flag stops a second click from sending the validation twice while the first is under
    // way.
    if (m_validating || !m_inputs.onValidateDelivery)
        co_return;
    QPointer<AppointmentDetailContent> self(this);
    m_validating = true;
    render();
    std::exception_ptr failure;
    try {
        co_await m_inputs.onValidateDelivery();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // Lowered after a failure as well, or no further attempt could get past the check at the
        // top.
        self->m_validating = false;
        self->render();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Swaps one view for another in its slot and returns the new one for the caller to keep. Either
// side may be null: with no old view it simply places the new one, and with no new view the slot
// ends up hidden.
template<typename View>
View* AppointmentDetailContent::replace(View* old, View* fresh, QVBoxLayout* into)
{
    if (old) {
        // A focus held in the old view is let go first: hiding it would hand the focus on to
        // the next control in the body, and the scroll area would scroll that into view.
        if (QWidget* focused = QApplication::focusWidget(); focused && (focused == old || old->isAncestorOf(focused)))
            focused->clearFocus();
        // A button of the old view may be running its own click: it goes once that returned.
        old->hide();
        // Must leave the layout now and not at the deferred delete: place() goes by the slot's
        // item count, and an old view still counted would keep an empty slot visible.
        into->removeWidget(old);
        old->deleteLater();
    }
    place(into, fresh);
    return fresh;
}

void AppointmentDetailContent::render()
{
    // A change heard while rendering (a section lowering its flag) renders once more after.
    if (m_rendering) {
        m_renderAgain = true;
        return;
    }
    // Several changes during one pass lead to a single further pass, since they all set the same
    // flag. The loop ends when a pass causes no new change.
    m_rendering = true;
    do {
        m_renderAgain = false;
        renderOnce();
    } while (m_renderAgain);
    m_rendering = false;
}

void AppointmentDetailContent::renderOnce()
{
    const AppointmentRecord& order = m_live;
    const bool locked = serviceStartedLock();
    QPointer<AppointmentDetailContent> self(this);
    // Wraps a member coroutine as a click callback. It holds a QPointer and not the bare panel, so
    // a click that arrives after the panel has gone does nothing.
    const auto later = [self](auto member) {
        return [self, member] {
            if (self)
                startDetached(((*self).*member)(), QStringLiteral("[Appointments] detail panel"));
        };
    };

    // Rebuilt on each render, so its button states are simply read from the current flags. It
    // counts as cancelling while the order is being processed, too.
    m_header = replace(m_header,
                       new AppointmentDetailHeader({.order = order,
                                                    .onCancel = m_inputs.onCancel,
                                                    .cancelling = (m_inputs.cancelling && m_inputs.cancelling->state())
                                                                  || m_processing->state(),
                                                    .hasUnsavedChanges = hasUnsavedChanges(),
                                                    .saving = m_saving,
                                                    .onSave = later(&AppointmentDetailContent::save)}),
                       m_headerSlot);
    m_strip = replace(m_strip, new AppointmentDetailSummaryStrip(order), m_stripSlot);
    AppointmentDetailOrderInfoSection::Inputs info{
        .order = order, .date = displayDate(), .time = displayTime(), .changed = m_pendingBooking.has_value()};
    // While the service has started, the callbacks stay empty and the date and time can't be
    // picked from the view.
    if (!locked) {
        info.onPickDate = later(&AppointmentDetailContent::pickDate);
        info.onPickTime = later(&AppointmentDetailContent::pickTime);
    }
    m_orderInfo = replace(m_orderInfo, new AppointmentDetailOrderInfoSection(std::move(info)), m_infoSlot);
    m_amounts = replace(m_amounts, new AppointmentDetailAmountSection(order), m_amountSlot);

    // This section and the two synced below are updated and not rebuilt, so typing and unsaved
    // choices survive a render.
    m_paymentCustomer->setAppointment(order, order.rawState == QLatin1String("cancel"));
    syncOrderLinesSection();
    syncDiscountSection();

    // An order without invoices passes null, which hides the slot.
    m_invoices = replace(m_invoices, order.invoices.isEmpty() ? nullptr : new AppointmentDetailInvoicesSection(order), m_invoicesSlot);
    AppointmentDetailDeliverySection* delivery = nullptr;
    if (showsDeliverySection(order))
        delivery = new AppointmentDetailDeliverySection({.order = order,
                                                         .canValidate = canValidateDeliveryFor(order),
                                                         .validating = m_validating,
                                                         .onValidate = later(&AppointmentDetailContent::validateDelivery)});
    m_delivery = replace(m_delivery, delivery, m_deliverySlot);
}

void AppointmentDetailContent::syncOrderLinesSection()
{
    const bool shown = m_live.shouldDisplayOrderLinesSection();
    // Taking the section away also clears its save function and lowers its flag. Otherwise the
    // panel would go on reporting unsaved lines with no section left to save them.
    if (!shown && m_orderLines) {
        // The type is spelled out because it can't be deduced from a null pointer.
        replace<AppointmentDetailOrderLinesSection>(m_orderLines, nullptr, m_linesSlot);
        m_orderLines = nullptr;
        m_saveLines = {};
        // Lowering the flag calls render() through the listener; as a render is already running,
        // this just asks for one more pass.
        m_pendingLines->set(false);
    }
    if (!shown)
        return;
    if (m_orderLines) {
        m_orderLines->setAppointment(m_live);
        m_orderLines->setServiceStartedLock(serviceStartedLock());
        return;
    }
    // The id and the opened record are copied for the callback below, which therefore does not
    // depend on the panel still being there.
    const QString orderId = m_live.id;
    const AppointmentRecord opened = m_inputs.order;
    ProviderScope* scope = &m_scope;
    AppointmentOrderLinesSectionInputs inputs{
        .appointment = m_live,
        // The line goes onto the order as the list holds it when the line is saved.
        .appendLine = [scope, orderId, opened](nlohmann::ordered_json line) -> QCoro::Task<AppendOrderLineResult> {
            AppointmentListNotifier& list = scope->read(appointmentListProvider);
            // Looks the order up afresh at the time of saving, and uses the opened record when the
            // list no longer has it.
            const AppointmentRecord order = findAppointment(list.state(), orderId).value_or(opened);
            return list.appendOrderLine(order, std::move(line));
        },
        .pendingLines = m_pendingLines,
        .registerSave = [self = QPointer<AppointmentDetailContent>(this)](AppointmentPendingSave save) {
            if (self)
                self->m_saveLines = std::move(save);
        },
        .serviceStartedLock = serviceStartedLock(),
    };
    m_orderLines = new AppointmentDetailOrderLinesSection(m_scope, std::move(inputs), this);
    place(m_linesSlot, m_orderLines);
}

void AppointmentDetailContent::syncDiscountSection()
{
    const bool shown = showsDiscountSection(m_live);
    // The key is empty while the section is hidden, so one comparison covers a change of order as
    // well as showing and hiding.
    const QString key = shown ? QStringLiteral("so_discount_") + m_live.id : QString();
    if (key == m_discountKey) {
        // Equal keys can also mean that the section was hidden before and still is, in which case
        // there is nothing to update.
        if (m_discount) {
            m_discount->setAppointment(m_live);
            m_discount->setLocked(serviceStartedLock());
        }
        return;
    }
    // Another order id (or none): a fresh section, with none of the last one's typing.
    if (m_discount)
        replace<AppointmentDetailSaleOrderDiscountSection>(m_discount, nullptr, m_discountSlot);
    m_discount = nullptr;
    m_discountKey = key;
    // The new key is stored before this return, so the next render of a hidden section ends at the
    // comparison above.
    if (!shown)
        return;
    m_discount = new AppointmentDetailSaleOrderDiscountSection(
        m_scope,
        AppointmentDiscountSectionInputs{.appointment = m_live, .locked = serviceStartedLock(), .refreshAndClose = m_inputs.onRefreshAndClose},
        this);
    place(m_discountSlot, m_discount);
}

} // namespace zarv
