#!/usr/bin/env python3
"""Writes a dense 4-channel ProTracker ("M.K.") module for speed comparisons.

The module is the peer that compare_with_xmp.py plays with Debian's xmp
beside a dense song rendered by plk: as busy as such a song and as long.
Four synthesised 8-bit samples (a square, a sawtooth, a sine and a
decaying noise drum); one 64-row pattern at speed 7 / tempo 125, so 20 ms
ticks and 140 ms rows, as a song plays at its initial speed; a note on all
four channels on most rows, with arpeggio, portamento up and down, tone
portamento, vibrato and volume slides. The order list plays that pattern
REPEATS times: one pattern lasts 8.96 s (one pass of a dense song), 16
repeats 143.36 s. Everything is computed here, byte for byte the same on
every run, so the comparison needs no file from outside the repository.

Play it as the comparison does:
    xmp --norc --nocmd -q -m -f 44100 -i nearest -o out.wav OUT.mod
"""
import argparse
import math
import struct
import sys

ROWS = 64
CHANNELS = 4
SPEED = 7        # ticks per row
TEMPO = 125      # BPM: 2.5 / 125 s = 20 ms per tick
MAX_ORDERS = 128

# ProTracker periods (finetune 0) of octaves 1 to 3; NOTE_NAMES[i] has
# period PERIODS[i].
NOTE_NAMES = [name + octave for octave in "123"
              for name in ("C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-")]
PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 340, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
PERIOD_OF = dict(zip(NOTE_NAMES, PERIODS))

SQUARE, SAW, SINE, DRUM = 1, 2, 3, 4


def looped_cycle(shape, length=64):
    return bytes(max(-128, min(127, round(127 * shape(i / length)))) & 0xFF for i in range(length))


def noise_drum(length=3000):
    """Noise with an exponential decay, from a fixed linear congruential
    generator so that every run writes the same bytes."""
    state = 12345
    out = bytearray()
    for i in range(length):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise = ((state >> 16) & 0xFF) - 128
        out.append(int(noise * math.exp(-4.0 * i / length)) & 0xFF)
    return bytes(out)


# (name, data, volume 0..64, loops): a looped sample repeats its whole data.
SAMPLES = [
    ("square", looped_cycle(lambda p: 0.8 if p < 0.5 else -0.8), 40, True),
    ("saw", looped_cycle(lambda p: 2 * p - 1), 44, True),
    ("sine", looped_cycle(lambda p: math.sin(2 * math.pi * p)), 56, True),
    ("noise drum", noise_drum(), 64, False),
]

# Effects per channel, cycled over the rows: (effect, parameter) with
# effect None for none. Together they use arpeggio (0), portamento up (1)
# and down (2), tone portamento (3), vibrato (4) and volume slide (A).
# Tone portamento never comes on row 0: with nothing sounding yet, its note
# would not start and the channel would stay silent for that row.
LEAD_EFFECTS = [(0x0, 0x37), (0x4, 0x46), (0x1, 0x03), (0xA, 0x04), (0x0, 0x47), (0x2, 0x03), (0x4, 0x62), (None, 0)]
PAD_EFFECTS = [(0x4, 0x33), (0x3, 0x20), (0x0, 0x49), (0xA, 0x20), (0x3, 0x10), (0x2, 0x02), (0x1, 0x02), (0xA, 0x02)]
BASS_EFFECTS = [(None, 0), (0xA, 0x08), (0x1, 0x01), (0x4, 0x23), (0x2, 0x01), (0xA, 0x40), (0x0, 0x0C), (0x3, 0x30)]
DRUM_EFFECTS = [(None, 0), (0xA, 0x10), (None, 0), (0xA, 0x08)]

LEAD_NOTES = ["C-3", "E-3", "G-3", "C-3", "A-2", "C-3", "E-3", "D-3",
              "F-2", "A-2", "C-3", "F-3", "G-2", "B-2", "D-3", "G-3"]
PAD_NOTES = ["E-2", "G-2", "C-2", "E-2", "C-2", "F-2", "A-2", "C-3",
             "A-1", "D-2", "F-2", "A-2", "B-1", "D-2", "G-2", "B-2"]
BASS_NOTES = ["C-1", "C-1", "G-1", "C-1", "A-1", "A-1", "E-1", "A-1",
              "F-1", "F-1", "C-1", "F-1", "G-1", "G-1", "D-1", "G-1"]
DRUM_NOTES = ["C-2", "A-3", "G-3", "A-3"]  # low hit, then brighter ones


def cell(sample, note, effect, param):
    """Four bytes of one channel's row: sample number split into its high
    and low nibble around the 12-bit period, then effect and parameter."""
    period = PERIOD_OF[note] if note else 0
    effect = 0 if effect is None else effect
    return bytes([(sample & 0xF0) | (period >> 8), period & 0xFF,
                  ((sample & 0x0F) << 4) | effect, param])


def pattern():
    rows = []
    for row in range(ROWS):
        cells = []
        # Most rows have a note on every channel; a few let the lead and the
        # bass hold so that their slides carry on across rows.
        lead_holds = row % 8 == 7
        bass_holds = row % 16 == 15
        effect, param = LEAD_EFFECTS[row % len(LEAD_EFFECTS)]
        cells.append(cell(0 if lead_holds else SQUARE, None if lead_holds else LEAD_NOTES[row % 16],
                          0xA if lead_holds else effect, 0x02 if lead_holds else param))
        effect, param = PAD_EFFECTS[row % len(PAD_EFFECTS)]
        cells.append(cell(SAW, PAD_NOTES[(row // 2) % 16], effect, param))
        effect, param = BASS_EFFECTS[row % len(BASS_EFFECTS)]
        if row == 0:
            effect, param = 0xF, SPEED  # ticks per row
        cells.append(cell(0 if bass_holds else SINE, None if bass_holds else BASS_NOTES[row % 16],
                          0x4 if bass_holds else effect, 0x24 if bass_holds else param))
        effect, param = DRUM_EFFECTS[row % len(DRUM_EFFECTS)]
        if row == 0:
            effect, param = 0xF, TEMPO  # a parameter of 32 or more sets the tempo
        cells.append(cell(DRUM, DRUM_NOTES[row % len(DRUM_NOTES)], effect, param))
        rows.append(b"".join(cells))
    return b"".join(rows)


def sample_header(name, data, volume, loops):
    words = len(data) // 2
    # A loop of one word starting at 0 means "no loop" to ProTracker.
    loop_start, loop_words = (0, words) if loops else (0, 1)
    return name.encode("ascii").ljust(22, b"\0") + struct.pack(">HBBHH", words, 0, volume, loop_start, loop_words)


def module(repeats):
    header = b"plk bench peer".ljust(20, b"\0")
    for number in range(31):
        if number < len(SAMPLES):
            header += sample_header(*SAMPLES[number])
        else:
            header += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    # 127 in the restart byte: no restart position (the module ends).
    header += bytes([repeats, 127]) + bytes(MAX_ORDERS) + b"M.K."
    return header + pattern() + b"".join(data for _, data, _, _ in SAMPLES)


def seconds(repeats):
    return repeats * ROWS * SPEED * 2.5 / TEMPO


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    parser.add_argument("out", help="the module file to write")
    parser.add_argument("--repeats", type=int, default=16,
                        help="times the order list plays the pattern, 1 to %d (default: %%(default)s)" % MAX_ORDERS)
    arguments = parser.parse_args()
    if not 1 <= arguments.repeats <= MAX_ORDERS:
        parser.error("--repeats must be 1 to %d (the order list's length)" % MAX_ORDERS)
    try:
        with open(arguments.out, "wb") as out:
            out.write(module(arguments.repeats))
    except OSError as error:
        print("make_peer_module: cannot write %s: %s" % (arguments.out, error.strerror), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
