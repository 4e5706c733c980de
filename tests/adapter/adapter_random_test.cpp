// The additive generator: its initial table, seeding and the lagged sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "adapter/random.h"

// Checks a generator that keeps a 55-entry table and two indices as state shared by the whole
// process, which is why each test restores the initial state before it seeds or draws. Seeding
// stirs the table and places the indices, and each draw then adds two entries, stores the sum and
// moves both indices on. The tests read the state back with random_state_get, either before
// drawing, to check what seeding set, or after a full round, to check what the draws stored.
static const uint32_t initial_table[RANDOM_TABLE_SIZE] = {
    0xEB80F366, 0x44068241, 0x93D35ED5, 0xA1623C12, 0x11DD8632, 0xFDE1FA5F, 0xFA230E48,
    0x72E85B10, 0x9827F166, 0x798E2CF6, 0x67AF5F1B, 0x8EBD32DA, 0x9DAE0C62, 0x227AACF2,
    0x43D712BD, 0x393DBDC8, 0x48A57D69, 0x13C8B554, 0x0826C09B, 0x51CAB3A6, 0x38BBE4DF,
    0x36654B51, 0x61D2C494, 0xD66D3CC5, 0x9B8B807E, 0x146C649C, 0x6ABD2A23, 0xB7C85386,
    0x078AF698, 0x2BD8445A, 0x515A1D09, 0x05427279, 0x07574CBF, 0x813AFF7E, 0xAFD7C584,
    0x3E6E77DD, 0x6EF15ABD, 0x7DB73821, 0x350CD865, 0x8DF9C8A7, 0x65FF2FAB, 0x171EA6DB,
    0xE199FDD0, 0xC0C12FDC, 0x5FD61830, 0xF0E95360, 0x3AB5221F, 0xA3D37853, 0x3201D676,
    0x4159F6D6, 0x6ED088D0, 0x7404435D, 0x72358B50, 0xD935D20C, 0x7C2770D3,
};

static std::vector<uint32_t> draw(int n)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < n; i++)
        out.push_back(random_next());
    return out;
}

TEST(Random, InitialStateHoldsTheTable)
{
    random_restore_initial();
    uint32_t table[RANDOM_TABLE_SIZE];
    // Neither -1 is a valid index, so a getter that left w or r unset would fail the checks below.
    int w = -1, r = -1;
    random_state_get(table, &w, &r);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(r, 0);
    for (int i = 0; i < RANDOM_TABLE_SIZE; i++)
        EXPECT_EQ(table[i], initial_table[i]) << "entry " << i;
}

// Both indices start equal, so each call doubles the entry it stands on.
TEST(Random, UnseededCallsDoubleEachEntryInTurn)
{
    random_restore_initial();
    // The sums wrap at 32 bits: entry 0, 0xEB80F366, comes out as 0xD701E6CC. After 55 calls both
    // indices are back at entry 0, which by then holds the doubled value.
    for (int i = 0; i < RANDOM_TABLE_SIZE; i++)
        EXPECT_EQ(random_next(), uint32_t(initial_table[i] * 2u)) << "call " << i;
    // The second pass doubles the doubled entries.
    EXPECT_EQ(random_next(), uint32_t(initial_table[0] * 4u));
}

// One seeding: its three inputs, then the table entries, write index and first outputs that must
// follow from them.
struct SeedCase {
    uint32_t sec, usec, pid;
    uint32_t t0, t1, t54;
    int write_index;
    uint32_t first[3];
};

// Worked out by hand from the mixing formula, once.
static const SeedCase seed_cases[] = {
    {0, 0, 1, 0xebfe5366, 0x51daa69b, 0x919c1ae9, 39, {0x076659df, 0x131c1fe8, 0xf2147e7b}},
    {1700000000, 123456, 4242, 0x024ae4c9, 0xe4ed0aa6, 0x0fdc434e, 10,
     {0x54621287, 0x5f94fad7, 0x574fbd8f}},
    {1700000000, 123456, 4243, 0x02c844c9, 0x14d64164, 0x5ecbd9fa, 26,
     {0x6d460272, 0x8e21f87b, 0xeef51329}},
};

TEST(Random, SeedingFromKnownValues)
{
    for (const SeedCase &c : seed_cases) {
        random_restore_initial();
        random_seed_from(c.sec, c.usec, c.pid);
        uint32_t table[RANDOM_TABLE_SIZE];
        int w, r;
        // The state has to be read before the draws below, because they overwrite entries and move
        // both indices.
        random_state_get(table, &w, &r);
        EXPECT_EQ(table[0], c.t0) << c.pid;
        EXPECT_EQ(table[1], c.t1) << c.pid;
        EXPECT_EQ(table[54], c.t54) << c.pid;
        EXPECT_EQ(w, c.write_index) << c.pid;
        // The write index is table[0] % 55 and the read index runs 24 ahead, wrapping: in the
        // first case 0xebfe5366 % 55 is 39, and (39 + 24) % 55 is 8.
        EXPECT_EQ(r, (c.write_index + 24) % 55) << c.pid;
        for (uint32_t expected : c.first)
            EXPECT_EQ(random_next(), expected) << c.pid;
    }
}

TEST(Random, SameSeedSameSequenceOtherPidOtherSequence)
{
    random_restore_initial();
    random_seed_from(1234, 5678, 100);
    std::vector<uint32_t> a = draw(200);
    random_restore_initial();
    random_seed_from(1234, 5678, 100);
    std::vector<uint32_t> b = draw(200);
    random_restore_initial();
    random_seed_from(1234, 5678, 101);
    std::vector<uint32_t> c = draw(200);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// Seeding mixes into whatever the table holds, so the same three values applied twice give another
// sequence than applied once.
TEST(Random, SecondSeedingStirsInsteadOfStartingOver)
{
    random_restore_initial();
    random_seed_from(1234, 5678, 100);
    std::vector<uint32_t> once = draw(20);
    random_restore_initial();
    random_seed_from(1234, 5678, 100);
    random_seed_from(1234, 5678, 100);
    std::vector<uint32_t> twice = draw(20);
    EXPECT_NE(once, twice);
}

TEST(Random, SeededOutputIsSumOfOutputs55And31Back)
{
    random_restore_initial();
    random_seed_from(99, 42, 7);
    std::vector<uint32_t> out = draw(400);
    // Output n is stored where output n - 55 stood, and the read index, 24 entries ahead, meets
    // the one stored 55 - 24 = 31 calls ago. The loop starts at 55 because output 55 is the first
    // with both terms among the outputs: out[0] + out[24].
    for (size_t n = 55; n < out.size(); n++)
        ASSERT_EQ(out[n], uint32_t(out[n - 55] + out[n - 31])) << "output " << n;
}

TEST(Random, FiftyFiveCallsWriteEveryEntryOnce)
{
    random_restore_initial();
    random_seed_from(31337, 271828, 5150);
    uint32_t table[RANDOM_TABLE_SIZE];
    int w0, r0;
    random_state_get(table, &w0, &r0);
    // One full round brings both indices back to their start and leaves output i in entry (w0 + i)
    // % 55. The table read before the draws is overwritten by the second read; only w0 and r0 are
    // kept from the first.
    std::vector<uint32_t> out = draw(RANDOM_TABLE_SIZE);
    int w1, r1;
    random_state_get(table, &w1, &r1);
    EXPECT_EQ(w1, w0);
    EXPECT_EQ(r1, r0);
    for (int i = 0; i < RANDOM_TABLE_SIZE; i++)
        EXPECT_EQ(table[(w0 + i) % RANDOM_TABLE_SIZE], out[size_t(i)]) << "call " << i;
}

TEST(Random, SeedFromClockKeepsTheLag)
{
    random_restore_initial();
    // The seed differs from run to run, so only the relations between the indices and table[0] can
    // be checked, not values.
    random_seed();
    uint32_t table[RANDOM_TABLE_SIZE];
    int w, r;
    random_state_get(table, &w, &r);
    EXPECT_GE(w, 0);
    EXPECT_LT(w, 55);
    EXPECT_EQ(r, (w + 24) % 55);
    EXPECT_EQ(uint32_t(w), table[0] % 55);
}
