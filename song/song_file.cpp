// Loading a song file: read, decode, parse, and make it the current song.
#include "song/song_file.h"

#include "platform/file_read.h"
#include "platform/message.h"
#include "song/song_stream.h"
#include "song/song_text.h"

Song* currentSong = nullptr;

namespace {

int failLoad() {
    showMessage("couldn't load file");
    return 1;
}

}  // namespace

int loadSongFile(const char* path) {
    uint8_t* text = nullptr;
    size_t textLength = 0;
    if (readWholeFile(path, &text, &textLength) != FILE_READ_OK) return failLoad();

    uint8_t stream[SONG_STREAM_SIZE];
    int streamLength = decodeSongText(reinterpret_cast<const char*>(text), textLength, stream);
    freeFileData(text);

    Song* song = parseSongStream(stream, streamLength);
    if (song == nullptr) return failLoad();
    // Play always stops the previous song first, and the decode thread (or
    // Play itself) releases it, so no song is held here.
    currentSong = song;
    return 0;
}
