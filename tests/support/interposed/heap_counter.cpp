// Every allocation of the program passes through here; see heap_counter.h.
#include "support/heap_counter.h"
#include "support/sanitizer.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {

__thread int counting, in_hook;
__thread HeapRule rule;
__thread unsigned long ours, theirs, released;

void *watched[HEAP_WATCHED];
int watched_freed[HEAP_WATCHED];

bool in_program(const void *pc)
{
    static Dl_info self;
    if (!self.dli_fbase)
        dladdr(reinterpret_cast<const void *>(&in_program), &self);
    Dl_info info;
    return dladdr(pc, &info) && info.dli_fbase == self.dli_fbase;
}

bool in_runtime(const void *pc)
{
    Dl_info info;
    if (!dladdr(pc, &info) || !info.dli_fname)
        return false;
    return strstr(info.dli_fname, "/libc.so") || strstr(info.dli_fname, "/libstdc++.so") ||
           strstr(info.dli_fname, "/libgcc_s.so");
}

bool foreign(const void *pc)
{
    return !in_program(pc) && !in_runtime(pc);
}

bool asked_by_program(const void *caller)
{
    if (in_program(caller))
        return true;
    if (!in_runtime(caller))
        return false;
    // Through strdup, operator new and the like: whose code asked?
    void *pc[48];
    int n = backtrace(pc, 48);
    int i = 0;
    while (i < n && in_program(pc[i]))   // this allocator
        i++;
    while (i < n && in_runtime(pc[i]))
        i++;
    return i < n && in_program(pc[i]);
}

bool nothing_foreign_on_stack(const void *caller)
{
    if (foreign(caller))
        return false;
    void *pc[64];
    int n = backtrace(pc, 64);
    for (int i = 0; i < n; i++)
        if (foreign(pc[i]))
            return false;
    return true;
}

// caller: the return address in whoever called the allocator. Unused in
// the sanitized build, which leaves the hooks out.
[[maybe_unused]] void note(const void *caller)
{
    if (!counting || in_hook)
        return;
    in_hook = 1;
    bool mine = rule == HeapRule::AskedByProgram ? asked_by_program(caller)
                                                 : nothing_foreign_on_stack(caller);
    if (mine)
        ours++;
    else
        theirs++;
    in_hook = 0;
}

}  // namespace

void heap_count_start(HeapRule r)
{
    // The first backtrace loads the unwinder, which allocates.
    static bool unwinder_loaded;
    if (!unwinder_loaded) {
        void *pc[4];
        backtrace(pc, 4);
        unwinder_loaded = true;
    }
    rule = r;
    counting = 1;
}

void heap_count_stop()
{
    counting = 0;
}

unsigned long heap_ours()
{
    return ours;
}

unsigned long heap_theirs()
{
    return theirs;
}

unsigned long heap_released()
{
    return released;
}

void heap_watch(int slot, void *block)
{
    watched[slot] = block;
    watched_freed[slot] = 0;
}

bool heap_watched_freed(int slot)
{
    return watched_freed[slot];
}

void heap_watch_clear()
{
    memset(watched, 0, sizeof watched);
    memset(watched_freed, 0, sizeof watched_freed);
}

// NOTE: AddressSanitizer keeps its own allocator behind malloc; blocks from
// the C library's would reach its free. Its build keeps the counter's API,
// and the programs skip their tests.
#if !TEST_UNDER_ASAN

extern "C" void *malloc(size_t size)
{
    note(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size)
{
    note(__builtin_return_address(0));
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *p, size_t size)
{
    note(__builtin_return_address(0));
    return __libc_realloc(p, size);
}

extern "C" void *memalign(size_t alignment, size_t size)
{
    note(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

extern "C" void *aligned_alloc(size_t alignment, size_t size)
{
    note(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void **out, size_t alignment, size_t size)
{
    note(__builtin_return_address(0));
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

extern "C" void free(void *p)
{
    if (p && counting) {
        released++;
        for (int i = 0; i < HEAP_WATCHED; i++)
            if (watched[i] == p)
                watched_freed[i] = 1;
    }
    __libc_free(p);
}

#endif  // !TEST_UNDER_ASAN
