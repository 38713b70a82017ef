/*
 * Turns hardware acceleration off in a web view's settings when the policy chosen from the render
 * node and the environment is never; an unset variable is passed on as nullopt, distinct from an
 * empty one.
 */
#include "shell/gtk/web_settings.hpp"

#include <cstdlib>

#include "shell/acceleration.hpp"

namespace shell::gtk {

void apply_machine_acceleration_policy(WebKitSettings* settings) {
  const auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  if (choose_acceleration_policy(has_render_node(), env) == AccelerationPolicy::never) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace shell::gtk
