#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/responses/generic_response.h"

#include <QList>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class CoreService;

struct CustomerState {
    /// A list load is under way.
    bool isLoading = true;
    /// The registry's customers, in the order of their source.
    QList<PosCustomerModel> customers{};
    /// The customer chosen on the registry screen; a reload replaces it by the newer record
    /// with its `pk` and never clears it.
    std::optional<PosCustomerModel> selected{};
    /// The notes of the selected customer once its own load answered, newest first, as the
    /// back-office sends them (maps with "note" and "date"; notes added here carry "tags").
    /// None while another customer is selected and its notes have not come.
    std::optional<QList<nlohmann::ordered_json>> selectedDetails{};
    bool operator==(const CustomerState&) const = default;
};

/// The local customer registry of the POS activities but appointments: the list (the
/// back-office's customers and suppliers, or the ERP partners the sync stored while the ERP
/// link is on), the selected customer and its notes. It lives as long as the session's
/// scope. UI thread only; nothing here throws to its caller.
class CustomerNotifier : public Notifier<CustomerState> {
public:
    /// The message of a list that could not be loaded.
    static QString loadFailedMessage() { return QStringLiteral("Харилцагчийн мэдээлэл уншихад алдаа гарлаа"); }

    /// Takes the CoreService from the service locator unless given.
    explicit CustomerNotifier(std::shared_ptr<CoreService> core = nullptr);

    /// Loads the list (CoreService::downloadCustomers with every partner, not only the
    /// customers), keeps the selection by `pk` and hands the list to the sale screen
    /// (notifyCustomersChanged). When loads overlap, the one started last decides. A failed
    /// load ends the loading state with the previous list, logs and toasts loadFailedMessage.
    QCoro::Task<> downloadCustomers();
    /// Makes `customer` the selection; none keeps the current one. Another customer than the
    /// selected one clears the notes.
    void setSelected(const std::optional<PosCustomerModel>& customer);
    /// Loads the notes of `customer` into `selectedDetails`; a reply without
    /// "customer_notes" leaves them as they were. Only the load started last decides, and a
    /// reply for a customer no longer selected is dropped.
    QCoro::Task<> downloadCustomerNote(PosCustomerModel customer);
    /// Sends the note; on success, while the notes of the note's customer are held, puts
    /// {"note", "date", "tags"} first. A lost reply is settled by reading the customer's
    /// notes: one note more of that text and date than the held notes show is this one
    /// (success with writeFoundDoneText(), the notes read become the held ones); none is a
    /// failure the note may be sent again after; a failed read answers a failure with
    /// writeOutcomeNotKnownText(), and the next send of that note reads first.
    QCoro::Task<GenericResponse> addCustomerNote(nlohmann::ordered_json note);
    /// Deletes the customer on the back-office (and its stored partner on success); the
    /// state is left as it is. The caller refuses a customer without `pk`.
    QCoro::Task<GenericResponse> deleteCustomer(PosCustomerModel customer);

private:
    std::shared_ptr<CoreService> m_core;
    quint64 m_loads = 0;
    quint64 m_noteLoads = 0;
    /// The `pk` of the customer whose notes `selectedDetails` holds.
    std::optional<QString> m_notesOf;
};

extern const NotifierProvider<CustomerNotifier> customerNotifierProvider;

} // namespace zarv
