#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace zarv::engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

/// A value of the method codec: null, bool, 32- and 64-bit integers, double, UTF-8 string,
/// byte list, lists of int32, int64 and double, list and map (ordered by key).
///
/// It holds its variant rather than being one, so that comparing values that contain lists of
/// values resolves to the comparisons declared here.
class EncodableValue {
public:
    using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                                 std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                                 std::vector<double>, EncodableList, EncodableMap>;

    EncodableValue() = default;
    /// A string literal is a string, not a bool.
    EncodableValue(const char* text) : m_value(std::string(text)) {}
    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, EncodableValue> &&
                 !std::is_same_v<std::decay_t<T>, const char*> && std::is_constructible_v<Variant, T &&>)
    EncodableValue(T&& value) : m_value(std::forward<T>(value))
    {
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    template <class T>
    const T* getIf() const
    {
        return std::get_if<T>(&m_value);
    }
    const Variant& variant() const { return m_value; }

    friend bool operator==(const EncodableValue& a, const EncodableValue& b) { return a.m_value == b.m_value; }
    /// By kind first (in the order of the variant), then by value.
    friend bool operator<(const EncodableValue& a, const EncodableValue& b) { return a.m_value < b.m_value; }

private:
    Variant m_value;
};

} // namespace zarv::engine
