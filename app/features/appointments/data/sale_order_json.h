#pragma once

#include <nlohmann/json.hpp>

namespace zarv::SaleOrderJson {

/// The value under `key` of `object`; null for a missing key or a value that is no object.
inline const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace zarv::SaleOrderJson
