// The one harness table of the process, empty until main installs the
// program's (main/table.cpp). In a file of its own, so that a test program
// that defines its own harness_table leaves this one out.
#include "common/harness.h"

HarnessTable harness_table;
