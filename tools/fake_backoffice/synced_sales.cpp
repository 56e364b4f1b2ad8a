#include "synced_sales.h"

#include "fake_backoffice.h"

#include <QObject>

namespace zarv::fake {

namespace {

/// Keeps the state as a child of its server, so that it goes with the server.
class SyncedSalesHolder final : public QObject {
public:
    using QObject::QObject;
    SyncedSales sales;
};

const char* const kHolderName = "zarv_fake_synced_sales";

} // namespace

SyncedSales& syncedSales(FakeBackoffice& server)
{
    auto* holder = static_cast<SyncedSalesHolder*>(server.findChild<QObject*>(QLatin1String(kHolderName), Qt::FindDirectChildrenOnly));
    if (!holder) {
        holder = new SyncedSalesHolder(&server);
        holder->setObjectName(QLatin1String(kHolderName));
    }
    return holder->sales;
}

} // namespace zarv::fake
