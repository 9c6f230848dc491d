#pragma once
// The player's visualisation, DSP and stream-information services, which
// record what they receive. The DSP, when switched on, plays every sample
// twice, doubling the block.
//
// The plug-in calls the services from any of its threads (the decode
// thread, mostly); the record is kept under a lock, so the main thread may
// read serviceStats at any time. Arguments the player would not expect
// (another channel count, sample size or block) are counted, and the DSP
// gives such a block back as it came.
#include <string>

#include "host/host_interface.h"

struct ServiceStats {
    int saInitCalls = 0;
    std::string saInitArguments;
    int saDeInitCalls = 0;
    int saPcmCalls = 0;
    int vsaPcmCalls = 0;
    int pcmBadArguments = 0;  // calls with other than 1 channel, 16 bits
    int lastPcmTimestamp = 0;
    int vsaSetInfoCalls = 0;
    std::string vsaSetInfoArguments;
    int setInfoCalls = 0;
    std::string setInfoArguments;
    int dspActiveCalls = 0;
    int dspCalls = 0;
    int dspBadArguments = 0;  // other than one block, 16 bits, 1 channel, 44100 Hz
    int unexpectedCalls = 0;  // services the plug-in should never use
};

// Fills the player's part of the descriptor: services and output.
void fillHostServices(In_Module* plugin, Out_Module* output, bool dspActive);

ServiceStats serviceStats();
