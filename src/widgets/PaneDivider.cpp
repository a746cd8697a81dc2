// The bar's pointer handling, its cursor and its grip.
#include "widgets/PaneDivider.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

// Turns a left-button drag into calls to pressed, dragged and released, and moves nothing itself:
// resizing the panes is left to whoever sets those functions. Each distance counts from the press,
// not from the previous event, so a handler adds it to the sizes it noted at the press. The flag
// held between press and release also decides when the resize cursor may go.
PaneDivider::PaneDivider(int x, int y, int w, int h, Direction direction)
    : Fl_Box(x, y, w, h), direction_(direction) {
    box(FL_FLAT_BOX);
    tooltip(direction == Direction::Across ? "Drag to widen one column and narrow the other"
                                           : "Drag to give one pane more height");
}

// Screen coordinates, so the distance holds even if the window moves during the drag.
int PaneDivider::pointerAlong() const {
    return direction_ == Direction::Across ? Fl::event_x_root() : Fl::event_y_root();
}

int PaneDivider::handle(int event) {
    switch (event) {
        case FL_ENTER:
            if (window() != nullptr) {
                window()->cursor(direction_ == Direction::Across ? FL_CURSOR_WE : FL_CURSOR_NS);
            }
            return 1;
        case FL_LEAVE:
            // The cursor stays the bar's while a drag goes on beyond it.
            if (!dragging_ && window() != nullptr) {
                window()->cursor(FL_CURSOR_DEFAULT);
            }
            return 1;
        case FL_PUSH:
            if (Fl::event_button() != FL_LEFT_MOUSE) {
                return 0;
            }
            dragging_ = true;
            pressedAt_ = pointerAlong();
            if (pressed) {
                pressed();
            }
            return 1;
        case FL_DRAG:
            if (dragging_ && dragged) {
                // Pressed at 400 and now at 385 gives -15.
                dragged(pointerAlong() - pressedAt_);
            }
            return 1;
        case FL_RELEASE:
            if (!dragging_) {
                return 0;
            }
            dragging_ = false;
            if (released) {
                released();
            }
            // A leave during the drag kept the resize cursor, so a release off the bar restores
            // the default here; over the bar, the next leave does it.
            if (window() != nullptr && Fl::belowmouse() != this) {
                window()->cursor(FL_CURSOR_DEFAULT);
            }
            return 1;
        default:
            return Fl_Box::handle(event);
    }
}

void PaneDivider::draw() {
    draw_box();
    // A grip of three short ridges across the middle of the bar shows that it can be moved.
    const int centreX = x() + w() / 2;
    const int centreY = y() + h() / 2;
    // Ridges lie 5 pixels apart, each a dark line with a light one beside it: a centre of 50 puts
    // them at 45, 50 and 55.
    for (int step = -1; step <= 1; ++step) {
        if (direction_ == Direction::Across) {
            const int y0 = centreY + step * 5;
            fl_color(FL_DARK3);
            fl_xyline(centreX - 2, y0, centreX + 1);
            fl_color(FL_LIGHT3);
            fl_xyline(centreX - 2, y0 + 1, centreX + 1);
        } else {
            const int x0 = centreX + step * 5;
            fl_color(FL_DARK3);
            fl_yxline(x0, centreY - 2, centreY + 1);
            fl_color(FL_LIGHT3);
            fl_yxline(x0 + 1, centreY - 2, centreY + 1);
        }
    }
}
