#pragma once
// What the host process holds of the system's resources, for runs that
// look for leaks over many Play/Stop cycles.

struct ProcessFigures {
    long long handles = -1;        // kernel object handles
    bool handlesCounted = false;   // by probing the handle values, see below
    long long privateBytes = -1;   // committed private pages, from the address space
    long long privateUsage = -1;   // the same as the system's memory counters give it
};

// -1 for a figure the platform does not give.
ProcessFigures processFigures();
