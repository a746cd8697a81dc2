// Placing and drawing the hover preview.
#include "widgets/ThumbnailPopup.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <vector>

namespace {

// Far enough from the pointer that the pointer does not hide the picture's corner.
constexpr int kPointerGap = 16;

}  // namespace

// The caller provides `rgb` with room for width * height * 3 bytes; alpha is used up in the blend
// and not written.
void blendOver(const RgbaImage& picture, unsigned background, unsigned char* rgb) {
    const unsigned under[3] = {(background >> 24) & 0xff, (background >> 16) & 0xff,
                               (background >> 8) & 0xff};
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = &picture.pixels[i * 4];
        const unsigned alpha = pixel[3];
        for (int c = 0; c < 3; ++c) {
            // Alpha 255 gives the pixel itself and 0 the background. A channel of 200 at alpha 128
            // over 255 gives (200 * 128 + 255 * 127) / 255 = 227.
            rgb[i * 3 + c] =
                static_cast<unsigned char>((pixel[c] * alpha + under[c] * (255 - alpha)) / 255);
        }
    }
}

// The 2 extra pixels leave room for the one-pixel frame that draw() puts around a picture of
// `side`.
ThumbnailPopup::ThumbnailPopup(int side) : Fl_Menu_Window(0, 0, side + 2, side + 2) {
    // A new FLTK group stays open for children, so without this, widgets created later would land
    // in the popup.
    end();
    clear_border();
    set_override();
    set_tooltip_window();
    color(FL_WHITE);
}

void ThumbnailPopup::placeBeside(int side, int pointerX, int pointerY, int areaX, int areaY,
                                 int areaW, int areaH, int& x, int& y) {
    x = pointerX + kPointerGap;
    y = pointerY + kPointerGap;
    // Where there is no room to the right or below, the other side of the pointer.
    if (x + side > areaX + areaW) {
        // With a side of 258, a pointer at 1800 and an area ending at 1920, 1816 + 258 is too far,
        // so x becomes 1526.
        x = pointerX - kPointerGap - side;
    }
    if (y + side > areaY + areaH) {
        y = pointerY - kPointerGap - side;
    }
    // The inner max keeps the upper bound from falling below the lower, which std::clamp forbids;
    // a window larger than the area starts at its edge.
    x = std::clamp(x, areaX, std::max(areaX, areaX + areaW - side));
    y = std::clamp(y, areaY, std::max(areaY, areaY + areaH - side));
}

void ThumbnailPopup::showAt(const RgbaImage& picture, int pointerX, int pointerY) {
    // Kept as a member because draw() runs later, from the event loop.
    shown_ = picture;
    int areaX = 0;
    int areaY = 0;
    int areaW = 0;
    int areaH = 0;
    Fl::screen_work_area(areaX, areaY, areaW, areaH, pointerX, pointerY);
    int x = 0;
    int y = 0;
    placeBeside(w(), pointerX, pointerY, areaX, areaY, areaW, areaH, x, y);
    position(x, y);
    if (!shown()) {
        show();
    }
    // A popup already on screen needs this to paint the new picture.
    redraw();
}

void ThumbnailPopup::draw() {
    fl_color(FL_WHITE);
    fl_rectf(0, 0, w(), h());
    if (shown_.width > 0) {
        std::vector<unsigned char> rgb(static_cast<std::size_t>(shown_.width) * shown_.height * 3);
        blendOver(shown_, Fl::get_color(FL_WHITE), rgb.data());
        fl_draw_image(rgb.data(), (w() - shown_.width) / 2, (h() - shown_.height) / 2, shown_.width,
                      shown_.height, 3);
    }
    // Drawn last, so that the picture cannot cover the frame.
    fl_color(FL_DARK3);
    fl_rect(0, 0, w(), h());
}
