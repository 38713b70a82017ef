/*
 * Turns a measured button geometry into JSON and hands it to the page. The push and the command
 * both start from measure, which yields no value here, so push returns before it emits or
 * evaluates anything and the command answers null.
 */
#include "traffic_lights/traffic_lights.hpp"

namespace traffic_lights {

nlohmann::ordered_json to_json(const Lights& lights) {
  nlohmann::ordered_json out;
  out["left"] = lights.left;
  out["right"] = lights.right;
  out["center_y"] = lights.center_y;
  out["size"] = lights.size;
  return out;
}

std::optional<Lights> measure(shell::Window&) {
  // The desktop draws the title bar and its buttons outside the content.
  return std::nullopt;
}

void push(shell::App& app, shell::Window& window) {
  const auto lights = measure(window);
  if (!lights) return;
  const auto json = to_json(*lights);
  // The trip through text turns the ordered value into a shell::Json.
  app.emit("native-traffic-lights", shell::Json::parse(json.dump()));
  // The global is set before the apply function is looked up, so a page that defines the function
  // later can still read the geometry.
  window.eval("window.__opalWrightTrafficLights=" + json.dump() +
              ";window.__opalWrightApplyLights&&window.__opalWrightApplyLights(window.__opalWrightTrafficLights);");
}

void install(shell::App& app, shell::Window& window) { push(app, window); }

shell::Json native_traffic_lights(shell::App&, shell::Window& window) {
  const auto lights = measure(window);
  if (!lights) return shell::Json(nullptr);
  return shell::Json::parse(to_json(*lights).dump());
}

}  // namespace traffic_lights
