# Sourced by the end-to-end scripts: how much of the render window a screenshot shows drawn.
# At the shipped 1010 x 730 the render window of the main window stands at (730, 30), 270 x 616
# pixels, right of the 430-pixel file list and above the status bar, and shows its backdrop where
# nothing is drawn: a gradient from rgb(237,240,242) at the top to rgb(143,148,158) at the bottom.
render_width=270
render_height=616
render_x=730
render_y=30
# shellcheck disable=SC2034  # used by the scripts that source this one
viewer_area=${render_width}x${render_height}+${render_x}+${render_y}

# The share of the pixels of a part of a main window's screenshot that are not the render
# window's backdrop: screenshot, then the part as WxH+X+Y in the window.
drawn_in() {
  local size=${2%%+*} offsets=${2#*+}
  local x=${offsets%%+*} y=${offsets#*+}
  # The whole render area against the whole gradient, then the part of their difference.
  convert "$1" -crop "$viewer_area" +repage \
    \( -size "${render_width}x${render_height}" gradient:'rgb(237,240,242)-rgb(143,148,158)' \) \
    -compose difference -composite -crop "${size}+$((x - render_x))+$((y - render_y))" +repage \
    -separate -evaluate-sequence max -threshold 3% -format '%[fx:mean]' info:
}
