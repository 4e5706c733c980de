// The process-wide additive generator of 32-bit numbers.
#pragma once

#include <cstdint>

uint32_t random_next(void);
// Mixes the time of day and the process id into the state.
void random_seed(void);
