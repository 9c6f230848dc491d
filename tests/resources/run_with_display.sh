#!/bin/sh
# Runs a Windows program that opens windows: under a virtual X server, in a
# Wine prefix of its own (the first argument). Wine starts its desktop with
# the display of the first program of a prefix; in a prefix shared with
# windowless programs starting at the same moment it may come up without one.
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No offer to install Mono or Gecko when the prefix is first made.
export WINEDLLOVERRIDES="mscoree,mshtml="
exec xvfb-run -a wine "$@"
