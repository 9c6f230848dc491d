#pragma once
// What a test needs to drive the engine the way a host does: songs it owns,
// and one stream's settings with the render state bound to them. Tests call
// the engine's own functions on these (renderSample(state, &done),
// renderBlock(state, ...), loadSongFile(path, &song)); nothing here stands
// in for them.
//
//   RenderRun run;
//   Song* loaded = nullptr;
//   ASSERT_EQ(loadSongFile(path, &loaded), 0);
//   run.playOwned(loaded);
//   run.settings.playOnce.store(1);
//   renderSample(run.state, &done);
//
// One thread renders through a run at a time; any thread may flip its
// settings' flags meanwhile, as with a host's settings.
#include <gtest/gtest.h>

#include <memory>

#include "engine/player_settings.h"
#include "engine/render_state.h"
#include "song/song.h"

struct SongDeleter {
    void operator()(Song* song) const { releaseSong(song); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;

inline SongPtr newSong() {
    SongPtr song(createSong());
    EXPECT_NE(song, nullptr);
    return song;
}

// A copy that owns its own records, for rendering the same song twice.
inline SongPtr copySong(const Song& song) {
    SongPtr copy = newSong();
    *copy = song;
    return copy;
}

// Default settings (nothing muted, looping) and a state bound to them with
// no song yet. A test may point the state at one song after another: the
// phase-step memo gives the same steps for any song, so samples do not
// depend on which song the state rendered before.
struct RenderRun {
    PlayerSettings settings = {{0, 0, 0, 0}, 0};
    RenderState state;
    SongPtr owned;  // a song the run itself keeps, from playOwned

    RenderRun() { startRenderState(state, nullptr, &settings); }

    // Keeps `song` (as loadSongFile or parseSongStream made it, or null)
    // until the run ends and points the state at it.
    void playOwned(Song* song) {
        owned.reset(song);
        state.song = song;
    }
    RenderRun(const RenderRun&) = delete;
    RenderRun& operator=(const RenderRun&) = delete;
};
