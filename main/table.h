// The program's harness table, which main installs as harness_table.
#pragma once

#include "common/harness.h"

extern const HarnessTable engine_harness_table;
