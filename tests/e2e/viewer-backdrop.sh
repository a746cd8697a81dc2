# Sourced by the end-to-end scripts: how much of the render window a screenshot shows drawn.
# The render window of the main window stands at (500, 30), 500 x 580 pixels, and shows its
# backdrop where nothing is drawn: a gradient from rgb(237,240,242) at the top to
# rgb(143,148,158) at the bottom.

# The share of the pixels of a part of a main window's screenshot that are not the render
# window's backdrop: screenshot, then the part as WxH+X+Y in the window.
drawn_in() {
  local size=${2%%+*} offsets=${2#*+}
  local x=${offsets%%+*} y=${offsets#*+}
  # The whole render area against the whole gradient, then the part of their difference.
  convert "$1" -crop 500x580+500+30 +repage \
    \( -size 500x580 gradient:'rgb(237,240,242)-rgb(143,148,158)' \) \
    -compose difference -composite -crop "${size}+$((x - 500))+$((y - 30))" +repage \
    -separate -evaluate-sequence max -threshold 3% -format '%[fx:mean]' info:
}
