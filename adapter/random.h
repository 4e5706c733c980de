// The process-wide additive generator of 32-bit numbers.
#pragma once

#include <cstdint>

enum { RANDOM_TABLE_SIZE = 55 };

uint32_t random_next(void);
// Mixes the time of day and the process id into the state.
void random_seed(void);
// The mixing step of random_seed with the time and process id given.
void random_seed_from(uint32_t sec, uint32_t usec, uint32_t pid);

// Putting back the table the process starts with (both indices 0), and
// reading or replacing the whole state: for tests that need a known sequence.
void random_restore_initial(void);
void random_state_get(uint32_t table[RANDOM_TABLE_SIZE], int *write_index, int *read_index);
void random_state_set(const uint32_t table[RANDOM_TABLE_SIZE], int write_index, int read_index);
