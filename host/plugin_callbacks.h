/*
 * Declares the __cdecl functions that fit the descriptor's callback slots; the start-up, volume,
 * pan, pause and output-time calls work through inModule, so the player must have filled in
 * hDllInstance and outMod before they run.
 */
#pragma once
// The plug-in's side of the descriptor: what the player calls.
#include "host/host_interface.h"

void __cdecl pluginConfig(HWND parent);
void __cdecl pluginAbout(HWND parent);
void __cdecl pluginInit();
void __cdecl pluginQuit();
void __cdecl pluginGetFileInfo(const char* file, char* title, int* length);
int __cdecl pluginInfoBox(const char* file, HWND parent);
int __cdecl pluginIsOurFile(const char* file);
int __cdecl pluginPlay(const char* file);
void __cdecl pluginPause();
void __cdecl pluginUnPause();
int __cdecl pluginIsPaused();
void __cdecl pluginStop();
int __cdecl pluginGetLength();
int __cdecl pluginGetOutputTime();
void __cdecl pluginSetOutputTime(int ms);
void __cdecl pluginSetVolume(int volume);
void __cdecl pluginSetPan(int pan);
void __cdecl pluginEQSet(int on, char data[10], int preamp);
