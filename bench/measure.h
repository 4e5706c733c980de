// Running the table's rows: the servers they need, the programs with a
// counter preloaded, and their raw figures as the JSON the report reads.
#pragma once

#include <string>
#include <vector>

#include "bench/json.h"

struct BenchOptions {
    std::string command;                // run, monitors, threads, work, allocs, startup
    unsigned suites = 0;                // the rows it runs
    int rounds = 3;
    bool quick = false;
    std::string engine;                 // this build
    std::string baseline;               // "" for none
    std::vector<std::string> only;      // patterns of row names; empty: every row
    std::vector<std::string> threads;   // LP_NUM_THREADS settings, "unset" for none
    long work_frames = 0;               // 0: the row's own
    long soak_minutes = 60;
};

// Set from a signal: every wait ends early and nothing more is started.
void bench_interrupt_install(void);
bool bench_interrupted(void);

// Whether a row is one the options select.
bool bench_selected(const BenchOptions &options, const char *name);

// Runs the selected rows, printing progress on stdout, and fills *doc with
// the figures; false (with a message already printed) when it could not.
bool bench_measure(const BenchOptions &options, JsonValue *doc);

// The rasteriser threads the clear+swap loop draws with, as LP_NUM_THREADS
// text: the count the program chooses for itself (main/rasteriser.h).
const char *bench_loop_threads(void);
