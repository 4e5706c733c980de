// Whether the test program is built with AddressSanitizer, for the few tests
// that cannot work under it: ASan brings its own allocator and reserves
// terabytes of address space for its shadow memory.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_UNDER_ASAN 1
#endif
#endif
#ifndef TEST_UNDER_ASAN
#define TEST_UNDER_ASAN 0
#endif

inline constexpr bool test_under_asan = TEST_UNDER_ASAN;

// Ends the running test as skipped in the sanitized build, printing why.
#define SKIP_UNDER_ASAN(reason)                \
    do {                                       \
        if (test_under_asan)                   \
            GTEST_SKIP() << (reason);          \
    } while (0)

// The reasons, one wording for every program that skips for them.
#define ASAN_REPLACES_MALLOC \
    "AddressSanitizer's allocator stands in for malloc, where the counting allocator would have to be"
#define ASAN_NEEDS_ADDRESS_SPACE \
    "AddressSanitizer's shadow memory needs the address space that this limit takes away"
