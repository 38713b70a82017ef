// Which WebKit hardware-acceleration policy the web view gets on this
// machine. Without a GPU render node WebKit's default renderer emulates GL
// in software, which paints the editor's pages slower than rasterising on
// the CPU; the user's own renderer variables still decide when set.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace shell {

enum class AccelerationPolicy {
  engine_default,  ///< leave WebKit's own policy in place
  never,           ///< CPU rasterisation, no GL compositing
};

/// Reads one environment variable: nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

/// The policy for a machine with or without a render node. A set
/// WEBKIT_DISABLE_DMABUF_RENDERER or WEBKIT_DISABLE_COMPOSITING_MODE (any
/// value, "0" included: it is the user's choice of renderer) leaves WebKit's
/// policy alone; otherwise a machine without a render node gets `never`.
AccelerationPolicy choose_acceleration_policy(bool has_render_node, const EnvLookup& env);

/// Whether `dri` (normally /dev/dri) holds a render node (renderD*). A
/// missing or unreadable folder counts as none.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace shell
