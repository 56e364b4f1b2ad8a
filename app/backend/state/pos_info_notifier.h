#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/system/info_model.h"
#include "foundation/records/system/user_model.h"

#include <memory>
#include <optional>

namespace zarv {

class StorageService;

struct PosInfoState {
    /// The record at position 0 of "pos_info"; none when the store is not up or the box is
    /// closed or empty.
    std::optional<InfoModel> posInfo{};
    /// The record under "currentUser" of "USERS"; none when signed out or the box is closed.
    std::optional<UserModel> currentUser{};
    bool operator==(const PosInfoState&) const = default;
};

/// The terminal's POS record and the cashier signed in on it, as stored, for the bars that
/// show who works where. Read at creation and again by load(); it changes neither record
/// (PosService and UserNotifier do), so a screen that shows it calls load() when it is
/// built to pick up what changed since.
class PosInfoNotifier : public Notifier<PosInfoState> {
public:
    /// Takes the store from the service locator unless given (without one the state stays
    /// empty).
    explicit PosInfoNotifier(std::shared_ptr<StorageService> storage = nullptr);

    /// Reads both records again.
    void load();

private:
    std::shared_ptr<StorageService> m_storage;
};

extern const NotifierProvider<PosInfoNotifier> posInfoNotifierProvider;

} // namespace zarv
