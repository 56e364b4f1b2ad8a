#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/pos_sector_model.h"
#include "foundation/records/sale/table_hive_model.h"

#include <QList>
#include <QObject>
#include <QRgb>

#include <qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarv {
class AdapterRegistry;
class StorageService;
}

namespace zarv::restaurant {

/// The colours of the category buttons, the n-th button in entry n.
inline constexpr std::array<QRgb, 8> categoryColors{0xFF764ECD, 0xFF52B5AD, 0xFF2C58AB, 0xFF2F6E54,
                                                    0xFF53A43F, 0xFFF3B53F, 0xFF544836, 0xFFE45E35};

/// The four resize handles of a table in the floor-plan editor.
enum class ResizeHandleType { top, left, right, bottom };

/// Runs `work` once in the event-loop turn after the box changed, however often it changed in
/// that turn.
class BoxChangeCoalescer : public QObject {
    Q_OBJECT
public:
    BoxChangeCoalescer(QObject* box, std::function<void()> work);
    int runs() const { return m_runs; }

private:
    std::function<void()> m_work;
    bool m_pending = false;
    int m_runs = 0;
};

/// A list read from a box when first used and again after the box changed.
template<typename T>
class BoxListNotifier : public Notifier<QList<T>> {
public:
    using Read = std::function<QList<T>()>;
    BoxListNotifier(QObject* box, Read read)
        : Notifier<QList<T>>(read()), m_read(std::move(read)), m_follow(box, [this] { this->setState(m_read()); })
    {}
    /// How often the list was read again after a change.
    int recomputations() const { return m_follow.runs(); }

private:
    Read m_read;
    BoxChangeCoalescer m_follow;
};

/// The catalogue items of "ITEMS" in store order: read when first used and again in the
/// turn after the box changed. The box's stored bytes are taken on the UI thread and
/// decoded on a worker, so a large catalogue never holds up the UI; the list is published
/// once read (empty until the first reading, the previous one meanwhile). A reading that a
/// later change overtook is dropped.
class ItemsNotifier : public Notifier<QList<ItemModel>> {
public:
    explicit ItemsNotifier(std::shared_ptr<StorageService> storage = nullptr);
    /// How often the list was read again after a change.
    int recomputations() const { return m_follow ? m_follow->runs() : 0; }
    /// Whether the published list is the latest reading asked for.
    bool isCurrent() const { return m_published == m_asked; }

private:
    void read();
    QCoro::Task<> decodeAndPublish(quint64 reading, std::shared_ptr<std::vector<QByteArray>> stored,
                                   std::shared_ptr<const AdapterRegistry> registry);

    std::shared_ptr<StorageService> m_storage;
    std::unique_ptr<BoxChangeCoalescer> m_follow;
    quint64 m_asked = 0;
    quint64 m_published = 0;
};

/// The categories of "CATEGORY" in the restaurant's category order.
class CategoriesNotifier : public BoxListNotifier<ItemCategoryModel> {
public:
    explicit CategoriesNotifier(std::shared_ptr<StorageService> storage = nullptr);
};

/// The hall tabs of the table list: the stored halls, the tables they carry and the active hall.
struct SectorTabState {
    QList<PosSectorModel> sectors{};
    QList<TableHiveModelPtr> tabs{};
    std::optional<PosSectorModel> activeSector{};
    /// Halls by pk, tables by object, the active hall by pk.
    bool operator==(const SectorTabState& other) const;
};

class SectorTabNotifier : public Notifier<SectorTabState> {
public:
    /// Reads the halls of "sector" at once.
    explicit SectorTabNotifier(std::shared_ptr<StorageService> storage = nullptr);
    void changeSelectedSector(const PosSectorModel& hall);
};

extern const NotifierProvider<ItemsNotifier> itemsProvider;
extern const NotifierProvider<CategoriesNotifier> categoriesProvider;
extern const NotifierProvider<SectorTabNotifier> sectorTabNotifierProvider;

} // namespace zarv::restaurant
