#!/usr/bin/env bash
# check.sh BUILD_DIR VERSION DEMO_INPUT
# Installs the build in BUILD_DIR into a temporary prefix and uses the installed tree as a
# player would: every program is there and tells its version, kobal started with no game
# plays the installed demo (not the build's) to its end, the manual pages render without
# warnings and the menu entry is valid.
set -euo pipefail
build="$1" version="$2" demo_input="$3"  # DEMO_INPUT: the answers the demo's text scene waits for
scratch="$(mktemp -d /tmp/kobal-install-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/usr"
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/kobal bin/kobal-asm bin/kobal-lzss bin/kobal-pic bin/kobal-snd bin/kobal-vrx \
         share/man/man6/kobal.6 share/man/man1/kobal-asm.1 share/man/man1/kobal-lzss.1 \
         share/man/man1/kobal-pic.1 share/man/man1/kobal-snd.1 share/man/man1/kobal-vrx.1 \
         share/applications/kobal.desktop \
         share/icons/hicolor/scalable/apps/kobal.svg share/doc/kobal/README.md \
         share/doc/kobal/plugins.md share/doc/kobal/examples/plugin_ppm.c \
         include/kobal/graphics/plugin_abi.h lib/kobal/spi/ppm.spi \
         share/kobal/demo/KOBAL.cfg share/kobal/demo/KOBAL.DAT; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for program in "$prefix"/bin/*; do
  name="${program##*/}"
  [ "$("$program" --version)" = "$name $version" ] || fail "$name --version does not say $version"
done

# From an empty folder, the installed kobal plays the installed demo to its end.
mkdir "$scratch/no-game"
log="$scratch/kobal.log"
status=0
(cd "$scratch/no-game" && "$prefix/bin/kobal" --headless --max-ticks 1500 --input "$demo_input" --verbose) 2>"$log" || status=$?
[ "$status" -eq 0 ] || { cat "$log" >&2; fail "the installed kobal ended with status $status"; }
grep -q "program folder  $prefix/share/kobal/demo/" "$log" || { cat "$log" >&2; fail "the installed kobal did not play the installed demo"; }
if grep -q '^box ' "$log"; then cat "$log" >&2; fail "the demo showed a message box"; fi

# Manual pages: every one renders, and groff has nothing to say about any.
pages=("$prefix"/share/man/man*/*)
for page in "${pages[@]}"; do
  out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)" || fail "man cannot render ${page#"$prefix"/}"
  [ -z "$out" ] || fail "${page#"$prefix"/}: $out"
done

desktop-file-validate "$prefix/share/applications/kobal.desktop" || fail "the menu entry is not valid"
echo "install check: ${#pages[@]} manual pages, demo played from $prefix/share/kobal/demo"
