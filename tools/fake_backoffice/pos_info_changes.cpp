#include "pos_info_changes.h"

#include "fake_backoffice.h"

#include <QObject>

namespace zarv::fake {

namespace {

/// Keeps the state as a child of its server, so that it goes with the server.
class PosInfoChangesHolder final : public QObject {
public:
    using QObject::QObject;
    PosInfoChanges changes;
};

const char* const kHolderName = "zarv_fake_pos_info_changes";

} // namespace

PosInfoChanges& posInfoChanges(FakeBackoffice& server)
{
    auto* holder = static_cast<PosInfoChangesHolder*>(server.findChild<QObject*>(QLatin1String(kHolderName), Qt::FindDirectChildrenOnly));
    if (!holder) {
        holder = new PosInfoChangesHolder(&server);
        holder->setObjectName(QLatin1String(kHolderName));
    }
    return holder->changes;
}

} // namespace zarv::fake
