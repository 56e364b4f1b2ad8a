#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/responses/generic_response.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <map>

namespace zarv {

class ApiService;
class ProviderScope;
class StorageService;

/// The pairing states, in this order.
enum class InitialSequenceStateEnums { idle, initialSeqLoading, syncLoading, error, finished };
QString toString(InitialSequenceStateEnums state);

/// What the pairing screen shows.
struct InitialSequenceStatus {
    InitialSequenceStateEnums state = InitialSequenceStateEnums::idle;
    /// The message of the last refused pairing request (empty when it had none).
    std::optional<QString> error{};
    /// A pairing run is under way (the connect button is busy, Enter starts nothing).
    bool running = false;
    bool operator==(const InitialSequenceStatus&) const = default;
};

/// The steps of a pairing run that other services own.
struct PairingSteps {
    /// PosService::fetchPosInfo: downloads and stores the POS information and "PRC_CODE".
    std::function<QCoro::Task<GenericResponse>()> fetchPosInfo{};
    /// BaseRootNotifier::validate: whether POS information is held.
    std::function<bool()> validate{};
    /// SyncNotifier::syncAll with its defaults.
    std::function<QCoro::Task<>()> syncAll{};
    /// Lets the appointment and gift-card lists load afresh for this terminal.
    std::function<void()> invalidateLists{};
    /// BaseRootNotifier::loadState.
    std::function<QCoro::Task<>(bool clearSessionOnStart)> loadState{};
};

/// The lists that features keep for the paired terminal (the appointment list, the gift-card
/// list): a pairing run makes each start afresh through PairingSteps::invalidateLists of
/// InitialSequenceState::stepsOf. Keyed by the feature that adds one at registration (a second
/// registration replaces its entry); run in key order. UI thread only.
std::map<QString, std::function<void()>>& pairingListInvalidations();

/// The pairing run of a new terminal: the connection key is exchanged for the terminal's
/// credentials and codes ("/b01/pos/initial_sequence/", initial header set), which are
/// stored ("AUTH_PASS" sealed); then the access token, the POS information, its validation,
/// a master-data sync and the hand-back to the root shell. A reply with another branch code
/// than the stored one wipes the whole store first (but for the environment and the developer
/// mode, KeptEnvironment), but never while unsent sales exist:
/// the run is then refused with a toast and nothing changes. Every failure is a toast;
/// nothing throws. One run at a time. UI thread only.
class InitialSequenceState : public Notifier<InitialSequenceStatus> {
public:
    static QString refusedKeyMessage();   ///< "Холболтын түлхүүр буруу байна."
    static QString tokenFailedMessage();  ///< "Access token авахад алдаа гарлаа."
    static QString posInfoFailedMessage(); ///< "POS мэдээлэл татахад алдаа гарлаа"
    /// "Илгээгдээгүй гүйлгээ байна. Эхлээд гүйлгээгээ илгээнэ үү."
    static QString unsentSalesMessage();

    /// Takes the store and the REST facade from the service locator unless given.
    explicit InitialSequenceState(PairingSteps steps, std::shared_ptr<StorageService> storage = nullptr,
                                  std::shared_ptr<ApiService> api = nullptr);

    /// The steps of the session scope: the POS service, the root shell's notifier and the
    /// sync notifier of `scope`.
    static PairingSteps stepsOf(ProviderScope& scope);

    void changeInitialSeqState(InitialSequenceStateEnums state);

    /// The whole run for `key` (checked not blank by the screen). `stillShown` tells whether
    /// the screen is still there; steps that touch the view or the providers are skipped
    /// once it is gone. Does nothing while a run is under way.
    QCoro::Task<> runInitialSequence(QString key, std::function<bool()> stillShown);

    /// The pairing request for `key` (sent as typed, blanks kept; an empty key sends
    /// nothing): true when the back-office accepted it. The four values are then stored
    /// together and the state stays initialSeqLoading; a refusal sets error and shows its
    /// toast (when still shown).
    QCoro::Task<bool> fetchInitialSequence(QString key, std::function<bool()> stillShown);

private:
    void setRunning(bool running);
    QCoro::Task<> clearConfig();

    PairingSteps m_steps;
    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<ApiService> m_api;
};

/// Shows an error toast when a toast service is registered.
void showPairingError(const QString& message);
/// Shows an information toast when a toast service is registered.
void showPairingInfo(const QString& message);

/// True when no check is given, or the check says the screen that started a run is still shown.
bool screenStillShown(const std::function<bool()>& stillShown);

} // namespace zarv
