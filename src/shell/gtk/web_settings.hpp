// Settings every web view of the program gets from the machine it runs on.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

/// Sets the hardware-acceleration policy chosen for this machine and this
/// process's environment (see shell/acceleration.hpp); with the engine's
/// default chosen, the settings keep what they hold.
void apply_machine_acceleration_policy(WebKitSettings* settings);

}  // namespace shell::gtk
