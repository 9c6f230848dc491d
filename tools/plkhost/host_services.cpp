// The stand-in visualisation, DSP and stream-information services, which
// record what they get.
#include "tools/plkhost/host_services.h"

#include "engine/output_format.h"

namespace {

// Guards stats, since the services may be called from the plug-in's decode thread while the host
// reads the figures. fillHostServices initialises it, so no service and no serviceStats call may
// come earlier.
CRITICAL_SECTION lock;
ServiceStats stats;
bool dspOn = false;

// Holds the lock for the scope it is declared in, so that early returns release it too.
struct Locked {
    Locked() { EnterCriticalSection(&lock); }
    ~Locked() { LeaveCriticalSection(&lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

std::string joined(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }

void __cdecl saVsaInit(int maxLatencyMs, int rate) {
    Locked locked;
    stats.saInitCalls += 1;
    stats.saInitArguments = joined(maxLatencyMs, rate);
}

void __cdecl saVsaDeInit() {
    Locked locked;
    stats.saDeInitCalls += 1;
}

// Shared by both PCM services; the caller must already hold the lock.
void notePcm(int nch, int bps, int timestamp) {
    if (nch != 1 || bps != 16) {
        stats.pcmBadArguments += 1;
    }
    stats.lastPcmTimestamp = timestamp;
}

void __cdecl saAddPcmData(void*, int nch, int bps, int timestamp) {
    Locked locked;
    stats.saPcmCalls += 1;
    notePcm(nch, bps, timestamp);
}

void __cdecl vsaAddPcmData(void*, int nch, int bps, int timestamp) {
    Locked locked;
    stats.vsaPcmCalls += 1;
    notePcm(nch, bps, timestamp);
}

// The services the plug-in should never use: counted, answered with 0.
int unexpectedCall() {
    Locked locked;
    stats.unexpectedCalls += 1;
    return 0;
}

int __cdecl saGetMode() { return unexpectedCall(); }

int __cdecl saAdd(void*, int, int) { return unexpectedCall(); }

int __cdecl vsaGetMode(int*, int*) { return unexpectedCall(); }

int __cdecl vsaAdd(void*, int) { return unexpectedCall(); }

void __cdecl vsaSetInfo(int rate, int nch) {
    Locked locked;
    stats.vsaSetInfoCalls += 1;
    stats.vsaSetInfoArguments = joined(rate, nch);
}

int __cdecl dspIsActive() {
    Locked locked;
    stats.dspActiveCalls += 1;
    return dspOn ? 1 : 0;
}

// Each sample twice, from the end backwards so that nothing is overwritten
// before it is read.
int doubleSamples(short* samples, int count) {
    // With samples 5, 7 and count 2, the first pass writes 7 to places 2 and 3, the second 5 to
    // places 0 and 1, and 4 is returned. The buffer must have room for twice count.
    for (int i = count - 1; i >= 0; --i) {
        const short value = samples[i];
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    return 2 * count;
}

int __cdecl dspDoSamples(short* samples, int count, int bps, int nch, int rate) {
    Locked locked;
    stats.dspCalls += 1;
    // Unexpected arguments are counted and the block is handed back at its own length, because
    // doubling a block of unknown size could run past the plug-in's buffer.
    if (count != DECODE_BLOCK_SAMPLES || bps != BITS_PER_SAMPLE || nch != OUTPUT_CHANNELS || rate != SAMPLE_RATE) {
        stats.dspBadArguments += 1;
        return count;
    }
    return dspOn ? doubleSamples(samples, count) : count;
}

void __cdecl setInfo(int bitrate, int rate, int stereo, int synched) {
    Locked locked;
    stats.setInfoCalls += 1;
    // Four numbers in argument order: 8, 44, 1, 1 is kept as "8,44,1,1". Only the latest call's
    // arguments stay, while the counter covers them all.
    stats.setInfoArguments = joined(bitrate, rate) + "," + joined(stereo, synched);
}

}  // namespace

// Call it once, before the plug-in's Init: it sets up the lock, and dspOn is written without
// holding it.
void fillHostServices(In_Module* plugin, Out_Module* output, bool dspActive) {
    InitializeCriticalSection(&lock);
    dspOn = dspActive;
    plugin->SAVSAInit = saVsaInit;
    plugin->SAVSADeInit = saVsaDeInit;
    plugin->SAAddPCMData = saAddPcmData;
    plugin->SAGetMode = saGetMode;
    plugin->SAAdd = saAdd;
    plugin->VSAAddPCMData = vsaAddPcmData;
    plugin->VSAGetMode = vsaGetMode;
    plugin->VSAAdd = vsaAdd;
    plugin->VSASetInfo = vsaSetInfo;
    plugin->dsp_isactive = dspIsActive;
    plugin->dsp_dosamples = dspDoSamples;
    plugin->SetInfo = setInfo;
    plugin->outMod = output;
}

ServiceStats serviceStats() {
    Locked locked;
    // The returned copy is made before Locked releases the lock, so it is never half updated.
    return stats;
}
