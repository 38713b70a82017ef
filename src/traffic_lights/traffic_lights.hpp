// The geometry of native window buttons drawn over the page. On Linux the
// window has the desktop's own title bar and no buttons sit over the
// content, so there is never a geometry to report: the page keeps its
// own layout.
#pragma once

#include <optional>

#include "shell/app.hpp"

namespace traffic_lights {

/// Where the window buttons sit, in window points from the top-left corner.
struct Lights {
  double left = 0;
  double right = 0;
  double center_y = 0;
  double size = 0;
};

/// The members in their fixed order: left, right, center_y, size.
nlohmann::ordered_json to_json(const Lights& lights);

/// The buttons over the content of `window`: none on this platform.
std::optional<Lights> measure(shell::Window& window);

/// Measures and, when there is a geometry, sends it to the page as
/// "native-traffic-lights" and stores it in the page's global.
void push(shell::App& app, shell::Window& window);

/// Pushes once. With no buttons over the content there is nothing to follow
/// on later window changes.
void install(shell::App& app, shell::Window& window);

/// The command's answer: the geometry, or JSON null when there is none.
shell::Json native_traffic_lights(shell::App& app, shell::Window& window);

}  // namespace traffic_lights
