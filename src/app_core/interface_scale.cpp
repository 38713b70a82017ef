/*
 * Keeps the interface scale in step between a small file, the host state, the View menu and the
 * page. Reading is lenient: whatever is not a valid percent becomes the default. A change goes to
 * the file first, then to the state under its lock, then to the menu items and last to the page as
 * an event. The set-up builds the menu bar and registers the state that a change works on, so it
 * has to come first; it stops at the first step that fails.
 */
#include "app_core/interface_scale.hpp"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "app_menu/app_menu.hpp"
#include "app_menu/routing.hpp"
#include "app_core/view_menus.hpp"

namespace interface_scale {
namespace fs = std::filesystem;

namespace {

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// One JSON whole number that fits 16 bits, with white space around it.
std::optional<std::uint16_t> parse_u16(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && json_space(text[b])) ++b;
  while (e > b && json_space(text[e - 1])) --e;
  // Empty text, or white space alone, is no number.
  if (b == e) return std::nullopt;
  // JSON forbids leading zeros; fractions, signs and exponents are no u16.
  if (text[b] == '0' && e - b > 1) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    // Checked after each digit, so the value is at most 65535 before the next multiplication and
    // cannot overflow 32 bits. "70000" passes 7, 70, 700 and 7000 and is refused at its last
    // digit.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Hands the state to the app, which holds at most one of a type: manage refuses a second, and
// `what` names it in the error.
template <class T>
shell::Status registered(shell::App& app, std::shared_ptr<T> state, const char* what) {
  if (!app.state().manage(std::move(state))) return shell::fail(std::string(what) + " is registered already");
  return shell::ok_status();
}

}  // namespace

std::uint16_t read_interface_scale(const fs::path& path) {
  // Read with the C library: a stream over a folder opens and then throws.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return kDefault;
  std::string text;
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  // fread gives 0 both at the end of the file and on an error, so the error flag tells them apart.
  // It must be read before fclose, which ends the use of f.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return kDefault;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return kDefault;
  const auto value = parse_u16(text);
  // The value must pass all three tests: 70 and 160 are out of range and 95 is no step of ten, so
  // each of them gives 100.
  if (!value || *value < kMin || *value > kMax || *value % 10 != 0) return kDefault;
  return *value;
}

std::string interface_scale_label(std::uint16_t percent) {
  return "Interface Scale: " + std::to_string(percent) + "%";
}

shell::Result<std::uint16_t> change_interface_scale(shell::App& app, InterfaceScale& state, int requested) {
  // Clamped as an int before the cast: -5 becomes 80, whereas casting first would turn it into
  // 65531 and so into 150. Steps of ten are not enforced here; callers must pass them, because
  // read_interface_scale takes a stored 85 for the default.
  const auto p = static_cast<std::uint16_t>(requested < kMin ? kMin : requested > kMax ? kMax : requested);
  // The lock is held across the write so two changes cannot interleave.
  auto stored = state.percent.with([&](std::uint16_t& current) -> shell::Status {
    // A bare file name has no folder to create.
    if (state.path.has_parent_path()) {
      std::error_code ec;
      fs::create_directories(state.path.parent_path(), ec);
      if (ec) return shell::fail(ec.message());
    }
    std::FILE* f = std::fopen(state.path.c_str(), "wb");
    if (f == nullptr) return shell::fail(std::strerror(errno));
    const std::string digits = std::to_string(p);
    const bool written = std::fwrite(digits.data(), 1, digits.size(), f) == digits.size();
    // Saved at once, because the fclose below may overwrite errno.
    const int write_errno = errno;
    // fclose comes first in the condition, so the file is closed even after a short write. It also
    // flushes the buffer, so a full disk may show only here.
    if (std::fclose(f) != 0 || !written) return shell::fail(std::strerror(written ? errno : write_errno));
    // Set only once the file is complete, so a failed write leaves the percent in memory as it
    // was.
    current = p;
    return shell::ok_status();
  });
  // Two layers of failure: the outer one is the lock that could not be used, the inner one the
  // error of the write itself.
  if (!stored) return std::move(stored).take_error();
  if (!*stored) return std::move(*stored).take_error();

  // The percent is stored by now and the lock released. An error from the menu returns before the
  // event is sent.
  auto& menus = app.menus();
  if (auto s = menus.set_text(state.label, interface_scale_label(p)); !s) return std::move(s).take_error();
  if (auto s = menus.set_enabled(state.smaller, p > kMin); !s) return std::move(s).take_error();
  if (auto s = menus.set_enabled(state.larger, p < kMax); !s) return std::move(s).take_error();
  app.emit("ui-scale", shell::Json(p));
  return p;
}

shell::Status setup_interface_scale(shell::App& app, std::uint16_t percent, const fs::path& path) {
  auto built = app_menu::build(app);
  if (!built) return std::move(built).take_error();
  auto& menus = app.menus();
  const auto none = std::nullopt;

  // Contrast submenu.
  auto crisp = menus.create_check("contrast-crisp", "Crisp", true, true, none);
  if (!crisp) return std::move(crisp).take_error();
  auto soft = menus.create_check("contrast-soft", "Soft", true, false, none);
  if (!soft) return std::move(soft).take_error();
  // Built here but added to the View menu only at the very end, below the interface-scale items.
  auto contrast = menus.create_submenu("contrast", "Contrast");
  if (!contrast) return std::move(contrast).take_error();
  if (auto s = menus.append(*contrast, {*crisp, *soft}); !s) return s;

  // Map zoom.
  auto zoom_sep = menus.create_standard(shell::StandardItem::Separator, "");
  if (!zoom_sep) return std::move(zoom_sep).take_error();
  // Created disabled because it only displays the zoom; 100 is the text it starts with.
  auto zoom_label = menus.create_item("map-scale-label", view_menus::map_zoom_label(100), false, none);
  if (!zoom_label) return std::move(zoom_label).take_error();
  auto zoom_in = menus.create_item("map-scale-larger", "Zoom In", true, std::string("CmdOrCtrl+="));
  if (!zoom_in) return std::move(zoom_in).take_error();
  auto zoom_out = menus.create_item("map-scale-smaller", "Zoom Out", true, std::string("CmdOrCtrl+-"));
  if (!zoom_out) return std::move(zoom_out).take_error();
  auto zoom_reset = menus.create_item("map-scale-reset", "Actual Map Size (100%)", true, std::string("CmdOrCtrl+0"));
  if (!zoom_reset) return std::move(zoom_reset).take_error();
  auto zoom_fit = menus.create_item("map-scale-fit", "Fit Map", true, none);
  if (!zoom_fit) return std::move(zoom_fit).take_error();
  // The order in this list is the order in the menu.
  if (auto s = menus.append(built->view, {*zoom_sep, *zoom_label, *zoom_in, *zoom_out, *zoom_reset, *zoom_fit}); !s) {
    return s;
  }
  // The state keeps the item references, so code that has only the app can find these items later.
  auto map_scale = std::make_shared<view_menus::MapScaleMenu>();
  map_scale->label = *zoom_label;
  map_scale->larger = *zoom_in;
  map_scale->smaller = *zoom_out;
  map_scale->reset = *zoom_reset;
  map_scale->fit = *zoom_fit;
  if (auto s = registered(app, map_scale, "The map zoom menu"); !s) return s;
  auto contrast_menu = std::make_shared<view_menus::ContrastMenu>();
  contrast_menu->crisp = *crisp;
  contrast_menu->soft = *soft;
  if (auto s = registered(app, contrast_menu, "The contrast menu"); !s) return s;

  // Interface scale.
  auto ui_sep = menus.create_standard(shell::StandardItem::Separator, "");
  if (!ui_sep) return std::move(ui_sep).take_error();
  auto ui_label = menus.create_item("ui-scale-label", interface_scale_label(percent), false, none);
  if (!ui_label) return std::move(ui_label).take_error();
  // At a limit the item starts disabled, by the same rule as in change_interface_scale: a start
  // value of 150 turns Larger off, 80 turns Smaller off.
  auto ui_larger = menus.create_item("ui-scale-larger", "Larger Interface", percent < kMax, std::string("CmdOrCtrl+Alt+="));
  if (!ui_larger) return std::move(ui_larger).take_error();
  auto ui_smaller = menus.create_item("ui-scale-smaller", "Smaller Interface", percent > kMin, std::string("CmdOrCtrl+Alt+-"));
  if (!ui_smaller) return std::move(ui_smaller).take_error();
  auto ui_reset = menus.create_item("ui-scale-reset", "Actual Interface Size (100%)", true, std::string("CmdOrCtrl+Alt+0"));
  if (!ui_reset) return std::move(ui_reset).take_error();
  auto contrast_sep = menus.create_standard(shell::StandardItem::Separator, "");
  if (!contrast_sep) return std::move(contrast_sep).take_error();
  if (auto s = menus.append(built->view, {*ui_sep, *ui_label, *ui_larger, *ui_smaller, *ui_reset, *contrast_sep, *contrast});
      !s) {
    return s;
  }

  if (auto s = menus.set_app_menu(built->bar); !s) return s;

  // Must hold the same path the start value was read from, or a change would not be found at the
  // next start.
  auto scale = std::make_shared<InterfaceScale>();
  scale->path = path;
  scale->label = *ui_label;
  scale->smaller = *ui_smaller;
  scale->larger = *ui_larger;
  (void)scale->percent.with([&](std::uint16_t& p) { p = percent; });  // a new lock cannot be poisoned
  if (auto s = registered(app, scale, "The interface scale"); !s) return s;

  // Set last, so that the states above are registered before this handler gets its first event.
  menus.set_handler(app_menu::handle_menu_event);
  return shell::ok_status();
}

}  // namespace interface_scale
