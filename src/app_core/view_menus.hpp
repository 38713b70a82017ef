// The view-setting items of the native View menu that the host runs
// itself: the map-zoom mirror and the Contrast submenu.
#pragma once

#include <cstdint>
#include <string>

#include "shell/app.hpp"
#include "shell/state.hpp"

namespace view_menus {

/// The map-zoom items and whether the page allows map zoom now.
struct MapScaleMenu {
  shell::MenuRef label = 0;    // "Map Zoom: 100%"
  shell::MenuRef larger = 0;   // Zoom In
  shell::MenuRef smaller = 0;  // Zoom Out
  shell::MenuRef reset = 0;    // Actual Map Size (100%)
  shell::MenuRef fit = 0;      // Fit Map
  shell::Locked<bool> enabled{true};
};

/// The contrast check items and whether the system forces Crisp.
struct ContrastMenu {
  shell::MenuRef crisp = 0;
  shell::MenuRef soft = 0;
  shell::Locked<bool> forced{false};

  /// Sets the marks (and Soft's enabled state) for a choice: forced gives
  /// Crisp marked and Soft unmarked and disabled.
  shell::Status update(shell::Menus& menus, const std::string& choice, bool forced_now) const;
};

/// The label of the map-zoom mirror: "Map Zoom: 125%".
std::string map_zoom_label(std::uint16_t percent);

/// Mirrors the page's map zoom: fails with "Map scale must be 25–200%"
/// outside 25..200, changing nothing.
shell::Status sync_map_scale(shell::App& app, std::uint16_t percent, bool enabled);
/// Mirrors the page's contrast: the choice is "crisp" or "soft", else
/// "Unknown contrast choice".
shell::Status sync_contrast(shell::App& app, const std::string& choice, bool forced);
/// Sends "contrast-choice" to the page when the main window exists.
shell::Status emit_contrast_choice(shell::App& app, const std::string& choice);

}  // namespace view_menus
