// The software updater as the host's product code sees it: a registered
// state holding the start and check calls of the platform's updater.
#pragma once

#include <functional>
#include <utility>

#include "shell/app.hpp"

namespace updates {

/// The updater's two calls; both return at once and report nothing.
struct Updater {
  std::function<void()> start;
  std::function<void()> check;
};

/// Starts the updater, when one is registered.
inline void start(shell::App& app) {
  if (const Updater* u = app.state().find<Updater>(); u != nullptr && u->start) u->start();
}

/// Asks the updater for a user-initiated check, when one is registered.
inline void check(shell::App& app) {
  if (const Updater* u = app.state().find<Updater>(); u != nullptr && u->check) u->check();
}

}  // namespace updates
