/*
 * Decides from environment variables and the presence of a render node whether WebKit keeps its
 * own acceleration policy.
 */
#include "shell/acceleration.hpp"

#include <system_error>

namespace shell {

AccelerationPolicy choose_acceleration_policy(bool has_render_node, const EnvLookup& env) {
  if (env("WEBKIT_DISABLE_DMABUF_RENDERER") || env("WEBKIT_DISABLE_COMPOSITING_MODE")) {
    return AccelerationPolicy::engine_default;
  }
  return has_render_node ? AccelerationPolicy::engine_default : AccelerationPolicy::never;
}

bool has_render_node(const std::filesystem::path& dri) {
  // The error code keeps a missing folder from throwing: the constructor sets ec and the loop ends
  // before its first step.
  std::error_code ec;
  // An unreadable folder means WebKit cannot open a render node either.
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace shell
