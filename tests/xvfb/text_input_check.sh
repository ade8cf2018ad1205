#!/bin/sh
# A message wait and a choice played through real X events (xdotool, under openbox on a
# virtual X server) give the same result as the headless run of the same input.
# usage: text_input_check.sh KOBAL GAME_IMAGE WORK_DIR      (exit 77: the X tools are missing)
set -eu
kobal=$1 image=$2 work=$3
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work/headless" "$work/x"
for game in "$work/headless" "$work/x"; do
  cp "$image" "$game/INIT.SO4"
  printf 'text check\n480\n320\n42000\n30096\nINIT.SO4\n*.DAT\n*.LST\n*.TAG\n\n1632\n1204\n*.VER\n1632\n1204\n\n\n\n\n' > "$game/KOBAL.cfg"
done

# Enter ends the message wait (pressed and released before the choice appears: a release
# over a shown choice takes the highlighted item); Down, Down and Enter choose the third item.
cat > "$work/input" <<INPUT
5 key 0x0D down
5 key 0x0D up
10 key 0x28 down
11 key 0x28 up
14 key 0x28 down
15 key 0x28 up
18 key 0x0D down
19 key 0x0D up
INPUT
"$kobal" --headless --no-sound --max-ticks 200 --input "$work/input" "$work/headless"

# The X server picks a free display number and writes it to fd 3.
: > "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/display")"
DISPLAY=$display openbox >/dev/null 2>&1 &
sleep 1
DISPLAY=$display "$kobal" --no-sound "$work/x" &
player=$!
# Each key goes once the game has reached the wait it answers, however slow the machine.
wait_for() {
  for _ in $(seq 600); do [ -e "$work/x/$1" ] && return 0; sleep 0.1; done
  echo "the game never reached $1"; exit 1
}
wait_for AT_WAIT.DAT
# The game window, looked for only now: while the program starts, a short-lived window of its
# video probe may carry the same name. The keys are typed into it as a player types, through
# the X server's input (not sent as events to a window).
window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --name "text check" | tail -1)
DISPLAY=$display xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.3
DISPLAY=$display xdotool key Return
wait_for AT_CHOICE.DAT
sleep 1.5  # the choice is drawn, and starts taking keys, after the mark
for key in Down Down Return; do
  DISPLAY=$display xdotool key "$key"
  sleep 0.6
done
status=0
wait $player || status=$?
[ "$status" -eq 0 ] || { echo "the windowed run ended with status $status"; exit 1; }
cmp "$work/headless/RESULT.DAT" "$work/x/RESULT.DAT" || { echo "the two runs differ"; exit 1; }
# Cause 13 (Enter), answer 30.
[ "$(od -An -tu4 "$work/x/RESULT.DAT" | tr -s ' ')" = " 13 30" ] || { echo "unexpected result: $(od -An -tu4 "$work/x/RESULT.DAT")"; exit 1; }
echo "same result headless and under X: cause 13, answer 30"
