/*
 * Pairs the terminal from a key: it fetches the pairing values, stores them, obtains an access
 * token, loads the POS information, validates it, synchronises and hands over to the root shell.
 * Each stage needs the result of the one before, and a failure ends the run. The `running` flag
 * spans the whole run and keeps a second one out, while `state` tells the screen which phase is
 * shown. Work owned by other services arrives as PairingSteps, which lets a caller replace it.
 * Since each wait may outlive the notifier or the screen, both are checked again afterwards.
 */
#include "features/authentication/domain/initial_sequence_state.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/state/base_root_notifier.h"
#include "backend/state/sync_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/authentication/data/pairing_store.h"
#include "features/authentication/domain/environment_switch.h"
#include "features/authentication/domain/initial_sequence_model.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "kit/overlay/toast_service.h"

namespace zarv {

namespace {

// Stands in for an absent service: the caller gets an ordinary failed response with no message, so
// the run takes its normal failure path.
QCoro::Task<GenericResponse> notWired(QString what)
{
    logError(QStringLiteral("[InitialSequence] ") + what + QStringLiteral(" is not available"));
    co_return GenericResponse::failure(QString(), Msg{});
}

} // namespace

QString toString(InitialSequenceStateEnums state)
{
    switch (state) {
    case InitialSequenceStateEnums::idle:
        return QStringLiteral("InitialSequenceStateEnums.idle");
    case InitialSequenceStateEnums::initialSeqLoading:
        return QStringLiteral("InitialSequenceStateEnums.initialSeqLoading");
    case InitialSequenceStateEnums::syncLoading:
        return QStringLiteral("InitialSequenceStateEnums.syncLoading");
    case InitialSequenceStateEnums::error:
        return QStringLiteral("InitialSequenceStateEnums.error");
    case InitialSequenceStateEnums::finished:
        return QStringLiteral("InitialSequenceStateEnums.finished");
    }
    // Reached only by a value outside the enumeration, since the switch covers the named ones.
    return QString();
}

void showPairingError(const QString& message)
{
    // Without a registered toast service the message is dropped silently.
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

void showPairingInfo(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showToastMessage(message);
}

QString InitialSequenceState::refusedKeyMessage()
{
    return QStringLiteral("Холболтын түлхүүр буруу байна.");
}

QString InitialSequenceState::tokenFailedMessage()
{
    return QStringLiteral("Access token авахад алдаа гарлаа.");
}

QString InitialSequenceState::posInfoFailedMessage()
{
    return QStringLiteral("POS мэдээлэл татахад алдаа гарлаа");
}

QString InitialSequenceState::unsentSalesMessage()
{
    return QStringLiteral("Илгээгдээгүй гүйлгээ байна. Эхлээд гүйлгээгээ илгээнэ үү.");
}

InitialSequenceState::InitialSequenceState(PairingSteps steps, std::shared_ptr<StorageService> storage,
                                           std::shared_ptr<ApiService> api)
    : Notifier(InitialSequenceStatus{})
    , m_steps(std::move(steps))
    , m_storage(getIt.require<StorageService>(std::move(storage)))
    , m_api(getIt.require<ApiService>(std::move(api)))
{
}

std::map<QString, std::function<void()>>& pairingListInvalidations()
{
    // One map for the whole program, created on first use. Its entries are called without a test
    // for emptiness, so a registered function must be callable.
    static std::map<QString, std::function<void()>> invalidations;
    return invalidations;
}

ZARV_HOOK_SEAM(pairingListInvalidations, pairingListInvalidations)

PairingSteps InitialSequenceState::stepsOf(ProviderScope& scope)
{
    PairingSteps steps;
    // The map is read when the step runs, not when it is built, so features registered in between
    // are included.
    steps.invalidateLists = [] {
        for (const auto& [feature, invalidate] : pairingListInvalidations())
            invalidate();
    };
    steps.fetchPosInfo = []() -> QCoro::Task<GenericResponse> {
        if (const auto pos = getIt.find<PosService>())
            return pos->fetchPosInfo();
        return notWired(QStringLiteral("PosService"));
    };
    // The validate, sync and load steps capture these raw pointers, so the steps must not be used
    // after the scope's notifiers are gone. PosService, in contrast, is looked up at call time.
    BaseRootNotifier* root = &scope.read(baseRootNotifierProvider);
    SyncNotifier* sync = &scope.read(syncNotifierProvider);
    steps.validate = [root] { return root->validate(); };
    steps.syncAll = [sync] { return sync->syncAll(); };
    steps.loadState = [root](bool clearSessionOnStart) { return root->loadState(clearSessionOnStart); };
    return steps;
}

void InitialSequenceState::changeInitialSeqState(InitialSequenceStateEnums state)
{
    // The status is copied, changed and set as a whole; `running` and the last error text carry
    // over.
    InitialSequenceStatus next = this->state();
    next.state = state;
    setState(next);
}

void InitialSequenceState::setRunning(bool running)
{
    InitialSequenceStatus next = state();
    next.running = running;
    setState(next);
}

QCoro::Task<> InitialSequenceState::clearConfig()
{
    ZARV_ASSERT_OR(m_storage, co_return);
    PairingStore store(*m_storage);
    auto clearing = store.clearConfig();
    co_await clearing;
}

QCoro::Task<bool> InitialSequenceState::fetchInitialSequence(QString key, std::function<bool()> stillShown)
{
    const Alive alive(this);
    // An empty key ends quietly: no request, no toast and no change of state.
    if (key.isEmpty())
        co_return false;
    ZARV_ASSERT_OR(m_storage && m_api, co_return false);
    changeInitialSeqState(InitialSequenceStateEnums::initialSeqLoading);

    auto asking = m_api->initialSeq(key);
    const GenericResponse reply = co_await asking;
    if (!alive)
        co_return {};
    // `values` stays empty both when the backend refuses the key and when a successful reply
    // cannot be read, so both cases share the failure branch below.
    std::optional<InitialSequenceModel> values;
    if (reply.success) {
        auto read = InitialSequenceModel::fromJson(reply.ret);
        if (read)
            values = std::move(read).value();
        else
            logError(QStringLiteral("[InitialSequence] the pairing reply cannot be read: ") + read.error().message);
    }
    if (!values) {
        // A missing message or a missing body gives an empty text, which selects the general
        // refusal toast. The state keeps the empty text as its error.
        const QString message = reply.msg.value_or(Msg{}).body.value_or(QString());
        InitialSequenceStatus next = state();
        next.error = message;
        next.state = InitialSequenceStateEnums::error;
        setState(next);
        // The error state is set in either case; only the toast depends on the screen still being
        // there.
        if (screenStillShown(stillShown)) {
            if (message.isEmpty())
                showPairingError(refusedKeyMessage());
            else
                showPairingError(message);
        }
        co_return false;
    }

    PairingStore store(*m_storage);
    // The comparison must precede the write below, after which the stored code would already be
    // the new one. With "101" stored, a reply for "205" enters this branch, while a first pairing
    // or a repeat for "101" skips it.
    if (store.changesBranch(values->brc)) {
        // The wipe would destroy sales not yet sent, so the pairing is refused and the old
        // branch's values stay untouched.
        if (m_storage->hasUnsentSales()) {
            logWarning(QStringLiteral("[InitialSequence] another branch, but unsent sales are kept: pairing refused"));
            InitialSequenceStatus next = state();
            next.error = unsentSalesMessage();
            next.state = InitialSequenceStateEnums::error;
            setState(next);
            if (screenStillShown(stillShown))
                showPairingError(unsentSalesMessage());
            co_return false;
        }
        logWarning(QStringLiteral("[InitialSequence] the key belongs to another branch: wiping the local store"));
        // The till stays on its environment: the token request that follows goes to its backend.
        const KeptEnvironment kept = KeptEnvironment::current();
        auto wiping = m_storage->harakiri();
        co_await wiping;
        if (!alive)
            co_return {};
        auto restoring = kept.restore(m_storage);
        co_await restoring;
        if (!alive)
            co_return {};
    }
    // The new values go in after any wipe, which would otherwise erase them.
    auto storing = store.store(*values);
    const StoreStatus stored = co_await storing;
    if (!alive)
        co_return {};
    // A failed write leaves the four stored values as they were (the store logged why); the
    // run goes on with them.
    (void)stored;
    co_return true;
}

QCoro::Task<> InitialSequenceState::runInitialSequence(QString key, std::function<bool()> stillShown)
{
    const Alive alive(this);
    // A second call during a run returns at once. The flag is raised below before the first wait,
    // so no other call on this thread can slip in between the test and the change.
    if (state().running)
        co_return;
    {
        InitialSequenceStatus next = state();
        next.running = true;
        setState(next);
    }

    // `stillShown` is passed as a copy, because the later stages of this run ask it again.
    auto pairing = fetchInitialSequence(key, stillShown);
    const bool paired = co_await pairing;
    if (!alive)
        co_return;
    if (!paired) {
        setRunning(false);
        co_return;
    }

    // The token request follows the write because it signs in with the stored pairing credentials.
    // `m_api` needs no test here: without it the pairing step would have returned false.
    auto granting = m_api->fetchAccessToken();
    const GenericResponse token = co_await granting;
    if (!alive)
        co_return;
    if (!token.success) {
        showPairingError(token.messageOr(tokenFailedMessage()));
        setRunning(false);
        co_return;
    }

    std::optional<GenericResponse> info;
    if (m_steps.fetchPosInfo) {
        auto fetching = m_steps.fetchPosInfo();
        info = co_await fetching;
        if (!alive)
            co_return;
    }
    // An absent step leaves `info` empty and is treated like a failed fetch.
    if (!info || !info->success) {
        changeInitialSeqState(InitialSequenceStateEnums::error);
        // The config box is emptied, so the terminal does not keep pairing values for which no POS
        // information could be loaded.
        auto clearing = clearConfig();
        co_await clearing;
        if (!alive)
            co_return;
        const GenericResponse failed = info.value_or(GenericResponse{});
        showPairingError(failed.messageOr(posInfoFailedMessage()));
        setRunning(false);
        co_return;
    }

    // From here on each stage asks about the screen anew. If it has closed, validation and
    // synchronisation are skipped, the pairing values remain stored and the run just lowers its
    // flag.
    if (screenStillShown(stillShown) && m_steps.invalidateLists)
        m_steps.invalidateLists();

    if (screenStillShown(stillShown)) {
        // A missing validate step counts as invalid and undoes the pairing, whereas a missing sync
        // step below is merely skipped.
        const bool valid = m_steps.validate && m_steps.validate();
        if (!valid) {
            auto clearing = clearConfig();
            co_await clearing;
            if (!alive)
                co_return;
            setRunning(false);
            co_return;
        }
    }

    if (screenStillShown(stillShown)) {
        changeInitialSeqState(InitialSequenceStateEnums::syncLoading);
        if (m_steps.syncAll) {
            auto syncing = m_steps.syncAll();
            co_await syncing;
            if (!alive)
                co_return;
        }
        // The outcome of the synchronisation is not examined, so finished means that it ended, not
        // that it succeeded.
        changeInitialSeqState(InitialSequenceStateEnums::finished);
    }

    // The flag is lowered before the shell loads its state. Nothing of this notifier is used after
    // that last wait, so no further `alive` test is needed.
    setRunning(false);
    if (screenStillShown(stillShown) && m_steps.loadState) {
        auto loading = m_steps.loadState(true);
        co_await loading;
    }
}

ZARV_RECORD_DEFINITIONS(InitialSequenceModel)

bool screenStillShown(const std::function<bool()>& stillShown)
{
    // An empty function counts as shown, so callers without a screen still get their toasts and
    // the full run.
    return !stillShown || stillShown();
}

} // namespace zarv
