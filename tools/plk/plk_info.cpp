// plk info: what a listener wants to know about a song before playing it,
// from its rows alone (nothing is rendered).
#include <cstdio>
#include <string>
#include <vector>

#include "engine/song_timeline.h"
#include "song/song_writer.h"
#include "tools/common/shown_text.h"
#include "tools/plk/commands.h"
#include "tools/plk/input_file.h"
#include "tools/plk/output_file.h"
#include "tools/plk/plk_command_line.h"
#include "tools/plk/song_time.h"

namespace {

// Reads one song and reports facts about it, either as aligned text or as a single JSON object.
// runInfo checks the arguments and opens the file as a Player, and factsOf copies what is needed
// from the player's timeline and the decode report into a SongFacts. The player is then released,
// and jsonFacts or textFacts builds the complete output from that struct before anything is
// written. Both forms go through the same list helpers, so they give the same values in the same
// order.
const char* const INFO_USAGE =
    "usage: plk info [--json] SONG.plk\n"
    "\n"
    "Describes the song as the player plays it: the length of one pass of the\n"
    "pattern (in samples at 44100 Hz and as m:ss.mmm), how the pass ends (after\n"
    "row 63, or at a row with effect D), whether the song loops or its clock\n"
    "stops (speed 0) and at which sample, the speeds it sets, the channels that\n"
    "have notes, the effects it uses, and how much the file holds.\n"
    "\n"
    "A row with effect F and speed 0 stops the clock for good once the first\n"
    "tick of that row (882 samples) is over; during that tick the rest of the\n"
    "pattern passes unplayed, one row a sample, ending the pattern every 64\n"
    "samples. From the stop on no row is played and the pattern never ends\n"
    "again; the notes hold (their effects run on). The stop is where plk play\n"
    "and the GStreamer decoder end such a song, and 'plk render SONG OUT\n"
    "--samples N' with N = clock_stops_at renders up to it.\n"
    "\n"
    "With --json, one object with these keys:\n"
    "  file                 the path given, as UTF-8: a byte that is no part of\n"
    "                       a UTF-8 character is given as U+FFFD (\\ufffd); on\n"
    "                       Windows the name is converted from the ANSI code page\n"
    "  song_data            \"intact\", \"not_found\" (no song in the file: it plays\n"
    "                       silence) or \"damaged\" (cut short or corrupt)\n"
    "  pass_samples         samples of the first pass\n"
    "  pass_time            the same as \"m:ss.mmm\"\n"
    "  ending               \"last_row\" or \"break\" (the first pass always ends)\n"
    "  break_row            the row with effect D that ends the pass, or null\n"
    "  loops                true when the pattern goes on ending and starting\n"
    "                       again for as long as it plays\n"
    "  clock_stops_at       the samples played before the clock stops (the end\n"
    "                       of the tick that set speed 0), or null\n"
    "  pattern_ends_before_stop  pattern ends before the clock stops (that\n"
    "                       tick's among them), or null\n"
    "  speeds               ticks per row: the start speed 7, then each speed an\n"
    "                       effect F sets, in row order, without repeats\n"
    "  channels_with_notes  the channels (A, B, Bass, Drums) that have a note\n"
    "  effects              the effect characters the steps use, e.g. [\"0\", \"F\"]\n"
    "  stream_bytes         bytes of the decoded song stream (0 to 1280)\n"
    "  steps                steps that are not empty, of 256\n"
    "\n"
    "Exit status: 0 done, 1 the file cannot be read or the output cannot be\n"
    "written, 2 bad arguments.\n";

// The flag says whether an option takes a value. The entry with the null name ends the table, so
// new options go before it.
const OptionSpec INFO_OPTIONS[] = {{"--json", false}, {nullptr, false}};
const CommandSpec INFO = {&PLK_TOOL, "info", INFO_USAGE, INFO_OPTIONS};

// Holds its own copies, so it stays usable after the player is released. factsOf initialises the
// members by position: reordering them here means reordering them there.
struct SongFacts {
    SongDataState state;
    int streamBytes;
    PassTiming timing;
    // Begins with INITIAL_SPEED and so is never empty, which is why textFacts has no wording for a
    // song without speeds.
    std::vector<int> speeds;
    std::vector<int> channelsWithNotes;
    std::vector<char> effects;  // in code order
    int steps;
};

// The order of these characters is the order in which effects are listed, in JSON and in text. An
// effect that is not in this string is left out of the list.
const char* const EFFECT_NAMES = "01234ACDF";

// Compares the whole 32-bit value, so 0x146 is not taken for 'F' (0x46). The loop ends at the
// terminator without comparing it, so an effect of 0 is not a named one.
bool isNamedEffect(int32_t effect) {
    for (const char* at = EFFECT_NAMES; *at; ++at) {
        if (effect == *at) return true;
    }
    return false;
}

// Keeps the order of first appearance, which the lists of facts rely on. With 7 already held,
// adding 3, 7 and 3 leaves 7, 3. A linear search is enough for lists this short.
template <typename T>
void addOnce(std::vector<T>& list, T value) {
    for (const T& held : list) {
        if (held == value) return;
    }
    list.push_back(value);
}

SongFacts factsOf(const SongTimeline& timeline, const SongDecodeReport& report) {
    SongFacts facts{report.state, report.streamBytes, timeline.firstPass, {INITIAL_SPEED}, {}, {}, 0};
    const Pattern pattern = patternOfSong(timeline.loaded);
    // Rows are the outer loop so that speeds come out in row order. With F setting 3 on row 4 of
    // the last channel and 5 on row 10 of the first, the list is 7, 3, 5; with the loops swapped
    // it would be 7, 5, 3.
    for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            const Step& step = pattern.steps[c][row];
            // Only the low four bits of the parameter are the speed: 0x13 gives 3. A speed of 0,
            // the one that stops the clock, is listed like the others.
            if (step.effect == 'F') addOnce(facts.speeds, static_cast<int>(step.param & 0x0F));
        }
    }
    // Here channels are the outer loop, so channelsWithNotes comes out in ascending channel order
    // wherever the notes lie.
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        for (const Step& step : pattern.steps[c]) {
            // The low byte of the key alone decides whether a step has a note; a key with only
            // higher bits set does not count.
            if ((step.key & 0xFF) != 0) addOnce(facts.channelsWithNotes, c);
            if (!sameStep(step, EMPTY_STEP)) facts.steps += 1;
        }
    }
    // Going through the names first, and the steps inside, sorts the effects by EFFECT_NAMES
    // instead of by where they occur in the pattern.
    for (const char* at = EFFECT_NAMES; *at; ++at) {
        for (const auto& channel : pattern.steps) {
            for (const Step& step : channel) {
                if (step.effect == *at && isNamedEffect(step.effect)) addOnce(facts.effects, *at);
            }
        }
    }
    return facts;
}

const char* stateKey(SongDataState state) {
    switch (state) {
        case SONG_DATA_INTACT: return "intact";
        case SONG_DATA_NOT_FOUND: return "not_found";
        case SONG_DATA_DAMAGED: return "damaged";
    }
    // Reached only by a value that matches no case. Leaving out a default lets a compiler warn
    // when a new state has no key here.
    return "unknown";
}

const char* endingKey(PassEnding ending) {
    switch (ending) {
        case PASS_ENDS_AFTER_LAST_ROW: return "last_row";
        case PASS_ENDS_AT_BREAK: return "break";
    }
    return "unknown";
}

// A JSON string of `text`, valid UTF-8 whatever the bytes: each byte that is
// no part of a UTF-8 character becomes U+FFFD.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = utf8CharacterBytes(text, at);
        // Stepping on by a single byte keeps the loop moving and gives one U+FFFD for each stray
        // byte, so a valid character right after it is still kept.
        if (length == 0) {
            out += "\\ufffd";
            at += 1;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            // Copies all bytes of a character at once, so multi-byte characters stay as raw UTF-8
            // and are not escaped.
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

// The value is computed by the caller even when it is not given, but it is then dropped, so it
// need not mean anything in that case.
std::string numberOrNull(bool given, uint64_t value) { return given ? std::to_string(value) : "null"; }

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    // The separator goes before each item but the first, so an empty list gives an empty string
    // and one item stands alone.
    for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
    return out;
}

std::vector<std::string> speedTexts(const SongFacts& facts) {
    std::vector<std::string> out;
    for (int speed : facts.speeds) out.push_back(std::to_string(speed));
    return out;
}

// Quoted names are for the JSON array, bare ones for the text form. The indexes come from factsOf,
// which keeps them below CHANNEL_COUNT as CHANNEL_NAMES needs.
std::vector<std::string> channelTexts(const SongFacts& facts, bool quoted) {
    std::vector<std::string> out;
    for (int c : facts.channelsWithNotes) out.push_back(quoted ? jsonString(CHANNEL_NAMES[c]) : CHANNEL_NAMES[c]);
    return out;
}

std::vector<std::string> effectTexts(const SongFacts& facts, bool quoted) {
    std::vector<std::string> out;
    for (char e : facts.effects) out.push_back(quoted ? jsonString(std::string(1, e)) : std::string(1, e));
    return out;
}

// Builds the object by hand on one line ending in a newline. Strings from outside go through
// jsonString; the fixed keys and the formatted time are put between quotes directly. The key names
// are also listed in INFO_USAGE, so a change to one belongs in both.
std::string jsonFacts(const char* path, const SongFacts& f) {
    const PassTiming& t = f.timing;
    std::string out = "{";
    out += "\"file\": " + jsonString(nameAsUtf8(path));
    out += ", \"song_data\": \"" + std::string(stateKey(f.state)) + "\"";
    out += ", \"pass_samples\": " + std::to_string(t.samples);
    out += ", \"pass_time\": \"" + formatSongTime(t.samples) + "\"";
    out += ", \"ending\": \"" + std::string(endingKey(t.ending)) + "\"";
    out += ", \"break_row\": " + numberOrNull(t.ending == PASS_ENDS_AT_BREAK, static_cast<uint64_t>(t.breakRow));
    // clockStops decides three keys together: either loops is true and the next two are null, or
    // loops is false and both hold numbers.
    out += std::string(", \"loops\": ") + (t.clockStops ? "false" : "true");
    out += ", \"clock_stops_at\": " + numberOrNull(t.clockStops, t.clockStopsAt);
    out += ", \"pattern_ends_before_stop\": " + numberOrNull(t.clockStops, t.passesBeforeStop);
    out += ", \"speeds\": [" + joined(speedTexts(f), ", ") + "]";
    out += ", \"channels_with_notes\": [" + joined(channelTexts(f, true), ", ") + "]";
    out += ", \"effects\": [" + joined(effectTexts(f, true), ", ") + "]";
    out += ", \"stream_bytes\": " + std::to_string(f.streamBytes);
    out += ", \"steps\": " + std::to_string(f.steps);
    return out + "}\n";
}

std::string endingText(const PassTiming& t) {
    if (t.ending == PASS_ENDS_AT_BREAK) return "at the D on row " + std::to_string(t.breakRow);
    return "after row 63";
}

// Gives the stop both as a time and as a sample count, because the bare count is what --samples
// takes.
std::string loopText(const PassTiming& t) {
    if (!t.clockStops) return "yes, the pattern starts again after every pass";
    const std::string stop = std::to_string(t.clockStopsAt);
    return "no: speed 0 stops the clock when " + stop + " samples have played (" + formatSongTime(t.clockStopsAt) +
           "), after " +
           std::to_string(t.passesBeforeStop) + " pattern ends; from there the notes hold and no row moves (--samples " +
           stop + " renders up to there)";
}

// Each label is padded to 13 columns so that the values line up; a new line needs the same width.
std::string textFacts(const char* path, const SongFacts& f) {
    const PassTiming& t = f.timing;
    std::string out;
    out += "song:        " + shownText(path) + "\n";
    // Shown only when something is wrong with the data, whereas the JSON form has song_data in
    // every case.
    if (f.state != SONG_DATA_INTACT) out += std::string("song data:   ") + songDataStateText(f.state) + "\n";
    out += "one pass:    " + formatSongTime(t.samples) + " (" + std::to_string(t.samples) + " samples)\n";
    out += "pass ends:   " + endingText(t) + "\n";
    out += "loops:       " + loopText(t) + "\n";
    out += "speeds:      " + joined(speedTexts(f), ", ") + " ticks per row\n";
    const std::vector<std::string> channels = channelTexts(f, false);
    out += "notes on:    " + (channels.empty() ? std::string("no channel") : joined(channels, ", ")) + "\n";
    const std::vector<std::string> effects = effectTexts(f, false);
    out += "effects:     " + (effects.empty() ? std::string("none") : joined(effects, " ")) + "\n";
    out += "holds:       " + std::to_string(f.streamBytes) + " stream bytes, " + std::to_string(f.steps) +
           " of 256 steps not empty\n";
    return out;
}

}  // namespace

int runInfo(int argc, char** argv) {
    CommandLine line;
    const char* path = nullptr;
    int status = readCommandLine(INFO, argc, argv, &line);
    if (status == GO_ON) status = oneSongOperand(INFO, line, &path);
    if (status != GO_ON) return status;
    // --json is the only entry in INFO_OPTIONS, so any parsed option means JSON. A second option
    // would need a check by name here.
    const bool json = !line.options.empty();
    std::string reason;
    SongDecodeReport report{SONG_DATA_NOT_FOUND, 0};
    // Any state of the song data is accepted, so a damaged file or one without a song is still
    // described, with its state taken from the report.
    Player* player = readSongPlayer(path, ACCEPT_ANY_SONG_DATA, &reason, &report);
    if (player == nullptr) {
        std::fprintf(stderr, "plk info: cannot read '%s': %s\n", shownText(path).c_str(), reason.c_str());
        return EXIT_FAILED;
    }
    // The facts must be taken before releasePlayer, since the timeline is reached through the
    // player.
    const SongFacts facts = factsOf(*playerTimeline(player), report);
    releasePlayer(player);
    return writeWholeOutput("info", "-", json ? jsonFacts(path, facts) : textFacts(path, facts), false);
}
