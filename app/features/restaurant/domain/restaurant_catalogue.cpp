#include "features/restaurant/domain/restaurant_catalogue.h"

#include "backend/storage/storage_service.h"
#include "features/restaurant/domain/restaurant_ui_notifier.h"
#include "foundation/runtime/service_locator.h"

#include <QTimer>

#include <algorithm>

namespace zarv::restaurant {

BoxChangeCoalescer::BoxChangeCoalescer(QObject* box, std::function<void()> work) : m_work(std::move(work))
{
    auto* source = qobject_cast<BoxBase*>(box);
    if (!source)
        return;
    connect(source, &BoxBase::changed, this, [this] {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            ++m_runs;
            m_work();
        });
    });
}

namespace {

std::shared_ptr<StorageService> storageOf(std::shared_ptr<StorageService> given)
{
    return getIt.require(std::move(given));
}

} // namespace

ItemsNotifier::ItemsNotifier(std::shared_ptr<StorageService> storage)
    : BoxListNotifier(storageOf(storage) ? storageOf(storage)->productBox().get() : nullptr, [service = storageOf(storage)] {
        return service ? service->safeValues(service->productBox(), QStringLiteral("productBox")) : QList<ItemModel>();
    })
{}

CategoriesNotifier::CategoriesNotifier(std::shared_ptr<StorageService> storage)
    : BoxListNotifier(storageOf(storage) ? storageOf(storage)->categoryBox().get() : nullptr, [service = storageOf(storage)] {
        QList<ItemCategoryModel> out =
            service ? service->safeValues(service->categoryBox(), QStringLiteral("categoryBox")) : QList<ItemCategoryModel>();
        std::sort(out.begin(), out.end(), categoryLess);
        return out;
    })
{}

bool SectorTabState::operator==(const SectorTabState& other) const
{
    const auto pks = [](const QList<PosSectorModel>& halls) {
        QStringList out;
        for (const PosSectorModel& hall : halls)
            out.append(hall.pk);
        return out;
    };
    const auto activePk = [](const std::optional<PosSectorModel>& hall) { return hall ? std::optional<QString>(hall->pk) : std::nullopt; };
    return pks(sectors) == pks(other.sectors) && tabs == other.tabs && activePk(activeSector) == activePk(other.activeSector);
}

SectorTabNotifier::SectorTabNotifier(std::shared_ptr<StorageService> storage) : Notifier(SectorTabState{})
{
    const auto service = getIt.require(std::move(storage));
    SectorTabState next;
    next.sectors = service ? service->safeValues(service->sectorBox(), QStringLiteral("sectorBox")) : QList<PosSectorModel>();
    for (const PosSectorModel& hall : next.sectors)
        next.tabs += hall.tabs.value_or(QList<TableHiveModelPtr>());
    setState(next);
}

void SectorTabNotifier::changeSelectedSector(const PosSectorModel& hall)
{
    SectorTabState next = state();
    next.activeSector = hall;
    setState(next);
}

const NotifierProvider<ItemsNotifier> itemsProvider([](ProviderScope&) { return std::make_shared<ItemsNotifier>(); });
const NotifierProvider<CategoriesNotifier> categoriesProvider([](ProviderScope&) { return std::make_shared<CategoriesNotifier>(); });
const NotifierProvider<SectorTabNotifier> sectorTabNotifierProvider([](ProviderScope&) { return std::make_shared<SectorTabNotifier>(); });

} // namespace zarv::restaurant
