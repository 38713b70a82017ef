// The software-update calls with a plain C interface. On Linux the package
// manager updates the program: starting does nothing beyond creating the
// one manager, and a check tells the user where updates come from.
#pragma once

extern "C" {
/// Schedules, on the main loop, the creation of the one update manager;
/// returns at once.
void lqupd_start(void);
/// Schedules, on the main loop, a user-initiated check (creating the manager
/// first when needed); returns at once.
void lqupd_check(void);
}
