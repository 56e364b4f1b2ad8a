#pragma once

#include "foundation/records/system/bank_list_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class StorageService;

/// The kind of payment settings page the shared state stands for.
enum class PaymentConfigType { config };

/// The banks whose card payments the till takes, over the "bank_list" box: the payment
/// settings pages read the list through it and change the two local flags of a record.
/// A change is stored at once under the bank's number; the listeners hear of it only once
/// it was stored. UI thread only.
class PaymentConfigDesktopState : public QObject {
    Q_OBJECT
public:
    /// Over the store of the service locator unless given.
    explicit PaymentConfigDesktopState(std::shared_ptr<StorageService> storage = nullptr, QObject* parent = nullptr);

    PaymentConfigType type() const { return m_type; }

    /// Every record of "bank_list" in the box's order; empty without any.
    QList<BankListModel> bankList() const;

    /// Sets `is_selected` of `bank` (and clears its device flag when deselected) and stores
    /// it. When the record cannot be stored, `bank` takes back its stored flags and the
    /// error text is returned; nothing is notified then.
    QCoro::Task<std::optional<QString>> updateBankSelection(BankListModel& bank, bool selected);
    /// Sets `is_device_connected` of `bank` and stores it; a failure as updateBankSelection.
    QCoro::Task<std::optional<QString>> updateDeviceConnection(BankListModel& bank, bool connected);

    /// The main banks' numbers.
    static bool isMainBank(const BankListModel& bank);
    static inline const QString kPassBank = QStringLiteral("05");
    static inline const QString kIpposBank = QStringLiteral("15");

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> store(BankListModel& bank, const BankListModel& before);

    std::shared_ptr<StorageService> m_storage;
    PaymentConfigType m_type = PaymentConfigType::config;
};

} // namespace zarv
