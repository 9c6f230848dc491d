#pragma once
// What the test host knows about the plug-in it has loaded and about the
// run in progress. One host, one plug-in, one main window.
//
// The main thread alone reads and writes `host`: the command line sets the
// options before the plug-in is loaded, the main window's messages (which
// that thread dispatches) count the end-of-file answers.
#include <windows.h>

#include <string>

#include "host/host_interface.h"

struct HostOptions {
    std::string iniDirectory;  // empty: the main window names no directory
    bool noMainWindow = false;  // hand the plug-in no valid main window
    double rate = 0.0;          // output speed in multiples of real time; 0: at once
    int bufferMs = 500;
    double stopAfterSeconds = 60.0;
    bool dsp = false;
    bool failOpen = false;
    std::string mute;      // channel names, "A,B,Bass,Drums"
    int playOnce = -1;     // -1: leave as the plug-in has it
    // Off for long runs whose memory is measured: the capture commits
    // memory as it fills, which would hide the plug-in's own figures.
    bool capture = true;
};

struct HostState {
    HMODULE module = nullptr;
    In_Module* plugin = nullptr;
    HWND mainWindow = nullptr;
    HostOptions options;
    int eofMessages = 0;
    // Set while the end-of-file answer runs, for the summary.
    bool threadEndedBeforeEofStop = false;
    double eofStopMs = -1.0;
    // The slowest of those answers so far; -1 before the first.
    double slowestEofStopMs = -1.0;
};

extern HostState host;

// Milliseconds since an arbitrary start, for durations.
double nowMs();
