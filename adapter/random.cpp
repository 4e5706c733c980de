// Every random choice of the program comes from this one additive generator:
// each output is the sum of the outputs 55 and 31 steps earlier.
#include "adapter/random.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#define RANDOM_INITIAL_WORDS \
    0xEB80F366, 0x44068241, 0x93D35ED5, 0xA1623C12, 0x11DD8632, \
    0xFDE1FA5F, 0xFA230E48, 0x72E85B10, 0x9827F166, 0x798E2CF6, \
    0x67AF5F1B, 0x8EBD32DA, 0x9DAE0C62, 0x227AACF2, 0x43D712BD, \
    0x393DBDC8, 0x48A57D69, 0x13C8B554, 0x0826C09B, 0x51CAB3A6, \
    0x38BBE4DF, 0x36654B51, 0x61D2C494, 0xD66D3CC5, 0x9B8B807E, \
    0x146C649C, 0x6ABD2A23, 0xB7C85386, 0x078AF698, 0x2BD8445A, \
    0x515A1D09, 0x05427279, 0x07574CBF, 0x813AFF7E, 0xAFD7C584, \
    0x3E6E77DD, 0x6EF15ABD, 0x7DB73821, 0x350CD865, 0x8DF9C8A7, \
    0x65FF2FAB, 0x171EA6DB, 0xE199FDD0, 0xC0C12FDC, 0x5FD61830, \
    0xF0E95360, 0x3AB5221F, 0xA3D37853, 0x3201D676, 0x4159F6D6, \
    0x6ED088D0, 0x7404435D, 0x72358B50, 0xD935D20C, 0x7C2770D3,

static const uint32_t random_initial_table[] = {RANDOM_INITIAL_WORDS};
static_assert(sizeof random_initial_table / sizeof random_initial_table[0] == RANDOM_TABLE_SIZE);

// The read index runs this far ahead of the write index once seeded.
enum { RANDOM_LAG = 24 };

static uint32_t random_table[RANDOM_TABLE_SIZE] = {RANDOM_INITIAL_WORDS};
static int random_write_index;
static int random_read_index;

static uint32_t random_ror(uint32_t v, unsigned n)
{
    return (v >> n) | (v << (32 - n));
}

uint32_t random_next(void)
{
    uint32_t x = random_table[random_write_index] + random_table[random_read_index];
    random_table[random_write_index] = x;
    if (++random_write_index >= RANDOM_TABLE_SIZE)
        random_write_index = 0;
    if (++random_read_index >= RANDOM_TABLE_SIZE)
        random_read_index = 0;
    return x;
}

// NOTE: the seed is added to the table, not stored over it, so seeding twice
// stirs the state further instead of starting over.
void random_seed_from(uint32_t sec, uint32_t usec, uint32_t pid)
{
    uint32_t x = random_ror(1003u * pid + random_ror(1001u * usec + random_ror(999u * sec, 21), 25), 19);
    random_table[0] += x;
    uint32_t s = x;
    for (int i = 1; i < RANDOM_TABLE_SIZE; i++) {
        s = random_ror(1001u * random_table[i - 1] + random_ror(999u * s, 23), 17);
        random_table[i] += s;
    }
    random_write_index = (int)(random_table[0] % RANDOM_TABLE_SIZE);
    random_read_index = (random_write_index + RANDOM_LAG) % RANDOM_TABLE_SIZE;
}

void random_seed(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    random_seed_from((uint32_t)tv.tv_sec, (uint32_t)tv.tv_usec, (uint32_t)getpid());
}

void random_restore_initial(void)
{
    random_state_set(random_initial_table, 0, 0);
}

void random_state_get(uint32_t table[RANDOM_TABLE_SIZE], int *write_index, int *read_index)
{
    memcpy(table, random_table, sizeof random_table);
    *write_index = random_write_index;
    *read_index = random_read_index;
}

void random_state_set(const uint32_t table[RANDOM_TABLE_SIZE], int write_index, int read_index)
{
    memcpy(random_table, table, sizeof random_table);
    random_write_index = write_index % RANDOM_TABLE_SIZE;
    random_read_index = read_index % RANDOM_TABLE_SIZE;
}
