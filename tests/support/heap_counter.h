// Counting the heap allocations a piece of the test program makes.
// NOTE: the counter replaces malloc and its kin for the whole program, so it
// is linked only into the programs named *_heap_test (see CMakeLists.txt).
#pragma once

// Which allocations count as the program's own. Either way only those made
// on the thread that counts are seen (the GL's worker threads are left out).
enum class HeapRule {
    // Asked for by the program's code, directly or through the C and C++
    // runtimes (strdup, operator new): the GL driver's caches are not ours.
    AskedByProgram,
    // As AskedByProgram, and no other library anywhere on the stack: the
    // runtime's templates are compiled into the program too, and other
    // libraries (Xft, the driver) may call those copies.
    NothingForeignOnStack,
};

void heap_count_start(HeapRule rule);
void heap_count_stop();
unsigned long heap_ours();       // allocations counted as the program's own
unsigned long heap_theirs();     // the others seen while counting
unsigned long heap_released();   // frees of non-null blocks while counting

// Blocks whose release is looked for while counting, by slot.
enum { HEAP_WATCHED = 8 };
void heap_watch(int slot, void *block);
bool heap_watched_freed(int slot);
void heap_watch_clear();

// The program's own allocations while fn runs on this thread.
template <typename Fn> unsigned long heap_allocations_of(HeapRule rule, Fn fn)
{
    unsigned long before = heap_ours();
    heap_count_start(rule);
    fn();
    heap_count_stop();
    return heap_ours() - before;
}
