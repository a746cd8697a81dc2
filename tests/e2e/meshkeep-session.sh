#!/usr/bin/env bash
# Drives the real meshkeep program in the X server of $DISPLAY as a person would, with xdotool:
# creates a library, imports the fixture tree, narrows the tags, shows a model and tags a file
# from the right-click menu, then shows a real printer part from the shared corpus when there is
# one. Checks the library with sqlite3, the console and the pixels.
# Usage: meshkeep-session.sh MESHKEEP_EXECUTABLE REPOSITORY_ROOT SCREENSHOT_FOLDER
# With MESHKEEP_E2E_MENU_START=1 the program starts as a desktop menu starts it: in a working
# folder without config.ini, with the per-user folders of a fresh home; the session then also
# checks the created configuration, the window's size, class and icon and where the logs went.
set -euo pipefail

program=$(realpath "$1")
repository=$2
screenshots=$3
# The installed program's test runs this session as well, perhaps at the same time as the build's
# own: each keeps its screenshots apart, so that neither reads a picture the other is writing.
if [ "${MESHKEEP_E2E_MENU_START:-0}" = 1 ]; then
  screenshots=$screenshots/menu-start
fi
mkdir -p "$screenshots"

work=$(mktemp -d /tmp/meshkeep-e2e-XXXXXX)
# shellcheck source=display-hold.sh
source "$(dirname "${BASH_SOURCE[0]}")/display-hold.sh"
# shellcheck source=viewer-backdrop.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer-backdrop.sh"
cleanup() {
  release_display
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  echo "--- standard output" >&2
  cat "$work/stdout" >&2 || true
  echo "--- standard error" >&2
  cat "$work/stderr" >&2 || true
  import -window root "$screenshots/e2e-failure.png" 2>/dev/null || true
  exit 1
}

# FLTK's own file chooser, whatever GTK is installed: FLTK reads this option from $HOME.
export HOME=$work/home
mkdir -p "$HOME/.fltk/fltk.org"
printf '; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n' \
  >"$HOME/.fltk/fltk.org/fltk.prefs"

cp -r "$repository/tests/fixtures/library" "$work/Models"
# A real printer part, imported with the fixtures, where the shared corpus is at hand.
printer_part="$repository/../shared/corpus/printers/voron/v2/Test_Prints/Voron_Design_Cube_v7.stl"
walked=7
imported=4
if [ -f "$printer_part" ]; then
  mkdir -p "$work/Models/Printer"
  cp "$printer_part" "$work/Models/Printer/"
  walked=8
  imported=5
else
  echo "Skipping the printer part step: no corpus file at $printer_part"
  printer_part=""
fi
menu_start=${MESHKEEP_E2E_MENU_START:-0}
if [ "$menu_start" = 1 ]; then
  export XDG_CONFIG_HOME=$work/xdg/config XDG_STATE_HOME=$work/xdg/state
  export XDG_DATA_HOME=$work/xdg/data XDG_CACHE_HOME=$work/xdg/cache
else
  cp "$repository/config.ini" "$work/config.ini"
  # What the program remembers goes to the fresh home, never to the user's own settings.
  export XDG_CONFIG_HOME=$HOME/.config XDG_STATE_HOME=$HOME/.local/state
fi
user_config=$XDG_CONFIG_HOME/meshkeep/config.ini
cd "$work"

hold_display
"$program" >"$work/stdout" 2>"$work/stderr" &
pid=$!

# Waits for a shown window whose title is $1 and prints its id (the newest if several).
wait_window() {
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window titled '$1'"
  echo "$id"
}

wait_gone() {
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window '$1' stayed open"
}

wait_output() {
  for _ in $(seq 1 150); do
    grep -qF -- "$1" "$work/stdout" && return 0
    sleep 0.1
  done
  fail "no line '$1' on standard output"
}

# Clicks at a place of a window: window id, x, y, button, repeat.
click() {
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.2
  xdotool click --repeat "${5:-1}" --delay 120 "${4:-1}"
  sleep 0.4
}

# Clicks where a menu opens and waits until it is on the screen, so that the keys that follow
# reach the menu however slowly the program answers. The menu is a window id not shown before the
# click: a window that closes as it opens (the hover preview) must not hide its arrival.
visible_windows() {
  # A window that goes while it is searched makes xdotool fail; the ids found are what matter.
  { xdotool search --onlyvisible --name '' 2>/dev/null || true; } | sort -u
}
open_menu() {
  local before
  before=$(visible_windows)
  click "$@"
  for _ in $(seq 1 100); do
    [ -n "$(comm -13 <(echo "$before") <(visible_windows))" ] && return 0
    sleep 0.1
  done
  fail "no menu opened at $2,$3"
}

# Types text into the focused input, then a final key, after giving the window the keyboard.
type_into() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.2
  xdotool type --delay 20 "$2"
  xdotool key "${3:-Return}"
  sleep 0.5
}

main=$(wait_window Meshkeep)
release_display
sleep 1

if [ "$menu_start" = 1 ]; then
  cmp -s "$XDG_CONFIG_HOME/meshkeep/config.ini" "$repository/config.ini" ||
    fail "the per-user config.ini was not created from the default"
  [ ! -e "$work/config.ini" ] || fail "a config.ini appeared in the working folder"
  size=$(xdotool getwindowgeometry "$main" | sed -n 's/^ *Geometry: //p')
  [ "$size" = 1010x730 ] || fail "the window is $size, not the default configuration's 1010x730"
  xprop -id "$main" WM_CLASS | grep -qF '"Meshkeep", "Meshkeep"' ||
    fail "window class: $(xprop -id "$main" WM_CLASS)"
  # Read whole first: grep -q leaves at its first match, and the rest of xprop's long output
  # would end it with SIGPIPE, which pipefail takes for a failure.
  icons=$(xprop -id "$main" _NET_WM_ICON)
  grep -q 'Icon (64 x 64)' <<<"$icons" || fail "the window carries no 64 x 64 icon"
fi

# File / Select Database: a new library named without its extension.
open_menu "$main" 20 12
xdotool key Down Down Return
chooser=$(wait_window "Open or Create Database")
sleep 0.5
# FLTK's chooser opens in the working folder and completes names as they are typed, so only
# the bare name is typed, and a completion it offers is deleted.
choose_in_working_folder() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.2
  xdotool key End
  xdotool type --delay 40 "$2"
  sleep 0.2
  xdotool key Delete Return
  sleep 0.5
  # Return on a folder's name enters it; a second Return then chooses it.
  if xdotool search --onlyvisible --name "^$3\$" >/dev/null 2>&1; then
    xdotool windowfocus "$1" 2>/dev/null || true
    xdotool key Return
    sleep 0.5
  fi
}
choose_in_working_folder "$chooser" "e2e-library" "Open or Create Database"
question=""
for _ in $(seq 1 50); do
  question=$(xdotool search --onlyvisible --name '^Meshkeep$' | grep -v "^$main\$" | tail -n 1 || true)
  [ -n "$question" ] && break
  sleep 0.1
done
[ -n "$question" ] || fail "no question whether to create the library"
sleep 0.3
xdotool windowfocus "$question" 2>/dev/null || true
xdotool key Return
wait_output "Opened SQLite3 database successfully."
[ -f "$work/e2e-library.db" ] || fail "the library was not created with .db appended"

# File / Run File Loader on the fixture tree.
open_menu "$main" 20 12
xdotool key Down Return
chooser=$(wait_window "Select Top Level Directory")
sleep 0.5
choose_in_working_folder "$chooser" "Models" "Select Top Level Directory"
wait_output "Files processed: $walked"
# The import's summary in a result window, closed with its OK button.
summary=$(wait_window "Import Results")
sleep 0.3
import -window "$summary" "$screenshots/e2e-import-summary.png"
# Its OK button is centred at its foot; the window's size follows its text.
summary_size=$(xdotool getwindowgeometry "$summary" | sed -n 's/^ *Geometry: //p')
click "$summary" $((${summary_size%x*} / 2)) $((${summary_size#*x} - 22))
wait_gone "Import Results"
files=$(sqlite3 "$work/e2e-library.db" "SELECT COUNT(*) FROM Files")
[ "$files" = "$imported" ] || fail "expected $imported files in the library, found $files"
logs="InsertErrors.log insertFilesDebugLog.txt insertFileTagIntersectionsDebugLog.txt intersect.sql output.txt skipped.txt"
if [ "$menu_start" = 1 ]; then
  log_folder=$XDG_STATE_HOME/meshkeep
else
  log_folder=$work
fi
for log in $logs; do
  [ -f "$log_folder/$log" ] || fail "no $log in $log_folder"
  if [ "$menu_start" = 1 ] && [ -e "$work/$log" ]; then
    fail "$log was written into the working folder"
  fi
done

# The render window's area at the shipped 1010 x 730 is viewer_area (viewer-backdrop.sh).

# Narrow the tags to Dragons and double-click it.
click "$main" 120 460
xdotool type --delay 20 "Dragons"
sleep 0.5
click "$main" 60 79 1 2
sleep 0.5
import -window "$main" "$screenshots/e2e-tag-selected.png"

# Show the first file of the narrowed list. Its row lies below the list's header, which is as high
# as the font makes it: y 105 lies in the first row with DejaVu Sans and with Noto Sans.
click "$main" 340 105
sleep 1.5
import -window "$main" "$screenshots/e2e-model-shown.png"
drawn=$(drawn_in "$screenshots/e2e-model-shown.png" "$viewer_area")
awk -v drawn="$drawn" 'BEGIN { exit !(drawn > 0.0005) }' || fail "the render window shows no model ($drawn)"

# Right-click the same file and choose Add Tags (after Open and Open With Slicer).
open_menu "$main" 340 105 3
xdotool key Down Down Down Return
dialog=$(wait_window "Add New Tag")
sleep 0.5
# Enter saves, and a save that succeeded closes the dialog: only the result is left.
type_into "$dialog" "e2e-tag, printed" Return
result=$(wait_window "Tag Save Results")
wait_gone "Add New Tag"
import -window "$result" "$screenshots/e2e-save-result.png"
click "$result" 150 82
wait_gone "Tag Save Results"

links=$(sqlite3 "$work/e2e-library.db" "SELECT COUNT(*) FROM FileTagIntersection JOIN Tags USING (TagUID) WHERE TagName IN ('e2e-tag', 'printed')")
[ "$links" = 2 ] || fail "expected the two typed tags linked to the file, found $links links"
tagged=$(sqlite3 "$work/e2e-library.db" "SELECT FileName FROM Files JOIN FileTagIntersection USING (FileUID) JOIN Tags USING (TagUID) WHERE TagName = 'e2e-tag'")
case "$tagged" in
  red_dragon.stl | wing.STL) ;;
  *) fail "the typed tag went to '$tagged', not to a Dragons file" ;;
esac

# The printer part, found through the file filter once the tag is dropped, is shown whole: its
# pixels keep clear of the render area's edges.
if [ -n "$printer_part" ]; then
  click "$main" 60 309 1 2
  sleep 0.5
  click "$main" 120 510
  xdotool type --delay 20 "Voron"
  sleep 0.5
  click "$main" 340 105
  sleep 1.5
  import -window "$main" "$screenshots/e2e-printer-part.png"
  drawn=$(drawn_in "$screenshots/e2e-printer-part.png" "$viewer_area")
  awk -v drawn="$drawn" 'BEGIN { exit !(drawn > 0.01) }' ||
    fail "the render window shows no printer part ($drawn)"
  for edge in 270x3+730+30 270x3+730+643 3x616+730+30 3x616+997+30; do
    touching=$(drawn_in "$screenshots/e2e-printer-part.png" "$edge")
    awk -v drawn="$touching" 'BEGIN { exit !(drawn == 0) }' ||
      fail "the printer part reaches the render area's edge $edge ($touching): it is not whole in view"
  done
  grep -q "ERROR" "$work/stdout" && fail "showing the printer part printed an error"
fi

# The number of white pixels of the file list's row at a height, right of the left column: the
# list's width as drawn. Screenshot, row.
list_width_in() {
  convert "$1" -crop "$(identify -format '%w' "$1")x1+250+$2" +repage -fill black +opaque white \
    -fill white -opaque white -format '%[fx:round(mean*w)]' info:
}

# The window made larger, as a person drags its corner: the file list takes much of the width
# gained, and the window keeps that size for the next start.
import -window "$main" "$screenshots/e2e-before-resize.png"
shipped_list=$(list_width_in "$screenshots/e2e-before-resize.png" 400)
xdotool windowsize "$main" 1600 1000
resized=""
for _ in $(seq 1 50); do
  resized=$(xdotool getwindowgeometry "$main" | sed -n 's/^ *Geometry: //p')
  [ "$resized" = 1600x1000 ] && break
  sleep 0.1
done
[ "$resized" = 1600x1000 ] || fail "the window did not take the size 1600x1000 ($resized)"
sleep 1
import -window "$main" "$screenshots/e2e-resized.png"
resized_list=$(list_width_in "$screenshots/e2e-resized.png" 400)
[ "$shipped_list" -ge 360 ] || fail "the file list is $shipped_list pixels wide at the shipped size"
[ "$resized_list" -ge $((shipped_list + 200)) ] ||
  fail "the file list did not grow with the window: $shipped_list, then $resized_list pixels"

# Escape no longer closes the window; File / Quit (Ctrl+Q) ends the program.
xdotool windowfocus "$main" 2>/dev/null || true
xdotool key --window "$main" Escape
sleep 1
kill -0 "$pid" 2>/dev/null || fail "Escape ended the program"
# Ends the program with Ctrl+Q and checks that it ended well.
quit_program() {
  # A click on the window's bare background gives it the keyboard, as a person's would: beside
  # the bar after the left column, at any size.
  click "$1" 250 400
  # The program may be gone before the key's release is sent, which xdotool takes for an error;
  # whether it ended, and how, is checked below.
  xdotool key --window "$1" ctrl+q || true
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the program did not end on Ctrl+Q"
  fi
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = 0 ] || fail "exit status $status"
}
quit_program "$main"
grep -qxF "recent1=$work/e2e-library.db" "$user_config" ||
  fail "the library opened is not remembered in $user_config"

# A fresh start reopens the library opened last, through the same checks as File / Select Database.
hold_display
"$program" >"$work/stdout" 2>"$work/stderr" &
pid=$!
main=$(wait_window Meshkeep)
release_display
wait_output "Selected Database: $work/e2e-library.db"
sleep 1
import -window "$main" "$screenshots/e2e-reopened-library.png"
reopened=$(xdotool getwindowgeometry "$main" | sed -n 's/^ *Geometry: //p')
[ "$reopened" = 1600x1000 ] || fail "the window reopened at $reopened, not at the 1600x1000 it was left"
grep -q '^geometry=.*,1600,1000$' "$user_config" || fail "no geometry remembered in $user_config"
# With a library open, Ctrl+I asks for the folder to import instead of asking for a library.
click "$main" 250 400
xdotool key --window "$main" ctrl+i
chooser=$(wait_window "Select Top Level Directory")
xdotool windowfocus "$chooser" 2>/dev/null || true
xdotool key Escape
wait_gone "Select Top Level Directory"
wait_output "Directory selection cancelled."
quit_program "$main"
echo "End-to-end session passed: library created, $walked files walked, $imported imported, tags narrowed, model shown, 2 tags saved${printer_part:+, printer part shown whole}, file list grown with the window, library reopened at the next start at the size left."
