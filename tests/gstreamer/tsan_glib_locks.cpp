// GLib's locks as ThreadSanitizer sees them, for programs built with it.
//
// On Linux GLib's GMutex and GCond wait and wake through futexes of their
// own, which ThreadSanitizer does not see: every field GStreamer guards with
// an object lock would look unguarded to it. This program's definitions
// come first for every library that calls them; each calls GLib's own and
// tells ThreadSanitizer what it did (a lock is acquired, released, or a
// wake-up passes from one thread to another). GRecMutex and GRWLock are
// pthread locks, which it sees already.
#include <dlfcn.h>
#include <glib.h>
#include <sanitizer/tsan_interface.h>

namespace {

template <typename Function>
Function glibOwn(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// Locks are told as acquire and release of their address: GLib makes
// them on one thread and hands them over through its own atomics, which
// ThreadSanitizer does not see either, so it is not told of them as locks
// (it would take their first use for a race with their making).
void g_mutex_lock(GMutex* mutex) {
    static const auto own = glibOwn<void (*)(GMutex*)>("g_mutex_lock");
    own(mutex);
    __tsan_acquire(mutex);
}

gboolean g_mutex_trylock(GMutex* mutex) {
    static const auto own = glibOwn<gboolean (*)(GMutex*)>("g_mutex_trylock");
    const gboolean locked = own(mutex);
    if (locked) __tsan_acquire(mutex);
    return locked;
}

void g_mutex_unlock(GMutex* mutex) {
    static const auto own = glibOwn<void (*)(GMutex*)>("g_mutex_unlock");
    __tsan_release(mutex);
    own(mutex);
}

void g_cond_signal(GCond* cond) {
    static const auto own = glibOwn<void (*)(GCond*)>("g_cond_signal");
    __tsan_release(cond);
    own(cond);
}

void g_cond_broadcast(GCond* cond) {
    static const auto own = glibOwn<void (*)(GCond*)>("g_cond_broadcast");
    __tsan_release(cond);
    own(cond);
}

// The wait lets go of the mutex and takes it again inside GLib.
void g_cond_wait(GCond* cond, GMutex* mutex) {
    static const auto own = glibOwn<void (*)(GCond*, GMutex*)>("g_cond_wait");
    __tsan_release(mutex);
    own(cond, mutex);
    __tsan_acquire(mutex);
    __tsan_acquire(cond);
}

gboolean g_cond_wait_until(GCond* cond, GMutex* mutex, gint64 endTime) {
    static const auto own = glibOwn<gboolean (*)(GCond*, GMutex*, gint64)>("g_cond_wait_until");
    __tsan_release(mutex);
    const gboolean woken = own(cond, mutex, endTime);
    __tsan_acquire(mutex);
    __tsan_acquire(cond);
    return woken;
}

// Work handed to a thread pool (GStreamer's tasks run so) passes through
// GLib's own queue: the push comes before the work runs.
namespace {

char poolHandOver;

struct PoolWork {
    GFunc func;
    gpointer userData;
};

void runPoolWork(gpointer data, gpointer work) {
    __tsan_acquire(&poolHandOver);
    const PoolWork* pool = static_cast<const PoolWork*>(work);
    pool->func(data, pool->userData);
}

}  // namespace

// The pool's work function is wrapped; the wrapping lives as long as the
// program (pools are few, and made once).
GThreadPool* g_thread_pool_new(GFunc func, gpointer userData, gint maxThreads, gboolean exclusive,
                               GError** error) {
    static const auto own =
        glibOwn<GThreadPool* (*)(GFunc, gpointer, gint, gboolean, GError**)>("g_thread_pool_new");
    PoolWork* work = new PoolWork{func, userData};
    return own(runPoolWork, work, maxThreads, exclusive, error);
}

gboolean g_thread_pool_push(GThreadPool* pool, gpointer data, GError** error) {
    static const auto own = glibOwn<gboolean (*)(GThreadPool*, gpointer, GError**)>("g_thread_pool_push");
    __tsan_release(&poolHandOver);
    return own(pool, data, error);
}

}  // extern "C"
