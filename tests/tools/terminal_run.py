"""Runs a program in a tmux pane for the plk play tests and records how it
left the terminal.

Writes, as JSON to STATUS, the program's exit status and the terminal's
settings (`stty -g`) before and after it, then keeps the pane alive (a dead
pane shows no cursor) until STATUS.done appears or 10 s have passed. SIGINT
is the program's: this script ignores it while it waits, and gives the
program the default.

usage: terminal_run.py STATUS ENV_JSON PROGRAM ARGS...
(ENV_JSON: variables to set; one whose value is null is removed)
"""

import json
import os
import signal
import subprocess
import sys
import time


def terminal_settings():
    return subprocess.run(["stty", "-g"], capture_output=True, text=True).stdout.strip()


def main():
    status_path, env_json = sys.argv[1], sys.argv[2]
    env = dict(os.environ)
    for name, value in json.loads(env_json).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    before = terminal_settings()
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    program = subprocess.Popen(sys.argv[3:], env=env,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    code = program.wait()
    after = terminal_settings()
    with open(status_path + ".part", "w") as out:
        json.dump({"exit": code, "stty_before": before, "stty_after": after}, out)
    os.rename(status_path + ".part", status_path)
    deadline = time.monotonic() + 10
    while not os.path.exists(status_path + ".done") and time.monotonic() < deadline:
        time.sleep(0.02)


main()
