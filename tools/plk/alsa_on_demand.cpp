// ALSA's library for plk play, loaded when a sound device is first opened
// rather than with the program: every other command (plk render above all)
// then starts without mapping and relocating it, a good part of a short
// render's start-up. The functions below, each named as ALSA's own, are the
// ones sound_output_alsa.cpp calls; each forwards to the library's. They are
// hidden, so that the library, once loaded, never binds to them instead of
// its own. Without the library every call fails, and snd_pcm_open's error
// reads as an instruction to install it.
#include <dlfcn.h>

#include <cerrno>

#pragma GCC visibility push(hidden)
#include <alsa/asoundlib.h>

namespace {

// A code no ALSA call returns, for every call when the library is missing.
constexpr int NO_LIBRARY = -ELIBACC;

void* alsaLibrary() {
    static void* const handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <typename Function>
Function* alsaFunction(const char* name) {
    void* const handle = alsaLibrary();
    return handle != nullptr ? reinterpret_cast<Function*>(dlsym(handle, name)) : nullptr;
}

}  // namespace

// The library's function `name` (looked up once), called with the arguments,
// or `missing` when there is no such function.
#define ALSA_CALL(name, missing, ...)                                        \
    do {                                                                     \
        static auto* const real = alsaFunction<decltype(name)>(#name);       \
        return real != nullptr ? real(__VA_ARGS__) : (missing);              \
    } while (0)

extern "C" {

int snd_lib_error_set_handler(snd_lib_error_handler_t handler) {
    ALSA_CALL(snd_lib_error_set_handler, NO_LIBRARY, handler);
}

const char* snd_strerror(int error) {
    if (error == NO_LIBRARY && alsaLibrary() == nullptr)
        return "ALSA's library libasound.so.2 is missing (Debian: apt-get install libasound2)";
    ALSA_CALL(snd_strerror, "unknown error", error);
}

int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) {
    ALSA_CALL(snd_pcm_open, NO_LIBRARY, pcm, name, stream, mode);
}

int snd_pcm_close(snd_pcm_t* pcm) { ALSA_CALL(snd_pcm_close, NO_LIBRARY, pcm); }
int snd_pcm_drain(snd_pcm_t* pcm) { ALSA_CALL(snd_pcm_drain, NO_LIBRARY, pcm); }
int snd_pcm_drop(snd_pcm_t* pcm) { ALSA_CALL(snd_pcm_drop, NO_LIBRARY, pcm); }
int snd_pcm_start(snd_pcm_t* pcm) { ALSA_CALL(snd_pcm_start, NO_LIBRARY, pcm); }
snd_pcm_state_t snd_pcm_state(snd_pcm_t* pcm) { ALSA_CALL(snd_pcm_state, SND_PCM_STATE_DISCONNECTED, pcm); }
snd_pcm_sframes_t snd_pcm_avail(snd_pcm_t* pcm) { ALSA_CALL(snd_pcm_avail, NO_LIBRARY, pcm); }
int snd_pcm_delay(snd_pcm_t* pcm, snd_pcm_sframes_t* delay) { ALSA_CALL(snd_pcm_delay, NO_LIBRARY, pcm, delay); }
int snd_pcm_wait(snd_pcm_t* pcm, int timeout) { ALSA_CALL(snd_pcm_wait, NO_LIBRARY, pcm, timeout); }
int snd_pcm_recover(snd_pcm_t* pcm, int error, int silent) {
    ALSA_CALL(snd_pcm_recover, NO_LIBRARY, pcm, error, silent);
}
snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size) {
    ALSA_CALL(snd_pcm_writei, NO_LIBRARY, pcm, buffer, size);
}

size_t snd_pcm_hw_params_sizeof(void) { ALSA_CALL(snd_pcm_hw_params_sizeof, 0); }
int snd_pcm_hw_params(snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
    ALSA_CALL(snd_pcm_hw_params, NO_LIBRARY, pcm, params);
}
int snd_pcm_hw_params_any(snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
    ALSA_CALL(snd_pcm_hw_params_any, NO_LIBRARY, pcm, params);
}
int snd_pcm_hw_params_get_buffer_size(const snd_pcm_hw_params_t* params, snd_pcm_uframes_t* frames) {
    ALSA_CALL(snd_pcm_hw_params_get_buffer_size, NO_LIBRARY, params, frames);
}
int snd_pcm_hw_params_get_period_size(const snd_pcm_hw_params_t* params, snd_pcm_uframes_t* frames, int* direction) {
    ALSA_CALL(snd_pcm_hw_params_get_period_size, NO_LIBRARY, params, frames, direction);
}
int snd_pcm_hw_params_set_access(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_access_t access) {
    ALSA_CALL(snd_pcm_hw_params_set_access, NO_LIBRARY, pcm, params, access);
}
int snd_pcm_hw_params_set_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_format_t format) {
    ALSA_CALL(snd_pcm_hw_params_set_format, NO_LIBRARY, pcm, params, format);
}
int snd_pcm_hw_params_set_channels(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, unsigned int channels) {
    ALSA_CALL(snd_pcm_hw_params_set_channels, NO_LIBRARY, pcm, params, channels);
}
int snd_pcm_hw_params_set_rate(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, unsigned int rate, int direction) {
    ALSA_CALL(snd_pcm_hw_params_set_rate, NO_LIBRARY, pcm, params, rate, direction);
}
int snd_pcm_hw_params_set_buffer_time_near(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, unsigned int* time,
                                           int* direction) {
    ALSA_CALL(snd_pcm_hw_params_set_buffer_time_near, NO_LIBRARY, pcm, params, time, direction);
}
int snd_pcm_hw_params_set_period_time_near(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, unsigned int* time,
                                           int* direction) {
    ALSA_CALL(snd_pcm_hw_params_set_period_time_near, NO_LIBRARY, pcm, params, time, direction);
}

size_t snd_pcm_sw_params_sizeof(void) { ALSA_CALL(snd_pcm_sw_params_sizeof, 0); }
int snd_pcm_sw_params(snd_pcm_t* pcm, snd_pcm_sw_params_t* params) {
    ALSA_CALL(snd_pcm_sw_params, NO_LIBRARY, pcm, params);
}
int snd_pcm_sw_params_current(snd_pcm_t* pcm, snd_pcm_sw_params_t* params) {
    ALSA_CALL(snd_pcm_sw_params_current, NO_LIBRARY, pcm, params);
}
int snd_pcm_sw_params_set_start_threshold(snd_pcm_t* pcm, snd_pcm_sw_params_t* params, snd_pcm_uframes_t frames) {
    ALSA_CALL(snd_pcm_sw_params_set_start_threshold, NO_LIBRARY, pcm, params, frames);
}
int snd_pcm_sw_params_set_avail_min(snd_pcm_t* pcm, snd_pcm_sw_params_t* params, snd_pcm_uframes_t frames) {
    ALSA_CALL(snd_pcm_sw_params_set_avail_min, NO_LIBRARY, pcm, params, frames);
}

}  // extern "C"

#pragma GCC visibility pop
