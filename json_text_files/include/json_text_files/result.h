/*
 * Result keeps either a value (variant index 0) or an error (index 1) in one std::variant, and
 * Unexpected wraps an error so that a constructor can tell it from a value. The void
 * specialisation holds only an optional error, where an empty one means success. Callers test
 * has_value() or the bool conversion before reaching for value() or error().
 */
#pragma once
// A small result-or-error value: operations return this instead of throwing,
// so that no exception crosses a module boundary.

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace jtf {

template <class E>
struct Unexpected {
  E error;
};

// The type decays, so make_unexpected("bad") gives Unexpected<const char*>, which converts to any
// Result whose E can be built from a const char*.
template <class E>
Unexpected<std::decay_t<E>> make_unexpected(E&& error) {
  return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  // Only the Unexpected wrapper chooses the error side, so a Result whose T and E are one type
  // stays unambiguous.
  template <class G>
    requires std::is_constructible_v<E, G>
  Result(Unexpected<G> unexpected) : state_(std::in_place_index<1>, std::move(unexpected.error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // On a failed Result, std::get throws std::bad_variant_access.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // std::move(result).value() moves the value out rather than copying it.
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return std::get<1>(state_); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

// Success carries nothing; failure carries E.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  // A default-constructed Result counts as success, because its error_ starts empty.
  Result() = default;
  template <class G>
    requires std::is_constructible_v<E, G>
  Result(Unexpected<G> unexpected) : error_(std::move(unexpected.error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  // Call this only after a failure: the optional is dereferenced without any check.
  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace jtf
