#pragma once

#include "foundation/store/box.h"
#include "foundation/store/box_key.h"
#include "foundation/store/store_error.h"

#include <memory>
#include <optional>

namespace zarv {

/// Where a record that is saved back in place was read from or last stored: its box and its
/// key. Such a record holds one as a member outside its field table (so JSON, the stored form,
/// equality and the debug text ignore it):
///
///     StoredPlace<ItemModel> storedPlace{};
///     StoreStatus save() const { return storedPlace.save(*this); }
///
/// readStored and putStored fill it in. A plain copy of the record keeps the place (it is
/// the same entry, changed and saved back); copyWith makes a record that is in no box. The
/// place holds the box weakly: once the box is gone, save fails.
template<typename R>
class StoredPlace {
public:
    bool isSet() const { return m_key.has_value(); }
    std::optional<BoxKey> key() const { return m_key; }

    void set(const std::shared_ptr<Box<R>>& box, BoxKey key) { set(std::weak_ptr<Box<R>>(box), std::move(key)); }
    void set(std::weak_ptr<Box<R>> box, BoxKey key)
    {
        m_box = std::move(box);
        m_key = std::move(key);
    }
    void clear()
    {
        m_box.reset();
        m_key.reset();
    }

    /// Stores `record` again under the key in the box. Fails with boxClosed when the record
    /// has never been in a box, and when its box is closed or gone.
    StoreStatus save(const R& record) const
    {
        if (!m_key)
            return failure(StoreError{StoreErrorKind::boxClosed,
                                      QStringLiteral("Cannot save a %1 that has never been stored in a box.")
                                          .arg(QLatin1String(R::recordName)),
                                      std::nullopt});
        const std::shared_ptr<Box<R>> box = m_box.lock();
        if (!box)
            return failure(StoreError{StoreErrorKind::boxClosed,
                                      QStringLiteral("Cannot save a %1: its box is gone.").arg(QLatin1String(R::recordName)),
                                      m_key});
        return box->put(*m_key, record);
    }

private:
    std::weak_ptr<Box<R>> m_box;
    std::optional<BoxKey> m_key;
};

/// The record under `key` in `box`, knowing its place (so that its save writes it back
/// there); nothing when the key is absent or the box is closed or null.
template<typename R>
std::optional<R> readStored(const std::shared_ptr<Box<R>>& box, const BoxKey& key)
{
    if (!box)
        return std::nullopt;
    std::optional<R> record = box->get(key);
    if (record)
        record->storedPlace.set(box, key);
    return record;
}

/// Stores `record` under `key` in `box`; once the write committed, `record` knows that place.
template<typename R>
StoreStatus putStored(const std::shared_ptr<Box<R>>& box, const BoxKey& key, R& record)
{
    if (!box)
        return failure(StoreError{StoreErrorKind::boxClosed, QStringLiteral("No box to store the record in."), key});
    StoredPlace<R> place;
    place.set(box, key);
    if (StoreStatus stored = place.save(record); !stored)
        return stored;
    record.storedPlace = std::move(place);
    return {};
}

} // namespace zarv
