/*
 * Checks how the acceleration policy follows from two inputs, the presence of a render node and
 * the environment, and how a render node is found in a directory. The cases hand their variables
 * over through a lookup function instead of setting them in the process.
 */
#include "shell/acceleration.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "temp_home.hpp"

namespace {

using shell::AccelerationPolicy;
using testing_support::TempDir;

// The lookup owns its map, so it stays usable after env_of returns. An absent name gives nullopt
// while a variable set to nothing gives an empty value, a difference the cases rely on.
shell::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(AccelerationPolicy, RenderNodeAndTheUsersRendererVariables) {
  struct Case {
    bool render_node;
    std::map<std::string, std::string> env;
    AccelerationPolicy expected;
  };
  const std::vector<Case> cases = {
      {false, {}, AccelerationPolicy::never},
      {true, {}, AccelerationPolicy::engine_default},
      {false, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, AccelerationPolicy::engine_default},
      {false, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, AccelerationPolicy::engine_default},
      // "0" asks for the renderer on purpose, and an empty value is still a setting.
      {false, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}, AccelerationPolicy::engine_default},
      {false, {{"WEBKIT_DISABLE_COMPOSITING_MODE", ""}}, AccelerationPolicy::engine_default},
      {true, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
       AccelerationPolicy::engine_default},
      // Other WebKit variables are no choice of renderer.
      {false, {{"WEBKIT_FORCE_SANDBOX", "0"}}, AccelerationPolicy::never},
  };
  for (const auto& c : cases) {
    // The cases share one assertion, so the label spells out the inputs of the one that failed.
    std::string label = c.render_node ? "render node" : "no render node";
    for (const auto& [k, v] : c.env) label += " " + k + "=" + v;
    EXPECT_EQ(shell::choose_acceleration_policy(c.render_node, env_of(c.env)), c.expected) << label;
  }
}

TEST(AccelerationPolicy, FindsRenderNodesOnly) {
  TempDir dir;
  // A directory that does not exist answers false, just as an empty one does.
  EXPECT_FALSE(shell::has_render_node(dir / "missing"));
  EXPECT_FALSE(shell::has_render_node(dir.path()));
  // A card node alone (a display without render support) is no render node.
  std::ofstream(dir / "card0").put('x');
  EXPECT_FALSE(shell::has_render_node(dir.path()));
  // Both nodes are ordinary one-byte files, so it is the name that makes this one count.
  std::ofstream(dir / "renderD128").put('x');
  EXPECT_TRUE(shell::has_render_node(dir.path()));
}

}  // namespace
