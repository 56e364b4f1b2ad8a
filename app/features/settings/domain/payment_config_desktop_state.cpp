/*
 * Reads the bank records and changes their two flags. Both update methods take the same path: copy
 * the record, alter the caller's object, then let store() write the whole record or put the old
 * flags back. An empty result therefore means success, and a text means failure.
 */
#include "features/settings/domain/payment_config_desktop_state.h"

#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

PaymentConfigDesktopState::PaymentConfigDesktopState(std::shared_ptr<StorageService> storage, QObject* parent)
    : QObject(parent), m_storage(getIt.require(std::move(storage)))
{
}

QList<BankListModel> PaymentConfigDesktopState::bankList() const
{
    if (!m_storage || !m_storage->bankListBox())
        return {};
    return m_storage->bankListBox()->values();
}

bool PaymentConfigDesktopState::isMainBank(const BankListModel& bank)
{
    // A bank without a number compares as empty text and so is not a main bank.
    const QString number = bank.mbBankNo.value_or(QString());
    return number == kPassBank || number == kIpposBank;
}

std::optional<QString> PaymentConfigDesktopState::store(BankListModel& bank, const BankListModel& before)
{
    std::optional<QString> failure;
    const auto box = m_storage ? m_storage->bankListBox() : nullptr;
    // The order of the tests matters: the write in the last branch uses both the box and the
    // number, which the earlier branches have ruled in.
    if (!box) {
        failure = QStringLiteral("the bank list is not open");
    } else if (!bank.mbBankNo) {
        failure = QStringLiteral("the bank has no number");
    } else if (const StoreStatus stored = box->put(BoxKey(*bank.mbBankNo), bank); !stored) {
        failure = stored.error().message;
    }
    if (failure) {
        logError(QStringLiteral("[PaymentConfig] the bank %1 was not stored: %2").arg(bank.mbBankNo.value_or(QString()), *failure));
        // What is shown follows what is stored.
        bank.isSelected = before.isSelected;
        bank.IsDeviceConnected = before.IsDeviceConnected;
        return failure;
    }
    Q_EMIT changed();
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> PaymentConfigDesktopState::updateBankSelection(BankListModel& bank, bool selected)
{
    // This copy must be taken before the flags change, as store() has no other source for the old
    // values.
    const BankListModel before = bank;
    bank.isSelected = selected;
    // Selecting again does not bring the device flag back: a selected and connected bank that is
    // deselected and reselected ends up selected but not connected.
    if (!selected)
        bank.IsDeviceConnected = false;
    co_return store(bank, before);
}

QCoro::Task<std::optional<QString>> PaymentConfigDesktopState::updateDeviceConnection(BankListModel& bank, bool connected)
{
    const BankListModel before = bank;
    bank.IsDeviceConnected = connected;
    co_return store(bank, before);
}

} // namespace zarv
