/*
 * Keeps the customer list, the selected customer and that customer's notes in one state, and loads
 * and changes them through CoreService. Loads are numbered, so when several overlap only the
 * answer of the latest is taken, and m_notesOf records whose notes are held. Methods that touch
 * the state after a co_await first check that the notifier still lives. Adding a note goes through
 * settleWrite with a read-back, which can find out whether the note was stored.
 */
#include "features/customer_registry/domain/customer_notifier.h"

#include "backend/network/read_back_write.h"
#include "features/sale/sale_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/overlay/toast_service.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

/// The text under `key` of `json` (a number as its digits), empty when absent.
QString textAt(const Json& json, const char* key)
{
    // A value that is not an object is treated like a missing key.
    const auto found = json.is_object() ? json.find(key) : json.end();
    return found == json.end() ? QString() : Msg::asString(&*found).value_or(QString());
}

GenericResponse failedReply(const QString& body)
{
    GenericResponse reply;
    reply.msg = Msg::withBody(body);
    return reply;
}

} // namespace

CustomerNotifier::CustomerNotifier(std::shared_ptr<CoreService> core)
    : Notifier(CustomerState{}), m_core(getIt.require<CoreService>(std::move(core)))
{
}

QCoro::Task<> CustomerNotifier::downloadCustomers()
{
    // Compared again after the download: if load 1 still waits when load 2 starts, m_loads is 2
    // and load 1 ends without writing its answer.
    const quint64 load = ++m_loads;
    // Kept because the loading state empties the list; a failed load puts this copy back.
    const QList<PosCustomerModel> previous = state().customers;
    CustomerState loading = state();
    loading.isLoading = true;
    loading.customers.clear();
    setState(loading);

    std::optional<QList<PosCustomerModel>> customers;
    QString failure;
    const Alive alive(this);
    try {
        if (!m_core)
            throw std::runtime_error("no core service");
        auto downloading = m_core->downloadCustomers(false);
        customers = co_await downloading;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive)
        co_return;
    if (load != m_loads)
        co_return; // a newer load decides
    // Read anew, since the selection may have changed during the download and a copy from before
    // would undo that.
    CustomerState next = state();
    next.isLoading = false;
    if (!customers) {
        next.customers = previous;
        setState(next);
        logError(QStringLiteral("[CustomerNotifier] the customer list was not loaded: ") + failure);
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(loadFailedMessage());
        co_return;
    }
    next.customers = *customers;
    // The selection is a copy of a record, so it is replaced by the new record with the same pk. A
    // selected customer missing from the new list stays selected with the old data.
    if (next.selected) {
        for (const PosCustomerModel& customer : std::as_const(next.customers)) {
            if (customer.pk == next.selected->pk) {
                next.selected = customer;
                break;
            }
        }
    }
    setState(next);
    // Reached only after a successful load, which also means that m_core is not null here.
    m_core->notifyCustomersChanged(next.customers);
}

void CustomerNotifier::setSelected(const std::optional<PosCustomerModel>& customer)
{
    // An empty argument leaves the selection as it is; this method cannot clear it.
    if (!customer)
        return;
    CustomerState next = state();
    // Another customer's notes never stand under this one: they go until its own load answers.
    if (!next.selected || next.selected->pk != customer->pk) {
        next.selectedDetails.reset();
        m_notesOf.reset();
    }
    next.selected = customer;
    setState(next);
}

QCoro::Task<> CustomerNotifier::downloadCustomerNote(PosCustomerModel customer)
{
    if (!m_core)
        co_return;
    const Alive alive(this);
    const quint64 load = ++m_noteLoads;
    // Copied before the customer is moved into the call below; it is needed after the wait to
    // check the selection and to mark whose notes these are.
    const std::optional<QString> pk = customer.pk;
    auto downloading = m_core->downloadCustomerDetails(std::move(customer));
    const GenericResponse reply = co_await downloading;
    if (!alive)
        co_return;
    // A newer load decides, and a customer no longer selected keeps its notes to itself.
    if (load != m_noteLoads || (state().selected && state().selected->pk != pk))
        co_return;
    // A failed reply, or one without an array of notes, changes nothing: the notes held so far
    // stay.
    const auto notes = reply.ret.is_object() ? reply.ret.find("customer_notes") : reply.ret.end();
    if (!reply.success || notes == reply.ret.end() || !notes->is_array())
        co_return;
    QList<Json> list;
    for (const Json& note : *notes)
        list.append(note);
    CustomerState next = state();
    next.selectedDetails = list;
    m_notesOf = pk;
    setState(next);
}

QCoro::Task<GenericResponse> CustomerNotifier::addCustomerNote(Json note)
{
    if (!m_core)
        co_return failedReply(QStringLiteral("no core service"));
    const Alive alive(this);
    const QString customerPk = textAt(note, "customer");
    const bool notesHeld = state().selectedDetails && m_notesOf == customerPk;
    // Two notes count as the same when text and date agree; their tags are not compared.
    const auto sameNote = [note](const Json& held) {
        return held.value("note", Json("")) == note.value("note", Json("")) && held.value("date", Json("")) == note.value("date", Json(""));
    };
    // The same note may stand among the customer's notes already: only one more than the
    // held notes show is this one.
    qsizetype before = 0;
    // If the held notes show this text and date once, before is 1 and the read-back has to find 2
    // to count the note as stored. Without held notes before stays 0 and one is enough.
    if (notesHeld)
        before = std::count_if(state().selectedDetails->cbegin(), state().selectedDetails->cend(), sameNote);
    // The customer's notes as a read-back found them.
    auto readNotes = std::make_shared<std::optional<QList<Json>>>();
    // Captures the core service instead of this, so the read-back does not depend on the
    // notifier's lifetime. An empty answer means the notes could not be read, which differs from
    // false, where they were read and show no additional note.
    const auto lookup = [core = m_core, customerPk, sameNote, before, readNotes]() -> QCoro::Task<std::optional<bool>> {
        PosCustomerModel customer;
        customer.pk = customerPk;
        auto downloading = core->downloadCustomerDetails(customer);
        const GenericResponse reply = co_await downloading;
        const auto notes = reply.ret.is_object() ? reply.ret.find("customer_notes") : reply.ret.end();
        if (!reply.success || notes == reply.ret.end() || !notes->is_array())
            co_return std::nullopt;
        *readNotes = QList<Json>(notes->begin(), notes->end());
        co_return std::count_if((*readNotes)->cbegin(), (*readNotes)->cend(), sameNote) > before;
    };
    // Made of customer, date and text, so the same note sent again has the same key.
    const QString key = QStringLiteral("addCustomerNote %1 on %2: %3")
                            .arg(customerPk, textAt(note, "date"), textAt(note, "note"));
    auto sending = settleWrite(key, [core = m_core, note] { return core->addCustomerNote(note); }, lookup);
    SettledWrite settled = co_await sending;
    if (!alive)
        co_return settled.reply;
    // An unknown or refused outcome returns before the state is touched, so a note is added to the
    // held ones only when it counts as stored.
    if (settled.outcome == WriteOutcome::unknown)
        co_return failedReply(writeOutcomeNotKnownText());
    if (settled.outcome == WriteOutcome::refused)
        co_return settled.reply;
    // Only a note of the customer whose notes are held joins them.
    const bool held = state().selectedDetails && m_notesOf == customerPk;
    // Whether the notes are held is asked again above, since the selection may have changed during
    // the sending. The list read back replaces the held one because it contains the new note
    // already; prepending as well would show it twice.
    if (settled.foundDone && held && *readNotes) {
        CustomerState next = state();
        next.selectedDetails = **readNotes;
        setState(next);
    } else if (held) {
        CustomerState next = state();
        // Only these three keys are taken over, with an empty text or an empty array where the
        // note has none, so the entry has the same shape whatever the caller passed.
        Json added = Json::object();
        added["note"] = note.value("note", Json(""));
        added["date"] = note.value("date", Json(""));
        added["tags"] = note.contains("tags") && note["tags"].is_array() ? note["tags"] : Json::array();
        next.selectedDetails->prepend(added);
        setState(next);
    }
    // A note confirmed by the read-back is answered as a success with its own text instead of the
    // reply of the sending.
    if (settled.foundDone)
        co_return GenericResponse{.success = true, .msg = Msg::withBody(writeFoundDoneText())};
    co_return settled.reply;
}

QCoro::Task<GenericResponse> CustomerNotifier::deleteCustomer(PosCustomerModel customer)
{
    if (!m_core)
        co_return failedReply(QStringLiteral("no core service"));
    // The state is not changed here, so the list keeps the customer until it is loaded again. A
    // customer without a pk is sent as an empty text.
    auto deleting = m_core->deleteCustomer(customer.pk.value_or(QString()));
    GenericResponse reply = co_await deleting;
    co_return reply;
}

// No core service is passed, so the constructor leaves it to getIt.require to supply one.
const NotifierProvider<CustomerNotifier> customerNotifierProvider(
    [](ProviderScope&) { return std::make_shared<CustomerNotifier>(); });

} // namespace zarv
