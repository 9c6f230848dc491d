#pragma once
// The records through which the media player and its plug-ins talk to each
// other, declared from the layout the player expects on 32-bit Windows.
// Every callback uses the C calling convention.
#include <windows.h>

#include <cstddef>

constexpr int IN_MODULE_VERSION = 0x100;

// Sent as WM_USER with wParam 0: the player answers with a pointer to the
// directory that holds its settings files.
constexpr LPARAM IPC_GETINIDIRECTORY = 335;
// Posted to the player's main window when a song has finished playing.
constexpr UINT WM_WA_MPEG_EOF = WM_USER + 2;
// Samples in each block the plug-in's decode thread hands to the
// visualisation, the DSP and the output.
constexpr int DECODE_BLOCK_SAMPLES = 576;
// Bytes in the title buffer the player passes to GetFileInfo.
constexpr size_t HOST_TITLE_BUFFER_SIZE = 2048;

struct Out_Module {
    int version;
    char* description;
    int id;
    HWND hMainWindow;
    HINSTANCE hDllInstance;
    void(__cdecl* Config)(HWND parent);
    void(__cdecl* About)(HWND parent);
    void(__cdecl* Init)();
    void(__cdecl* Quit)();
    int(__cdecl* Open)(int rate, int nch, int bps, int bufferLenMs, int prebufferMs);
    void(__cdecl* Close)();
    int(__cdecl* Write)(char* buf, int len);
    int(__cdecl* CanWrite)();
    int(__cdecl* IsPlaying)();
    int(__cdecl* Pause)(int pause);
    void(__cdecl* SetVolume)(int volume);
    void(__cdecl* SetPan)(int pan);
    void(__cdecl* Flush)(int ms);
    int(__cdecl* GetOutputTime)();
    int(__cdecl* GetWrittenTime)();
};

struct In_Module {
    int version;
    char* description;
    HWND hMainWindow;
    HINSTANCE hDllInstance;
    char* FileExtensions;
    int is_seekable;
    int UsesOutputPlug;
    void(__cdecl* Config)(HWND parent);
    void(__cdecl* About)(HWND parent);
    void(__cdecl* Init)();
    void(__cdecl* Quit)();
    void(__cdecl* GetFileInfo)(const char* file, char* title, int* length);
    int(__cdecl* InfoBox)(const char* file, HWND parent);
    int(__cdecl* IsOurFile)(const char* file);
    int(__cdecl* Play)(const char* file);
    void(__cdecl* Pause)();
    void(__cdecl* UnPause)();
    int(__cdecl* IsPaused)();
    void(__cdecl* Stop)();
    int(__cdecl* GetLength)();
    int(__cdecl* GetOutputTime)();
    void(__cdecl* SetOutputTime)(int ms);
    void(__cdecl* SetVolume)(int volume);
    void(__cdecl* SetPan)(int pan);
    void(__cdecl* SAVSAInit)(int maxLatencyMs, int rate);
    void(__cdecl* SAVSADeInit)();
    void(__cdecl* SAAddPCMData)(void* pcm, int nch, int bps, int timestamp);
    int(__cdecl* SAGetMode)();
    int(__cdecl* SAAdd)(void* data, int timestamp, int csa);
    void(__cdecl* VSAAddPCMData)(void* pcm, int nch, int bps, int timestamp);
    int(__cdecl* VSAGetMode)(int* spectrumChannels, int* waveformChannels);
    int(__cdecl* VSAAdd)(void* data, int timestamp);
    void(__cdecl* VSASetInfo)(int rate, int nch);
    int(__cdecl* dsp_isactive)();
    int(__cdecl* dsp_dosamples)(short* samples, int count, int bps, int nch, int rate);
    void(__cdecl* EQSet)(int on, char data[10], int preamp);
    void(__cdecl* SetInfo)(int bitrate, int rate, int stereo, int synched);
    Out_Module* outMod;
};

// The player reads these records by offset: on 32-bit Windows every field
// is one 4-byte word, without padding.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4, "32-bit layout expected");
static_assert(offsetof(Out_Module, hDllInstance) == 16, "Out_Module header");
static_assert(offsetof(Out_Module, Config) == 20, "Out_Module callbacks");
static_assert(offsetof(Out_Module, Open) == 36, "Out_Module Open");
static_assert(offsetof(Out_Module, GetWrittenTime) == 76, "Out_Module last field");
static_assert(sizeof(Out_Module) == 80, "Out_Module size");
static_assert(offsetof(In_Module, UsesOutputPlug) == 24, "In_Module header");
static_assert(offsetof(In_Module, Config) == 28, "In_Module callbacks");
static_assert(offsetof(In_Module, Play) == 56, "In_Module Play");
static_assert(offsetof(In_Module, Stop) == 72, "In_Module Stop");
static_assert(offsetof(In_Module, SAVSAInit) == 96, "In_Module services");
static_assert(offsetof(In_Module, dsp_dosamples) == 136, "In_Module DSP");
static_assert(offsetof(In_Module, SetInfo) == 144, "In_Module SetInfo");
static_assert(offsetof(In_Module, outMod) == 148, "In_Module outMod");
static_assert(sizeof(In_Module) == 152, "In_Module size");
#endif
