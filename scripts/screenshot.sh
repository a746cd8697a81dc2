#!/usr/bin/env bash
# Makes the README's and the AppStream data's screenshot from the real window: imports the
# shared corpus's printer parts (laid out as Creator/Project/Part folders) into a new library
# through File / Select Database and File / Run File Loader, shows a part, and writes the
# window alone, at the shipped 1010 x 730 to screenshot.png and at 1600 x 1000 to
# screenshot-large.png in docs/ (or OUTPUT_FOLDER). Everything runs in an X server of its own
# with the openbox window manager and a temporary home: nothing of the user's settings, caches
# or display is used. Exits with status 77 where the corpus is not at hand.
# Usage: scripts/screenshot.sh [BUILD_FOLDER [OUTPUT_FOLDER]]   (default: build docs)
set -euo pipefail

repository=$(cd "$(dirname "$0")/.." && pwd)
# drawn_in and viewer_area: how much of the render window a screenshot shows drawn.
# shellcheck source=tests/e2e/viewer-backdrop.sh
source "$repository/tests/e2e/viewer-backdrop.sh"
build=$(realpath "${1:-$repository/build}")
output=${2:-$repository/docs}
program=$build/bin/meshkeep
corpus=$repository/../shared/corpus/printers
[ -x "$program" ] || { echo "No $program: build Meshkeep first (scripts/build.sh)." >&2; exit 1; }
[ -d "$corpus" ] || { echo "No corpus at $corpus: its printer parts are needed." >&2; exit 77; }
mkdir -p "$output"
output=$(realpath "$output")
for tool in Xvfb openbox xdotool xprop import compare convert sqlite3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d /tmp/meshkeep-screenshot-XXXXXX)
server=""
manager=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "screenshot.sh: $*" >&2
  echo "--- Meshkeep's standard error:" >&2
  cat "$work/stderr" >&2 2>/dev/null || true
  exit 1
}

# A fresh home: FLTK's own file chooser (its option is read from $HOME), and the settings, logs
# and thumbnail cache in the temporary folder.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_STATE_HOME=$HOME/.local/state
export XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export XAUTHORITY=$work/Xauthority LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$HOME/.fltk/fltk.org" "$XDG_CONFIG_HOME"
printf '; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n' \
  >"$HOME/.fltk/fltk.org/fltk.prefs"

# The printer parts as a person's model folder holds them: creator, project, part group. The
# Voron cube is in both Voron projects, as a calibration print often is.
models=$work/Models
mkdir -p "$models/VoronDesign" "$models/Prusa3D"
cp -r "$corpus/voron/v2" "$models/VoronDesign/Voron-2"
cp -r "$corpus/voron/v0" "$models/VoronDesign/Voron-0"
mkdir -p "$models/VoronDesign/Voron-0/Test_Prints" "$models/Prusa3D/Original-Prusa-MK3"
cp "$corpus/voron/v2/Test_Prints/Voron_Design_Cube_v7.stl" "$models/VoronDesign/Voron-0/Test_Prints/"
cp -r "$corpus/prusa/mk3" "$models/Prusa3D/Original-Prusa-MK3/Printed-Parts"
part_count=$(find "$models" -type f | wc -l)

# The shipped configuration, with the file list sorted by name: the part shown is its last line.
cp "$repository/config.ini" "$work/config.ini"
printf '\n[Browser]\nsortFiles=name\n' >>"$work/config.ini"
cd "$work"

# An X server of its own (it picks a free display number) and a window manager.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1700x1100x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
openbox >"$work/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"

# Waits for a shown window titled $1 (other than $2) and prints its id.
wait_window() {
  for _ in $(seq 1 150); do
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "${2:-none}" | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no window titled '$1'"
}
wait_gone() {
  for _ in $(seq 1 150); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the window '$1' stayed open"
}
wait_output() {
  for _ in $(seq 1 "${2:-300}"); do
    grep -qF -- "$1" "$work/stdout" && return 0
    sleep 0.1
  done
  fail "Meshkeep did not print '$1'"
}
# Gives window $1 the keyboard, then presses the keys after it.
keys_to() {
  local window=$1
  shift
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.3
  xdotool key --delay 60 "$@"
}
# Chooses the entry $2 of the working folder in FLTK's file chooser $1: its name input has the
# keyboard and completes what is typed, so the completion is deleted; Return on a folder enters
# it, and a second Return chooses it.
choose_entry() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.3
  xdotool key End
  xdotool type --delay 30 "$2"
  xdotool key Delete Return
  sleep 0.5
  if xdotool search --onlyvisible --name "^$3\$" >/dev/null 2>&1; then
    keys_to "$1" Return
  fi
}
# Writes window $1 to $2 once what it shows has stopped changing.
capture_settled() {
  local previous=$work/previous.png current=$work/current.png
  import -window "$1" "$previous"
  for _ in $(seq 1 40); do
    sleep 0.5
    import -window "$1" "$current"
    if [ "$(compare -metric AE "$previous" "$current" null: 2>&1 || true)" = 0 ]; then
      cp "$current" "$2"
      return 0
    fi
    mv "$current" "$previous"
  done
  fail "the window did not settle for its screenshot $2"
}
# Waits until the library has measured every part, so that the facts show in the list.
wait_measured() {
  for _ in $(seq 1 600); do
    local measured
    measured=$(sqlite3 "$1" "SELECT COUNT(*) FROM ModelFacts" 2>/dev/null || echo 0)
    [ "$measured" -ge "$part_count" ] && return 0
    sleep 0.2
  done
  fail "the parts were not measured"
}

"$program" >"$work/stdout" 2>"$work/stderr" &
pid=$!
main=$(wait_window Meshkeep)
sleep 1

# File / Select Database (Ctrl+O): a new library, created when asked.
keys_to "$main" ctrl+o
chooser=$(wait_window "Open or Create Database")
choose_entry "$chooser" "Printer Parts" "Open or Create Database"
question=$(wait_window Meshkeep "$main")
keys_to "$question" Return
wait_output "Opened SQLite3 database successfully."

# File / Run File Loader (Ctrl+I) on the model folder; its summary is closed with Escape.
keys_to "$main" ctrl+i
chooser=$(wait_window "Select Top Level Directory")
choose_entry "$chooser" "Models" "Select Top Level Directory"
wait_output "Files processed: $part_count" 600
summary=$(wait_window "Import Results")
keys_to "$summary" Escape
wait_gone "Import Results"
wait_measured "$work/Printer Parts.db"

# A click on the file list (at the shipped size it begins at 270, 70) gives it the keyboard;
# End then shows its last line. The pointer leaves the window so that no preview or tooltip
# shows in the picture.
xdotool windowmove --sync "$main" 0 0 2>/dev/null || xdotool windowmove "$main" 0 0
sleep 0.5
xdotool mousemove --window "$main" 330 200 click 1
sleep 0.5
keys_to "$main" End
sleep 1
xdotool mousemove 1699 1099
sleep 1
capture_settled "$main" "$output/screenshot.png"
# The part is drawn: the render window shows more than its backdrop.
drawn=$(drawn_in "$output/screenshot.png" "$viewer_area")
awk -v drawn="$drawn" 'BEGIN { exit !(drawn > 0.02) }' || fail "the render window shows no part ($drawn)"

xdotool windowsize --sync "$main" 1600 1000 2>/dev/null || xdotool windowsize "$main" 1600 1000
sleep 1
capture_settled "$main" "$output/screenshot-large.png"

for shot in screenshot screenshot-large; do
  echo "$output/$shot.png: $(identify -format '%wx%h' "$output/$shot.png")"
done
