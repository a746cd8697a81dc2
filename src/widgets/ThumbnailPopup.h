// The hover preview: a model's large thumbnail in a borderless window beside the pointer.
#pragma once

#include <FL/Fl_Menu_Window.H>

#include "thumbnails/PngFiles.h"

// A window of its own that never takes the focus (override-redirect, as a tooltip is), so
// that the keys still go where they went before it showed.
class ThumbnailPopup : public Fl_Menu_Window {
public:
    explicit ThumbnailPopup(int side);

    // Shows `picture` with its top left corner near the screen point (`pointerX`, `pointerY`),
    // below and right of it when there is room, always wholly inside that point's screen.
    void showAt(const RgbaImage& picture, int pointerX, int pointerY);

    void draw() override;

    // Where a window of `side` pixels goes for a pointer at (`pointerX`, `pointerY`) on a
    // screen whose work area is the given box.
    static void placeBeside(int side, int pointerX, int pointerY, int areaX, int areaY, int areaW,
                            int areaH, int& x, int& y);

private:
    RgbaImage shown_;
};

// `picture` laid over `background` (0xRRGGBB00, as Fl::get_color gives), as packed RGB.
void blendOver(const RgbaImage& picture, unsigned background, unsigned char* rgb);
