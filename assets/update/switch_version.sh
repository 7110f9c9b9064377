#!/bin/sh
# Switches an installed terminal to an unpacked new version.
#
#   switch_version.sh LINK NEW_DIR PID PROGRAM LOG ARCHIVE START
#
#   LINK     the install's "current" link (the program runs through it)
#   NEW_DIR  the unpacked new version folder
#   PID      the running terminal's process id
#   PROGRAM  the running terminal's program file (a PID that runs another program is left alone)
#   LOG      the log file (replaced)
#   ARCHIVE  the downloaded bundle, removed at the end
#   START    the program started after the switch
#
# Stops only the given process (TERM, then waits), never asks for other rights, and changes LINK with one
# rename: on any failure the old version stays in place and "Move failed!" is logged.
# POS_UPDATE_PAUSE (seconds, default 2) and POS_UPDATE_STOP_WAIT (seconds, default 30) shorten the waits.

LINK=$1
NEW_DIR=$2
PID=$3
PROGRAM=$4
LOG=$5
ARCHIVE=$6
START=$7
PAUSE=${POS_UPDATE_PAUSE:-2}
STOP_WAIT=${POS_UPDATE_STOP_WAIT:-30}

case "$PAUSE" in ''|*[!0-9]*) PAUSE=2 ;; esac
case "$STOP_WAIT" in ''|*[!0-9]*) STOP_WAIT=30 ;; esac

[ -n "$LOG" ] || exit 2
echo "Update started at $(date)" > "$LOG" 2>&1

fail() {
  echo "$1" >> "$LOG" 2>&1
  echo "Move failed!" >> "$LOG" 2>&1
  exit 1
}

if [ $# -ne 7 ] || [ -z "$LINK" ] || [ -z "$NEW_DIR" ] || [ -z "$PROGRAM" ] || [ -z "$START" ]; then
  fail "Wrong arguments"
fi
case "$PID" in ''|*[!0-9]*) fail "Wrong process id: $PID" ;; esac
[ -d "$NEW_DIR" ] || fail "New version folder missing: $NEW_DIR"
[ -L "$LINK" ] || fail "Not a link: $LINK"

sleep "$PAUSE"

# A process counts as running while it exists and is not a zombie.
running() {
  kill -0 "$PID" 2>/dev/null || return 1
  state=$(sed -n 's/^[0-9]* (.*) \([A-Za-z]\).*/\1/p' "/proc/$PID/stat" 2>/dev/null)
  [ "$state" != "Z" ]
}

if running; then
  exe=$(readlink -f "/proc/$PID/exe" 2>/dev/null)
  want=$(readlink -f "$PROGRAM" 2>/dev/null)
  if [ -n "$exe" ] && [ "$exe" = "$want" ]; then
    echo "Stopping process $PID" >> "$LOG" 2>&1
    kill -TERM "$PID" >> "$LOG" 2>&1
    waited=0
    while running; do
      if [ "$waited" -ge $((STOP_WAIT * 10)) ]; then
        fail "Process $PID did not stop"
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
  else
    echo "Process $PID runs another program; left alone" >> "$LOG" 2>&1
  fi
fi

sleep "$PAUSE"

TMP_LINK="$LINK.new.$$"
rm -f "$TMP_LINK"
ln -s "$NEW_DIR" "$TMP_LINK" >> "$LOG" 2>&1 && mv -T -f "$TMP_LINK" "$LINK" >> "$LOG" 2>&1
status=$?
echo "Switch command exited with status $status" >> "$LOG" 2>&1
if [ "$status" -ne 0 ]; then
  rm -f "$TMP_LINK"
  echo "Move failed!" >> "$LOG" 2>&1
  exit 1
fi

echo "Update completed at $(date)" >> "$LOG" 2>&1

( "$START" > /dev/null 2>&1 < /dev/null & )

sleep "$((PAUSE + 1))"

rm -f -- "$ARCHIVE" >> "$LOG" 2>&1
exit 0
