// Results of fallible calls: a value or an error message a user can act on.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace shell {

/// The error side of a Result: one message, passed on unchanged.
struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

/// A value of type T, or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

/// A Result with no value: success, or an error message.
using Status = Result<std::monostate>;
inline Status ok_status() { return std::monostate{}; }

}  // namespace shell
