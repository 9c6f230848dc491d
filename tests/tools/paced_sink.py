"""A sound card's pace for ALSA's file plugin in the plk play tests.

The file plugin writes everything the player sends into a pipe to this
script at once (its null slave takes samples as fast as they come). This
script reads them at the rate a card would play them, 44100 16-bit mono
samples a second, and appends them to a file: the pipe fills, the player's
writes wait, and the player runs in real time as with a card. The pipe is
made small so that little waits in it.

usage: (from an ALSA configuration) file "|exec python3 paced_sink.py OUT.raw"
"""

import fcntl
import os
import signal
import sys
import time

BYTES_PER_SECOND = 44100 * 2
PIPE_BYTES = 4096
F_SETPIPE_SZ = 1031

# Ctrl-C in the test's terminal is for the player, not for its sound card.
signal.signal(signal.SIGINT, signal.SIG_IGN)
try:
    fcntl.fcntl(0, F_SETPIPE_SZ, PIPE_BYTES)
except OSError:
    pass

with open(sys.argv[1], "wb", buffering=0) as out:
    start = time.monotonic()
    total = 0
    while True:
        data = os.read(0, 882)
        if not data:
            break
        out.write(data)
        total += len(data)
        ahead = start + total / BYTES_PER_SECOND - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)
