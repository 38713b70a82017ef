// Registered state looked up by type, and the lock each state object guards
// its mutable part with.
#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "shell/result.hpp"

namespace shell {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

/// A value guarded by its own mutex. A holder whose work unwinds with an
/// exception marks the lock poisoned: every later `with` then fails with
/// kPoisonedLock and leaves the value untouched, so half-done changes are
/// never seen as valid.
template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  /// Runs f(value) under the lock and returns its result (std::monostate for
  /// a void f), or the poisoned-lock error.
  template <class F>
  auto with(F&& f) {
    using R = std::invoke_result_t<F, T&>;
    using Out = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    std::lock_guard<std::mutex> guard(mutex_);
    if (poisoned_) return Result<Out>(fail(kPoisonedLock));
    try {
      if constexpr (std::is_void_v<R>) {
        f(value_);
        return Result<Out>(std::monostate{});
      } else {
        return Result<Out>(f(value_));
      }
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

/// State objects registered once at start-up and looked up by their type.
class StateRegistry {
 public:
  StateRegistry() = default;
  StateRegistry(const StateRegistry&) = delete;
  StateRegistry& operator=(const StateRegistry&) = delete;

  /// Registers `state` under its type; a second registration of one type is
  /// refused (returns false) and the first stays.
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard<std::mutex> guard(mutex_);
    return items_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(state))).second;
  }

  /// The registered object of type T, or nullptr.
  template <class T>
  T* find() const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = items_.find(std::type_index(typeid(T)));
    return it == items_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> items_;
};

}  // namespace shell
