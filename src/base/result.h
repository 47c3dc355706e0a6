// A value or an error: failures travel as values below the Python layer.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tessora {

template <typename E>
struct Unexpected {
    E error;
};
template <typename E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
    return {std::forward<E>(e)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <typename U>
    Result(Unexpected<U> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

// Nearly every one succeeds: a success holds no error, so that building,
// passing and dropping it costs a flag, not an error's fields and text.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    using error_type = E;
    Result() = default;
    template <typename U>
    Result(Unexpected<U> e) : error_(std::in_place, std::move(e.error)) {}
    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    E& error() & { return *error_; }
    const E& error() const& { return *error_; }
    E&& error() && { return std::move(*error_); }

private:
    std::optional<E> error_;
};

}  // namespace tessora

// Propagates the error of a Result-returning expression; yields its value.
#define TESSORA_TRY(var, expr)                                            \
    auto var##_result_ = (expr);                                          \
    if (!var##_result_) return ::tessora::unexpected(std::move(var##_result_).error()); \
    auto var = std::move(var##_result_).value()

#define TESSORA_TRY_VOID(expr)                                            \
    do {                                                                  \
        auto try_result_ = (expr);                                        \
        if (!try_result_) return ::tessora::unexpected(std::move(try_result_).error()); \
    } while (0)
