// The interface scale: the stored percent, its host state, its change, and
// the set-up of the whole native menu bar with the view-setting items.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/app.hpp"
#include "shell/state.hpp"

namespace interface_scale {

inline constexpr std::uint16_t kMin = 80;
inline constexpr std::uint16_t kMax = 150;
inline constexpr std::uint16_t kDefault = 100;
/// The file, in the configuration folder, holding the percent.
inline constexpr const char* kFileName = "interface-scale.json";

/// The registered state: where the value is stored, its three menu items
/// and the current percent.
struct InterfaceScale {
  std::filesystem::path path;
  shell::MenuRef label = 0;
  shell::MenuRef smaller = 0;
  shell::MenuRef larger = 0;
  shell::Locked<std::uint16_t> percent{kDefault};
};

/// The stored percent, or 100 when the file is missing, unreadable, not one
/// bare JSON whole number (white space around it allowed), outside 80..150
/// or not a multiple of 10.
std::uint16_t read_interface_scale(const std::filesystem::path& path);

/// "Interface Scale: 120%".
std::string interface_scale_label(std::uint16_t percent);

/// Sets the scale to `requested` clamped to 80..150: writes the file
/// (creating its folder), stores the percent, updates the menu and sends
/// "ui-scale". A failed write changes nothing and gives the system's text.
shell::Result<std::uint16_t> change_interface_scale(shell::App& app, InterfaceScale& state, int requested);

/// Builds the whole menu bar: the eight menus, the map-zoom, interface-scale
/// and Contrast items of the View menu; installs it, registers the menu
/// states and the one menu-event handler. `percent` is the start value.
shell::Status setup_interface_scale(shell::App& app, std::uint16_t percent, const std::filesystem::path& path);

}  // namespace interface_scale
