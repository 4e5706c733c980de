// The user's per-host resource file, which the toolkit reads itself as it
// starts: XENVIRONMENT, or ~/.Xdefaults-HOST when that is not set.
#pragma once

// One that is not a regular file is skipped with one line: the toolkit is
// pointed at /dev/null instead, which it reads as empty.
void user_resources_guard(void);
