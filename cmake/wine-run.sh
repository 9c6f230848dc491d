#!/bin/sh
# Runs a Windows program under Wine without Wine's own diagnostics.
WINEDEBUG=${WINEDEBUG:--all} exec wine "$@"
