// Whether Mesa's software driver is where Mesa's loader looks for it: when
// EGL finds no configuration at all, its absence is the likely cause, and a
// line that names the driver and its package tells a user what to do.
#pragma once

#include <string>
#include <vector>

// The directories the loader searches, in its order: LIBGL_DRIVERS_PATH
// (or the older LIBGL_DRIVERS_DIR), split at colons, else Mesa's own.
std::vector<std::string> egl_driver_dirs(const char *drivers_path, const char *drivers_dir);
// The line (without the program's name) for a software driver that none of
// dirs holds, or empty when one does.
std::string egl_driver_missing_text(const std::vector<std::string> &dirs);
// The same for the process's environment.
std::string egl_driver_missing_line(void);
