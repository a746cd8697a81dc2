# Sourced by the end-to-end scripts. An X server resets when its last client leaves and refuses
# connections for a moment meanwhile, which a program started right after another one ended (or
# after a short xdotool call) can meet. hold_display connects a client of its own, retrying
# until the server answers, and keeps it until release_display, once the program's window is
# shown; the server still resets between one run of the program and the next.
display_holder=""

hold_display() {
  local held=$work/display-held
  for _ in $(seq 1 100); do
    rm -f "$held"
    xprop -root -spy _MESHKEEP_DISPLAY_HELD >"$held" 2>/dev/null &
    display_holder=$!
    for _ in $(seq 1 40); do
      [ -s "$held" ] && return 0
      kill -0 "$display_holder" 2>/dev/null || break
      sleep 0.05
    done
    release_display
    sleep 0.1
  done
  fail "the X server $DISPLAY does not answer"
}

release_display() {
  if [ -n "$display_holder" ]; then
    kill "$display_holder" 2>/dev/null || true
    wait "$display_holder" 2>/dev/null || true
    display_holder=""
  fi
}
