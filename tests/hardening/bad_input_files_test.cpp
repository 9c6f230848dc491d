// Song files that are not what they should be, each with the outcome the
// player gives it. "Loads" means loadSongFile returns 0 with no message and
// the song shown; "fails" means result 1, "couldn't load file" and no song.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "song/song_file.h"
#include "tests/support/fixtures.h"
#include "tests/support/messages.h"
#include "tests/support/render_fixture.h"

namespace {

enum Outcome {
    LOADS_PATTERN,  // loads, with exactly the steps of the packed pattern
    LOADS_EMPTY,    // loads, with every step empty
    FAILS,          // "couldn't load file", result 1, no song
    LOADS_READABLE, // loads the steps of whatever a read gets past a lock
};

// Makes the file (or whatever stands at the path), and undoes it.
struct Arrangement {
    std::string path;
    std::function<void()> undo = [] {};
    bool readable = true;  // whether another reader gets the bytes
};

struct FileCase {
    const char* name;
    Outcome outcome;
    std::function<Arrangement(const std::string& songText)> arrange;
};

// Test names say which case; this keeps gtest from printing the record's bytes.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

Pattern drumsAndBass() {
    Pattern pattern = emptyPattern();
    pattern.steps[CHANNEL_BASS][0] = makeStep('Q', 5, 0x40);
    pattern.steps[CHANNEL_DRUMS][0] = makeStep('Z');
    pattern.steps[CHANNEL_DRUMS][4] = makeStep('B', 0, NO_VOLUME, 'F', 0x03);
    return pattern;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A file of `size` bytes that ends with `tail`, the rest a hole that reads
// as NUL bytes and takes no disk space.
void writeSparseFile(const std::string& path, uint64_t size, const std::string& tail) {
    std::filesystem::remove(path);
    { std::ofstream create(path, std::ios::binary); }
    std::filesystem::resize_file(path, size - tail.size());
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

Arrangement plainFile(const std::string& name, const std::string& content) {
    Arrangement a{tempPath(name)};
    writeFile(a.path, content);
    a.undo = [path = a.path] { std::filesystem::remove(path); };
    return a;
}

// A song file 300 characters deep in nested directories.
Arrangement longPath(const std::string& text, bool createFile) {
    std::filesystem::path dir = tempPath("long_path");
    const std::filesystem::path top = dir;
    const std::string level = "nested_directory_level";
    // Each level leaves room for a separator, a name of at least one
    // character and ".plk" (6 characters), however long the temp path is.
    while (dir.string().size() + 1 + level.size() + 6 <= 300) dir /= level;
    std::string path = (dir / "s").string();
    if (path.size() + 4 < 300) path += std::string(300 - path.size() - 4, 'x');
    path += ".plk";
    Arrangement a{path};
    a.undo = [top] {
        std::error_code ignored;
        std::filesystem::remove_all(top, ignored);
    };
    if (createFile) {
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        writeFile(path, text);
    }
    return a;
}

#ifdef _WIN32
bool anotherReaderGetsBytes(const std::string& path) {
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader == INVALID_HANDLE_VALUE) return false;
    char byte = 0;
    DWORD got = 0;
    const bool read = ReadFile(reader, &byte, 1, &got, nullptr) && got == 1;
    CloseHandle(reader);
    return read;
}
#endif

constexpr uint64_t MEBIBYTE = 1024 * 1024;

const std::vector<FileCase>& fileCases() {
    static const std::vector<FileCase> cases = {
        {"ZeroLengthFile", LOADS_EMPTY,
         [](const std::string&) { return plainFile("zero_length.plk", ""); }},
        {"DirectoryGivenAsSong", FAILS,
         [](const std::string&) {
             Arrangement a{tempPath("directory.plk")};
             std::filesystem::create_directory(a.path);
             a.undo = [path = a.path] { std::filesystem::remove_all(path); };
             return a;
         }},
        {"MissingFileAtPathOf300Characters", FAILS,
         [](const std::string& text) { return longPath(text, false); }},
        // A song text after 300 MiB of NUL bytes: the whole file is read
        // once into memory, scanned, and freed before the song is built.
        {"SongAfter300MebibytesOfNothing", LOADS_PATTERN,
         [](const std::string& text) {
             Arrangement a{tempPath("huge.plk")};
             writeSparseFile(a.path, 300 * MEBIBYTE, text);
             a.undo = [path = a.path] { std::filesystem::remove(path); };
             return a;
         }},
        {"TextBeforeTheSongAndLineBreakAfter", LOADS_PATTERN,
         [](const std::string& text) { return plainFile("with_words.plk", "a song:\r\n" + text + "\r\n"); }},
#ifdef _WIN32
        // A 32-bit process refuses anything this large before it allocates.
        {"FileOf1500Mebibytes", FAILS,
         [](const std::string& text) {
             Arrangement a{tempPath("too_large.plk")};
             writeSparseFile(a.path, 1500 * MEBIBYTE, text);
             a.undo = [path = a.path] { std::filesystem::remove(path); };
             return a;
         }},
        // Another program holds the file open without sharing it: it cannot
        // be opened.
        {"FileLockedByAnotherHandle", FAILS,
         [](const std::string& text) {
             Arrangement a = plainFile("locked.plk", text);
             HANDLE holder = CreateFileA(a.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             EXPECT_NE(holder, INVALID_HANDLE_VALUE);
             a.undo = [holder, path = a.path] {
                 CloseHandle(holder);
                 std::filesystem::remove(path);
             };
             return a;
         }},
        // A file whose bytes another handle has locked opens, but where the
        // lock binds readers (Windows) the read gets nothing: no marker is
        // found and the song is empty. Where it does not (Wine), the song
        // loads whole.
        {"FileWithLockedBytes", LOADS_READABLE,
         [](const std::string& text) {
             Arrangement a = plainFile("range_locked.plk", text);
             HANDLE holder = CreateFileA(a.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
             EXPECT_NE(holder, INVALID_HANDLE_VALUE);
             EXPECT_TRUE(LockFile(holder, 0, 0, 0x10000, 0));
             a.readable = anotherReaderGetsBytes(a.path);
             a.undo = [holder, path = a.path] {
                 UnlockFile(holder, 0, 0, 0x10000, 0);
                 CloseHandle(holder);
                 std::filesystem::remove(path);
             };
             return a;
         }},
#else
        // Windows paths end at 260 characters, so there only the missing
        // file above applies.
        {"SongAtPathOf300Characters", LOADS_PATTERN,
         [](const std::string& text) { return longPath(text, true); }},
        // A named pipe with no writer: refused at once, not waited on.
        {"NamedPipeGivenAsSong", FAILS,
         [](const std::string&) {
             Arrangement a{tempPath("pipe.plk")};
             std::filesystem::remove(a.path);
             EXPECT_EQ(mkfifo(a.path.c_str(), 0600), 0);
             a.undo = [path = a.path] { std::filesystem::remove(path); };
             return a;
         }},
#endif
#ifdef __linux__
        // Deleted after it was opened: the open descriptor still reads the
        // whole file, so the song loads.
        {"FileDeletedWhileOpen", LOADS_PATTERN,
         [](const std::string& text) {
             Arrangement opened = plainFile("deleted.plk", text);
             const int fd = open(opened.path.c_str(), O_RDONLY);
             EXPECT_GE(fd, 0);
             std::filesystem::remove(opened.path);
             Arrangement a{"/proc/self/fd/" + std::to_string(fd)};
             a.undo = [fd] { close(fd); };
             return a;
         }},
#endif
    };
    return cases;
}

class BadInputFile : public testing::TestWithParam<FileCase> {
protected:
    void SetUp() override { clearShownMessages(); }
};

TEST_P(BadInputFile, LoadsOrFailsAsTheTableSays) {
    const FileCase& c = GetParam();
    const Pattern pattern = drumsAndBass();
    Arrangement arranged = c.arrange(songText(pattern));
    Song* loaded = nullptr;
    const int result = loadSongFile(arranged.path.c_str(), &loaded);
    const SongPtr owned(loaded);
    arranged.undo();

    if (c.outcome == FAILS) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(shownMessages(), std::vector<std::string>{"couldn't load file"});
        EXPECT_EQ(loaded, nullptr);
        return;
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(shownMessages().empty());
    ASSERT_NE(loaded, nullptr);
    const bool whole = c.outcome == LOADS_PATTERN || (c.outcome == LOADS_READABLE && arranged.readable);
    const Pattern expected = whole ? pattern : emptyPattern();
    EXPECT_TRUE(samePattern(patternOfSong(*loaded), expected));
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputFile, testing::ValuesIn(fileCases()),
                         [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

}  // namespace
