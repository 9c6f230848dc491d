"""A file system with no room left, for tests of what a program does when
its writes fail: a small tmpfs mounted for the test (root only) and filled
to the last byte. Files made before it is filled stay, so a test can check
that an existing file is left as it was.

    with full_filesystem(parent, keep={"old.wav": b"old"}) as directory:
        if directory is None: skip (the message says why)
"""
import contextlib
import os
import subprocess
import tempfile

# Big enough for a few existing files and the file system's own records,
# small enough to fill at once.
SIZE = "256k"


def _mount(directory):
    """None when mounted, else why it could not be."""
    try:
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + SIZE, "tmpfs", directory],
                                capture_output=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        return str(error)
    if result.returncode != 0:
        return result.stderr.decode(errors="replace").strip() or "mount failed"
    return None


def _fill(directory):
    with open(os.path.join(directory, "filler"), "wb", buffering=0) as filler:
        try:
            while True:
                filler.write(b"\0" * 4096)
        except OSError:
            pass


@contextlib.contextmanager
def full_filesystem(parent, keep=None):
    """Yields a directory on a full file system holding the files `keep`
    names ({name: bytes}), or None with the reason printed when no file
    system can be mounted here."""
    directory = tempfile.mkdtemp(dir=parent, prefix="full.")
    why = _mount(directory)
    if why is not None:
        print("skip: cannot mount a small tmpfs to fill (%s); the full-disk cases did not run" % why)
        os.rmdir(directory)
        yield None
        return
    try:
        for name, content in (keep or {}).items():
            with open(os.path.join(directory, name), "wb") as f:
                f.write(content)
        _fill(directory)
        yield directory
    finally:
        subprocess.run(["umount", directory], capture_output=True, timeout=30)
        os.rmdir(directory)
