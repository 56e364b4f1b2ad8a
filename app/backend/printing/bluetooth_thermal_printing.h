#pragma once

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>

namespace zarv {

/// A paired Bluetooth device.
struct BluetoothDevice {
    QString name;
    QString macAddress;
};

/// The platform's Bluetooth thermal printing: the paired devices and a connection to one.
class BluetoothThermalPrinting {
public:
    virtual ~BluetoothThermalPrinting() = default;
    virtual QCoro::Task<QList<BluetoothDevice>> pairedDevices() = 0;
    /// True when the printer connected; throws when the platform cannot connect at all.
    virtual QCoro::Task<bool> connect(QString macAddress) = 0;

    /// This platform's: no Bluetooth stack serves printers here, so the paired list is empty
    /// and every connection fails with an error.
    static std::shared_ptr<BluetoothThermalPrinting> platform();
};

} // namespace zarv
