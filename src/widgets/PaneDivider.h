// A bar between two panes of a window that the user drags to share the room between them.
#pragma once

#include <FL/Fl_Box.H>

#include <functional>

class PaneDivider : public Fl_Box {
public:
    // Across: a bar standing between two columns, dragged left and right; else a bar lying
    // between two rows, dragged up and down.
    enum class Direction { Across, Down };

    PaneDivider(int x, int y, int w, int h, Direction direction);

    int handle(int event) override;
    void draw() override;

    Direction direction() const { return direction_; }

    // The left button went down on the bar.
    std::function<void()> pressed;
    // While the button is held: how far the pointer has moved since it went down, along the
    // bar's direction (right or down is positive).
    std::function<void(int distance)> dragged;
    // The button came up: the drag is over.
    std::function<void()> released;

private:
    int pointerAlong() const;

    Direction direction_;
    int pressedAt_ = 0;
    bool dragging_ = false;
};
