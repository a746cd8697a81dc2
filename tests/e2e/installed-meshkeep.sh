#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the tree elsewhere and checks it as a
# desktop installs and starts it: the files in their places, the desktop entry and AppStream
# data valid, the thumbnailer entry run as a file manager runs it, --version, a session started
# as the menu starts it, and "Open with" on two files.
# Usage: installed-meshkeep.sh BUILD_FOLDER REPOSITORY_ROOT SCREENSHOT_FOLDER
set -euo pipefail

build=$(realpath "$1")
repository=$(realpath "$2")
screenshots=$3
mkdir -p "$screenshots"
app_id=io.github.meshkeep.Meshkeep

work=$(mktemp -d /tmp/meshkeep-install-XXXXXX)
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
  for output in stdout stderr; do
    [ -f "$work/$output" ] && { echo "--- $output" >&2; cat "$work/$output" >&2; }
  done
  import -window root "$screenshots/install-failure.png" 2>/dev/null || true
  exit 1
}

cmake --install "$build" --prefix "$work/installed-first" >/dev/null
mv "$work/installed-first" "$work/prefix"
prefix=$work/prefix

for file in bin/meshkeep libexec/meshkeep/meshkeep-loader libexec/meshkeep/meshkeep-thumbnailer \
  share/thumbnailers/meshkeep.thumbnailer share/meshkeep/config.ini \
  share/meshkeep/shaders/model_loading.vs share/meshkeep/shaders/model_loading.fs \
  share/meshkeep/shaders/plate.vs share/meshkeep/shaders/plate.fs \
  share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
  share/icons/hicolor/scalable/apps/$app_id.svg share/man/man1/meshkeep.1.gz \
  share/doc/meshkeep/licenses.txt share/doc/meshkeep/copyright share/doc/meshkeep/CHANGELOG.md; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] ||
    fail "no ${size}x${size} icon"
done
[ ! -e "$prefix/bin/shaders" ] || fail "shaders beside the installed program"
grep -qx 'Exec=meshkeep %F' "$prefix/share/applications/$app_id.desktop" || fail "Exec line"
grep -qx 'StartupWMClass=Meshkeep' "$prefix/share/applications/$app_id.desktop" ||
  fail "StartupWMClass line"
desktop-file-validate "$prefix/share/applications/$app_id.desktop" ||
  fail "desktop-file-validate refused the desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/appstream" 2>&1 ||
  fail "appstreamcli refused the metainfo: $(cat "$work/appstream")"
# The AppStream screenshot is a file of the repository, by its path there, and is installed.
screenshot_url=$(sed -n 's|.*<image[^>]*>\(.*\)</image>.*|\1|p' "$prefix/share/metainfo/$app_id.metainfo.xml")
screenshot=${screenshot_url#https://raw.githubusercontent.com/meshkeep/meshkeep/main/}
[ "$screenshot" != "$screenshot_url" ] && [ -f "$repository/$screenshot" ] ||
  fail "the AppStream screenshot $screenshot_url is no file of the repository"
cmp -s "$repository/$screenshot" "$prefix/share/meshkeep/screenshots/$(basename "$screenshot")" ||
  fail "the screenshot is not installed in share/meshkeep/screenshots/"
[ "$(identify -format '%m' "$repository/$screenshot")" = PNG ] || fail "the screenshot is no PNG"

# The thumbnailer entry names the thumbnailer where it was installed, and the model types.
entry=$prefix/share/thumbnailers/meshkeep.thumbnailer
installed_thumbnailer=$work/installed-first/libexec/meshkeep/meshkeep-thumbnailer
[ "$(head -n 1 "$entry")" = '[Thumbnailer Entry]' ] || fail "thumbnailer entry header"
grep -qx "TryExec=$installed_thumbnailer" "$entry" || fail "thumbnailer TryExec line"
grep -qx "Exec=$installed_thumbnailer -s %s %u %o" "$entry" || fail "thumbnailer Exec line"
grep -qx 'MimeType=model/stl;model/obj;application/x-tgif;model/3mf;application/vnd.ms-3mfdocument;model/x-ply;' "$entry" ||
  fail "thumbnailer MimeType line"
# Run as a file manager runs the entry's Exec line (the tree has moved since), with no display.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
exec_line=${exec_line/#$work\/installed-first/$prefix}
model_uri="file://$repository/tests/fixtures/library/Dragons/red_dragon.stl"
exec_line=${exec_line//%s/128}
exec_line=${exec_line//%u/$model_uri}
exec_line=${exec_line//%o/$work/thumbnail.png}
read -r -a thumbnail_command <<<"$exec_line"
env -u DISPLAY -u WAYLAND_DISPLAY "${thumbnail_command[@]}" >"$work/stdout" 2>"$work/stderr" ||
  fail "the installed thumbnailer failed"
[ "$(identify -format '%wx%h' "$work/thumbnail.png" 2>/dev/null)" = 128x128 ] ||
  fail "the installed thumbnailer made no 128x128 PNG"
covered=$(convert "$work/thumbnail.png" -alpha extract -format '%[fx:mean]' info:)
awk -v covered="$covered" 'BEGIN { exit !(covered > 0.02) }' || fail "the thumbnail shows no model ($covered)"

version=$("$prefix/bin/meshkeep" --version)
grep -q "^project(Meshkeep VERSION ${version#meshkeep } " "$repository/CMakeLists.txt" ||
  fail "--version says '$version'"

# A whole session of the moved installed program, started as the menu starts it. Its pictures go
# to a folder of their own: the build's own session may be writing the same names meanwhile.
MESHKEEP_E2E_MENU_START=1 bash "$repository/tests/e2e/meshkeep-session.sh" "$prefix/bin/meshkeep" \
  "$repository" "$screenshots/installed" || fail "the session of the installed program failed"

# "Open with" on two files, as a file manager passes them, in a fresh home, the home as working
# folder: the first is shown, and a click on the second line of the file list shows the second.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_STATE_HOME=$work/home/.local/state
mkdir -p "$HOME"
cd "$HOME"
hold_display
"$prefix/bin/meshkeep" "$repository/tests/fixtures/library/Dragons/red_dragon.stl" \
  "$repository/tests/fixtures/library/Vases/Bob's vase.obj" >"$work/stdout" 2>"$work/stderr" &
pid=$!
window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name '^Meshkeep - red_dragon.stl$' 2>/dev/null | tail -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'Meshkeep - red_dragon.stl'"
release_display
sleep 1.5
import -window "$window" "$screenshots/install-open-with.png"
drawn=$(drawn_in "$screenshots/install-open-with.png" "$viewer_area")
awk -v drawn="$drawn" 'BEGIN { exit !(drawn > 0.0005) }' || fail "the render window shows no model ($drawn)"
[ -f "$XDG_CONFIG_HOME/meshkeep/config.ini" ] || fail "no per-user config.ini under the fresh home"
# The second row below the list's header, with DejaVu Sans as with Noto Sans.
xdotool mousemove --window "$window" 330 124 click 1
second=""
for _ in $(seq 1 100); do
  second=$(xdotool search --onlyvisible --name "^Meshkeep - Bob's vase.obj\$" 2>/dev/null | tail -n 1 || true)
  [ -n "$second" ] && break
  sleep 0.1
done
[ "$second" = "$window" ] || fail "a click on the second file given did not show it"
# Gone before the key's release is sent, the program makes xdotool fail; its end is checked below.
xdotool key --window "$window" ctrl+q || true
status=0
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "exit status $status after Open with"
echo "Installed tree passed: files in place, desktop data valid, thumbnailer entry and a thumbnail without a display, menu-start session, Open with two files."
