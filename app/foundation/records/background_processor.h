#pragma once

#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/system/user_model.h"

#include <QList>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

namespace zarv {

/// Turns the long JSON lists of a master-data sync into records on a worker thread, so that
/// the UI stays responsive while thousands of records arrive.
///
/// Each operation takes the list as the backend delivered it (a JSON array; pass it with
/// std::move to spare a copy) and completes with the records of its elements, in their
/// order. An element that is not an object, or that the record's JSON reader refuses, is
/// skipped without a message. An empty list completes at once without a worker. When the
/// worker cannot run or fails as a whole, the error is logged and the same conversion runs
/// on the calling thread, so the result is the same either way. None of them fails.
namespace BackgroundProcessor {

QCoro::Task<QList<UserModel>> parseUsers(nlohmann::ordered_json list);
QCoro::Task<QList<ItemCategoryModel>> parseCategories(nlohmann::ordered_json list);
QCoro::Task<QList<ItemModel>> parseProducts(nlohmann::ordered_json list);

/// The conversion itself, on the calling thread: the records of the elements of `list`
/// that are objects the reader of R accepts, in order; nothing for anything but an array.
template<typename R>
QList<R> convertElements(const nlohmann::ordered_json& list)
{
    QList<R> records;
    if (!list.is_array())
        return records;
    records.reserve(qsizetype(list.size()));
    for (const nlohmann::ordered_json& element : list) {
        if (!element.is_object())
            continue;
        try {
            auto record = R::fromJson(element);
            if (record)
                records.append(std::move(record).value());
        } catch (...) {
        }
    }
    return records;
}

} // namespace BackgroundProcessor

} // namespace zarv
