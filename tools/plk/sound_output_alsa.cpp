// The sound device through ALSA. The device is opened without blocking, so
// that a busy one is refused at once instead of waiting for its owner, and
// stays so: writes take what fits and waits have a timeout. A plugin may
// block all the same (the file plugin writes its file with plain blocking
// writes, retried through signals), so a watch thread times every call.
#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/output_format.h"
#include "song/song.h"
#include "tools/plk/sound_output.h"

// The watch over the calls into the device: when the current one began.
struct CallWatch {
    std::atomic<int64_t> callStarted{0};  // steady-clock milliseconds + 1; 0: no call under way
    const std::atomic<int>* stop = nullptr;
    int stallMilliseconds = 0;
    int stopMilliseconds = 0;
    SoundHangHandler hung = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    bool closing = false;
    std::thread thread;
};

struct SoundOutput {
    snd_pcm_t* pcm;
    snd_pcm_uframes_t bufferFrames;
    std::string name;
    CallWatch* watch;  // null until watched
};

namespace {

constexpr int WATCH_STEP_MILLISECONDS = 20;

int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks a call into the device for as long as it lasts.
class WatchedCall {
public:
    explicit WatchedCall(const SoundOutput* output) : watch_(output->watch) {
        if (watch_ != nullptr) watch_->callStarted.store(nowMilliseconds() + 1);
    }
    ~WatchedCall() {
        if (watch_ != nullptr) watch_->callStarted.store(0);
    }
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;

private:
    CallWatch* watch_;
};

void watchCalls(CallWatch* watch) {
    int64_t stopSeen = 0;
    std::unique_lock<std::mutex> lock(watch->mutex);
    while (!watch->closing) {
        watch->wake.wait_for(lock, std::chrono::milliseconds(WATCH_STEP_MILLISECONDS));
        const int64_t now = nowMilliseconds();
        if (watch->stop->load() != 0 && stopSeen == 0) stopSeen = now;
        const int64_t started = watch->callStarted.load();
        if (started == 0) continue;
        const int64_t since = started - 1;
        const int64_t blockedSinceStop = now - (stopSeen > since ? stopSeen : since);
        if (stopSeen != 0 && blockedSinceStop >= watch->stopMilliseconds) watch->hung(true);
        if (now - since >= watch->stallMilliseconds) watch->hung(false);
    }
}

void endWatch(SoundOutput* output) {
    CallWatch* watch = output->watch;
    if (watch == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->closing = true;
    }
    watch->wake.notify_all();
    watch->thread.join();
    delete watch;
    output->watch = nullptr;
}

// A queue of about 50 ms in steps of about 10 ms: a key is heard within
// the queue's length plus one step of the player's loop, and an idle
// machine refills a 10 ms step long before the queue runs dry.
constexpr unsigned BUFFER_MICROSECONDS = 50000;
constexpr unsigned PERIOD_MICROSECONDS = 10000;
constexpr int FINISH_TIMEOUT_MILLISECONDS = 1500;

std::string alsaReason(const char* what, int error) { return std::string(what) + ": " + snd_strerror(error); }

std::string failure(const SoundOutput* output, int error) {
    return "the sound device '" + output->name + "' failed: " + snd_strerror(error);
}

// False with *reason set when the device cannot play our format.
bool configure(SoundOutput* output, std::string* reason) {
    snd_pcm_t* pcm = output->pcm;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int error = snd_pcm_hw_params_any(pcm, hw);
    if (error < 0) {
        *reason = alsaReason("cannot read what the device can do", error);
        return false;
    }
    if ((error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (error = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16)) < 0 ||
        (error = snd_pcm_hw_params_set_channels(pcm, hw, OUTPUT_CHANNELS)) < 0) {
        *reason = alsaReason("the device does not play 16-bit mono samples (try the 'default' or a 'plughw:' device)",
                             error);
        return false;
    }
    unsigned rate = SAMPLE_RATE;
    if ((error = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)) < 0) {
        *reason = alsaReason("the device does not play 44100 Hz (try the 'default' or a 'plughw:' device)", error);
        return false;
    }
    unsigned bufferTime = BUFFER_MICROSECONDS;
    unsigned periodTime = PERIOD_MICROSECONDS;
    int direction = 0;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, &direction);
    direction = 0;
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, &direction);
    if ((error = snd_pcm_hw_params(pcm, hw)) < 0) {
        *reason = alsaReason("cannot set the device up", error);
        return false;
    }
    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_hw_params_get_buffer_size(hw, &output->bufferFrames);
    snd_pcm_hw_params_get_period_size(hw, &periodFrames, &direction);

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    // Start as soon as one step is queued; wake the waiter when a tick of
    // the song fits, the piece the player renders at a time.
    snd_pcm_sw_params_set_start_threshold(pcm, sw, periodFrames);
    snd_pcm_uframes_t wakeFrames = SAMPLES_PER_TICK < output->bufferFrames ? SAMPLES_PER_TICK : output->bufferFrames;
    if (wakeFrames < periodFrames) wakeFrames = periodFrames;
    snd_pcm_sw_params_set_avail_min(pcm, sw, wakeFrames);
    if ((error = snd_pcm_sw_params(pcm, sw)) < 0) {
        *reason = alsaReason("cannot set the device up", error);
        return false;
    }
    return true;
}

// After an underrun (the player paused, or the machine was busy) or a
// suspend, the device is made ready again. False when it cannot be.
bool recover(snd_pcm_t* pcm, int error) { return snd_pcm_recover(pcm, error, 1) >= 0; }

// ALSA's own messages (file and line in alsa-lib) would only repeat ours.
extern "C" void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

std::string whyNotOpened(const char* name, int error) {
    const std::string quoted = std::string("'") + name + "'";
    if (error == -EBUSY) return "the sound device " + quoted + " is busy (another program uses it)";
    if (error == -ENOENT)
        return "there is no sound device " + quoted + " (a sound card, or a name from 'aplay -L' for --device)";
    return alsaReason(("cannot open the sound device " + quoted).c_str(), error);
}

// What closing the device takes, under the watch.
void closeDevice(SoundOutput* output, bool finish) {
    if (finish) {
        // Draining without blocking: it starts a stream that never reached
        // its start threshold, and the wait is bounded.
        snd_pcm_drain(output->pcm);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FINISH_TIMEOUT_MILLISECONDS);
        while (snd_pcm_state(output->pcm) == SND_PCM_STATE_DRAINING && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    snd_pcm_drop(output->pcm);
    snd_pcm_close(output->pcm);
}

}  // namespace

SoundOutput* openSoundOutput(const char* device, std::string* reason) {
    snd_lib_error_set_handler(ignoreAlsaMessage);
    const char* name = device != nullptr ? device : "default";
    snd_pcm_t* pcm = nullptr;
    const int error = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0) {
        *reason = whyNotOpened(name, error);
        return nullptr;
    }
    SoundOutput* output = new SoundOutput{pcm, 0, name, nullptr};
    if (!configure(output, reason)) {
        *reason = std::string("sound device '") + name + "': " + *reason;
        snd_pcm_close(pcm);
        delete output;
        return nullptr;
    }
    return output;
}

void watchSoundOutput(SoundOutput* output, const std::atomic<int>* stop, int stallMilliseconds,
                      int stopMilliseconds, SoundHangHandler hung) {
    if (output->watch != nullptr) return;
    CallWatch* watch = new CallWatch;
    watch->stop = stop;
    watch->stallMilliseconds = stallMilliseconds;
    watch->stopMilliseconds = stopMilliseconds;
    watch->hung = hung;
    // The watch takes no signal: they are for the player's thread.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    watch->thread = std::thread(watchCalls, watch);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    output->watch = watch;
}

int soundRoom(SoundOutput* output, std::string* reason) {
    const WatchedCall call(output);
    snd_pcm_sframes_t room = snd_pcm_avail(output->pcm);
    if (room < 0) {
        if (!recover(output->pcm, static_cast<int>(room))) {
            *reason = failure(output, static_cast<int>(room));
            return -1;
        }
        room = snd_pcm_avail(output->pcm);
        if (room < 0) {
            *reason = failure(output, static_cast<int>(room));
            return -1;
        }
    }
    // Right after an underrun the count can exceed the queue.
    if (static_cast<snd_pcm_uframes_t>(room) > output->bufferFrames) room = static_cast<snd_pcm_sframes_t>(output->bufferFrames);
    return static_cast<int>(room);
}

bool writeSound(SoundOutput* output, const int16_t* samples, int count, std::string* reason) {
    const WatchedCall call(output);
    while (count > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(output->pcm, samples, static_cast<snd_pcm_uframes_t>(count));
        if (written == -EAGAIN) {
            snd_pcm_wait(output->pcm, 10);
            continue;
        }
        if (written < 0) {
            if (recover(output->pcm, static_cast<int>(written))) continue;
            *reason = failure(output, static_cast<int>(written));
            return false;
        }
        samples += written;
        count -= static_cast<int>(written);
    }
    return true;
}

void waitForSoundRoom(SoundOutput* output, int samples, int milliseconds) {
    const WatchedCall call(output);
    const snd_pcm_sframes_t room = snd_pcm_avail(output->pcm);
    if (room >= 0 && (room >= samples || static_cast<snd_pcm_uframes_t>(room) >= output->bufferFrames)) return;
    // After an underrun the wait fails at once; sleep instead of spinning.
    if (snd_pcm_wait(output->pcm, milliseconds) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void flushSound(SoundOutput* output) {
    const WatchedCall call(output);
    if (snd_pcm_state(output->pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(output->pcm);
}

uint64_t soundQueued(SoundOutput* output) {
    const WatchedCall call(output);
    const snd_pcm_state_t state = snd_pcm_state(output->pcm);
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED && state != SND_PCM_STATE_DRAINING)
        return 0;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(output->pcm, &delay) < 0 || delay < 0) return 0;
    return static_cast<uint64_t>(delay);
}

int soundQueueCapacity(const SoundOutput* output) { return static_cast<int>(output->bufferFrames); }

void closeSoundOutput(SoundOutput* output, bool finish) {
    if (output == nullptr) return;
    {
        // Dropping writes out what the file plugin holds, and closing
        // waits for a pipe's reader to end: both may block.
        const WatchedCall call(output);
        closeDevice(output, finish);
    }
    endWatch(output);
    delete output;
}
