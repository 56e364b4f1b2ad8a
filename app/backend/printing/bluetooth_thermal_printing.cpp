/*
 * Supplies the Bluetooth printing service for a platform without one, as a single stateless object
 * shared by all callers.
 */
#include "backend/printing/bluetooth_thermal_printing.h"

#include <stdexcept>

namespace zarv {

namespace {

class UnavailableBluetoothPrinting final : public BluetoothThermalPrinting {
public:
    QCoro::Task<QList<BluetoothDevice>> pairedDevices() override { co_return QList<BluetoothDevice>{}; }
    QCoro::Task<bool> connect(QString) override
    {
        throw std::runtime_error("Bluetooth printer connection is not available on this platform");
        // Never reached, but it makes the function a coroutine, so the error surfaces when the
        // task is awaited.
        co_return false;
    }
};

} // namespace

std::shared_ptr<BluetoothThermalPrinting> BluetoothThermalPrinting::platform()
{
    static const std::shared_ptr<BluetoothThermalPrinting> bluetooth = std::make_shared<UnavailableBluetoothPrinting>();
    return bluetooth;
}

} // namespace zarv
