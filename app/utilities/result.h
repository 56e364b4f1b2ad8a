#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace zarv {

/// The error half of a Result on its way out of a function: `return failure(error);`
/// converts to any Result whose error type can be made from it.
template<typename E>
struct Failure {
    E error;
};

template<typename E>
Failure<std::decay_t<E>> failure(E&& error)
{
    return {std::forward<E>(error)};
}

/// The outcome of an operation that fails as a value instead of throwing: either a `T` or an
/// error `E`. Reading `value()` of a failed result (or `error()` of a successful one) is a
/// programmer error and throws std::bad_variant_access.
template<typename T, typename E>
class [[nodiscard]] Result {
public:
    /// A failure with a default error. It exists because coroutine tasks default-construct
    /// their result before `co_return` assigns it; code should not rely on it otherwise.
    Result() : m_state(std::in_place_index<1>) {}
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    template<typename F>
        requires std::is_constructible_v<E, F>
    Result(Failure<F> failed) : m_state(std::in_place_index<1>, E(std::move(failed.error)))
    {}
    /// An error converts on its own too, where it cannot be mistaken for a value.
    template<typename F>
        requires(std::is_same_v<std::decay_t<F>, E> && !std::is_convertible_v<F, T> && !std::is_convertible_v<T, E>)
    Result(F&& error) : m_state(std::in_place_index<1>, std::forward<F>(error))
    {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& { return std::get<1>(m_state); }
    E&& error() && { return std::get<1>(std::move(m_state)); }

    T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, E> m_state;
};

/// A result without a value: success (default-constructed), or an error `E`.
template<typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)), m_failed(true) {}
    template<typename F>
        requires std::is_constructible_v<E, F>
    Result(Failure<F> failed) : m_error(std::move(failed.error)), m_failed(true)
    {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return m_error; }

private:
    E m_error{};
    bool m_failed = false;
};

} // namespace zarv
