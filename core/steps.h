// Fixed sequences of work as constant tables of named steps: the boot and
// shutdown order, what a WAN completion restarts, what the WAN stop ends, what
// a firewall build restarts. Each sequence lives in the file that runs it and
// names only its own or lower floors; a service that must join adds one line.
#pragma once

#include <cstddef>

struct Step {
    // What the step runs, as the behaviour names it ("start_lan"); null for a
    // step the boot order does not tell the crash handler about.
    const char *name;
    void (*run)();
    // The step runs only when this answers true; always when null.
    bool (*when)() = nullptr;
};

// How a sequence reports its steps.
enum class StepNotes {
    Silent,    // nothing
    ToAirbag,  // each named step is told to the crash handler before it runs
};

// Runs the steps in order.
void run_steps(const Step *steps, size_t count, StepNotes notes = StepNotes::Silent);

template <size_t N>
void run_steps(const Step (&steps)[N], StepNotes notes = StepNotes::Silent) {
    run_steps(steps, N, notes);
}
