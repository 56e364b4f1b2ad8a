#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace zarv {

/// The hooks the program calls and the features' registrations fill, listed where they are
/// defined so that a test of the whole feature registry finds every one of them and reports
/// an entry left empty. A hook table is an aggregate of callbacks (and maps or pointers of
/// them), one process-wide instance behind its accessor, made with ZARV_HOOK_TABLE; a single
/// seam (one callback, pointer or map behind an accessor, or a service's table) is listed with
/// ZARV_HOOK_SEAM or ZARV_HOOK_PROBE beside its definition.
namespace HookTables {

/// Whether each entry is set, in the order of the table's fields (one for a single seam).
using Probe = std::vector<bool> (*)();

struct Listed {
    /// How the program reaches it: "saleCompletionHooks()", "SaleService::screens()".
    std::string name;
    /// The table's type, whose fields the entries are; empty for a single seam.
    std::string type;
    Probe probe = nullptr;
};

/// Adds a table or seam; called while the program loads. Always true, so that it can
/// initialise a constant.
bool add(const char* name, const char* type, Probe probe);

/// Everything added, in the order of the names.
std::vector<Listed> all();

/// Whether one entry holds something: a callback or pointer that is not null, a map or list
/// that is not empty.
template<typename T>
bool isSet(const T& entry)
{
    if constexpr (requires { entry.empty(); })
        return !entry.empty();
    else
        return static_cast<bool>(entry);
}

namespace detail {

/// Stands for any field of an aggregate: the number of these that brace-initialise `T` is
/// its number of fields.
struct AnyField {
    template<typename T>
    operator T() const;
};

template<typename T, typename... Fields>
constexpr std::size_t fieldCount()
{
    if constexpr (requires { T{Fields{}..., AnyField{}}; })
        return fieldCount<T, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

} // namespace detail

/// The number of fields of the hook table `T`.
template<typename T>
constexpr std::size_t fieldCount()
{
    return detail::fieldCount<T>();
}

#define ZARV_HOOK_FIELDS_SET(...)                                                                                      \
    {                                                                                                                  \
        auto& [__VA_ARGS__] = table;                                                                                   \
        return [](const auto&... field) { return std::vector<bool>{isSet(field)...}; }(__VA_ARGS__);                  \
    }

/// Whether each field of `table` is set, in declaration order.
template<typename T>
std::vector<bool> fieldsSet(const T& table)
{
    constexpr std::size_t n = fieldCount<T>();
    static_assert(std::is_aggregate_v<T> && n >= 1 && n <= 16, "a hook table is an aggregate of 1 to 16 hooks");
    // clang-format off
    if constexpr (n == 1) ZARV_HOOK_FIELDS_SET(a)
    else if constexpr (n == 2) ZARV_HOOK_FIELDS_SET(a, b)
    else if constexpr (n == 3) ZARV_HOOK_FIELDS_SET(a, b, c)
    else if constexpr (n == 4) ZARV_HOOK_FIELDS_SET(a, b, c, d)
    else if constexpr (n == 5) ZARV_HOOK_FIELDS_SET(a, b, c, d, e)
    else if constexpr (n == 6) ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f)
    else if constexpr (n == 7) ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f, g)
    else if constexpr (n == 8) ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f, g, h)
    else if constexpr (n == 9) ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f, g, h, i)
    else if constexpr (n == 10) ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f, g, h, i, j)
    else if constexpr (n == 11) ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f, g, h, i, j, k)
    else if constexpr (n == 12) ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f, g, h, i, j, k, l)
    else if constexpr (n == 13) ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f, g, h, i, j, k, l, m)
    else if constexpr (n == 14) ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f, g, h, i, j, k, l, m, o)
    else if constexpr (n == 15) ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f, g, h, i, j, k, l, m, o, p)
    else ZARV_HOOK_FIELDS_SET(a, b, c, d, e, f, g, h, i, j, k, l, m, o, p, q)
    // clang-format on
}

#undef ZARV_HOOK_FIELDS_SET

} // namespace HookTables

} // namespace zarv

/// Lists a table or seam under `name` with a probe of its entries (a function without
/// captures returning HookTables::fieldsSet of the table, or one flag for a seam); `type` is
/// the table's type, empty for a seam. At namespace scope, beside the definition.
#define ZARV_HOOK_PROBE(id, name, type, probe)                                                                         \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool zarvHookListed_##id = ::zarv::HookTables::add(name, type, probe);                     \
    }

/// Defines the accessor of a hook table, the project's one form of it: `Type& accessor()`
/// returns the one process-wide instance, and the table is listed for the test of the
/// feature registry. In the .cpp of the header that declares the accessor, inside its
/// namespace.
#define ZARV_HOOK_TABLE(Type, accessor)                                                                                \
    Type& accessor()                                                                                                   \
    {                                                                                                                  \
        static Type table;                                                                                             \
        return table;                                                                                                  \
    }                                                                                                                  \
    ZARV_HOOK_PROBE(accessor, #accessor "()", #Type,                                                                   \
                    [] { return ::zarv::HookTables::fieldsSet(accessor()); })

/// Lists a single seam reached through `accessor()` (a callback, pointer or map, returned by
/// reference or by value), beside its definition.
#define ZARV_HOOK_SEAM(id, accessor)                                                                                   \
    ZARV_HOOK_PROBE(id, #accessor "()", "", [] { return std::vector<bool>{::zarv::HookTables::isSet(accessor())}; })
