// Loading a song file: read it whole, then decode it.
#include "song/song_file.h"

#include "platform/file_read.h"
#include "platform/message.h"
#include "song/song_codec.h"

namespace {

int failLoad() {
    showMessage("couldn't load file");
    return 1;
}

}  // namespace

int loadSongFile(const char* path, Song** loaded) {
    uint8_t* text = nullptr;
    size_t textLength = 0;
    if (readWholeFile(path, &text, &textLength) != FILE_READ_OK) return failLoad();
    Song* song = decodeSong(text, textLength);
    freeFileData(text);
    if (song == nullptr) return failLoad();
    *loaded = song;
    return 0;
}
