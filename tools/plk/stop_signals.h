#pragma once
// Ctrl-C and the like (SIGINT, SIGTERM and, on POSIX, SIGHUP) turned into a
// request that a command carries out itself: it stops what it does, cleans
// up (a terminal put back, an unfinished file removed) and exits.
//
// The command's main thread calls it once; `onStop` runs as a signal
// handler, so it may only set a volatile std::sig_atomic_t flag.
//
// A signal ignored by whoever started plk stays ignored (a job started in
// the background goes on through Ctrl-C). On POSIX a write or a wait that a
// stop signal interrupts returns at once (no SA_RESTART): it cannot hold
// the stop back.
void catchStopSignals(void (*onStop)(int));
