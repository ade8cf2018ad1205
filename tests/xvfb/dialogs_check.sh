#!/bin/sh
# The dialogs as a player meets them: a game under a virtual X server with a window manager,
# driven by xdotool with the mouse and the keyboard; the variables the dialogs left are
# written to a file by the script and compared.
# Usage: dialogs_check.sh KOBAL KOBAL-ASM  (SHOTS=FOLDER keeps screenshots, with ImageMagick)
set -u
kobal=$1
asm=$2
for tool in Xvfb openbox xdotool od; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
done
work=$(mktemp -d)
cleanup() {
  [ -n "${game_pid:-}" ] && kill "$game_pid" 2>/dev/null
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cat > "$work/init.kas" <<'KAS'
_config_clear
_config_set_var 2, 1, v[102]
_config_set_param 2, 1, 3
_let v[102], 0x10
_let v[110], 0
_config_open 0x045, v[110]
_text_input v[20], 1, 0, 64, "名前の入力", "名前を入力して下さい", "決定", "取消"
_choice_box v[21], v[22], "選択", "どちらにしますか?", "はい", "いいえ", "OK", "キャンセル"
_check_box v[23], v[24], "確認", "次から表示しない", "表示しない", "OK"
_write_vars v[20], 5, "OUT1.DAT"
_write_vars v[102], 9, "OUT2.DAT"
_write_vars v[7064], 2, "OUT3.DAT"
_end
KAS
"$asm" assemble "$work/init.kas" -o "$work/INIT.SO4" || exit 1
n=70
while [ -e "/tmp/.X$n-lock" ] && [ $n -lt 99 ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -noreset >/dev/null 2>&1 &
x_pid=$!
export DISPLAY=":$n"
sleep 1
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1
# Software drawing throughout: the software GL driver leaks from a module it unloads, which
# the leak check of a sanitizer build cannot be told about.
SDL_RENDER_DRIVER=software KOBAL_VIDEO_PATH=framebuffer \
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$kobal" --no-sound "$work" >"$work/err" 2>&1 &
game_pid=$!

# Waits until the game shows a window with this title; prints its id.
window() {
  for i in $(seq 1 300); do  # a sanitizer build on a busy machine starts slowly
    for id in $(xdotool search --pid "$game_pid" 2>/dev/null); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
    done
    sleep 0.2
  done
  echo "no window $1" >&2
  return 1
}
focus() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  sleep 1
}
# Clicks at (x, y) of the window's client area, the button held for a frame or two.
click() {
  xdotool mousemove --window "$1" $(($2 - 1)) "$3" sleep 0.6 mousemove --window "$1" "$2" "$3" sleep 0.6 \
    mousedown 1 sleep 0.3 mouseup 1 sleep 0.6
}

w=$(window "詳細設定") || exit 1
focus "$w"
click "$w" 247 19      # the second tab: 演出/スキップ/マウス制御
click "$w" 19 90       # its first check box (bit 3)
[ -n "${SHOTS:-}" ] && command -v import >/dev/null && import -window root "$SHOTS/settings.png"
click "$w" 63 293      # OK
w=$(window "名前の入力") || exit 1
focus "$w"
xdotool type --delay 120 "player"
xdotool key --delay 150 Return
w=$(window "選択") || exit 1
focus "$w"
xdotool key --delay 400 Tab Down space Escape
w=$(window "確認") || exit 1
focus "$w"
click "$w" 18 39        # the check box
[ -n "${SHOTS:-}" ] && command -v import >/dev/null && import -window root "$SHOTS/check.png"
click "$w" 62 69        # OK
for i in $(seq 1 100); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$game_pid"
status=$?
game_pid=
words() { od -An -td4 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
fail=0
expect() {
  if [ "$2" != "$3" ]; then echo "$1: got '$2', expected '$3'"; fail=1; fi
}
expect "exit status" "$status" 0
expect "v20-24 (text OK, choice Cancel with the second option, check OK)" "$(words "$work/OUT1.DAT")" "1 0 1 1 1"
expect "v102 (bit 3 set, bit 4 kept) ... v110 (the page last shown)" "$(words "$work/OUT2.DAT")" "24 0 0 0 0 0 0 0 2"
expect "string 1 (the name)" "$(od -An -c "$work/OUT3.DAT" | tr -d ' \n' | cut -c1-6)" "player"
grep -c "^dialog: " "$work/err" | grep -qx 4 || fail=1
[ $fail = 0 ] || { echo "standard error of kobal:"; cat "$work/err"; }
exit $fail
