#pragma once

// A value or the reason there is none: the return type of the Specctra
// operations that fail as values (numbers, units, declared parser modes).

#include <utility>
#include <variant>

namespace router::specctra {

template <typename T, typename E>
class Expected {
 public:
  Expected(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Expected(E error) : data_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool has_value() const { return data_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Only after has_value() said so.
  const T& value() const { return std::get<0>(data_); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  // Only after has_value() said false.
  const E& error() const { return std::get<1>(data_); }

 private:
  std::variant<T, E> data_;
};

}  // namespace router::specctra
