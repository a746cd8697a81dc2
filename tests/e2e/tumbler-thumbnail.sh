#!/usr/bin/env bash
# Installs the build into a temporary prefix and asks XFCE's thumbnailer service (tumbler) for
# pictures of models over a D-Bus session of its own, as a file manager does: the service finds
# Meshkeep's thumbnailer entry through XDG_DATA_DIRS, runs it on a file it has created and holds
# open, and must put a picture of each model into the test's own thumbnail cache.
# Usage: tumbler-thumbnail.sh BUILD_FOLDER REPOSITORY_ROOT
# Exits 77 (skipped) where tumbler or a D-Bus session cannot be had.
set -euo pipefail

if [ "${1:-}" = --inside-session ]; then
  shift
  work=$1
  requests=$work/requests
  # The service starts on the first call (D-Bus activation), with the environment given below.
  # One request at a time: tumbler 4.18 has been seen to drop one of two pictures asked for at
  # once when their types differ, after both runs of the thumbnailer succeeded.
  while IFS='|' read -r uri mime_type; do
    gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 \
      --object-path /org/freedesktop/thumbnails/Thumbnailer1 \
      --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
      "['$uri']" "['$mime_type']" normal foreground 0 >>"$work/calls" 2>&1
    # Generously: only a hang fails.
    picture=$XDG_CACHE_HOME/thumbnails/normal/$(printf %s "$uri" | md5sum | cut -d' ' -f1).png
    for _ in $(seq 1 150); do
      [ -s "$picture" ] && break
      sleep 0.2
    done
  done <"$requests"
  exit 0
fi

build=$(realpath "$1")
repository=$(realpath "$2")
for tool in dbus-run-session gdbus md5sum identify convert; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: no $tool"; exit 77; }
done
[ -f /usr/share/dbus-1/services/org.xfce.Tumbler.Thumbnailer1.service ] ||
  { echo "SKIPPED: tumbler is not installed"; exit 77; }

work=$(mktemp -d /tmp/meshkeep-tumbler-XXXXXX)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  for log in calls session; do
    [ -f "$work/$log" ] && { echo "--- $log" >&2; cat "$work/$log" >&2; }
  done
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir -p "$work/home" "$work/Models and parts" "$work/real"
cp "$repository/tests/fixtures/viewer/box_x10_to_30_binary.stl" "$work/Models and parts/box #1.stl"
cp -r "$repository/tests/fixtures/viewer/green" "$work/real/"
# A folder reached through a link: the picture is kept under the link's URI, as the file
# manager names the file.
ln -s "$work/real" "$work/linked"
uri_of() { python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$1"; }
{
  echo "$(uri_of "$work/Models and parts/box #1.stl")|model/stl"
  echo "$(uri_of "$work/linked/green/cube.obj")|model/obj"
} >"$work/requests"

# The service, started by the session's bus, gets this environment: the test's own home and
# cache, and the installed tree's entry before the system's.
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_DATA_DIRS="$work/prefix/share:/usr/local/share:/usr/share" \
  G_MESSAGES_DEBUG=${G_MESSAGES_DEBUG:-} timeout 120 dbus-run-session -- bash "$0" --inside-session "$work" >"$work/session" 2>&1 ||
  fail "the D-Bus session did not end well"

while IFS='|' read -r uri mime_type; do
  picture=$work/home/.cache/thumbnails/normal/$(printf %s "$uri" | md5sum | cut -d' ' -f1).png
  [ -s "$picture" ] || fail "tumbler left no picture of $uri ($mime_type)"
  [ "$(identify -format '%wx%h' "$picture" 2>/dev/null)" = 128x128 ] ||
    fail "the picture of $uri is no 128x128 PNG"
  [ "$(identify -format '%[Thumb::URI]' "$picture")" = "$uri" ] ||
    fail "the picture of $uri names another file: $(identify -format '%[Thumb::URI]' "$picture")"
  covered=$(convert "$picture" -alpha extract -format '%[fx:mean]' info:)
  awk -v covered="$covered" 'BEGIN { exit !(covered > 0.02) }' ||
    fail "the picture of $uri shows no model ($covered)"
done <"$work/requests"
[ ! -d "$work/home/.cache/thumbnails/fail" ] || fail "tumbler recorded a failure: $(ls -R "$work/home/.cache/thumbnails/fail")"
echo "tumbler made a picture of each model"
